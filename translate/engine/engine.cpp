// The run loop: passes over the maps, one map over its input folder, one
// file through its translation; and the stop hand-off between a run and the
// thread that asks it to stop.
#include "translate/engine/engine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "translate/csv2edi/csv2edi.h"
#include "translate/edi2csv/edi2csv.h"
#include "translate/fsshim/fsshim.h"
#include "translate/io/publish.h"
#include "translate/x12/ediparser.h"

namespace translate {

// Size and modification time of a file, to tell whether it changed while it
// was translated; the identity tells whether two paths are one file.
struct FileState {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  bool operator==(const FileState& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// A translation's answer when its input changed under it: the output is
// discarded and the input stays for the next pass.
const errs::Error errInputChanged = errs::Error(errs::Kind::kChanged, "input changed while being read");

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

enum class EntryKind { kFile, kFolder, kOther };

// What a folder entry is, asked without blocking: opening a FIFO for
// reading would otherwise wait for a writer for ever.
EntryKind KindOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return EntryKind::kFile;  // the translation reports why it can not open it
  struct stat st;
  EntryKind kind = EntryKind::kOther;
  if (fstat(fd, &st) == 0) {
    if (S_ISREG(st.st_mode)) kind = EntryKind::kFile;
    if (S_ISDIR(st.st_mode)) kind = EntryKind::kFolder;
  }
  ::close(fd);
  return kind;
}

// Examines a map folder: the error to report when it cannot be used, of
// kind kNotFound when it does not exist; any other failure's reason follows
// the fixed sentence.
errs::Error CheckFolder(const std::string& dir, const char* missing_fmt, const char* access_fmt) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return errs::Error();
  const int e = errno;
  if (e == ENOENT) return errs::Errorf(errs::Kind::kNotFound, missing_fmt, dir.c_str());
  return errs::Error(errs::Kind::kIOError, errs::Sprintf(access_fmt, dir.c_str()) + ": " + errs::ErrnoText(e));
}

FileState StateOf(const std::string& path) {
  FileState f;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return f;
  f.exists = true;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.size = st.st_size;
  f.mtime = st.st_mtim;
  return f;
}

// err with the temporary output's path replaced by the output's own name,
// which is what the user knows; shared errors pass unchanged.
errs::Error NamingOutput(const errs::Error& err, const std::string& tmp, const std::string& path) {
  std::string text = err.Message();
  if (text.find(tmp) == std::string::npos) return err;
  text::ReplaceAll(&text, tmp, path);
  return errs::Error(err.kind(), text);
}

// An exclusive lock on an input folder for the time one map works on it, so
// that two runs never translate (and delete) the same file. A file system
// that refuses locks on folders leaves the run unlocked.
class InputFolderLock {
 public:
  ~InputFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  // False when another run holds the folder.
  bool Take(const std::string& dir) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return unlock(errno);
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    return unlock(errno);
  }
  bool unlocked() const { return !why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  bool unlock(int errnum) {
    why_ = errs::ErrnoText(errnum);
    return true;
  }
  int fd_ = -1;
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

std::unique_ptr<Engine> NewEngine(const std::string& app_dir, int32_t exec_mode, int32_t interval) {
  std::unique_ptr<Engine> e(new Engine(app_dir, exec_mode, interval));
  e->dictionaryAt_ = LocateDictionary(e->appDir);
  // An engine without a dictionary is still usable.
  e->dictionaryErr_ = e->openDictionary(e->dictionaryAt_.path);
  return e;
}

Engine::Engine(std::string app_dir, int32_t exec_mode, int32_t interval)
    : appDir(std::move(app_dir)), ExecMode(exec_mode), Interval1(interval), Listener(&null_) {}

Engine::~Engine() { Close(); }

void Engine::SetAppDir(const std::string& dir) { appDir = dir; }

std::string Engine::DictionaryPath() const { return LocateDictionary(appDir).path; }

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
  if (errs::IsStopped(err)) return;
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
  lockWarned_ = false;
  store_ = &store;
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
    if (Interval1 < 1) LogInfo("Interval below 1 minute; waiting 1 minute between passes");
  }
  for (;;) {
    for (Map& m : maps) {
      if (!map_id.empty() && m.MapID != map_id) continue;
      errs::Error err = runMapInternal(m);
      if (err && (m.StopsRunOnError() || errs::IsStopped(err))) return err;
    }
    if (ExecMode == 0) return errs::Error();
    if (waitForStop(betweenPasses())) return errs::Error();
  }
}

errs::Error Engine::runMapInternal(Map& m) {
  if (errs::Error err = checkFolders(m)) return err;
  InputFolderLock lock;
  if (!lock.Take(m.InputDir)) {
    LogInfo("Input folder in use by another run: " + m.InputDir);
    return errs::Error();
  }
  if (lock.unlocked() && !lockWarned_) {
    lockWarned_ = true;
    LogInfo("Warning: input folders can not be locked here (" + lock.why() + "); running without locks");
  }
  namesThisPass_.clear();
  for (const std::string& name : ListNames(m.InputDir)) {
    if (IsScratchName(name)) continue;  // this run's own outputs, when the folders are chained
    const std::string path = paths::JoinPath(m.InputDir, name);
    const EntryKind kind = KindOf(path);
    if (kind == EntryKind::kFolder) continue;
    if (kind == EntryKind::kOther) {
      LogInfo("Skipped " + name + ": not a regular file");
      continue;
    }
    // A check point between files too: a pass over many small files, each
    // too short to reach one of its own, still takes a stop at once.
    if (stopRequested()) return errs::Stopped();
    if (errs::Error err = runFile(m, path, name)) return err;
  }
  return errs::Error();
}

// A folder that can not be used fails the map naming both; with "next" the
// run logs it here and goes on, with "stop" the run ends with it.
errs::Error Engine::checkFolders(const Map& m) {
  errs::Error err = CheckFolder(m.InputDir, "input folder does not exist: %s", "can not access input folder: %s");
  if (!err) {
    err = CheckFolder(m.OutputDir, "output folder does not exist: %s", "can not access output folder: %s");
  }
  if (!err) err = CheckFoldersDiffer(m.InputDir, m.OutputDir);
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

  const FileState before = StateOf(path);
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
  if (m.AutoDelete && StateOf(path) == before) {
    CurrentFileSystem()->Remove(path);  // a file that stays is no failure
  }
  ++FilesCount;
  PostRecord(std::move(p));
  return errs::Error();
}

errs::Error Engine::translateFile(Map& m, const std::string& input, const FileState& before,
                                  const std::string& out_dir, LogRecord* p) {
  if (translateHook) return translateHook(this, m, input, out_dir, p);
  const std::string expanded = p->MacroOutput(m.OutputFile);
  if (errs::Error err = CheckOutputName(expanded)) return err;
  // When the map keeps its inputs it writes their outputs again on every
  // pass, replacing its own earlier ones; otherwise no existing file is
  // ever replaced. Two inputs of one pass never share a name.
  const bool keep_existing = m.AutoDelete;
  std::string name = FreeName(out_dir, expanded, namesThisPass_, keep_existing);
  const std::string tmp = paths::JoinPath(out_dir, TemporaryName(name));
  if (before == StateOf(paths::JoinPath(out_dir, name)) && before.exists) {
    return errs::Errorf("output file %s would replace its own input", name.c_str());
  }
  // Only reading EDI needs the dictionary; CSV to EDI writes from the map alone.
  errs::Error err = m.IsCsvToEdi() ? translateCsvFile(m, input, tmp) : translateEdiFile(m, input, tmp);
  if (err) {
    // What was written stays for the user to see, beside the final name.
    if (StateOf(tmp).exists) CurrentFileSystem()->Rename(tmp, paths::JoinPath(out_dir, FailedName(name)));
    return NamingOutput(err, tmp, paths::JoinPath(out_dir, name));
  }
  if (StateOf(input) != before) {
    CurrentFileSystem()->Remove(tmp);
    return errInputChanged;
  }
  while ((err = RenameOutput(tmp, paths::JoinPath(out_dir, name), !keep_existing)).Is(errs::Kind::kAlreadyExists)) {
    name = FreeName(out_dir, name, namesThisPass_, true);  // taken since it was chosen
  }
  if (err) {
    CurrentFileSystem()->Remove(tmp);
    return err;
  }
  namesThisPass_.insert(name);
  // The input goes only once the output's new name is on stable storage.
  if (m.AutoDelete) {
    if ((err = SyncFolder(out_dir))) return err;
  }
  p->Output = name;
  return errs::Error();
}

errs::Error Engine::translateEdiFile(const Map& m, const std::string& input, const std::string& out_path) {
  if (dictionary_ == nullptr) return DictionaryNotOpen(DictionaryPath(), dictionaryErr_);
  std::unique_ptr<EdiParser> parser;
  if (errs::Error err = NewEdiParser(input, &parser)) return err;
  OutFile out;
  if (errs::Error err = out.Create(out_path)) return err;
  std::vector<std::string> warnings;
  errs::Error err =
      TranslateEdiToCsv(m, dictionary_.get(), parser.get(), &out, [this] { return checkPoint(); }, &warnings);
  for (const std::string& w : warnings) LogInfo("Warning: " + paths::BaseName(input) + ": " + w);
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
  // The file numbers its interchanges from the stored control numbers, and
  // the advanced numbers are stored before its output is published.
  auto number_file = [&](ControlNumbers* n) -> errs::Error {
    SetNumbers(*n, &m);
    if (errs::Error err = TranslateCsvToEdi(&m, reader.get(), &out, [this] { return checkPoint(); })) return err;
    // A failing close means the output may be incomplete. An input about to
    // be deleted needs its output on stable storage first.
    if (errs::Error err = out.Close(m.AutoDelete)) return err;
    *n = NumbersOf(m);
    return errs::Error();
  };
  return store_->UpdateControlNumbers(m.MapID, number_file);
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
  if (checkPointHook) checkPointHook();
  return stopRequested();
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
  // A shorter interval would turn repeated execution into a busy loop.
  if (Interval1 < 1) return std::chrono::minutes(1);
  return std::chrono::minutes(Interval1);
}

}  // namespace translate
