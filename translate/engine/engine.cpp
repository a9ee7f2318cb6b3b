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
#include "translate/csv2edi/csv2edi.h"
#include "translate/edi2csv/edi2csv.h"
#include "translate/io/outfile.h"
#include "translate/x12/ediparser.h"

namespace translate {

// What the run saw of a file: whether it is there, which file it is, its
// size and the time of its last change, to tell whether it changed while it
// was translated and whether two paths are one file.
struct FileState {
  bool exists = false;
  fs::FileInfo info;
  bool operator==(const FileState& o) const {
    return exists == o.exists && info.id == o.info.id && info.size == o.info.size &&
           info.modified_ns == o.info.modified_ns;
  }
};

// A translation's answer when its input changed under it: the output is
// discarded and the input stays for the next pass.
const errs::Error errInputChanged = errs::Error(errs::Kind::kChanged, "input changed while being read");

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

enum class EntryKind { kFile, kFolder, kOther };

// What a folder entry is, a link followed. Stat opens nothing, so a FIFO
// is never waited on for a writer.
EntryKind KindOf(fs::FileSystem* fs, const std::string& path) {
  fs::FileInfo info;
  if (fs->Stat(path, &info)) return EntryKind::kFile;  // the translation reports why it can not open it
  if (info.type == fs::FileType::kRegular) return EntryKind::kFile;
  if (info.type == fs::FileType::kFolder) return EntryKind::kFolder;
  return EntryKind::kOther;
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

FileState StateOf(fs::FileSystem* fs, const std::string& path) {
  FileState f;
  f.exists = !fs->Stat(path, &f.info);
  return f;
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

// Ago of a formatter made now. A clock set back during the translation puts
// the start after now, which Ago refuses; such a span shows as no time.
std::string DurationSince(datetime::TimePoint start) {
  const datetime::Formatter now = datetime::FormatterNow();
  if (now.Time() < start) return "0 sec";
  return now.Ago(start);
}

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
      n->UpdateDone();
      e->endRun();
    }
  } run_end{this, listener_};

  filesCount_ = 0;
  lockWarned_ = false;
  store_ = &store;
  errs::Error err = runMapsInternal(store, map_id);
  if (err) {
    LogError(err);
    return err;
  }
  if (filesCount_ == 0) LogInfo("-- No files in the input folders.");
  LogInfo(errs::Sprintf("Done. Files processed: %d.", filesCount_));
  return errs::Error();
}

errs::Error Engine::runMapsInternal(const MapStore& store, const std::string& map_id) {
  std::vector<Map> maps;
  if (errs::Error err = store.LoadMaps(&maps)) return err;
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
      if (err && (m.StopsRunOnError() || errs::IsStopped(err))) return err;
    }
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
  namesThisPass_.clear();
  for (const std::string& name : ListNames(fs_, m.InputDir)) {
    if (IsScratchName(name)) continue;  // this run's own outputs, when the folders are chained
    const std::string path = paths::JoinPath(m.InputDir, name);
    const EntryKind kind = KindOf(fs_, path);
    if (kind == EntryKind::kFolder) continue;
    if (kind == EntryKind::kOther) {
      LogInfo("Skipped " + name + ": not a regular file");
      continue;
    }
    // A check point between files too: a pass over many small files, each
    // too short to reach one of its own, still takes a stop at once.
    if (StopRequested()) return errs::Stopped();
    if (errs::Error err = runFile(m, path, name)) return err;
  }
  return errs::Error();
}

// A folder that can not be used, or an output file name pattern that can
// name no file, fails the map before any file is touched; with "next" the
// run logs it here and goes on, with "stop" the run ends with it.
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
  if (!m.StopsRunOnError()) postError(m.MapName, "", err);
  return err;
}

errs::Error Engine::runFile(Map& m, const std::string& path, const std::string& name) {
  const datetime::TimePoint start = datetime::Now();
  LogRecord p;
  p.MapName = m.MapName;
  p.Input = name;
  p.Start = StartText(start);
  p.UnixSec = std::chrono::floor<std::chrono::seconds>(start).time_since_epoch().count();
  p.Status = FileDone;

  const FileState before = StateOf(fs_, path);
  errs::Error err;
  try {
    err = translateFile(m, path, before, m.OutputDir, &p);
  } catch (const std::exception& ex) {
    // One file's failure must not end the program: it becomes the file's
    // error and the run goes on as the map's OnError says.
    err = errs::Errorf("%s", ex.what());
  } catch (...) {
    err = errs::Error::New("unexpected exception in translation");
  }
  p.Duration = DurationSince(start);
  if (err.Is(errs::Kind::kChanged)) {
    LogInfo("Skipped " + name + ": it changed while being read; it stays for the next pass");
    return errs::Error();
  }
  if (err) {
    postError(m.MapName, name, err);
    return err;
  }
  if (m.AutoDelete && StateOf(fs_, path) == before) {
    fs_->Remove(path);  // a file that stays is no failure
  }
  ++filesCount_;
  PostRecord(std::move(p));
  return errs::Error();
}

errs::Error Engine::translateFile(Map& m, const std::string& input, const FileState& before,
                                  const std::string& out_dir, LogRecord* p) {
  if (hooks_.translate) return hooks_.translate(this, m, input, out_dir, p);
  const std::string expanded = p->MacroOutput(m.OutputFile);
  if (errs::Error err = CheckOutputName(expanded)) return err;
  // When the map keeps its inputs it writes their outputs again on every
  // pass, replacing its own earlier ones; otherwise no existing file is
  // ever replaced. Two inputs of one pass never share a name. The input
  // goes only once the output's new name is on stable storage.
  PublishRules rules;
  rules.replace = !m.AutoDelete;
  rules.sync = m.AutoDelete;
  rules.taken = &namesThisPass_;
  const Output out{out_dir, FreeName(fs_, out_dir, expanded, namesThisPass_, !rules.replace)};
  if (before.exists && StateOf(fs_, out.FinalPath()) == before) {
    return errs::Errorf("output file %s would replace its own input", out.name.c_str());
  }
  // Only reading EDI needs the dictionary; CSV to EDI writes from the map alone.
  bool no_rows = false;
  errs::Error err = m.IsCsvToEdi() ? translateCsvFile(m, input, out, &no_rows) : translateEdiFile(m, input, out);
  if (err) {
    Publish(fs_, out, Outcome::kFailed, rules, nullptr);  // the translation's error is the one to tell
    return err;
  }
  if (StateOf(fs_, input) != before) {
    Publish(fs_, out, Outcome::kDiscarded, rules, nullptr);
    return errInputChanged;
  }
  if (no_rows) {
    // Nothing to lose: the input counts as done, and no empty file appears.
    Publish(fs_, out, Outcome::kDiscarded, rules, nullptr);
    LogInfo("No interchange written for " + paths::BaseName(input) + ": it holds no data rows");
    return errs::Error();
  }
  std::string published;
  if ((err = Publish(fs_, out, Outcome::kComplete, rules, &published))) return err;
  namesThisPass_.insert(published);
  p->Output = published;
  return errs::Error();
}

errs::Error Engine::translateEdiFile(const Map& m, const std::string& input, const Output& out) {
  if (dictionary_ == nullptr) return DictionaryNotOpen(DictionaryPath(), dictionaryErr_);
  std::unique_ptr<EdiParser> parser;
  if (errs::Error err = NewEdiParser(fs_, input, &parser)) return err;
  OutFile file(fs_);
  if (errs::Error err = file.Create(out.TemporaryPath(), out.FinalPath())) return err;
  std::vector<std::string> warnings;
  errs::Error err =
      TranslateEdiToCsv(m, dictionary_.get(), parser.get(), &file, [this] { return checkPoint(); }, &warnings);
  for (const std::string& w : warnings) LogInfo("Warning: " + paths::BaseName(input) + ": " + w);
  parser->Close();
  // Rows already written stay; a file that could not be completed is a
  // failure even when the translation itself went well, so the input is kept.
  // An input about to be deleted needs its output on stable storage first.
  errs::Error close_err = file.Close(!err && m.AutoDelete);
  return err ? err : close_err;
}

errs::Error Engine::translateCsvFile(const Map& m, const std::string& input, const Output& out, bool* no_rows) {
  std::unique_ptr<csv::CsvReader> reader;
  if (errs::Error err = csv::CsvReader::Open(fs_, input, &reader)) return err;
  OutFile file(fs_);
  if (errs::Error err = file.Create(out.TemporaryPath(), out.FinalPath())) return err;
  // The file numbers its interchanges on from the stored control numbers,
  // and the numbers it used are stored before its output is published.
  auto number_file = [&](ControlNumbers* numbers) -> errs::Error {
    CsvEdiResult result;
    errs::Error err = TranslateCsvToEdi(m, *numbers, reader.get(), &file, [this] { return checkPoint(); }, &result);
    *numbers = result.used;
    *no_rows = result.rows == 0;
    if (err) return err;
    // A failing close means the output may be incomplete. An input about to
    // be deleted needs its output on stable storage first.
    return file.Close(m.AutoDelete);
  };
  // A file that is not comma-separated fails wherever its first misfit
  // shows; the reader can tell what it is instead.
  return reader->Explain(store_->UpdateControlNumbers(m, number_file));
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
