// The run loop: passes over the maps, one map over its input folder, one
// file through its translation; and the stop hand-off between a run and the
// thread that asks it to stop.
#include "translate/engine/engine.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "common/path.h"
#include "translate/engine/filestate.h"

namespace translate {

RunMode RunModeOf(int32_t execmode) { return execmode == 0 ? RunMode::kOnce : RunMode::kRepeated; }

namespace {

// The names of the entries directly inside dir, in ascending byte order.
// Only the names are held, however many files the folder has. A folder that
// cannot be read yields no names.
std::vector<std::string> ListNames(fs::FileSystem* fs, const std::string& dir) {
  std::vector<std::string> names;
  if (fs->ListFolder(dir, &names)) names.clear();
  // std::string compares its chars as unsigned bytes, so B.edi < a.edi.
  std::sort(names.begin(), names.end());
  return names;
}

// Examines a map folder: the error to report when it cannot be used, of
// kind kNotFound when it does not exist; any other failure follows the
// fixed sentence.
errs::Error CheckFolder(fs::FileSystem* fs, const std::string& dir, const char* missing_fmt, const char* access_fmt) {
  fs::FileInfo info;
  errs::Error err = fs->Stat(dir, &info);
  if (!err) return errs::Error();
  if (err.Is(errs::Kind::kNotFound)) return errs::Errorf(errs::Kind::kNotFound, missing_fmt, dir.c_str());
  return err.Context(errs::Sprintf(access_fmt, dir.c_str()));
}

// An exclusive lock on an input folder for the time one map works on it, so
// that two runs never translate (and delete) the same file. A file system
// that refuses locks on folders leaves the run unlocked.
class InputFolderLock {
 public:
  // False when another run holds the folder.
  bool Take(fs::FileSystem* fs, const std::string& dir) {
    bool taken = false;
    errs::Error err = fs->OpenFileLock(dir, &lock_);
    if (!err) err = lock_->TryLock(&taken);
    if (!err) return taken;
    why_ = err.Message();
    return true;
  }
  bool unlocked() const { return !why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  std::unique_ptr<fs::FileLock> lock_;  // destroying it releases the lock
  std::string why_;
};

// How long a temporary output must have been left alone before a pass
// removes it as a dead run's: its writer locks it a moment after creating it.
constexpr int64_t kDeadTemporaryAge = 2'000'000'000;

// No wait between passes is longer than this, so that adding it to the
// clock cannot overflow whatever interval the settings hold.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24 * 365 * 100);

}  // namespace

std::unique_ptr<Engine> NewEngine(fs::FileSystem* fs, const std::string& app_dir, RunMode mode,
                                  int32_t interval_minutes) {
  std::unique_ptr<Engine> e(new Engine(fs, app_dir, mode, interval_minutes));
  e->dictionaryAt_ = LocateDictionary(fs, e->appDir_);
  // An engine without a dictionary is still usable.
  e->dictionaryErr_ = e->openDictionary(e->dictionaryAt_.path);
  return e;
}

Engine::Engine(fs::FileSystem* fs, std::string app_dir, RunMode mode, int32_t interval_minutes)
    : fs_(fs), appDir_(std::move(app_dir)), runMode_(mode), intervalMinutes_(interval_minutes), listener_(&null_) {}

Engine::~Engine() { Close(); }

void Engine::SetAppDir(const std::string& dir) { appDir_ = dir; }

std::string Engine::DictionaryPath() const { return LocateDictionary(fs_, appDir_).path; }

std::string Engine::DictionaryLine() const {
  const DictionaryLocation& d = dictionaryAt_;
  if (!d.found()) {
    return "Warning: no standards dictionary in the data folder (" + d.path + ") or installed with the programs (" +
           d.installed + ")";
  }
  if (dictionary_ == nullptr) {
    return "Warning: standards dictionary " + d.path + " can not be opened: " + dictionaryErr_.Message();
  }
  if (d.source == DictionaryLocation::Source::kInstalled) {
    return "Using standards dictionary " + d.path + " (installed with the programs)";
  }
  return "Using standards dictionary " + d.path;
}

errs::Error Engine::openDictionary(const std::string& path) {
  dictionary_.reset();
  return OpenDictionary(fs_, path, "new translation", &dictionary_);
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
  if (errs::IsStopped(err)) return;
  LogRecord p;
  p.Status = ErrorLine;
  p.Message = "Failed with error " + err.Message();
  PostRecord(std::move(p));
}

void Engine::PostRecord(LogRecord p) { listener_->Update(std::move(p)); }

errs::Error Engine::RunMaps(const MapStore& store, const std::string& map_id) {
  beginRun();
  struct RunEnd {
    Engine* e;
    RunListener* n;
    ~RunEnd() {
      e->journal_.reset();
      n->UpdateDone();
      e->endRun();
    }
  } run_end{this, listener_};

  summary_ = RunSummary();
  lockWarned_ = false;
  store_ = &store;
  errs::Error err = runMapsInternal(store, map_id);
  if (err) {
    LogError(err);  // silent for a stop
    return err;
  }
  if (summary_.seen == 0 && summary_.maps_failed == 0) LogInfo("-- No files in the input folders.");
  LogInfo(summaryLine());
  return errs::Error();
}

std::string Engine::summaryLine() const {
  const RunSummary& s = summary_;
  std::string line = errs::Sprintf("Done. Files translated: %d, failed: %d.", s.translated, s.failed);
  if (!s.moved_to.empty()) {
    std::string folders;
    for (const std::string& dir : s.moved_to) folders.append(folders.empty() ? "" : ", ").append(dir);
    line += " Failed files were moved to " + folders + ".";
  }
  if (s.left_in_place > 0) line += errs::Sprintf(" Failed files left in place: %d.", s.left_in_place);
  if (s.maps_failed > 0) line += errs::Sprintf(" Maps that could not run: %d.", s.maps_failed);
  return line;
}

errs::Error Engine::runMapsInternal(const MapStore& store, const std::string& map_id) {
  std::vector<Map> maps;
  std::vector<DamagedMap> damaged;
  if (errs::Error err = store.LoadMaps(&maps, &damaged)) return err;
  // The other maps run; a damaged one is named, with the way out.
  for (const DamagedMap& d : damaged) {
    ++summary_.maps_failed;
    const std::string id = d.map_id.empty() ? "(unreadable ID)" : d.map_id;
    LogRecord p;
    p.Status = ErrorLine;
    p.Message = errs::Sprintf("Failed with error translation map %s is damaged (record at offset %lld: %s)",
                              id.c_str(), static_cast<long long>(d.offset), d.reason.c_str());
    if (!d.map_id.empty()) p.Message += "; tovimap delete " + d.map_id + " removes it";
    PostRecord(std::move(p));
  }
  fs_->CreatePrivateFolders(appDir_);  // the journal's home; Open says why when it is not there
  if (errs::Error err = Journal::Open(fs_, appDir_, &journal_)) return err;
  if (runMode_ == RunMode::kOnce) {
    LogInfo("Running single execution mode");
  } else {
    LogInfo(errs::Sprintf("Running in server mode repeated execution with %d min interval", intervalMinutes_));
    if (intervalMinutes_ < 1) LogInfo("Interval below 1 minute; waiting 1 minute between passes");
  }
  for (;;) {
    for (Map& m : maps) {
      if (!map_id.empty() && m.MapID != map_id) continue;
      errs::Error err = runMapInternal(m);
      if (errs::IsStopped(err)) return err;
      // "Stop" on error ends this pass; the next one starts afresh.
      if (err && m.StopsRunOnError()) break;
    }
    journal_->Tidy();
    if (runMode_ == RunMode::kOnce) return errs::Error();
    if (waitForStop(betweenPasses())) return errs::Error();
  }
}

errs::Error Engine::runMapInternal(Map& m) {
  if (errs::Error err = checkMapSettings(m)) return err;
  InputFolderLock lock;
  if (!lock.Take(fs_, m.InputDir)) {
    LogInfo("Input folder in use by another run: " + m.InputDir);
    return errs::Error();
  }
  if (lock.unlocked() && !lockWarned_) {
    lockWarned_ = true;
    LogInfo("Warning: input folders can not be locked here (" + lock.why() + "); running without locks");
  }
  // What other runs recorded while this one waited counts.
  if (errs::Error err = journal_->Refresh()) {
    mapFailed(m, err);
    return err;
  }
  recoverIntents(m);
  forgetOldRecords(m);
  std::vector<std::string> removed;
  RemoveDeadTemporaries(fs_, m.OutputDir, kDeadTemporaryAge, &removed);
  for (const std::string& name : removed) LogInfo("Removed " + name + ", a temporary output a stopped run left");

  fs::FolderKind folder_kind = fs::FolderKind::kLocal;
  if (fs_->KindOfFolder(m.InputDir, &folder_kind)) folder_kind = fs::FolderKind::kNetwork;  // the careful side
  namesThisPass_.clear();
  for (const std::string& name : ListNames(fs_, m.InputDir)) {
    if (IsScratchName(name)) continue;  // this run's own outputs, when the folders are chained
    // A check point between files too: a pass over many small files, each
    // too short to reach one of its own, still takes a stop at once.
    if (StopRequested()) return errs::Stopped();
    // A file that failed is out of the way; with "stop" on error the pass
    // ends here, with "next" the map goes on with its next file.
    errs::Error err = runEntry(m, name, folder_kind);
    if (errs::IsStopped(err) || (err && m.StopsRunOnError())) return err;
  }
  return errs::Error();
}

// A folder that can not be used, or an output file name pattern that can
// name no file, fails the map before any file is
// touched; with "next" the run goes on with the next map, with "stop" the
// pass ends.
errs::Error Engine::checkMapSettings(const Map& m) {
  errs::Error err =
      CheckFolder(fs_, m.InputDir, "input folder does not exist: %s", "can not access input folder: %s");
  if (!err) {
    err = CheckFolder(fs_, m.OutputDir, "output folder does not exist: %s", "can not access output folder: %s");
  }
  if (!err) err = CheckFoldersDiffer(fs_, m.InputDir, m.OutputDir);
  // Maps saved before the pattern was checked on saving may hold one that
  // can name no file.
  if (!err) err = CheckOutputFileName(m.OutputFile);
  if (!err) return errs::Error();
  mapFailed(m, err);
  return err;
}

void Engine::mapFailed(const Map& m, const errs::Error& err) {
  ++summary_.maps_failed;
  postError(m.MapName, "", err);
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

void Engine::postError(const std::string& map_name, const std::string& input, const errs::Error& err) {
  if (errs::IsStopped(err)) return;
  LogRecord p;
  p.Status = ErrorLine;
  p.MapName = map_name;
  p.Input = input;
  p.Message = "Failed with error " + err.Message();
  PostRecord(std::move(p));
}

bool Engine::checkPoint() {
  if (hooks_.check_point) hooks_.check_point();
  return StopRequested();
}

bool Engine::StopRequested() {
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
  if (hooks_.pass_wait) return hooks_.pass_wait();
  // A shorter interval would turn repeated execution into a busy loop.
  if (intervalMinutes_ < 1) return std::chrono::minutes(1);
  return std::chrono::minutes(intervalMinutes_);
}

}  // namespace translate
