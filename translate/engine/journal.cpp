/*
 * Keeps what became of each input in a key-value store under two key families per map, records and
 * intents, so a scan by prefix reads one family alone. Open creates the store and syncs its
 * folder; RecordIntent puts and flushes, Record puts the record and then drops the intent, and
 * Forget drops both. HashFile and SameInput judge whether a file on disk is still the one a record
 * describes.
 */
#include "translate/engine/journal.h"

#include "common/path.h"
#include "store/crc32.h"

#include <ctime>
#include <utility>

namespace translate {

namespace {

// Keys: "j#<MapID>#<input>" for an input's record, "i#<MapID>#<input>" for
// its intent, so that looking for intents left behind reads only those.
std::string Prefix(char kind, const std::string& map_id) {
  // Prefix('j', "m1") gives "j#m1#"; the closing '#' keeps a scan of map "m1" from also taking
  // keys of map "m10".
  std::string key(1, kind);
  key.append("#").append(map_id).append("#");
  return key;
}

std::string EntryKey(const std::string& map_id, const std::string& input) { return Prefix('j', map_id) + input; }
std::string IntentKey(const std::string& map_id, const std::string& input) { return Prefix('i', map_id) + input; }

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Only a not-found error is replaced by one naming the input; any other store error is returned as
// it is.
errs::Error Missing(errs::Error err, const std::string& input) {
  if (err.Is(errs::Kind::kNotFound)) {
    return errs::NotFound("no journal record of " + input);
  }
  return err;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const JournalEntry& e) { store::WriteFields(e, &j); }
void from_json(const nlohmann::json& j, JournalEntry& e) {
  if (j.is_object()) store::ReadFields(j, &e);
}

errs::Error HashFile(fs::FileSystem* fs, const std::string& path, uint32_t* hash) {
  std::unique_ptr<fs::SequentialFile> file;
  if (errs::Error err = fs->NewSequentialFile(path, &file)) return err;
  std::string buf(64 * 1024, '\0');
  // Starting from 0 and folding in each chunk read, the result does not depend on how reads split
  // the file; an empty file never enters the loop and hashes to 0.
  uint32_t crc = 0;
  for (;;) {
    size_t got = 0;
    if (errs::Error err = file->Read(buf.data(), buf.size(), &got)) return err.ForPath(path);
    if (got == 0) break;
    crc = store::Crc32(crc, std::string_view(buf.data(), got));
  }
  *hash = crc;
  return errs::Error();
}

bool SameInput(fs::FileSystem* fs, const std::string& path, const fs::FileInfo& info, const InputIdentity& identity,
               bool by_content) {
  // Device, inode and size are checked first, so a mismatch there never reads the file.
  if (info.id.device != identity.Device || info.id.inode != identity.Inode || info.size != identity.Size) {
    return false;
  }
  if (info.modified_ns == identity.Modified) return true;
  if (!by_content) return false;
  uint32_t hash = 0;
  // A file that can not be read counts as a different input.
  return !HashFile(fs, path, &hash) && hash == identity.Hash;
}

errs::Error Journal::Open(fs::FileSystem* fs, const std::string& dir, std::unique_ptr<Journal>* out) {
  const std::string path = paths::JoinPath(dir, kJournalFileName);
  std::unique_ptr<store::Store> db;
  errs::Error err = store::Store::New(fs, path, &db);
  // A new journal's name must survive a power loss as its records do.
  if (!err) err = fs->SyncFolder(dir);
  if (err) return err.Context("can not open the journal " + path);
  out->reset(new Journal(std::move(db)));
  return errs::Error();
}

Journal::~Journal() {
  if (db_ != nullptr) db_->Close();
}

errs::Error Journal::Refresh() {
  store::UpdateLock lock;
  return db_->LockForUpdate(&lock);
}

errs::Error Journal::Find(const std::string& map_id, const std::string& input, JournalEntry* entry) {
  return Missing(db_->Get(EntryKey(map_id, input), entry), input);
}

errs::Error Journal::all(const std::string& prefix, std::vector<JournalEntry>* entries) {
  entries->clear();
  // Unreadable records are skipped, so this always returns no error.
  for (const std::string& key : db_->GetKeys(prefix, -1)) {
    JournalEntry e;
    // A record that does not read back is left for compaction; the input
    // it stood for is then treated as new.
    if (!db_->Get(key, &e)) entries->push_back(std::move(e));
  }
  return errs::Error();
}

errs::Error Journal::IntentsOf(const std::string& map_id, std::vector<JournalEntry>* entries) {
  return all(Prefix('i', map_id), entries);
}

errs::Error Journal::EntriesOf(const std::string& map_id, std::vector<JournalEntry>* entries) {
  return all(Prefix('j', map_id), entries);
}

// State and Time are overwritten whatever the caller set; Flush runs only after a successful Put.
errs::Error Journal::RecordIntent(JournalEntry entry) {
  entry.State = JournalEntry::kIntent;
  entry.Time = NowSeconds();
  if (errs::Error err = db_->Put(IntentKey(entry.Map, entry.Input), entry)) return err;
  return db_->Flush();
}

// State is kept as the caller set it; the intent is deleted only when one exists.
errs::Error Journal::Record(JournalEntry entry) {
  entry.Time = NowSeconds();
  if (errs::Error err = db_->Put(EntryKey(entry.Map, entry.Input), entry)) return err;
  const std::string intent = IntentKey(entry.Map, entry.Input);
  if (db_->Exist(intent)) return db_->Delete(intent);
  return errs::Error();
}

errs::Error Journal::Forget(const std::string& map_id, const std::string& input) {
  // A key that is absent is skipped, so forgetting an unrecorded input succeeds; a failed delete
  // stops the loop, which can leave the intent behind.
  for (const std::string& key : {EntryKey(map_id, input), IntentKey(map_id, input)}) {
    if (!db_->Exist(key)) continue;
    if (errs::Error err = db_->Delete(key)) return err;
  }
  return errs::Error();
}

void Journal::Tidy() { db_->CompactIfWasteful(); }

}  // namespace translate
