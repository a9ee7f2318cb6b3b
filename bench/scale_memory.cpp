// Peak memory of runs over large inputs, to show that it does not grow with
// the input. Run on demand (scripts/scale), never by the test command:
//   - a folder of 100,000 small interchanges, EDI to CSV, inputs deleted;
//   - one interchange of 1 GB, EDI to CSV;
//   - a CSV of 1 GB holding a million purchase orders, CSV to EDI, the rows
//     making documents;
//   - a map of over 5,000 columns, EDI to CSV and CSV to EDI.
// Each case runs at full size and at a tenth of it, each in a child process
// whose peak resident set (ru_maxrss) is reported. A case whose full run
// peaks more than 25% (and 8 MB) above its tenth fails the program. A child
// starts with what its parent holds, so the cases that build the most come
// last.
//
//   scale_memory [work-folder] [--tenth] [--only=TEXT]
//     --tenth: only the small runs; --only: only the cases whose name holds TEXT
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/csv/csvreader.h"
#include "store/store.h"

#include "testing/gen850.h"
#include "translate/builder/build.h"
#include "translate/engine/engine.h"
#include "translate/maps/map.h"
#include "translate/x12/ediparser.h"

namespace {

namespace stdfs = std::filesystem;

stdfs::path g_dir;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "scale_memory: %s\n", what.c_str());
  std::exit(2);
}

class FailNotify : public translate::RunListener {
 public:
  void Update(translate::LogRecord p) override {
    if (p.Status == translate::ErrorLine) std::fprintf(stderr, "%s\n", p.Message.c_str());
  }
  void UpdateDone() override {}
};

// Runs fn in a child process; its peak resident set in KiB.
long PeakKiB(const std::function<bool()>& fn) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) Die("fork failed");
  if (pid == 0) ::_exit(fn() ? 0 : 1);
  int status = 0;
  struct rusage ru;
  if (::wait4(pid, &status, 0, &ru) != pid) Die("wait failed");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("a run failed");
  return ru.ru_maxrss;
}

// A case's folders: app (dictionary and maps.kv), in, out.
struct Case {
  stdfs::path base;
  translate::MapStore store() const {
    return translate::MapStore(::fs::PosixFileSystem(), (base / "maps.kv").string());
  }
  std::string app() const { return base.string(); }
  std::string in() const { return (base / "in").string(); }
  std::string out() const { return (base / "out").string(); }
};

Case NewCase(const std::string& name) {
  Case c{g_dir / name};
  stdfs::remove_all(c.base);
  stdfs::create_directories(c.base / "in");
  stdfs::create_directories(c.base / "out");
  stdfs::copy_file(TOVI_DICT_PATH, c.base / "edix125.kv");
  return c;
}

// A map built from sample, saved in the case's store.
translate::Map SaveMapFrom(const Case& c, const std::string& sample, translate::Direction trans_type,
                           const std::string& pattern, bool rows_make_documents = false) {
  translate::Map m = translate::NewMap();
  if (errs::Error err =
          translate::BuildMapFromDictionaryFile(::fs::PosixFileSystem(), c.app() + "/edix125.kv", sample, &m)) {
    Die("building a map: " + err.Message());
  }
  m.MapName = "scale";
  m.TransType = trans_type;
  m.InputDir = c.in();
  m.OutputDir = c.out();
  m.OutputFile = pattern;
  m.AutoDelete = true;
  m.RowsMakeDocuments = rows_make_documents;
  if (errs::Error err = c.store().SaveMap(&m)) Die("saving a map: " + err.Message());
  return m;
}

bool Run(const Case& c) {
  FailNotify notify;
  std::unique_ptr<translate::Engine> e =
      translate::NewEngine(::fs::PosixFileSystem(), c.app(), translate::RunMode::kOnce, 0);
  e->SetListener(&notify);
  errs::Error err = e->RunMaps(c.store(), "");
  e->Close();
  return !err;
}

void WriteText(const stdfs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    Die("writing " + path.string());
  }
}

// The sample every EDI to CSV map is built from.
std::string Sample() {
  const std::string path = (g_dir / "sample.edi").string();
  if (!stdfs::exists(path)) gen850::WriteInterchange(path, 4000);
  return path;
}

long ManyFiles(int files) {
  Case c = NewCase("files");
  SaveMapFrom(c, Sample(), translate::Direction::EdiToCsv, "$Input.csv");
  std::string text;
  gen850::WriteInterchange((g_dir / "small.edi").string(), 2000);
  std::FILE* f = std::fopen((g_dir / "small.edi").c_str(), "rb");
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  for (int i = 0; i < files; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "po%06d.edi", i);
    WriteText(stdfs::path(c.in()) / name, text);
  }
  long kib = PeakKiB([&] { return Run(c) && stdfs::is_empty(c.in()); });
  stdfs::remove_all(c.base);
  return kib;
}

long BigFile(uint64_t bytes) {
  Case c = NewCase("big");
  SaveMapFrom(c, Sample(), translate::Direction::EdiToCsv, "out.csv");
  if (gen850::WriteInterchange((stdfs::path(c.in()) / "big.edi").string(), bytes) < 0) Die("writing the big file");
  long kib = PeakKiB([&] { return Run(c) && stdfs::file_size(stdfs::path(c.out()) / "out.csv") > bytes / 4; });
  stdfs::remove_all(c.base);
  return kib;
}

// The codes of the reference qualifier (element 128) in the dictionary. The
// map builder makes a group of its own for every N9 segment with another
// qualifier, so these codes give the map its width.
std::vector<std::string> QualifierCodes() {
  std::unique_ptr<store::Store> dict;
  if (errs::Error err = store::Store::New(::fs::PosixFileSystem(), TOVI_DICT_PATH, &dict)) {
    Die("opening the dictionary: " + err.Message());
  }
  std::vector<std::string> codes;
  for (const std::string& key : dict->GetKeys("d#128_", -1)) codes.push_back(key.substr(6));
  dict->Close();
  return codes;
}

// An interchange of `copies` purchase orders, each with one N9 segment of
// six values for every qualifier code.
std::string WideOrders(const std::vector<std::string>& codes, int copies) {
  std::string out = gen850::Isa() + "\r\nGS*PO*BUYERCO*SELLERCO*20230115*0930*1*X*004010~\r\n";
  for (int k = 0; k < copies; k++) {
    out += "ST*850*0001~\r\nBEG*00*SA*PO" + std::to_string(k) + "**20230115~\r\n";
    for (size_t i = 0; i < codes.size(); i++) {
      const std::string v = std::to_string(i);
      out += "N9*" + codes[i] + "*R" + v + "*D" + v + "*20230115*1200*ET*Q" + v + "~\r\n";
    }
    out += "SE*" + std::to_string(codes.size() + 3) + "*0001~\r\n";
  }
  out += "GE*" + std::to_string(copies) + "*1~\r\nIEA*1*000000001~\r\n";
  return out;
}

// The wide map, then `rows` rows through one direction: an interchange of
// that many wide orders to CSV, or a CSV of that many rows to EDI.
long WideMap(int rows, bool to_edi, int* mapped) {
  Case c = NewCase(to_edi ? "wide-edi" : "wide-csv");
  const stdfs::path sample = g_dir / "wide-sample.edi";
  const std::vector<std::string> codes = QualifierCodes();
  WriteText(sample, WideOrders(codes, 1));
  translate::Map m = SaveMapFrom(c, sample.string(), to_edi ? translate::Direction::CsvToEdi : translate::Direction::EdiToCsv, to_edi ? "$Input.edi" : "$Input.csv");
  *mapped = static_cast<int>(m.GetMappedFields().size());
  if (to_edi) {
    const std::string example = m.ExampleCSV();
    const size_t nl = example.find('\n');
    std::string values = example.substr(nl + 1);
    while (!values.empty() && (values.back() == '\n' || values.back() == '\r')) values.pop_back();
    std::FILE* f = std::fopen((stdfs::path(c.in()) / "wide.csv").c_str(), "wb");
    std::fputs(example.substr(0, nl + 1).c_str(), f);
    for (int r = 0; r < rows; r++) std::fprintf(f, "%s\r\n", values.c_str());
    std::fclose(f);
  } else {
    std::FILE* f = std::fopen((stdfs::path(c.in()) / "wide.edi").c_str(), "wb");
    std::fputs(WideOrders(codes, rows).c_str(), f);
    std::fclose(f);
  }
  long kib = PeakKiB([&] { return Run(c) && stdfs::is_empty(c.in()); });
  stdfs::remove_all(c.base);
  return kib;
}

// A CSV value, quoted when it holds a comma, a quote or a line break.
std::string CsvValue(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string quoted = "\"";
  for (char ch : v) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

// Where a column's values go in rows that make documents.
enum class Place { kInterchange, kDocument, kLine, kCounted };

Place PlaceOf(const translate::TransField& f) {
  if (f.SegmID == "ISA" || f.SegmID == "GS") return Place::kInterchange;
  if (f.SegmID == "PO1" || f.SegmID == "PID") return Place::kLine;
  if (f.SegmID == "CTT") return Place::kCounted;
  return Place::kDocument;
}

// A CSV of purchase orders in the layout of map m, the sample's values in
// every column but the order number (BEG03) and the line number (PO101): the
// interchange's values on the file's first row, an order's own values on its
// first row, the line values on every row, the CTT left for the writer to
// count. Written as it goes, as many lines to an order as make about
// bytes_per_order (*lines); returns the file's size.
uint64_t WriteOrdersCsv(const translate::Map& m, const stdfs::path& path, int64_t orders, size_t bytes_per_order,
                        int* lines) {
  const std::string example_text = m.ExampleCSV();
  std::unique_ptr<csv::CsvReader> example = csv::CsvReader::FromString(example_text);
  std::vector<std::string> header, values;
  const std::vector<const translate::TransField*> fields = m.GetMappedFields();
  if (example->Read(&header) || example->Read(&values) || values.size() != fields.size()) {
    Die("reading the map's example CSV");
  }
  // The row's text for order i, line j (from 1).
  auto row = [&](int64_t i, int j) {
    std::string text;
    for (size_t k = 0; k < fields.size(); k++) {
      if (k > 0) text += ',';
      const translate::TransField& f = *fields[k];
      const Place place = PlaceOf(f);
      if (place == Place::kCounted || (place == Place::kInterchange && (i > 0 || j > 1)) ||
          (place == Place::kDocument && j > 1)) {
        continue;
      }
      if (f.SegmID == "BEG" && f.Index == 3) {
        text += "PO" + std::to_string(i);
      } else if (f.SegmID == "PO1" && f.Index == 1) {
        text += std::to_string(j);
      } else {
        text += CsvValue(values[k]);
      }
    }
    return text + "\r\n";
  };
  const size_t first = row(1, 1).size(), next = row(1, 2).size();
  *lines = bytes_per_order > first ? static_cast<int>((bytes_per_order - first) / next) + 1 : 1;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Die("writing " + path.string());
  std::string chunk;
  for (size_t k = 0; k < header.size(); k++) {
    if (k > 0) chunk += ',';
    chunk += CsvValue(header[k]);
  }
  chunk += "\r\n";
  uint64_t written = 0;
  for (int64_t i = 0; i < orders; i++) {
    for (int j = 1; j <= *lines; j++) chunk += row(i, j);
    if (chunk.size() >= (1u << 20) || i + 1 == orders) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) Die("writing " + path.string());
      written += chunk.size();
      chunk.clear();
    }
  }
  if (std::fclose(f) != 0) Die("writing " + path.string());
  return written;
}

// Dies unless the EDI file at path holds one interchange of `orders` sets,
// each with a CTT counting its `lines` lines.
void CheckOrders(const std::string& path, int64_t orders, int lines) {
  std::unique_ptr<translate::EdiParser> p;
  if (errs::Error err = translate::NewEdiParser(::fs::PosixFileSystem(), path, &p)) Die(err.Message());
  int64_t interchanges = 0, sets = 0, counts = 0;
  errs::Error err;
  while (!(err = p->ReadSegment())) {
    const std::string_view id = p->Elements[0];
    interchanges += id == "ISA";
    sets += id == "ST";
    counts += id == "CTT" && p->Elements.size() > 1 && p->Elements[1] == std::to_string(lines);
  }
  if (!errs::IsEndOfInput(err)) Die(path + ": " + err.Message());
  if (interchanges != 1 || sets != orders || counts != orders) {
    Die(path + ": " + std::to_string(interchanges) + " interchanges, " + std::to_string(sets) + " sets, " +
        std::to_string(counts) + " of them counted right");
  }
}

// A million orders make a CSV of 1 GB.
constexpr size_t kBytesPerOrder = (1u << 30) / 1000000;

// The CSV to EDI twin of the sample's map, its rows making documents, over a
// CSV of `orders` purchase orders.
long Documents(int64_t orders) {
  Case c = NewCase("documents");
  const translate::Map m =
      SaveMapFrom(c, Sample(), translate::Direction::CsvToEdi, "$Input.edi", /*rows_make_documents=*/true);
  const stdfs::path csv = stdfs::path(c.in()) / "orders.csv";
  int lines = 0;
  const uint64_t bytes = WriteOrdersCsv(m, csv, orders, kBytesPerOrder, &lines);
  std::printf("         (%lld orders of %d lines, a CSV of %.1f MB)\n", static_cast<long long>(orders), lines,
              bytes / 1e6);
  long kib = PeakKiB([&] { return Run(c) && stdfs::is_empty(c.in()); });
  CheckOrders((stdfs::path(c.out()) / "orders.edi").string(), orders, lines);
  stdfs::remove_all(c.base);
  return kib;
}

bool Report(const char* name, long full, long tenth) {
  const bool grows = full > tenth + tenth / 4 && full - tenth > 8 * 1024;
  std::printf("peak_rss %-28s full %8.1f MiB  tenth %8.1f MiB  %s\n", name, full / 1024.0, tenth / 1024.0,
              grows ? "GROWS" : "flat");
  return !grows;
}

// A case: its peak resident set for an input 1/divisor of its full size.
struct ScaleCase {
  const char* name;
  std::function<long(int divisor)> peak;
};

}  // namespace

int main(int argc, char** argv) {
  g_dir = argc > 1 && argv[1][0] != '-' ? stdfs::path(argv[1]) : stdfs::temp_directory_path() / "tovi-scale";
  bool tenth_only = false;
  std::string only;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    tenth_only |= arg == "--tenth";
    if (arg.rfind("--only=", 0) == 0) only = arg.substr(7);
  }
  stdfs::create_directories(g_dir);
  const int scale = tenth_only ? 10 : 1;

  long base = PeakKiB([] {
    Case c{g_dir};
    std::unique_ptr<translate::Engine> e =
      translate::NewEngine(::fs::PosixFileSystem(), c.app(), translate::RunMode::kOnce, 0);
    return true;
  });
  std::printf("peak_rss %-28s %8.1f MiB\n", "process without a run", base / 1024.0);

  int mapped = 0;
  const ScaleCase cases[] = {
      {"100000 files edi-csv", [](int d) { return ManyFiles(100000 / d); }},
      {"1 GB interchange edi-csv", [](int d) { return BigFile((1ull << 30) / d); }},
      {"1 GB documents csv-edi", [](int d) { return Documents(1000000 / d); }},
      {"wide map edi-csv", [&](int d) { return WideMap(1000 / d, false, &mapped); }},
      {"wide map csv-edi", [&](int d) { return WideMap(1000 / d, true, &mapped); }},
  };
  bool ok = true;
  for (const ScaleCase& c : cases) {
    if (std::string(c.name).find(only) == std::string::npos) continue;
    // The tenth first: whatever the parent keeps of a run only weighs on the
    // full one, which must still not grow.
    const long tenth = c.peak(10 * scale);
    ok &= Report(c.name, tenth_only ? 0 : c.peak(scale), tenth);
  }
  if (mapped > 0) std::printf("         (the wide map has %d mapped fields)\n", mapped);
  stdfs::remove_all(g_dir);
  return ok ? 0 : 1;
}
