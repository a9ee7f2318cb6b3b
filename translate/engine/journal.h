// The run's journal: what became of every input file, kept in the data
// folder ("journal.kv", a record store) so that no input is translated
// twice and none is lost, whatever stops a run.
//
// For an input the journal holds the file's identity (device, inode, size,
// modification time and a hash of its content: not the change time, which
// a rename or a chmod moves), the map, and what became of it:
//   - an intent, synced before the output is renamed into place: the output
//     is complete under its temporary name and is about to take its final
//     name. After a crash, an intent whose output stands under its final
//     name was carried out; one whose temporary output still stands is
//     carried out then; one with neither is forgotten, and the input is
//     translated again.
//   - done: the output is in place; the input is deleted or archived next,
//     or, for a map that keeps its inputs, left and not taken again until it
//     changes. An input that comes back (an unlink lost to a power loss) is
//     recognised and removed again, not translated.
//   - failed: the content failed and the input could not be moved to the
//     error folder; it is skipped until it changes.
//
// One journal serves the runs of one data folder, in any number of
// processes: a run reads in what others recorded when it takes a map's
// input folder (Refresh). Two data folders sharing an input folder do not
// see each other's records.
#ifndef TOVI_TRANSLATE_ENGINE_JOURNAL_H_
#define TOVI_TRANSLATE_ENGINE_JOURNAL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "store/fields.h"
#include "store/store.h"

namespace translate {

// What an input was when it was recorded.
struct InputIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t Modified = 0;  // ns since 1970 UTC
  uint32_t Hash = 0;     // CRC-32 of the content

  static constexpr auto StoredFields() {
    return std::tuple{store::Field{"Device", &InputIdentity::Device},
                      store::Field{"Inode", &InputIdentity::Inode},
                      store::Field{"Size", &InputIdentity::Size},
                      store::Field{"Modified", &InputIdentity::Modified},
                      store::Field{"Hash", &InputIdentity::Hash}};
  }
};

// One input's record.
struct JournalEntry {
  std::string Map;    // MapID
  std::string Input;  // the file's name in the map's input folder
  InputIdentity Identity;
  std::string State;      // kIntent, kDone or kFailed
  std::string OutputDir;  // the output's folder and final name (empty: no output)
  std::string Output;
  int64_t Time = 0;  // when it was recorded, s since 1970 UTC

  static constexpr const char* kIntent = "intent";
  static constexpr const char* kDone = "done";
  static constexpr const char* kFailed = "failed";

  static constexpr auto StoredFields() {
    return std::tuple_cat(std::tuple{store::Field{"Map", &JournalEntry::Map},
                                     store::Field{"Input", &JournalEntry::Input}},
                          store::Within(&JournalEntry::Identity, InputIdentity::StoredFields()),
                          std::tuple{store::Field{"State", &JournalEntry::State},
                                     store::Field{"OutputDir", &JournalEntry::OutputDir},
                                     store::Field{"Output", &JournalEntry::Output},
                                     store::Field{"Time", &JournalEntry::Time}});
  }
};

void to_json(nlohmann::ordered_json& j, const JournalEntry& e);
void from_json(const nlohmann::json& j, JournalEntry& e);

// The CRC-32 of the file at path, read through fs.
errs::Error HashFile(fs::FileSystem* fs, const std::string& path, uint32_t* hash);

// Whether the file at path, whose status is info, is still the file that
// identity describes: the same device, inode and size, and the same
// modification time or, by_content, the same content when that time moved
// (a touch, the same bytes copied back over it). An input deleted after its
// translation is never judged by content: a partner sending the same bytes
// again under the same name may well get the freed inode back.
bool SameInput(fs::FileSystem* fs, const std::string& path, const fs::FileInfo& info, const InputIdentity& identity,
               bool by_content);

// The journal's file in a data folder.
inline constexpr char kJournalFileName[] = "journal.kv";

class Journal {
 public:
  // Opens the journal of the data folder dir, creating it when missing.
  static errs::Error Open(fs::FileSystem* fs, const std::string& dir, std::unique_ptr<Journal>* out);
  ~Journal();

  // Reads in what other runs recorded since this journal was opened.
  errs::Error Refresh();

  // The record of input in map_id's folder: kNotFound when there is none.
  errs::Error Find(const std::string& map_id, const std::string& input, JournalEntry* entry);
  // The intents of a map, left by runs that ended before carrying them out.
  errs::Error IntentsOf(const std::string& map_id, std::vector<JournalEntry>* entries);
  // Every record of a map (not its intents).
  errs::Error EntriesOf(const std::string& map_id, std::vector<JournalEntry>* entries);

  // Records an intent, synced: it must be on stable storage before the
  // output is renamed.
  errs::Error RecordIntent(JournalEntry entry);
  // Records entry's state (done or failed) and drops its intent. Not
  // synced: a done lost to a power loss is found again from the intent.
  errs::Error Record(JournalEntry entry);
  // Drops an input's record and intent.
  errs::Error Forget(const std::string& map_id, const std::string& input);

  // Compacts the file when dead records take most of it.
  void Tidy();

 private:
  explicit Journal(std::unique_ptr<store::Store> db) : db_(std::move(db)) {}
  errs::Error all(const std::string& prefix, std::vector<JournalEntry>* entries);

  std::unique_ptr<store::Store> db_;
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_ENGINE_JOURNAL_H_
