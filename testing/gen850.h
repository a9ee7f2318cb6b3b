// Generates X12 850 purchase-order interchanges for benchmarks: an ISA/GS
// envelope around as many purchase orders as it takes to reach a size, with
// correct SE, GE and IEA counts. Separators: "*" element, ">" component,
// "~" terminator, followed by a configurable line break.
#ifndef TOVI_TESTING_GEN850_H_
#define TOVI_TESTING_GEN850_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace gen850 {

constexpr char kControl[] = "000000001";

// The 106-byte ISA segment, terminator included.
inline std::string Isa() {
  return "ISA*00*          *00*          *ZZ*BUYERCO        *ZZ*SELLERCO       "
         "*230115*0930*U*00401*000000001*0*P*>~";
}

// Appends one purchase order (ST to SE) with control number `control` and
// `lines` PO1/PID line items to *out. Returns the number of segments.
inline int AppendPurchaseOrder(std::string* out, int64_t control, int lines, const std::string& lb) {
  int segments = 0;
  char buf[256];
  auto seg = [&](int n) {
    out->append(buf, static_cast<size_t>(n));
    out->append("~");
    out->append(lb);
    segments++;
  };
  std::string st = std::to_string(10000 + control % 90000);
  seg(std::snprintf(buf, sizeof buf, "ST*850*%s", st.c_str()));
  seg(std::snprintf(buf, sizeof buf, "BEG*00*SA*PO%08lld**20230115", static_cast<long long>(control)));
  seg(std::snprintf(buf, sizeof buf, "CUR*BY*USD"));
  seg(std::snprintf(buf, sizeof buf, "REF*DP*%03lld", static_cast<long long>(control % 1000)));
  seg(std::snprintf(buf, sizeof buf, "PER*BD*JANE BUYER*TE*5551234567"));
  seg(std::snprintf(buf, sizeof buf, "DTM*002*20230130"));
  seg(std::snprintf(buf, sizeof buf, "N1*ST*ACME DISTRIBUTION CENTER %lld*92*%06lld",
                    static_cast<long long>(control % 50), static_cast<long long>(control % 999999)));
  seg(std::snprintf(buf, sizeof buf, "N3*1200 INDUSTRIAL PARKWAY"));
  seg(std::snprintf(buf, sizeof buf, "N4*SPRINGFIELD*IL*62701*US"));
  seg(std::snprintf(buf, sizeof buf, "N1*BT*ACME HOLDINGS*92*000001"));
  for (int i = 1; i <= lines; i++) {
    long long qty = 1 + (control * 7 + i * 13) % 500;
    seg(std::snprintf(buf, sizeof buf, "PO1*%d*%lld*EA*%lld.%02d**BP*ITEM%06d*VP*V%05d", i, qty, 5 + qty % 90,
                      i % 100, (i * 37) % 1000000, i));
    seg(std::snprintf(buf, sizeof buf, "PID*F****WIDGET MODEL %d SIZE %c", i, static_cast<char>('A' + i % 26)));
  }
  seg(std::snprintf(buf, sizeof buf, "CTT*%d", lines));
  segments++;  // SE counts itself
  std::snprintf(buf, sizeof buf, "SE*%d*%s~", segments, st.c_str());
  out->append(buf);
  out->append(lb);
  return segments;
}

// Writes an interchange of at least target_bytes (one functional group of
// purchase orders with `lines` items each) to path. Returns the number of
// purchase orders, or -1 when the file cannot be written.
inline int64_t WriteInterchange(const std::string& path, uint64_t target_bytes, const std::string& lb = "\r\n",
                                int lines = 10) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return -1;
  std::string chunk = Isa() + lb + "GS*PO*BUYERCO*SELLERCO*20230115*0930*1*X*004010~" + lb;
  uint64_t written = 0;
  int64_t orders = 0;
  bool ok = true;
  while (ok && written + chunk.size() < target_bytes) {
    AppendPurchaseOrder(&chunk, ++orders, lines, lb);
    if (chunk.size() >= (1u << 20)) {
      ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
      written += chunk.size();
      chunk.clear();
    }
  }
  chunk += "GE*" + std::to_string(orders) + "*1~" + lb + "IEA*1*" + kControl + "~" + lb;
  ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok ? orders : -1;
}

}  // namespace gen850

#endif  // TOVI_TESTING_GEN850_H_
