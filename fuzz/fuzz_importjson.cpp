// ImportJSON of arbitrary text into a fresh store: every stored value is
// JSON, and every named member of an accepted object is stored.
#include <memory>
#include <sstream>
#include <string>

#include "store/json.h"
#include "store/store.h"
#include "fuzz/fuzz_util.h"

TOVI_FUZZ_TARGET(importjson) {
  std::string path = fuzz::FreshScratch("import.kv");
  std::unique_ptr<store::Store> s;
  if (errs::Error err = store::Store::New(fs::PosixFileSystem(), path, &s)) fuzz::Fail("new store", err.Message());
  std::string text(fuzz::AsText(data, size));
  std::istringstream in(text);
  errs::Error err = s->ImportJSON(in);
  nlohmann::json parsed;
  // The text is parsed separately; its members are checked only when the import succeeded and the
  // text is a JSON object.
  bool object = !store::ParseJSON(text, &parsed) && parsed.is_object();
  if (!err && object) {
    for (const auto& [name, value] : parsed.items()) {
      // Members with an empty name are left out of this check.
      if (!name.empty() && !s->Exist(name)) fuzz::Fail("member not stored", name);
    }
  }
  // A failed import must leave the fresh store empty; any key here would be a partial write that
  // survived the error.
  if (err && !s->GetKeys("", -1).empty()) fuzz::Fail("failed import stored keys", err.Message());
  for (const std::string& key : s->GetKeys("", -1)) {
    std::string bytes;
    nlohmann::json v;
    // Every key that remains must read back, and its value must parse as JSON.
    if (errs::Error e = s->GetBytes(key, &bytes)) fuzz::Fail("read back", e.Message());
    if (errs::Error e = store::ParseJSON(bytes, &v)) fuzz::Fail("stored value is not JSON", bytes);
  }
  s->Close();
  return 0;
}
