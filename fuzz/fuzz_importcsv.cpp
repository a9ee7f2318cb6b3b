// ImportCSV of arbitrary text into a fresh store. The first byte picks the
// key index (-2 to 5); the rest is the table. Every stored value must be a
// JSON object with at most one member per distinct column name (names
// that are not UTF-8 may merge into one).
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "store/csv.h"
#include "store/json.h"
#include "store/store.h"
#include "fuzz/fuzz_util.h"

TOVI_FUZZ_TARGET(importcsv) {
  if (size == 0) return 0;
  int key_index = data[0] % 8 - 2;
  std::string text(fuzz::AsText(data + 1, size - 1));
  std::string path = fuzz::FreshScratch("import.kv");
  std::unique_ptr<store::Store> s;
  if (errs::Error err = store::Store::New(fs::PosixFileSystem(), path, &s)) fuzz::Fail("new store", err.Message());
  std::istringstream in(text);
  errs::Error err = s->ImportCSV(in, key_index);
  std::vector<std::vector<std::string>> rows;
  size_t columns = 0;
  if (!store::ReadCSV(text, &rows) && !rows.empty()) {
    columns = std::set<std::string>(rows[0].begin(), rows[0].end()).size();
  }
  std::vector<std::string> keys = s->GetKeys("", -1);
  if (err && !keys.empty()) fuzz::Fail("failed import stored keys", err.Message());
  for (const std::string& key : keys) {
    std::string bytes;
    nlohmann::json v;
    if (errs::Error e = s->GetBytes(key, &bytes)) fuzz::Fail("read back", e.Message());
    if (errs::Error e = store::ParseJSON(bytes, &v)) fuzz::Fail("stored value is not JSON", bytes);
    if (!v.is_object() || v.empty() || v.size() > columns) fuzz::Fail("stored record does not match the header", bytes);
  }
  s->Close();
  return 0;
}
