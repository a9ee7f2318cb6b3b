// Opening a record store from arbitrary bytes and reading every key. When
// the file loads, every key reads or is one whose latest record was found
// damaged; compaction must keep exactly the keys and values that read, drop
// the damage, and a reopened file must show them again.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "store/store.h"
#include "fuzz/fuzz_util.h"

namespace {

int64_t FixedClock() { return 20000LL * 86400; }  // expiry compares with a fixed day

using Values = std::map<std::string, std::string>;

// The keys whose latest record the load found damaged.
std::set<std::string> DamagedKeys(store::Store* s) {
  std::set<std::string> keys;
  for (const store::DamagedRecord& d : s->Damaged()) {
    if (!d.key.empty()) keys.insert(d.key);
  }
  return keys;
}

// Reads every key but the damaged ones; false when a value could not be read.
bool ReadEvery(store::Store* s, Values* values) {
  bool all = true;
  const std::set<std::string> damaged = DamagedKeys(s);
  for (const std::string& key : s->GetKeys("", -1)) {
    std::string bytes;
    errs::Error err = s->GetBytes(key, &bytes);
    if (damaged.count(key) != 0) {
      if (!err.Is(errs::Kind::kCorruption)) fuzz::Fail("a damaged key reads", key);
      continue;
    }
    if (err) {
      all = false;
      continue;
    }
    if (bytes.empty()) fuzz::Fail("live key with an empty value", key);
    if (!values->emplace(key, bytes).second) fuzz::Fail("key listed twice", key);
  }
  if (static_cast<size_t>(s->LenKeys) != s->GetKeys("", -1).size()) fuzz::Fail("LenKeys", s->filename());
  return all;
}

void CompactKeeps(store::Store* s, const Values& before) {
  if (errs::Error err = s->Compact()) fuzz::Fail("compaction of a readable store", err.Message());
  if (!s->Damaged().empty()) fuzz::Fail("compaction kept damage", s->filename());
  Values after;
  if (!ReadEvery(s, &after) || after != before) fuzz::Fail("compaction changed the store", s->filename());
  s->Close();
  std::unique_ptr<store::Store> again;
  if (errs::Error err = store::Store::New(fs::PosixFileSystem(), s->filename(), &again)) {
    fuzz::Fail("reopen after compaction", err.Message());
  }
  Values reopened;
  if (!ReadEvery(again.get(), &reopened) || reopened != before) fuzz::Fail("reopened store differs", s->filename());
  again->Close();
}

}  // namespace

TOVI_FUZZ_TARGET(store) {
  store::SetClockForTesting(FixedClock);
  store::SetTailWaitForTesting(0);  // no other writer: a short tail is final
  fuzz::FreshScratch("data.kv~");
  std::string path = fuzz::WriteScratch("data.kv", fuzz::AsText(data, size));
  std::unique_ptr<store::Store> s;
  errs::Error err = store::Store::New(fs::PosixFileSystem(), path, &s);
  if (s == nullptr) fuzz::Fail("no store for a file that exists", err.Message());
  Values values;
  bool readable = ReadEvery(s.get(), &values);
  if (!err && readable) {
    CompactKeeps(s.get(), values);
    return 0;
  }
  s->Close();
  return 0;
}
