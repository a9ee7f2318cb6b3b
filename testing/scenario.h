// Test helpers of the robustness tests: a data folder with the compiled
// dictionary, purchase-order interchanges, and the two maps (EDI to CSV and
// CSV to EDI) that the engine builds from one of them.
#ifndef TOVI_TESTING_SCENARIO_H_
#define TOVI_TESTING_SCENARIO_H_

#include <filesystem>
#include <memory>
#include <string>

#include "common/fs/fs.h"
#include "testing/files.h"
#include "testing/fsfiles.h"
#include "testing/gen850.h"
#include "translate/builder/build.h"
#include "translate/maps/map.h"

namespace translate {
namespace scenario {

using testfiles::ReadFile;
using testfiles::WriteFile;

// An interchange of `orders` purchase orders with `lines` items each; the
// first control number is `first`.
inline std::string Orders(int orders, int lines, int64_t first = 1) {
  std::string out = gen850::Isa() + "\r\nGS*PO*BUYERCO*SELLERCO*20230115*0930*1*X*004010~\r\n";
  for (int i = 0; i < orders; i++) gen850::AppendPurchaseOrder(&out, first + i, lines, "\r\n");
  out += "GE*" + std::to_string(orders) + "*1~\r\nIEA*1*" + gen850::kControl + "~\r\n";
  return out;
}

// Copies the dictionary file dict (on disk) into app_dir of fs; false when
// there is none to copy.
inline bool InstallDictionary(fs::FileSystem* fs, const std::string& dict, const std::string& app_dir) {
  std::error_code ec;
  if (dict.empty() || !std::filesystem::exists(dict, ec)) return false;
  return !fs->CreateFolders(app_dir) && !testfs::WriteFile(fs, app_dir + "/edix125.kv", ReadFile(dict));
}

// A map built from a two-order sample with the dictionary of app_dir in fs,
// reading in_dir and writing out_dir. csv_to_edi turns it into the CSV to
// EDI direction, which writes "$Input.edi"; otherwise it writes "$Input.csv".
inline errs::Error BuildMap(fs::FileSystem* fs, const std::string& app_dir, const std::string& in_dir,
                            const std::string& out_dir, bool csv_to_edi, Map* m) {
  *m = NewMap();
  const std::string sample = app_dir + "/sample.edi";
  if (errs::Error err = testfs::WriteFile(fs, sample, Orders(2, 2))) return err;
  errs::Error err = BuildMapFromDictionaryFile(fs, app_dir + "/edix125.kv", sample, m);
  fs->Remove(sample);
  if (err) return err;
  m->MapName = csv_to_edi ? "orders out" : "orders in";
  m->TransType = csv_to_edi ? Direction::CsvToEdi : Direction::EdiToCsv;
  m->InputDir = in_dir;
  m->OutputDir = out_dir;
  m->OutputFile = csv_to_edi ? "$Input.edi" : "$Input.csv";
  m->AutoDelete = true;
  return errs::Error();
}

// A CSV input of the CSV to EDI map: its example header and values, then
// `rows` rows in all with the purchase order number changed in each.
inline std::string OrderRows(const Map& m, int rows) {
  const std::string example = m.ExampleCSV();
  const size_t nl = example.find('\n');
  std::string header = example.substr(0, nl + 1);
  std::string values = example.substr(nl + 1);
  while (!values.empty() && (values.back() == '\n' || values.back() == '\r')) values.pop_back();
  std::string out = header;
  const std::string po = "PO00000001";
  for (int i = 0; i < rows; i++) {
    std::string row = values;
    const size_t at = row.find(po);
    if (at != std::string::npos) {
      std::string number = std::to_string(100000000 + i);
      row.replace(at, po.size(), "PO" + number.substr(1));
    }
    out += row + "\r\n";
  }
  return out;
}

}  // namespace scenario
}  // namespace translate

#endif  // TOVI_TESTING_SCENARIO_H_
