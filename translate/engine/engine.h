// The engine: runs the stored maps over their input folders, translates each
// file found there and reports every translated file, informational line and
// error as a processed-file record (LogRecord) to a listener (RunListener).
//
//   std::unique_ptr<Engine> e = NewEngine(app_dir, exec_mode, interval);
//   ConsoleListener log;
//   e->Listener = &log;
//   e->RunMaps(MapStore(map_db), "");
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
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "datetime/datetime.h"
#include "common/errs.h"
#include "translate/dictionary/dictionary.h"
#include "translate/dictionary/location.h"
#include "translate/io/stop.h"
#include "translate/maps/map.h"
#include "translate/maps/mapstore.h"
#include "translate/engine/logrecord.h"

namespace translate {

struct FileState;  // what the run saw of an input file

class Engine {
 public:
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // Replaces appDir; the dictionary already open is not reopened.
  void SetAppDir(const std::string& dir);
  // The standards dictionary for appDir: the data folder's own copy, else
  // the one installed with the programs (LocateDictionary).
  std::string DictionaryPath() const;
  // The open standards dictionary; null when it did not open.
  Dictionary* dictionary() const { return dictionary_.get(); }
  // The information line that starts every run of the programs: which
  // standards dictionary this engine opened, or why it has none.
  std::string DictionaryLine() const;

  // Hands a stop request to the running translation and returns once the
  // run has taken it, or has ended, or at once when no run is in progress.
  void Stop();
  // A check point of the run: takes a pending stop request without waiting.
  // Translations ask it at their check points and return errs::Stopped() when
  // it answers true.
  bool stopRequested();

  void LogInfo(const std::string& text);
  // "Failed with error %s"; silent for errs::Stopped().
  void LogError(const errs::Error& err);
  void PostRecord(LogRecord p);

  // One complete run over the maps of the store (map_id empty: all maps).
  // The listener's UpdateDone comes last on every path.
  errs::Error RunMaps(const MapStore& store, const std::string& map_id);

  // Closes the dictionary when one is open.
  void Close();

  std::string appDir;
  int32_t ExecMode = 0;   // 0 single execution, else repeated
  int32_t Interval1 = 0;  // minutes between passes
  RunListener* Listener;  // not owned; a NullListener until the caller sets one
  int32_t FilesCount = 0;

  // Test hooks. When set, translateHook replaces the translation of one
  // file; passWait gives the wait between passes instead of Interval1
  // minutes; checkPointHook is called at every check point of a
  // translation, before a stop request is looked for.
  std::function<errs::Error(Engine* e, Map& m, const std::string& input, const std::string& out_dir,
                            LogRecord* p)>
      translateHook;
  std::function<std::chrono::milliseconds()> passWait;
  std::function<void()> checkPointHook;

 private:
  friend std::unique_ptr<Engine> NewEngine(const std::string& app_dir, int32_t exec_mode,
                                           int32_t interval);
  Engine(std::string app_dir, int32_t exec_mode, int32_t interval);

  errs::Error runMapsInternal(const MapStore& store, const std::string& map_id);
  errs::Error runMapInternal(Map& m);
  errs::Error runFile(Map& m, const std::string& path, const std::string& name);
  errs::Error checkFolders(const Map& m);
  // An error line naming the map and, when there is one, the input file.
  void postError(const std::string& map_name, const std::string& input, const errs::Error& err);
  // before: the input's state when its turn came; an input that differs
  // from it after the translation changed while it was read.
  errs::Error translateFile(Map& m, const std::string& input, const FileState& before, const std::string& out_dir,
                            LogRecord* p);
  errs::Error translateEdiFile(const Map& m, const std::string& input, const std::string& out_path);
  errs::Error translateCsvFile(const Map& m, const std::string& input, const std::string& out_path);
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

// A new engine over the data folder, with its dictionary opened (or absent
// when that fails; the failure is not reported).
std::unique_ptr<Engine> NewEngine(const std::string& app_dir, int32_t exec_mode, int32_t interval);

}  // namespace translate

#endif  // TOVI_TRANSLATE_ENGINE_ENGINE_H_
