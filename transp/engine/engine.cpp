// The run loop: passes over the maps, one map over its input folder, one
// file through its translation; and the stop hand-off between a run and the
// thread that asks it to stop.
#include "transp/engine/engine.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "api/v1/kvo/file.h"
#include "common/path.h"
#include "transp/csv2edi/csv2edi.h"
#include "transp/edi2csv/edi2csv.h"
#include "transp/x12/ediparser.h"

namespace transp {

namespace {

// The names of the entries directly inside dir, in ascending byte order.
// Only the names are held, however many files the folder has. A folder that
// cannot be read yields no names.
std::vector<std::string> ListNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const struct dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(d);
  // std::string compares its chars as unsigned bytes, so B.edi < a.edi.
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Examines a map folder: the error to report when it cannot be used.
errs::Error CheckFolder(const std::string& dir, const char* missing_fmt, const char* access_fmt) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return errs::Error();
  return errs::Errorf(errno == ENOENT ? missing_fmt : access_fmt, dir.c_str());
}

// Ago of a formatter made now. A clock set back during the translation puts
// the start after now, which Ago refuses; such a span shows as no time.
std::string DurationSince(editime::TimePoint start) {
  const editime::Formatter now = editime::New();
  if (now.Time() < start) return "0 sec";
  return now.Ago(start);
}

// No wait between passes is longer than this, so that adding it to the
// clock cannot overflow whatever interval the settings hold.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24 * 365 * 100);

}  // namespace

std::unique_ptr<Engine> NewEngine(const std::string& app_dir, int32_t exec_mode, int32_t interval) {
  std::unique_ptr<Engine> e(new Engine(app_dir, exec_mode, interval));
  e->openDictionary(e->DictionaryPath());  // an engine without a dictionary is still usable
  return e;
}

Engine::Engine(std::string app_dir, int32_t exec_mode, int32_t interval)
    : appDir(std::move(app_dir)), ExecMode(exec_mode), Interval1(interval), Listener(&null_) {}

Engine::~Engine() { Close(); }

void Engine::SetAppDir(const std::string& dir) { appDir = dir; }

std::string Engine::DictionaryPath() const { return paths::JoinPath(appDir, "edix125.kv"); }

errs::Error Engine::openDictionary(const std::string& path) {
  dictionary_.reset();
  return OpenDictionary(path, "new translation", &dictionary_);
}

void Engine::Close() {
  if (dictionary_ == nullptr) return;
  dictionary_->Close();
  dictionary_.reset();
}

void Engine::LogInfo(const std::string& text) {
  LogRecord p;
  p.Status = InfoLine;
  p.Message = text;
  PostRecord(std::move(p));
}

void Engine::LogError(const errs::Error& err) {
  if (err == errForceStop) return;
  LogRecord p;
  p.Status = ErrorLine;
  p.Message = "Failed with error " + err.Message();
  PostRecord(std::move(p));
}

void Engine::PostRecord(LogRecord p) { Listener->Update(std::move(p)); }

errs::Error Engine::RunMaps(const MapStore& store, const std::string& map_id) {
  beginRun();
  struct RunEnd {
    Engine* e;
    RunListener* n;
    ~RunEnd() {
      n->UpdateDone();
      e->endRun();
    }
  } run_end{this, Listener};

  FilesCount = 0;
  errs::Error err = runMapsInternal(store, map_id);
  if (err) {
    LogError(err);
    return err;
  }
  if (FilesCount == 0) LogInfo("-- No files in the input folders.");
  LogInfo(errs::Sprintf("Done. Files processed: %d.", FilesCount));
  return errs::Error();
}

errs::Error Engine::runMapsInternal(const MapStore& store, const std::string& map_id) {
  std::vector<Map> maps;
  if (errs::Error err = store.LoadMaps(&maps)) return err;
  if (ExecMode == 0) {
    LogInfo("Running single execution mode");
  } else {
    LogInfo(errs::Sprintf("Running in server mode repeated execution with %d min interval", Interval1));
  }
  for (;;) {
    for (Map& m : maps) {
      if (!map_id.empty() && m.MapID != map_id) continue;
      errs::Error err = runMapInternal(m);
      if (err && (m.StopsRunOnError() || err == errForceStop)) return err;
    }
    if (ExecMode == 0) return errs::Error();
    if (waitForStop(betweenPasses())) return errs::Error();
  }
}

errs::Error Engine::runMapInternal(Map& m) {
  if (errs::Error err = CheckFolder(m.InputDir, "input folder does not exist: %s",
                                    "can not access input folder: %s")) {
    return err;
  }
  if (errs::Error err = CheckFolder(m.OutputDir, "output folder does not exist: %s",
                                    "can not access output folder: %s")) {
    return err;
  }
  for (const std::string& name : ListNames(m.InputDir)) {
    const std::string path = paths::JoinPath(m.InputDir, name);
    if (IsFolder(path)) continue;
    if (errs::Error err = runFile(m, path, name)) return err;
  }
  return errs::Error();
}

errs::Error Engine::runFile(Map& m, const std::string& path, const std::string& name) {
  const editime::TimePoint start = editime::Now();
  LogRecord p;
  p.MapName = m.MapName;
  p.Input = name;
  p.Start = StartText(start);
  p.UnixSec = std::chrono::floor<std::chrono::seconds>(start).time_since_epoch().count();
  p.Status = FileDone;

  errs::Error err;
  try {
    err = translateFile(m, path, m.OutputDir, &p);
  } catch (const std::exception& ex) {
    // One file's failure must not end the program: it becomes the file's
    // error and the run goes on as the map's OnError says.
    err = errs::Errorf("%s", ex.what());
  } catch (...) {
    err = errs::Error::New("unexpected exception in translation");
  }
  p.Duration = DurationSince(start);
  if (err) {
    LogError(err);
    return err;
  }
  if (m.AutoDelete) kvo::CurrentEnv()->Remove(path);  // a file that stays is no failure
  ++FilesCount;
  PostRecord(std::move(p));
  return errs::Error();
}

errs::Error Engine::translateFile(Map& m, const std::string& input, const std::string& out_dir, LogRecord* p) {
  if (translateHook) return translateHook(this, m, input, out_dir, p);
  const std::string out_path = paths::JoinPath(out_dir, p->MacroOutput(m.OutputFile));
  // Only reading EDI needs the dictionary; CSV to EDI writes from the map alone.
  errs::Error err = m.IsCsvToEdi() ? translateCsvFile(m, input, out_path) : translateEdiFile(m, input, out_path);
  if (!err) p->Output = paths::BaseName(out_path);
  return err;
}

errs::Error Engine::translateEdiFile(const Map& m, const std::string& input, const std::string& out_path) {
  if (dictionary_ == nullptr) return DictionaryNotOpen(DictionaryPath());
  std::unique_ptr<EdiParser> parser;
  if (errs::Error err = NewEdiParser(input, &parser)) return err;
  OutFile out;
  if (errs::Error err = out.Create(out_path)) return err;
  errs::Error err = TranslateEdiToCsv(m, dictionary_.get(), parser.get(), &out, [this] { return stopRequested(); });
  parser->Close();
  // Rows already written stay; a file that could not be completed is a
  // failure even when the translation itself went well, so the input is kept.
  // An input about to be deleted needs its output on stable storage first.
  errs::Error close_err = out.Close(!err && m.AutoDelete);
  return err ? err : close_err;
}

errs::Error Engine::translateCsvFile(Map& m, const std::string& input, const std::string& out_path) {
  std::unique_ptr<csv::CsvReader> reader;
  if (errs::Error err = csv::CsvReader::Open(input, &reader)) return err;
  OutFile out;
  if (errs::Error err = out.Create(out_path)) return err;
  if (errs::Error err = TranslateCsvToEdi(&m, reader.get(), &out, [this] { return stopRequested(); })) return err;
  // Every row reached the file when it was written; a failing close still
  // means the output may be incomplete. An input about to be deleted needs
  // its output on stable storage first.
  return out.Close(m.AutoDelete);
}

// The stop hand-off. A request is posted by Stop and taken by the run at a
// check point or while it waits between passes; Stop waits for the taking,
// or for the end of the run that was in progress when it was called.

void Engine::beginRun() {
  std::lock_guard<std::mutex> l(stopMu_);
  if (running_) throw std::logic_error("engine: RunMaps called while a run is in progress");
  running_ = true;
  stopPending_ = false;
  runThread_ = std::this_thread::get_id();
}

void Engine::endRun() {
  std::lock_guard<std::mutex> l(stopMu_);
  running_ = false;
  stopPending_ = false;  // a request nobody took dies with the run
  ++runsEnded_;
  stopTaken_.notify_all();
}

void Engine::Stop() {
  std::unique_lock<std::mutex> l(stopMu_);
  if (!running_) return;
  stopPending_ = true;
  const uint64_t ticket = ++stopsPosted_;
  const uint64_t run = runsEnded_;
  stopPosted_.notify_all();
  // Asked from the run's own thread (a listener), waiting could never end:
  // the request is left for the run's next check point.
  if (std::this_thread::get_id() == runThread_) return;
  stopTaken_.wait(l, [&] { return stopsTaken_ >= ticket || runsEnded_ != run; });
}

bool Engine::stopRequested() {
  std::lock_guard<std::mutex> l(stopMu_);
  if (!stopPending_) return false;
  takeStopLocked();
  return true;
}

bool Engine::waitForStop(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> l(stopMu_);
  if (d > std::chrono::milliseconds::zero()) {
    stopPosted_.wait_for(l, std::min(d, kLongestWait), [&] { return stopPending_; });
  }
  if (!stopPending_) return false;
  takeStopLocked();
  return true;
}

void Engine::takeStopLocked() {
  stopPending_ = false;
  stopsTaken_ = stopsPosted_;
  stopTaken_.notify_all();
}

std::chrono::milliseconds Engine::betweenPasses() const {
  if (passWait) return passWait();
  if (Interval1 <= 0) return std::chrono::milliseconds::zero();
  return std::chrono::minutes(Interval1);
}

}  // namespace transp
