// The engine: runs the stored maps over their input folders, translates each
// file found there and reports every translated file, informational line and
// error as a processed-file record (Proc) to a listener (Notifier).
//
//   std::unique_ptr<Engine> e = NewEngine(app_dir, exec_mode, interval);
//   LogNotify log;
//   e->Notify = &log;
//   e->RunMaps(MapPath(map_db), "");
//   e->Close();
//
// A run happens on the calling thread. Stop is the one operation meant for
// another thread: it hands a stop request to the run and returns once the
// run has taken it (at a translation's check point or during the wait between
// passes), or at once when no run is in progress.
#ifndef TOVI_TRANSP_ENGINE_H_
#define TOVI_TRANSP_ENGINE_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "api/v1/editime/editime.h"
#include "common/errs.h"
#include "transp/map.h"
#include "transp/meta.h"

namespace transp {

class EdiParser;
class TransMeta;  // the transaction structure builder, defined with it

// Returned by a translation that has taken a stop request, and passed up
// unchanged: "stop received".
extern const errs::Error errForceStop;

enum ProcStatus : int32_t {
  ProcDone = 0,   // a file was translated
  ProcError = 1,  // an error line
  ProcInfo = 2,   // an informational line
};

// One line of the processing log.
struct Proc {
  int32_t ProcID = 0;
  std::string MapName;
  std::string Input;   // base name of the input file
  std::string Output;  // base name of the output file, set by the translation
  ProcStatus Status = ProcDone;
  std::string Message;
  std::string Start;     // local start instant, e.g. "Mar 5, 2:07pm"
  std::string Duration;  // Ago of the start instant
  int64_t UnixSec = 0;   // the start instant in seconds since the epoch

  // The output file name for a pattern: the macros "$DateTime", "$Nanosec",
  // "$Date" and "$Input" replaced, in that order, using the current instant
  // taken once in local time.
  std::string MacroOutput(std::string_view pattern) const;
  // The same at a given instant; tests use it.
  std::string MacroOutputAt(std::string_view pattern, editime::TimePoint instant) const;

  // The record as log text, each line ended by CR LF.
  std::string String() const;
};

// "Mar 5, 2:07pm": the local form of Proc::Start.
std::string StartText(editime::TimePoint instant);

// The listener of a run. Both operations are called on the run's thread.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void Update(Proc p) = 0;  // one record
  virtual void UpdateDone() = 0;    // the run has ended
};

// A listener that ignores everything.
class BlankNotify : public Notifier {
 public:
  void Update(Proc) override {}
  void UpdateDone() override {}
};

// A log entry: the local date and time "YYYY/MM/DD HH:MM:SS", a space, the
// text and a line feed.
std::string LogEntry(std::string_view text, const struct tm& local);
// The same at the current local time, written to standard error in one write.
void WriteLogEntry(std::string_view text);

// The console program's listener: one line per record on standard error,
// "YYYY/MM/DD HH:MM:SS text", with every CR LF of the text replaced by one
// space.
class LogNotify : public Notifier {
 public:
  void Update(Proc p) override;
  void UpdateDone() override {}

  // The log line (with its line feed) for a record at a local time.
  static std::string Line(const Proc& p, const struct tm& local);
};

class Engine {
 public:
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // Replaces appDir; the dictionary already open is not reopened.
  void SetAppDir(const std::string& dir);
  // appDir joined with "edix125.kv".
  std::string MetaDatabase() const;
  // "TransNr-ReleaseNr".
  std::string TransRelease() const;

  // Hands a stop request to the running translation and returns once the
  // run has taken it, or has ended, or at once when no run is in progress.
  void Stop();
  // A check point of the run: takes a pending stop request without waiting.
  // Translations call it at their check points and return errForceStop when
  // it answers true.
  bool stopRequested();

  void LogInfo(const std::string& text);
  // "Failed with error %s"; silent for errForceStop.
  void LogError(const errs::Error& err);
  void PostProc(Proc p);

  // One complete run over the maps of the store (map_id empty: all maps).
  // The listener's UpdateDone comes last on every path.
  errs::Error RunMaps(const MapPath& store, const std::string& map_id);

  // Closes the dictionary when one is open.
  void Close();

  // Map building from a sample and the segment structure reader; defined
  // with the transaction structure builder.
  errs::Error MapByExample(Map* m, const std::string& sample_path);
  errs::Error createMeta(const std::string& sample_path);
  errs::Error ReadSegmMeta(EdiParser* parser, TransGroup** group);

  std::string appDir;
  std::string TransNr;    // ST01 of the last ST segment read
  std::string ReleaseNr;  // GS08 of the last GS segment read
  std::shared_ptr<transp::TransMeta> TransMeta;
  std::unique_ptr<EdiMeta> meta;  // null when the dictionary did not open
  int32_t ExecMode = 0;           // 0 single execution, else repeated
  int32_t Interval1 = 0;          // minutes between passes
  bool Debug = false;
  Notifier* Notify;  // not owned; a BlankNotify until the caller sets one
  int32_t FilesCount = 0;

  // Test hooks. When set, translateHook replaces the dispatch of
  // execSingleMap on TransType; passWait gives the wait between passes
  // instead of Interval1 minutes.
  std::function<errs::Error(Engine* e, Map& m, const std::string& input, const std::string& out_dir,
                            Proc* p)>
      translateHook;
  std::function<std::chrono::milliseconds()> passWait;

 private:
  friend std::unique_ptr<Engine> NewEngine(const std::string& app_dir, int32_t exec_mode,
                                           int32_t interval);
  Engine(std::string app_dir, int32_t exec_mode, int32_t interval);

  errs::Error runMapsInternal(const MapPath& store, const std::string& map_id);
  errs::Error runMapInternal(Map& m);
  errs::Error runFile(Map& m, const std::string& path, const std::string& name);
  errs::Error execSingleMap(Map& m, const std::string& input, const std::string& out_dir, Proc* p);
  errs::Error open(const std::string& path);

  // The two translation directions (EDI to CSV, CSV to EDI).
  errs::Error execEdiCsv(Map& m, const std::string& input, const std::string& out_dir, Proc* p);
  errs::Error execCsvEdi(Map& m, const std::string& input, const std::string& out_dir, Proc* p);
  // Replaces TransMeta with a new, empty builder.
  void newTransMeta();

  // The stop hand-off.
  void beginRun();
  void endRun();
  // Waits up to d for a stop request; true when one was taken.
  bool waitForStop(std::chrono::milliseconds d);
  void takeStopLocked();
  std::chrono::milliseconds betweenPasses() const;

  BlankNotify blank_;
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

}  // namespace transp

#endif  // TOVI_TRANSP_ENGINE_H_
