// The engine: runs the stored maps over their input folders, translates each
// file found there and reports every translated file, informational line and
// error as a processed-file record (LogRecord) to a listener (RunListener).
//
//   std::unique_ptr<Engine> e = NewEngine(fs, app_dir, RunMode::kOnce, interval);
//   ConsoleListener log;
//   e->SetListener(&log);
//   e->RunMaps(MapStore(fs, map_db), "");
//   e->Close();
//
// A run happens on the calling thread. Stop is the one operation meant for
// another thread: it hands a stop request to the run and returns once the
// run has taken it (at a translation's check point or during the wait between
// passes), or at once when no run is in progress.
#ifndef TOVI_TRANSLATE_ENGINE_ENGINE_H_
#define TOVI_TRANSLATE_ENGINE_ENGINE_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "datetime/datetime.h"
#include "translate/dictionary/dictionary.h"
#include "translate/dictionary/location.h"
#include "translate/io/publish.h"
#include "translate/io/stop.h"
#include "translate/maps/map.h"
#include "translate/maps/mapstore.h"
#include "translate/engine/journal.h"
#include "translate/engine/logrecord.h"

namespace translate {

struct FileState;  // what the run saw of an input file
class OutFile;

// One pass over the maps, or passes again and again with a wait between
// them until the run is stopped (server mode).
enum class RunMode { kOnce, kRepeated };

// The mode that settings.ini's execmode number stands for: 0 one pass,
// anything else repeated passes.
RunMode RunModeOf(int32_t execmode);

// What a run came to.
struct RunSummary {
  int32_t translated = 0;  // files translated
  int32_t failed = 0;      // files that failed
  int32_t maps_failed = 0; // maps that could not run (a folder, a setting, a damaged record)
  int32_t seen = 0;        // input files met, translated or not
  std::set<std::string> moved_to;  // the error folders failed files went to
  int32_t left_in_place = 0;       // failed files that stayed in their folder
  // Whether anything went wrong that someone must look at.
  bool AnyFailure() const { return failed > 0 || maps_failed > 0; }
};

class Engine {
 public:
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // The data folder, in which the standards dictionary is looked up.
  const std::string& app_dir() const { return appDir_; }
  // Replaces the data folder; the dictionary already open is not reopened.
  void SetAppDir(const std::string& dir);
  // The standards dictionary for the data folder: its own copy, else the
  // one installed with the programs (LocateDictionary).
  std::string DictionaryPath() const;
  // The open standards dictionary; null when it did not open.
  Dictionary* dictionary() const { return dictionary_.get(); }
  // The information line that starts every run of the programs: which
  // standards dictionary this engine opened, or why it has none.
  std::string DictionaryLine() const;

  RunMode run_mode() const { return runMode_; }
  void SetRunMode(RunMode mode) { runMode_ = mode; }
  // Minutes between the passes of repeated runs; below 1 the run waits a
  // minute.
  int32_t interval_minutes() const { return intervalMinutes_; }
  void SetIntervalMinutes(int32_t minutes) { intervalMinutes_ = minutes; }

  // How long a file must have been left unchanged before it is taken, where
  // the file system can not tell whether someone still writes it.
  void SetMinimumAge(std::chrono::seconds age) { minAge_ = age; }
  // How many days the journal keeps the record of an input that is gone.
  void SetJournalDays(int32_t days) { journalDays_ = days; }

  // Who receives the run's records (not owned; null: nobody). Set it
  // between runs only.
  void SetListener(RunListener* listener) { listener_ = listener != nullptr ? listener : &null_; }
  // Files the last run translated.
  int32_t files_count() const { return summary_.translated; }
  // What the last run came to.
  const RunSummary& summary() const { return summary_; }
  // The file system the engine works through.
  fs::FileSystem* file_system() const { return fs_; }

  // Hands a stop request to the running translation and returns once the
  // run has taken it, or has ended, or at once when no run is in progress.
  void Stop();
  // A check point of the run: takes a pending stop request without waiting.
  // Translations ask it at their check points and return errs::Stopped() when
  // it answers true.
  bool StopRequested();

  void LogInfo(const std::string& text);
  // "Failed with error %s"; silent for errs::Stopped().
  void LogError(const errs::Error& err);
  void PostRecord(LogRecord p);

  // One complete run over the maps of the store (map_id empty: all maps).
  // The listener's UpdateDone comes last on every path. An error means the
  // run could not run at all (the map database or the journal did not
  // open) or was stopped (errs::Stopped()); what became of maps and files
  // is in summary().
  errs::Error RunMaps(const MapStore& store, const std::string& map_id);

  // Closes the dictionary when one is open.
  void Close();

  // Test hooks. When set, translate replaces the translation of one file;
  // pass_wait gives the wait between passes instead of the interval;
  // check_point is called at every check point of a translation, before a
  // stop request is looked for.
  struct TestHooks {
    std::function<errs::Error(Engine* e, Map& m, const std::string& input, const std::string& out_dir,
                              LogRecord* p)>
        translate;
    std::function<std::chrono::milliseconds()> pass_wait;
    std::function<void()> check_point;
  };
  TestHooks& test_hooks() { return hooks_; }

 private:
  friend std::unique_ptr<Engine> NewEngine(fs::FileSystem* fs, const std::string& app_dir, RunMode mode,
                                           int32_t interval_minutes);
  Engine(fs::FileSystem* fs, std::string app_dir, RunMode mode, int32_t interval_minutes);

  errs::Error runMapsInternal(const MapStore& store, const std::string& map_id);
  errs::Error runMapInternal(Map& m);
  // One folder entry: skipped, waited for, or handed to runFile.
  errs::Error runEntry(Map& m, const std::string& name, fs::FolderKind folder_kind);
  errs::Error runFile(Map& m, const std::string& path, const std::string& name, const fs::FileInfo& info);
  errs::Error checkMapSettings(const Map& m);
  void mapFailed(const Map& m, const errs::Error& err);
  // Whether a file may still be written by someone: open for writing, or,
  // where that can not be told, changed less than the minimum age ago.
  bool stillBeingWritten(const std::string& path, const fs::FileInfo& info, fs::FolderKind folder_kind);
  // Carries out or forgets the intents an earlier run of m left.
  void recoverIntents(const Map& m);
  // Drops the records of m's inputs that are gone and older than the
  // journal's keeping time, at most once an hour per map.
  void forgetOldRecords(const Map& m);
  // Whether the journal says the file was dealt with: translated before
  // (a map that deletes its inputs deletes it now), or failed and unchanged.
  bool dealtWithBefore(const Map& m, const std::string& path, const std::string& name, const fs::FileInfo& info);
  // Deletes or archives a translated input of a map that does not keep its
  // inputs, when it is unchanged since it was read and nobody writes it.
  void finishInput(const Map& m, const std::string& path, const FileState& before);
  // A file whose content failed: into the error folder with its errors, or,
  // where it can not move, recorded as failed in the journal.
  void setAside(const Map& m, const std::string& path, const JournalEntry& entry, const errs::Error& err);
  std::string summaryLine() const;
  // An error line naming the map and, when there is one, the input file.
  void postError(const std::string& map_name, const std::string& input, const errs::Error& err);
  // before: the input's state when its turn came; an input that differs
  // from it after the translation changed while it was read.
  // entry: the journal's record to be, with the input's identity.
  errs::Error translateFile(Map& m, const std::string& input, const FileState& before, const std::string& out_dir,
                            const JournalEntry& entry, LogRecord* p);
  void keepPartialOutput(const Map& m, const Output& out, const errs::Error& err);
  errs::Error translateEdiFile(const Map& m, const std::string& input, OutFile* file);
  // *no_rows is set when the input held no data row: nothing was written,
  // and the output is not worth publishing.
  errs::Error translateCsvFile(const Map& m, const std::string& input, OutFile* file, bool* no_rows);
  errs::Error openDictionary(const std::string& path);

  // The stop check handed to a translation.
  bool checkPoint();

  // The stop hand-off.
  void beginRun();
  void endRun();
  // Waits up to d for a stop request; true when one was taken.
  bool waitForStop(std::chrono::milliseconds d);
  void takeStopLocked();
  std::chrono::milliseconds betweenPasses() const;

  fs::FileSystem* const fs_;
  std::string appDir_;
  RunMode runMode_;
  int32_t intervalMinutes_;
  RunListener* listener_;  // never null
  RunSummary summary_;
  std::chrono::seconds minAge_{5};
  int32_t journalDays_ = 30;
  TestHooks hooks_;
  std::unique_ptr<Journal> journal_;                // open during a run
  std::map<std::string, int64_t> lastForgetting_;  // MapID -> when forgetOldRecords last ran

  std::unique_ptr<Dictionary> dictionary_;  // null when it did not open
  DictionaryLocation dictionaryAt_;         // what NewEngine opened
  errs::Error dictionaryErr_;               // why that failed
  std::set<std::string> namesThisPass_;     // outputs named in this pass of the map
  bool lockWarned_ = false;                 // the run said folders can not be locked
  const MapStore* store_ = nullptr;         // the running map database
  NullListener null_;
  std::mutex stopMu_;
  std::condition_variable stopPosted_;  // Stop -> the run's wait
  std::condition_variable stopTaken_;   // the run -> Stop
  bool running_ = false;
  bool stopPending_ = false;
  uint64_t stopsPosted_ = 0;
  uint64_t stopsTaken_ = 0;
  uint64_t runsEnded_ = 0;
  std::thread::id runThread_;
};

// A new engine over the data folder, working through fs (which must
// outlive it), with its dictionary opened (or absent when that fails; the
// failure is not reported).
std::unique_ptr<Engine> NewEngine(fs::FileSystem* fs, const std::string& app_dir, RunMode mode,
                                  int32_t interval_minutes);

}  // namespace translate

#endif  // TOVI_TRANSLATE_ENGINE_ENGINE_H_
