// The run loop on the in-memory file system: passes over the maps, one map
// over its input folder, the stop hand-off, the log lines; translations
// faked by a hook or real ones over a small dictionary. A FIFO needs a
// disk, and gets one.
#include "translate/engine/engine.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "testing/dictionary_fixture.h"
#include "testing/files.h"
#include "testing/fsfiles.h"
#include "translate/builder/build.h"
#include "translate/x12/ediparser.h"

namespace translate {
namespace {

using namespace std::chrono_literals;
using testutil::Interchange;

// Collects the records of a run; safe to watch from another thread.
class Recorder : public RunListener {
 public:
  void Update(LogRecord p) override {
    std::lock_guard<std::mutex> l(mu_);
    procs_.push_back(std::move(p));
    changed_.notify_all();
  }
  void UpdateDone() override {
    std::lock_guard<std::mutex> l(mu_);
    ++done_;
  }

  // The records' texts: messages, or "done <Input>" for a translated file.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<std::string> out;
    for (const LogRecord& p : procs_) out.push_back(p.Status == FileDone ? "done " + p.Input : p.Message);
    return out;
  }
  std::vector<LogRecord> Procs() {
    std::lock_guard<std::mutex> l(mu_);
    return procs_;
  }
  int DoneCalls() {
    std::lock_guard<std::mutex> l(mu_);
    return done_;
  }
  // Waits until n files have been reported as translated.
  bool WaitForFiles(int n) {
    std::unique_lock<std::mutex> l(mu_);
    return changed_.wait_for(l, 20s, [&] {
      int files = 0;
      for (const LogRecord& p : procs_) files += p.Status == FileDone;
      return files >= n;
    });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<LogRecord> procs_;
  int done_ = 0;
};

// A one-shot signal between the run's thread and the test.
class Signal {
 public:
  void Set() {
    std::lock_guard<std::mutex> l(mu_);
    set_ = true;
    cv_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> l(mu_);
    return cv_.wait_for(l, 20s, [&] { return set_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

// An engine over a data folder in memory, through a FaultFileSystem whose
// hook the tests may set.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(mem_.CreateFolders(dir_));
    engine_ = NewEngine(&faults_, dir_, RunMode::kOnce, 0);
    engine_->SetListener(&rec_);
  }
  void TearDown() override { engine_->Close(); }

  // A folder under the test folder, created with the given files.
  std::string Folder(const std::string& name, const std::vector<std::string>& files = {}) {
    const std::string path = dir_ + "/" + name;
    EXPECT_FALSE(mem_.CreateFolders(path));
    for (const std::string& f : files) EXPECT_FALSE(testfs::WriteFile(&mem_, path + "/" + f, "data of " + f));
    return path;
  }
  bool Exists(const std::string& path) { return testfs::Exists(&mem_, path); }

  // Stores a map reading in and writing out.
  Map AddMap(const std::string& name, const std::string& in, const std::string& out,
             OnErrorAction on_error, bool auto_delete = false) {
    Map m = NewMap();
    m.MapName = name;
    m.InputDir = in;
    m.OutputDir = out;
    m.OnError = on_error;
    m.AutoDelete = auto_delete;
    EXPECT_FALSE(store_.SaveMap(&m));
    return m;
  }

  // A translation that records the files it is given, fails on the names in
  // failing, and writes a small output file otherwise.
  void FakeTranslation(std::vector<std::string> failing = {}) {
    engine_->test_hooks().translate = [this, failing](Engine* e, Map& m, const std::string& input,
                                                      const std::string& out_dir, LogRecord* p) {
      translated_.push_back(p->Input);
      EXPECT_EQ(input, m.InputDir + "/" + p->Input);
      for (const std::string& f : failing) {
        if (f == p->Input) return errs::Errorf("bad file %s", f.c_str());
      }
      p->Output = p->Input + ".out";
      return testfs::WriteFile(e->file_system(), out_dir + "/" + p->Output, "ok");
    };
  }

  errs::Error Run(const std::string& map_id = "") {
    errs::Error err = engine_->RunMaps(store_, map_id);
    EXPECT_EQ(rec_.DoneCalls(), 1) << "UpdateDone comes exactly once";
    return err;
  }

  fs::MemFileSystem mem_;
  fs::FaultFileSystem faults_{&mem_};
  const std::string dir_ = "/work";
  MapStore store_{&faults_, dir_ + "/maps.kv"};
  std::unique_ptr<Engine> engine_;
  Recorder rec_;
  std::vector<std::string> translated_;
};

using Lines = std::vector<std::string>;

TEST_F(EngineTest, UnknownMapIdRunsNothing) {
  AddMap("one", Folder("in", {"x.edi"}), Folder("out"), OnErrorAction::StopRun);
  FakeTranslation();
  EXPECT_FALSE(Run("no-such-map"));
  EXPECT_EQ(rec_.Lines(), (Lines{"Running single execution mode", "-- No files in the input folders.",
                                 "Done. Files translated: 0, failed: 0."}));
  EXPECT_TRUE(translated_.empty());
}

// Another run holding an input folder: this run leaves that map alone and
// goes on with the next.
TEST_F(EngineTest, InputFolderInUseByAnotherRunIsLeftAlone) {
  const std::string busy = Folder("busy", {"a.edi"});
  AddMap("busy", busy, Folder("out1"), OnErrorAction::StopRun, /*auto_delete=*/true);
  AddMap("free", Folder("free", {"b.edi"}), Folder("out2"), OnErrorAction::StopRun, /*auto_delete=*/true);
  std::unique_ptr<fs::FileLock> other_run;
  ASSERT_FALSE(mem_.OpenFileLock(busy, &other_run));
  bool taken = false;
  ASSERT_FALSE(other_run->TryLock(&taken));
  ASSERT_TRUE(taken);
  FakeTranslation();
  EXPECT_FALSE(Run());
  other_run.reset();
  EXPECT_EQ(translated_, (Lines{"b.edi"}));
  const Lines lines = rec_.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Input folder in use by another run: " + busy), lines.end());
  EXPECT_EQ(lines.back(), "Done. Files translated: 1, failed: 0.");
  EXPECT_TRUE(Exists(busy + "/a.edi"));
}

// A file system that can not lock folders leaves the run unlocked, and the
// run says so once.
TEST_F(EngineTest, FoldersThatCanNotBeLockedAreRunUnlocked) {
  AddMap("one", Folder("in1", {"a.edi"}), Folder("out1"), OnErrorAction::StopRun, /*auto_delete=*/true);
  AddMap("two", Folder("in2", {"b.edi"}), Folder("out2"), OnErrorAction::StopRun, /*auto_delete=*/true);
  faults_.SetHook([this](const fs::FaultFileSystem::Call& call) {
    if (call.op == fs::FaultFileSystem::Op::kLock && call.path.starts_with(dir_ + "/in")) {
      return errs::PathError("lock", call.path, ENOTSUP);
    }
    return errs::Error();
  });
  FakeTranslation();
  EXPECT_FALSE(Run());
  const Lines lines = rec_.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("Warning: input folders can not be"); }),
            1);
  EXPECT_EQ(lines.back(), "Done. Files translated: 2, failed: 0.");
}

TEST_F(EngineTest, TranslatesFilesInByteOrderSkippingFolders) {
  const std::string in = Folder("in", {"a.edi", "B.edi", "A.edi"});
  Folder("in/sub", {"inner.edi"});
  const std::string out = Folder("out");
  Map m = AddMap("orders", in, out, OnErrorAction::StopRun, /*auto_delete=*/true);
  FakeTranslation();
  EXPECT_FALSE(Run());

  EXPECT_EQ(translated_, (Lines{"A.edi", "B.edi", "a.edi"}));
  EXPECT_EQ(rec_.Lines(), (Lines{"Running single execution mode", "done A.edi", "done B.edi", "done a.edi",
                                 "Done. Files translated: 3, failed: 0."}));
  EXPECT_EQ(engine_->files_count(), 3);
  // AutoDelete removed the translated files; the subfolder stays.
  EXPECT_FALSE(Exists(in + "/a.edi"));
  EXPECT_TRUE(Exists(in + "/sub/inner.edi"));

  const LogRecord p = rec_.Procs()[1];
  EXPECT_EQ(p.MapName, "orders");
  EXPECT_EQ(p.Output, "A.edi.out");
  EXPECT_EQ(p.Duration, "0 sec");
  EXPECT_FALSE(p.Start.empty());
  EXPECT_NEAR(static_cast<double>(p.UnixSec), static_cast<double>(time(nullptr)), 60);
}

TEST_F(EngineTest, FolderProblems) {
  struct Case {
    bool input_missing;
    OnErrorAction on_error;
    Lines want;
  };
  const std::string in = dir_ + "/in";
  const std::string out = dir_ + "/out";
  // Either OnError: the map's line, and a summary that counts the map; the
  // run itself ran.
  const std::string not_run = "Done. Files translated: 0, failed: 0. Maps that could not run: 1.";
  Case cases[] = {
      {true, OnErrorAction::StopRun,
       {"Running single execution mode", "Failed with error input folder does not exist: " + in, not_run}},
      {false, OnErrorAction::StopRun,
       {"Running single execution mode", "Failed with error output folder does not exist: " + out, not_run}},
      {true, OnErrorAction::NextMap,
       {"Running single execution mode", "Failed with error input folder does not exist: " + in, not_run}},
      {false, OnErrorAction::NextMap,
       {"Running single execution mode", "Failed with error output folder does not exist: " + out, not_run}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "input missing " << c.input_missing << ", OnError " << static_cast<int>(c.on_error));
    fs::MemFileSystem mem;  // a fresh data folder for each case
    ASSERT_FALSE(mem.CreateFolders(c.input_missing ? out : in));
    ASSERT_FALSE(testfs::WriteFile(&mem, (c.input_missing ? out : in) + "/x.edi", "data"));
    const MapStore store(&mem, dir_ + "/maps.kv");
    Map m = NewMap();
    m.InputDir = in;
    m.OutputDir = out;
    m.OnError = c.on_error;
    ASSERT_FALSE(store.SaveMap(&m));
    std::unique_ptr<Engine> e = NewEngine(&mem, dir_, RunMode::kOnce, 0);
    Recorder rec;
    e->SetListener(&rec);
    EXPECT_FALSE(e->RunMaps(store, ""));
    EXPECT_EQ(e->summary().maps_failed, 1);
    EXPECT_EQ(rec.Lines(), c.want);
    EXPECT_EQ(rec.DoneCalls(), 1);
  }
}

// A folder that is there but can not be examined says why after the fixed
// sentence.
TEST_F(EngineTest, FolderThatCanNotBeExaminedSaysWhy) {
  const std::string in = Folder("in", {"a.edi"});
  AddMap("m", in, Folder("out"), OnErrorAction::StopRun);
  faults_.SetHook([&](const fs::FaultFileSystem::Call& call) {
    if (call.op == fs::FaultFileSystem::Op::kStat && call.path == in) return errs::PathError("stat", in, EACCES);
    return errs::Error();
  });
  EXPECT_FALSE(engine_->RunMaps(store_, ""));
  EXPECT_EQ(rec_.Lines()[1],
            "Failed with error can not access input folder: " + in + ": stat " + in + ": permission denied");
}

// A folder below a file does not exist either.
TEST_F(EngineTest, FolderBelowAFileDoesNotExist) {
  ASSERT_FALSE(testfs::WriteFile(&mem_, dir_ + "/file", "x"));
  const std::string below = dir_ + "/file/in";
  AddMap("m", below, Folder("out"), OnErrorAction::StopRun);
  EXPECT_FALSE(engine_->RunMaps(store_, ""));
  EXPECT_EQ(rec_.Lines()[1], "Failed with error input folder does not exist: " + below);
}

TEST_F(EngineTest, SkippedMapLetsTheNextOneRun) {
  AddMap("gone", dir_ + "/nowhere", Folder("out"), OnErrorAction::NextMap);
  AddMap("good", Folder("in", {"x.edi"}), Folder("out"), OnErrorAction::NextMap);
  FakeTranslation();
  EXPECT_FALSE(Run());
  EXPECT_EQ(rec_.Lines(), (Lines{"Running single execution mode",
                                 "Failed with error input folder does not exist: " + dir_ + "/nowhere", "done x.edi",
                                 "Done. Files translated: 1, failed: 0. Maps that could not run: 1."}));
}

TEST_F(EngineTest, FailureWithOnErrorStopEndsThePass) {
  // Both maps fail on their first file; whichever the store lists first ends
  // the pass, so the other is never started.
  AddMap("one", Folder("in1", {"a.edi", "b.edi"}), Folder("out"), OnErrorAction::StopRun, true);
  AddMap("two", Folder("in2", {"a.edi", "b.edi"}), Folder("out"), OnErrorAction::StopRun, true);
  FakeTranslation({"a.edi"});
  EXPECT_FALSE(Run());
  EXPECT_EQ(translated_, (Lines{"a.edi"}));
  const Lines lines = rec_.Lines();
  ASSERT_EQ(lines.size(), 3u);
  const std::string folder = Exists(dir_ + "/in1/failed/a.edi") ? dir_ + "/in1/failed" : dir_ + "/in2/failed";
  EXPECT_EQ(lines[1], "Failed with error bad file a.edi (moved to " + folder + "/a.edi)");
  EXPECT_EQ(lines[2], "Done. Files translated: 0, failed: 1. Failed files were moved to " + folder + ".");
  EXPECT_EQ(engine_->files_count(), 0);
  EXPECT_TRUE(engine_->summary().AnyFailure());
}

// A file that fails goes into the error folder, beside a text file with its
// errors; the map goes on with its next file, and the next pass is not
// blocked by it.
TEST_F(EngineTest, AFailingFileGoesToTheErrorFolder) {
  const std::string in = Folder("in", {"a.edi", "b.edi", "c.edi"});
  AddMap("m", in, Folder("out"), OnErrorAction::NextMap, /*auto_delete=*/true);
  FakeTranslation({"b.edi"});
  EXPECT_FALSE(Run());
  EXPECT_EQ(rec_.Lines(), (Lines{"Running single execution mode", "done a.edi",
                                 "Failed with error bad file b.edi (moved to " + in + "/failed/b.edi)", "done c.edi",
                                 "Done. Files translated: 2, failed: 1. Failed files were moved to " + in +
                                     "/failed."}));
  EXPECT_EQ(testfs::Entries(&mem_, in), std::set<std::string>{"failed"});
  EXPECT_EQ(testfs::Entries(&mem_, in + "/failed"), (std::set<std::string>{"b.edi", "b.edi.errors.txt"}));
  const std::string text = testfs::ReadFile(&mem_, in + "/failed/b.edi.errors.txt");
  EXPECT_NE(text.find("Failed with error bad file b.edi\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Input: " + in + "/failed/b.edi\n"), std::string::npos) << text;
  EXPECT_EQ(testfs::ReadFile(&mem_, in + "/failed/b.edi"), "data of b.edi");
}

// A map with its own error folder uses it; where the input can not move (a
// map that keeps its inputs) the failure is recorded and the file skipped
// until it changes.
TEST_F(EngineTest, AFailingFileThatCanNotMoveIsSkippedUntilItChanges) {
  const std::string in = Folder("in", {"a.edi"});
  AddMap("m", in, Folder("out"), OnErrorAction::NextMap, /*auto_delete=*/false);
  FakeTranslation({"a.edi"});
  EXPECT_FALSE(Run());
  EXPECT_EQ(rec_.Lines()[1],
            "Failed with error bad file a.edi (it stays in the input folder and is skipped until it changes)");
  EXPECT_EQ(rec_.Lines().back(), "Done. Files translated: 0, failed: 1. Failed files left in place: 1.");
  EXPECT_FALSE(Exists(in + "/failed"));

  Recorder again;
  engine_->SetListener(&again);
  EXPECT_FALSE(engine_->RunMaps(store_, ""));
  EXPECT_EQ(again.Lines().back(), "Done. Files translated: 0, failed: 0.");
  EXPECT_EQ(translated_.size(), 1u);

  ASSERT_FALSE(testfs::WriteFile(&mem_, in + "/a.edi", "new data"));  // changed: taken again
  FakeTranslation();
  Recorder third;
  engine_->SetListener(&third);
  EXPECT_FALSE(engine_->RunMaps(store_, ""));
  EXPECT_EQ(third.Lines().back(), "Done. Files translated: 1, failed: 0.");
}

// A file someone still writes is left for a later pass, and taken whole
// once its writer is done: a writer that pauses and appends loses nothing.
// Where that can not be told (a network folder), the file's age decides.
TEST_F(EngineTest, FilesStillBeingWrittenAreLeftForALaterPass) {
  const std::string in = Folder("in");
  AddMap("m", in, Folder("out"), OnErrorAction::NextMap, /*auto_delete=*/true);
  FakeTranslation();
  std::unique_ptr<fs::WritableFile> writer;
  ASSERT_FALSE(mem_.NewWritableFile(in + "/a.edi", &writer));
  size_t n = 0;
  ASSERT_FALSE(writer->Append("first interchange", &n));
  EXPECT_FALSE(Run());
  EXPECT_EQ(rec_.Lines()[1], "Left a.edi for a later pass: it is still being written");
  EXPECT_TRUE(translated_.empty());
  ASSERT_FALSE(writer->Append(", second interchange", &n));
  ASSERT_FALSE(writer->Close());
  writer.reset();
  EXPECT_FALSE(engine_->RunMaps(store_, ""));
  EXPECT_EQ(translated_, (Lines{"a.edi"}));
  EXPECT_FALSE(Exists(in + "/a.edi"));

  const std::string net = Folder("net");
  mem_.SetFolderKind(net, fs::FolderKind::kNetwork);
  AddMap("n", net, Folder("out2"), OnErrorAction::NextMap, /*auto_delete=*/true);
  ASSERT_FALSE(testfs::WriteFile(&mem_, net + "/b.edi", "data"));
  engine_->SetMinimumAge(5s);
  EXPECT_FALSE(engine_->RunMaps(store_, ""));
  EXPECT_EQ(translated_, (Lines{"a.edi"})) << "written a moment ago";
  mem_.Advance(6s);
  EXPECT_FALSE(engine_->RunMaps(store_, ""));
  EXPECT_EQ(translated_, (Lines{"a.edi", "b.edi"}));
}

// A map may archive its translated inputs instead of deleting them; the
// temporary outputs a dead run left are removed at the start of a pass,
// those of a live writer are not.
TEST_F(EngineTest, ArchivedInputsAndDeadTemporaries) {
  const std::string in = Folder("in", {"a.edi"});
  const std::string out = Folder("out", {".dead.csv.tovi-tmp"});
  Map m = AddMap("m", in, out, OnErrorAction::NextMap, /*auto_delete=*/true);
  m.ArchiveDir = Folder("archive", {"a.edi"});  // an earlier a.edi is never replaced
  ASSERT_FALSE(store_.SaveMap(&m));
  std::unique_ptr<fs::WritableFile> live;
  ASSERT_FALSE(mem_.NewWritableFile(out + "/.live.csv.tovi-tmp", &live));
  FakeTranslation();
  EXPECT_FALSE(Run());
  EXPECT_EQ(rec_.Lines()[1], "Removed .dead.csv.tovi-tmp, a temporary output a stopped run left");
  EXPECT_EQ(testfs::Entries(&mem_, in), std::set<std::string>{});
  EXPECT_EQ(testfs::Entries(&mem_, m.ArchiveDir), (std::set<std::string>{"a.edi", "a_1.edi"}));
  EXPECT_EQ(testfs::ReadFile(&mem_, m.ArchiveDir + "/a_1.edi"), "data of a.edi");
  EXPECT_EQ(testfs::Entries(&mem_, out), (std::set<std::string>{".live.csv.tovi-tmp", "a.edi.out"}));
}

TEST_F(EngineTest, ExceptionInTranslationBecomesTheFilesError) {
  const std::string in = Folder("in", {"a.edi", "b.edi"});
  AddMap("m", in, Folder("out"), OnErrorAction::NextMap, true);
  engine_->test_hooks().translate = [](Engine*, Map&, const std::string&, const std::string&,
                                       LogRecord*) -> errs::Error { throw std::runtime_error("boom"); };
  EXPECT_FALSE(Run());
  EXPECT_EQ(rec_.Lines(), (Lines{"Running single execution mode",
                                 "Failed with error boom (moved to " + in + "/failed/a.edi)",
                                 "Failed with error boom (moved to " + in + "/failed/b.edi)",
                                 "Done. Files translated: 0, failed: 2. Failed files were moved to " + in +
                                     "/failed."}));
}

// No dictionary in the data folder: every EDI file fails naming the
// dictionary and why, none is created, and no output appears.
TEST_F(EngineTest, MissingDictionaryFailsTheFileWithItsPath) {
  std::unique_ptr<Engine> e = NewEngine(&faults_, dir_ + "/absent", RunMode::kOnce, 0);
  EXPECT_EQ(e->dictionary(), nullptr);
  e->SetListener(&rec_);
  const std::string out = Folder("out");
  AddMap("m", Folder("in", {"a.edi"}), out, OnErrorAction::NextMap);
  EXPECT_FALSE(e->RunMaps(store_, ""));
  EXPECT_EQ(rec_.Lines()[1], "Failed with error standards dictionary is not open: open " + dir_ +
                                 "/absent/edix125.kv: no such file or directory (it stays for the next pass)");
  EXPECT_FALSE(Exists(dir_ + "/absent/edix125.kv"));
  EXPECT_EQ(testfs::Entries(&mem_, out), std::set<std::string>{});
}

// The line that starts every run of the programs names the dictionary in
// use, or says why there is none. (The copy installed beside the programs is
// tried by the console runner's tests, which can place one there.)
TEST_F(EngineTest, DictionaryLineSaysWhichDictionaryIsUsed) {
  const std::string app = dir_ + "/app";
  enum class Copy { kNone, kGood, kDamaged };
  struct Case {
    Copy copy;  // <app>/edix125.kv
    std::string want;
  } cases[] = {
      {Copy::kGood, "Using standards dictionary " + app + "/edix125.kv"},
      {Copy::kDamaged, "Warning: standards dictionary " + app + "/edix125.kv can not be opened: " + app +
                           "/edix125.kv: kvo: damaged record at offset 0: key size -1, value size -1"},
      {Copy::kNone, "Warning: no standards dictionary in the data folder (" + app +
                        "/edix125.kv) or installed with the programs ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    fs::MemFileSystem mem;
    ASSERT_FALSE(mem.CreateFolders(app));
    if (c.copy == Copy::kGood) testutil::WriteDictionary(&mem, app + "/edix125.kv");
    if (c.copy == Copy::kDamaged) {
      ASSERT_FALSE(testfs::WriteFile(&mem, app + "/edix125.kv", std::string(16, '\xff')));
    }
    std::unique_ptr<Engine> e = NewEngine(&mem, app, RunMode::kOnce, 0);
    EXPECT_EQ(e->DictionaryLine().substr(0, c.want.size()), c.want);
    e->Close();
  }
}

TEST_F(EngineTest, UnreadableMapStoreIsReportedOnce) {
  ASSERT_FALSE(mem_.CreateFolders(dir_ + "/maps.kv"));  // a folder where the database should be
  errs::Error err = Run();
  ASSERT_TRUE(err);
  EXPECT_EQ(rec_.Lines(), (Lines{"Failed with error " + err.Message()}));
}

TEST_F(EngineTest, RepeatedRunStoppedDuringTheWaitAfterThreePasses) {
  AddMap("m", Folder("in", {"a.edi", "b.edi"}), Folder("out"), OnErrorAction::StopRun, /*auto_delete=*/false);
  FakeTranslation();
  engine_->SetRunMode(RunMode::kRepeated);
  engine_->SetIntervalMinutes(5);
  std::atomic<int> waits{0};
  Signal third_wait;
  engine_->test_hooks().pass_wait = [&] {
    if (++waits < 3) return 0ms;
    third_wait.Set();
    return std::chrono::milliseconds(1h);
  };

  std::future<errs::Error> run = std::async(std::launch::async, [&] { return Run(); });
  ASSERT_TRUE(third_wait.Wait());
  engine_->Stop();
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(run.get());
  EXPECT_EQ(waits, 3);
  const Lines lines = rec_.Lines();
  EXPECT_EQ(lines.front(), "Running in server mode repeated execution with 5 min interval");
  // A map that keeps its inputs translates each once, not on every pass.
  EXPECT_EQ(lines.back(), "Done. Files translated: 2, failed: 0.");
  EXPECT_EQ(lines.size(), 4u);
}

TEST_F(EngineTest, StopInTheMiddleOfAFile) {
  const std::string in = Folder("in", {"a.edi", "b.edi"});
  const std::string out = Folder("out");
  AddMap("m", in, out, OnErrorAction::NextMap, /*auto_delete=*/true);
  Signal started;
  engine_->test_hooks().translate = [&](Engine* e, Map&, const std::string&, const std::string& out_dir,
                                        LogRecord*) {
    EXPECT_FALSE(testfs::WriteFile(e->file_system(), out_dir + "/partial.csv", "first rows"));
    started.Set();
    for (int i = 0; i < 20000; ++i) {  // a check point every millisecond
      if (e->StopRequested()) return errs::Stopped();
      std::this_thread::sleep_for(1ms);
    }
    return errs::Error::New("no stop came");
  };
  std::future<errs::Error> run = std::async(std::launch::async, [&] { return Run(); });
  ASSERT_TRUE(started.Wait());
  engine_->Stop();
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(errs::IsStopped(run.get()));
  EXPECT_EQ(rec_.Lines(), (Lines{"Running single execution mode"}));
  EXPECT_TRUE(Exists(in + "/a.edi"));
  EXPECT_EQ(testfs::ReadFile(&mem_, out + "/partial.csv"), "first rows");
}

// Files too small to reach a check point of their own: the stop is taken
// before the next file.
TEST_F(EngineTest, StopBetweenFiles) {
  const std::string in = Folder("in", {"a.edi", "b.edi", "c.edi"});
  AddMap("m", in, Folder("out"), OnErrorAction::NextMap, /*auto_delete=*/true);
  FakeTranslation();
  auto translate = engine_->test_hooks().translate;
  engine_->test_hooks().translate = [&](Engine* e, Map& m, const std::string& input, const std::string& out_dir,
                               LogRecord* p) {
    e->Stop();  // on the run's own thread: left for the next check point
    return translate(e, m, input, out_dir, p);
  };
  EXPECT_TRUE(errs::IsStopped(Run()));
  EXPECT_EQ(translated_, (Lines{"a.edi"}));
  EXPECT_EQ(rec_.Lines(), (Lines{"Running single execution mode", "done a.edi"}));
  EXPECT_TRUE(Exists(in + "/b.edi"));
  EXPECT_TRUE(Exists(in + "/c.edi"));
}

TEST_F(EngineTest, StopReturnsWhenNoRunTakesIt) {
  // No run in progress.
  std::future<void> idle = std::async(std::launch::async, [&] { engine_->Stop(); });
  EXPECT_EQ(idle.wait_for(20s), std::future_status::ready);

  // A run that ends without reaching a check point.
  AddMap("m", Folder("in", {"a.edi"}), Folder("out"), OnErrorAction::NextMap);
  Signal started;
  engine_->test_hooks().translate = [&](Engine*, Map&, const std::string&, const std::string&, LogRecord*) {
    started.Set();
    std::this_thread::sleep_for(50ms);
    return errs::Error();
  };
  std::future<errs::Error> run = std::async(std::launch::async, [&] { return Run(); });
  ASSERT_TRUE(started.Wait());
  std::future<void> stop = std::async(std::launch::async, [&] { engine_->Stop(); });
  EXPECT_EQ(stop.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(run.get());
  EXPECT_EQ(rec_.Lines().back(), "Done. Files translated: 1, failed: 0.");
}

// Interval 0 would make the passes a busy loop: the run waits a minute
// between them, says so once, and a stop still ends the wait.
TEST_F(EngineTest, RepeatedRunWithoutIntervalWaitsAMinute) {
  engine_->SetRunMode(RunMode::kRepeated);
  std::future<errs::Error> run = std::async(std::launch::async, [&] { return Run(); });
  std::this_thread::sleep_for(20ms);
  engine_->Stop();
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(run.get());
  EXPECT_EQ(rec_.Lines(), (Lines{"Running in server mode repeated execution with 0 min interval",
                                 "Interval below 1 minute; waiting 1 minute between passes",
                                 "-- No files in the input folders.", "Done. Files translated: 0, failed: 0."}));
}

TEST_F(EngineTest, StopFromTheRunsOwnListenerDoesNotHang) {
  struct StopOnFirstLine : RunListener {
    Engine* e;
    Recorder* rec;
    void Update(LogRecord p) override {
      rec->Update(p);
      e->Stop();  // the run's own thread: must not wait for itself
    }
    void UpdateDone() override { rec->UpdateDone(); }
  } listener;
  listener.e = engine_.get();
  listener.rec = &rec_;
  engine_->SetListener(&listener);
  engine_->SetRunMode(RunMode::kRepeated);
  engine_->test_hooks().pass_wait = [] { return std::chrono::milliseconds(1h); };
  std::future<errs::Error> run = std::async(std::launch::async, [&] { return Run(); });
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(run.get());
  EXPECT_EQ(rec_.Lines().back(), "Done. Files translated: 0, failed: 0.");
}

TEST_F(EngineTest, SmallOperations) {
  EXPECT_EQ(engine_->DictionaryPath(), dir_ + "/edix125.kv");
  EXPECT_EQ(engine_->dictionary(), nullptr);  // the folder holds no dictionary, and none is created
  EXPECT_FALSE(Exists(dir_ + "/edix125.kv"));
  engine_->SetAppDir("/data");
  EXPECT_EQ(engine_->app_dir(), "/data");
  EXPECT_EQ(engine_->DictionaryPath(), "/data/edix125.kv");
  // settings.ini's execmode number: 0 one pass, anything else repeated.
  EXPECT_EQ(RunModeOf(0), RunMode::kOnce);
  for (int32_t n : {1, 2, -1}) EXPECT_EQ(RunModeOf(n), RunMode::kRepeated) << n;

  engine_->LogError(errs::Stopped());
  engine_->LogError(errs::Error::New("disk full"));
  engine_->LogInfo("hello");
  const std::vector<LogRecord> procs = rec_.Procs();
  ASSERT_EQ(procs.size(), 2u);
  EXPECT_EQ(procs[0].Status, ErrorLine);
  EXPECT_EQ(procs[0].Message, "Failed with error disk full");
  EXPECT_EQ(procs[1].Status, InfoLine);
}

// A run on a disk, for what the in-memory file system does not have:
// FIFOs and symbolic links. The translation is faked; it records its inputs.
class EngineOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(in_);
    std::filesystem::create_directories(out_);
  }

  // An engine over one map from in_ to out_, saved in the store.
  std::unique_ptr<Engine> NewDiskEngine(bool auto_delete) {
    Map m = NewMap();
    m.InputDir = in_;
    m.OutputDir = out_;
    m.AutoDelete = auto_delete;
    EXPECT_FALSE(store_.SaveMap(&m));
    std::unique_ptr<Engine> e = NewEngine(disk_, scratch_.path(), RunMode::kOnce, 0);
    e->SetListener(&rec_);
    e->test_hooks().translate = [this](Engine*, Map&, const std::string&, const std::string&, LogRecord* p) {
      translated_.push_back(p->Input);
      return errs::Error();
    };
    return e;
  }

  const testfiles::TempDir scratch_;
  const std::string in_ = scratch_ / "in";
  const std::string out_ = scratch_ / "out";
  fs::FileSystem* const disk_ = fs::PosixFileSystem();
  const MapStore store_{disk_, scratch_ / "maps.kv"};
  Recorder rec_;
  std::vector<std::string> translated_;
};

// A FIFO is never opened for reading (that would wait for a writer for
// ever).
TEST_F(EngineOnDiskTest, SkipsFifosWithoutBlocking) {
  testfiles::WriteFile(in_ + "/a.edi", "data");
  ASSERT_EQ(mkfifo((in_ + "/pipe.edi").c_str(), 0600), 0);
  std::unique_ptr<Engine> e = NewDiskEngine(/*auto_delete=*/true);
  std::future<errs::Error> run = std::async(std::launch::async, [&] { return e->RunMaps(store_, ""); });
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready) << "the run blocked on the FIFO";
  EXPECT_FALSE(run.get());
  EXPECT_EQ(translated_, (Lines{"a.edi"}));
  EXPECT_EQ(rec_.Lines(), (Lines{"Running single execution mode", "done a.edi", "Skipped pipe.edi: not a regular file",
                                 "Done. Files translated: 1, failed: 0."}));
  EXPECT_TRUE(std::filesystem::is_fifo(in_ + "/pipe.edi"));
  e->Close();
}

// A symbolic link that leads nowhere is skipped with a line, every pass,
// and blocks nothing.
TEST_F(EngineOnDiskTest, DanglingLinksAreSkipped) {
  testfiles::WriteFile(in_ + "/b.edi", "data");
  std::filesystem::create_symlink(in_ + "/nowhere", in_ + "/a.edi");
  std::filesystem::create_symlink(in_ + "/loop", in_ + "/loop");
  std::unique_ptr<Engine> e = NewDiskEngine(/*auto_delete=*/false);
  EXPECT_FALSE(e->RunMaps(store_, ""));
  EXPECT_EQ(rec_.Lines(), (Lines{"Running single execution mode",
                                 "Skipped a.edi: a symbolic link that leads nowhere or in a loop", "done b.edi",
                                 "Skipped loop: a symbolic link that leads nowhere or in a loop",
                                 "Done. Files translated: 1, failed: 0."}));
  e->Close();
}

// Real translations through the run, EDI to CSV over the fixture
// dictionary in the data folder and CSV to EDI from a hand-made map.
class RunTest : public EngineTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(mem_.CreateFolders(dir_));
    testutil::WriteDictionary(&mem_, dir_ + "/edix125.kv");
    EngineTest::SetUp();
    ASSERT_NE(engine_->dictionary(), nullptr);
    in_ = Folder("in");
    out_ = Folder("out");
  }

  // An EDI to CSV map built from kOrder, the PO1 quantity its one column.
  Map OrdersMap() {
    EXPECT_FALSE(testfs::WriteFile(&mem_, dir_ + "/sample.edi", kOrder));
    Map m = NewMap();
    errs::Error err = BuildMapFromSample(&mem_, engine_->dictionary(), dir_ + "/sample.edi", &m);
    EXPECT_FALSE(err) << err.Message();
    for (TransGroup& g : m.Groups) {
      for (TransField& f : g.Fields) f.Mapped = f.SegmID == "PO1" && f.Index == 2;
    }
    m.MapName = "orders";
    m.InputDir = in_;
    m.OutputDir = out_;
    m.OutputFile = "out.csv";
    m.AutoDelete = true;
    EXPECT_FALSE(store_.SaveMap(&m));
    return m;
  }

  // The information lines of the run.
  Lines InfoLines() {
    Lines lines;
    for (const LogRecord& r : rec_.Procs()) {
      if (r.Status == InfoLine) lines.push_back(r.Message);
    }
    return lines;
  }
  std::set<std::string> Entries(const std::string& dir) { return testfs::Entries(&mem_, dir); }

  static constexpr char kGS[] = "GS*PO*B*S*20230115*0930*1*X*004010";
  const std::string kOrder = Interchange({kGS, "ST*850*0001", "BEG*00*SA*P1**20230115", "PO1*1*10*EA*1.5**BP*A",
                                          "PO1*2*5*EA*1.5**BP*B", "SE*5*0001", "GE*1*1", "IEA*1*000000001"});
  const std::string kWithUnknownSegment = Interchange({kGS, "ST*850*0001", "PO1*1*10*EA", "XYZ*1", "SE*9*0001",
                                                       "GE*1*1", "IEA*1*000000001"});
  std::string in_, out_;
};

// The translation's warnings are information lines naming the file; the
// file counts as translated and its input goes.
TEST_F(RunTest, WarningsAreInformationLines) {
  Map m = OrdersMap();
  m.OnUnexpected = UnexpectedData::Warn;
  ASSERT_FALSE(store_.SaveMap(&m));
  ASSERT_FALSE(testfs::WriteFile(&mem_, in_ + "/input.edi", kWithUnknownSegment));
  ASSERT_FALSE(Run());
  EXPECT_EQ(testfs::ReadFile(&mem_, out_ + "/out.csv"), "\"PO1_BaselineItemData_QuantityOrdered\"\r\n\"10\"\r\n");
  EXPECT_EQ(Entries(in_), std::set<std::string>{});
  EXPECT_EQ(InfoLines(), (Lines{"Running single execution mode",
                                "Warning: input.edi: transaction set 0001: SE01 is 9, counted 4",
                                "Warning: input.edi: left out, not in the map: XYZ (not in the dictionary) \u00d71",
                                "Done. Files translated: 1, failed: 0."}));
  EXPECT_EQ(rec_.Procs()[3].Output, "out.csv");
}

// A file that fails is set aside with what was written of it: with the map
// failing on unexpected data (a new map's default), the segment the
// dictionary lacks fails it, and the error line names the file and the
// segment.
TEST_F(RunTest, UnexpectedDataSetsTheFileAside) {
  OrdersMap();
  ASSERT_FALSE(testfs::WriteFile(&mem_, in_ + "/input.edi", kWithUnknownSegment));
  EXPECT_FALSE(Run());
  EXPECT_EQ(Entries(in_), std::set<std::string>{"failed"});
  EXPECT_EQ(Entries(in_ + "/failed"), (std::set<std::string>{"input.edi", "input.edi.errors.txt"}));
  EXPECT_EQ(Entries(out_), std::set<std::string>{});
  std::vector<std::string> errors;
  for (const LogRecord& r : rec_.Procs()) {
    if (r.Status == ErrorLine) errors.push_back(r.Message);
  }
  ASSERT_FALSE(errors.empty());
  EXPECT_TRUE(errors[0].starts_with("Failed with error input.edi: unexpected data at segment 5 (line 5), XYZ01 "
                                    "\"1\": the standards dictionary does not know segment XYZ; "))
      << errors[0];
}

TEST_F(RunTest, InputThatIsNoInterchangeStaysAndCreatesNoOutput) {
  OrdersMap();
  ASSERT_FALSE(testfs::WriteFile(&mem_, in_ + "/input.edi", std::string(300, 'x')));
  EXPECT_FALSE(Run());
  EXPECT_EQ(rec_.Lines()[1], "Failed with error input.edi: file does not start with ISA; it starts with \"" +
                                 std::string(20, 'x') + "\" (moved to " + in_ + "/failed/input.edi)");
  EXPECT_EQ(Entries(in_ + "/failed"), (std::set<std::string>{"input.edi", "input.edi.errors.txt"}));
  EXPECT_EQ(Entries(out_), std::set<std::string>{});
}

// An input that can not be opened (gone since the folder was listed) is
// passed over; no output appears.
TEST_F(RunTest, InputThatCanNotBeOpenedCreatesNoOutput) {
  OrdersMap();
  ASSERT_FALSE(testfs::WriteFile(&mem_, in_ + "/input.edi", kOrder));
  faults_.SetHook([](const fs::FaultFileSystem::Call& call) {
    if (call.op == fs::FaultFileSystem::Op::kOpenRead && call.path.ends_with("/input.edi")) {
      return errs::PathError("open", call.path, ENOENT);
    }
    return errs::Error();
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ(rec_.Lines().back(), "Done. Files translated: 0, failed: 0.");
  EXPECT_EQ(Entries(out_), std::set<std::string>{});
}

// A stop taken in the middle of a real file: the input stays, and the rows
// written so far are kept beside the output's name as ".failed", whole.
TEST_F(RunTest, StopDuringAFileKeepsTheInputAndTheRowsWritten) {
  OrdersMap();
  std::vector<std::string> lines = {kGS};
  constexpr int kLines = 200000;
  for (int i = 0; i < kLines; i++) lines.push_back("PO1*" + std::to_string(i) + "*" + std::to_string(i + 1) + "*EA");
  ASSERT_FALSE(testfs::WriteFile(&mem_, in_ + "/input.edi", Interchange(lines)));
  // Asked from the run's own thread, the stop waits for the next check point;
  // it is asked once the first rows reached the file, so that some are kept.
  engine_->test_hooks().check_point = [&] {
    fs::FileInfo info;
    if (!mem_.Stat(out_ + "/" + TemporaryName("out.csv"), &info) && info.size > 0) engine_->Stop();
  };
  ASSERT_TRUE(errs::IsStopped(Run())) << "the file ended before the stop was taken";
  EXPECT_EQ(Entries(in_), std::set<std::string>{"input.edi"});
  EXPECT_EQ(Entries(out_), std::set<std::string>{"out.csv.failed"});
  const std::string out = testfs::ReadFile(&mem_, out_ + "/out.csv.failed");
  EXPECT_LT(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), static_cast<size_t>(kLines));
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");  // only complete rows
}

// Local time is UTC in the tests below.
class LogRecordText : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  static datetime::TimePoint At(int64_t unix_sec, int64_t nanos) {
    return datetime::TimePoint(std::chrono::seconds(unix_sec) + std::chrono::nanoseconds(nanos));
  }
};

constexpr int64_t kMar15At140509 = 1710511509;  // 2024-03-15 14:05:09 UTC

TEST_F(LogRecordText, MacroOutput) {
  struct Case {
    const char* input;
    const char* pattern;
    int64_t sec;
    int64_t nanos;
    const char* want;
  };
  const Case cases[] = {
      {"ORD.edi", "$Input_$DateTime_$Nanosec_out.txt", kMar15At140509, 123456,
       "ORD_20240315_020509_123456_out.txt"},
      {"x", "$Nanosec", kMar15At140509, 5, "5"},
      {"x", "$Nanosec", kMar15At140509, 0, "0"},
      {"order.edi.edi", "$Input.csv", kMar15At140509, 0, "order.csv"},
      {"plain", "$Input.csv", kMar15At140509, 0, "plain.csv"},
      {"x", "$Date-$DateTime", kMar15At140509, 0, "20240315-20240315_020509"},
      {"x", "$Dates $Foo $$Input", kMar15At140509, 0, "20240315s $Foo $x"},
      // Macros that arrive with the input name are not expanded.
      {"$Date.edi", "in_$Input", kMar15At140509, 0, "in_$Date"},
      // Half past midnight is 12 on the 12-hour clock.
      {"x", "$DateTime", 1710462600, 0, "20240315_123000"},
  };
  for (const Case& c : cases) {
    LogRecord p;
    p.Input = c.input;
    EXPECT_EQ(p.MacroOutputAt(c.pattern, At(c.sec, c.nanos)), c.want) << c.input << " " << c.pattern;
  }
}

TEST_F(LogRecordText, ControlCharactersAreEscaped) {
  LogRecord p;
  p.MapName = "m";
  p.Input = "a\nb.edi";
  p.Output = "x\r.csv";
  p.Duration = "0 sec";
  EXPECT_EQ(p.String(), "Map m --> Input: [a\\nb.edi] Output: [x\\r.csv]\r\nDuration (0 sec).\r\n");
  p.Status = ErrorLine;
  p.Message = "Failed with error bad\x01 byte\tthere";
  EXPECT_EQ(p.String(), "Map m --> Input: [a\\nb.edi] Failed with error bad\\x01 byte\\tthere\r\n");
  p.Status = InfoLine;
  p.Message = "line\r\nforged";
  EXPECT_EQ(p.String(), "line\\r\\nforged\r\n");
}

TEST_F(LogRecordText, StringStartAndLogLine) {
  LogRecord done;
  done.MapName = "Orders";
  done.Input = "ORD.edi";
  done.Output = "ORD.csv";
  done.Duration = "3 sec";
  EXPECT_EQ(done.String(), "Map Orders --> Input: [ORD.edi] Output: [ORD.csv]\r\nDuration (3 sec).\r\n");
  LogRecord info;
  info.Status = InfoLine;
  info.Message = "hello";
  EXPECT_EQ(info.String(), "hello\r\n");

  EXPECT_EQ(StartText(At(kMar15At140509, 0)), "Mar 15, 2:05pm");
  EXPECT_EQ(StartText(At(1709597220, 0)), "Mar 5, 12:07am");  // 2024-03-05 00:07

  struct tm local {};
  const time_t t = kMar15At140509;
  gmtime_r(&t, &local);
  EXPECT_EQ(ConsoleListener::Line(done, local),
            "2024/03/15 14:05:09 Map Orders --> Input: [ORD.edi] Output: [ORD.csv] Duration (3 sec). \n");
  EXPECT_EQ(ConsoleListener::Line(info, local), "2024/03/15 14:05:09 hello \n");
}

}  // namespace
}  // namespace translate
