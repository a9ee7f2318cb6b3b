// The runner as a process under hostile conditions: a file-size limit
// smaller than its output, SIGKILL at random moments of runs over many
// files, maps saved by another process while it runs, and that saver
// killed in the middle of a save. Inputs are never
// lost: each one is either still in its input folder or has a complete
// output, and the map database always opens.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/store.h"
#include "testing/files.h"
#include "testing/scenario.h"
#include "translate/maps/map.h"
#include "translate/maps/mapstore.h"

namespace translate {
namespace {

namespace fs = std::filesystem;
using scenario::ReadFile;
using scenario::WriteFile;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size()) n++;
  return n;
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace(root_);
    home_ = scratch_->path();
    data_ = home_ + "/brenmor/tovi";
#ifdef TOVI_DICTIONARY_FILE
    if (!scenario::InstallDictionary(::fs::PosixFileSystem(), TOVI_DICTIONARY_FILE, data_)) {
      GTEST_SKIP() << "no standards dictionary";
    }
#else
    GTEST_SKIP() << "no standards dictionary";
#endif
    for (const char* d : {"edi", "csv", "edi-out", "csv-out"}) fs::create_directories(home_ + "/" + d);
    ASSERT_FALSE(
        scenario::BuildMap(::fs::PosixFileSystem(), data_, home_ + "/edi", home_ + "/csv-out", false, &ediCsv_));
    ASSERT_FALSE(
        scenario::BuildMap(::fs::PosixFileSystem(), data_, home_ + "/csv", home_ + "/edi-out", true, &csvEdi_));
    ediCsv_.OnError = csvEdi_.OnError = OnErrorAction::NextMap;
    ASSERT_FALSE(store().SaveMap(&ediCsv_));
    ASSERT_FALSE(store().SaveMap(&csvEdi_));
  }

  MapStore store() const { return MapStore(::fs::PosixFileSystem(), data_ + "/maps.kv"); }

  // Starts tovicmd with its log in log_path; fsize > 0 limits the size of
  // every file it writes, with SIGXFSZ ignored so that the write fails with
  // EFBIG instead of killing it.
  pid_t Start(const std::string& log_path, rlim_t fsize = 0, const char* arg = nullptr) {
    const std::string env_home = "XDG_DATA_HOME=" + home_;
    char* const argv[] = {const_cast<char*>(TOVICMD_PATH), const_cast<char*>(arg), nullptr};
    char* const envp[] = {const_cast<char*>(env_home.c_str()), const_cast<char*>("TZ=UTC"), nullptr};
    // Emptied before the child exists, so that nobody reads an earlier
    // run's log as this one's.
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = ::fork();
    if (pid != 0) {
      if (log >= 0) ::close(log);
      return pid;
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (log < 0 || null < 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(log, 2);
    if (fsize > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl = {fsize, fsize};
      ::setrlimit(RLIMIT_FSIZE, &rl);
    }
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }

  // Runs tovicmd to its end; its exit status, or -1 when it did not exit.
  int RunToEnd(const std::string& log_path, rlim_t fsize = 0) {
    const pid_t pid = Start(log_path, fsize);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits up to a minute for cond; false when it never held.
  static bool WaitFor(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The exit status of a tovicmd that was asked to stop; -1 when a signal
  // ended it, -2 when it did not end within a minute (it is then killed).
  static int StatusAfterStop(pid_t pid) {
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // No output is left under its hidden name.
  void CheckNoTemporaryOutput() {
    for (const char* d : {"/csv-out", "/edi-out"}) {
      for (const auto& e : fs::directory_iterator(home_ + d)) {
        EXPECT_EQ(e.path().filename().string().find(".tovi-tmp"), std::string::npos) << e.path();
      }
    }
  }

  // Adds n inputs of each direction, named after tag.
  void AddInputs(const std::string& tag, int n) {
    for (int i = 0; i < n; i++) {
      const std::string name = tag + "-" + std::to_string(i);
      WriteFile(home_ + "/edi/" + name + ".edi", ediInput_);
      WriteFile(home_ + "/csv/" + name + ".csv", csvInput_);
      names_.push_back(name);
    }
  }

  // Every input is still waiting or has a complete output.
  void CheckNoInputLost(const std::string& csv_want) {
    for (const std::string& name : names_) {
      SCOPED_TRACE(name);
      if (!fs::exists(home_ + "/edi/" + name + ".edi")) {
        EXPECT_EQ(ReadFile(home_ + "/csv-out/" + name + ".csv"), csv_want) << "EDI input gone, CSV incomplete";
      }
      if (!fs::exists(home_ + "/csv/" + name + ".csv")) {
        const std::string edi = ReadFile(home_ + "/edi-out/" + name + ".edi");
        EXPECT_EQ(Count(edi, "ISA*"), static_cast<size_t>(kRows)) << "CSV input gone, EDI incomplete";
        const size_t last = edi.rfind("IEA*");
        ASSERT_NE(last, std::string::npos);
        const std::string tail = edi.substr(last);
        EXPECT_TRUE(tail.size() >= 17 && tail.compare(tail.size() - 2, 2, "\r\n") == 0 &&
                    tail.find("~") == tail.size() - 3)
            << "EDI output does not end with the last IEA: " << tail;
      }
    }
  }

  // A record cut short at the end of the map database, as a reader sees it.
  bool TailCutShort() const {
    std::unique_ptr<store::Store> look;
    if (store::Store::NewReadOnly(::fs::PosixFileSystem(), store().path(), &look)) return false;
    const bool cut = !look->Warning().empty();
    look->Close();
    return cut;
  }

  // The map database opens and holds both maps.
  void CheckMapsOpen() {
    std::vector<Map> maps;
    errs::Error err = store().LoadMaps(&maps);
    ASSERT_FALSE(err) << err.Message();
    std::set<std::string> ids;
    for (const Map& m : maps) ids.insert(m.MapID);
    EXPECT_EQ(ids, (std::set<std::string>{ediCsv_.MapID, csvEdi_.MapID}));
  }

  // "ISA13 GS06 ST02 " of each interchange of an EDI output, in order.
  static std::vector<std::string> ControlNumbersIn(const std::string& path) {
    std::vector<std::string> numbers;
    std::istringstream segments(ReadFile(path));
    for (std::string segment; std::getline(segments, segment, '~');) {
      if (segment.find_first_not_of("\r\n") == std::string::npos) continue;  // after the last terminator
      std::vector<std::string> e;
      std::istringstream elements(segment.substr(segment.find_first_not_of("\r\n")));
      for (std::string element; std::getline(elements, element, '*');) e.push_back(element);
      if (e[0] == "ISA") numbers.emplace_back();
      const size_t position = e[0] == "ISA" ? 13 : e[0] == "GS" ? 6 : e[0] == "ST" ? 2 : 0;
      if (position > 0 && position < e.size()) numbers.back() += e[position] + " ";
    }
    return numbers;
  }

  // The interchange control numbers (ISA13) of every EDI output; each is
  // sent once, so none may come twice.
  std::vector<int> InterchangeNumbersSent() {
    std::vector<int> sent;
    for (const auto& e : fs::directory_iterator(home_ + "/edi-out")) {
      if (e.path().extension() != ".edi") continue;  // not ".failed"
      for (const std::string& n : ControlNumbersIn(e.path().string())) sent.push_back(std::stoi(n));
    }
    std::sort(sent.begin(), sent.end());
    const auto twice = std::adjacent_find(sent.begin(), sent.end());
    EXPECT_EQ(twice, sent.end()) << "interchange " << *twice << " was sent twice";
    return sent;
  }

  // The names in a folder.
  static std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  // The log entries of a run without their date and time.
  std::vector<std::string> LogLines(const std::string& log_path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(log_path));
    for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 20 ? line.substr(20) : line);
    return lines;
  }

  static constexpr int kRows = 25;

  std::string root_ = "/tmp";  // where the test's folder is made
  std::optional<testfiles::TempDir> scratch_;
  std::string home_, data_;
  Map ediCsv_, csvEdi_;
  std::string ediInput_ = scenario::Orders(3, 20);
  std::string csvInput_;
  std::vector<std::string> names_;
};

TEST_F(CrashTest, FileSizeLimitKeepsInputs) {
  csvInput_ = scenario::OrderRows(csvEdi_, 400);
  ediInput_ = scenario::Orders(40, 20);
  WriteFile(home_ + "/edi/big.edi", ediInput_);
  WriteFile(home_ + "/csv/big.csv", csvInput_);
  ASSERT_EQ(RunToEnd(home_ + "/log", 64 << 10), 3) << "a file failed";
  const std::string log = ReadFile(home_ + "/log");
  EXPECT_NE(log.find("Failed with error write " + home_ + "/csv-out/big.csv: file too large"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Failed with error write " + home_ + "/edi-out/big.edi: file too large"), std::string::npos)
      << log;
  EXPECT_TRUE(fs::exists(home_ + "/edi/big.edi"));
  EXPECT_TRUE(fs::exists(home_ + "/csv/big.csv"));
  // A failure of the machine is tried again on the next pass: nothing of
  // it piles up in the output folder.
  EXPECT_EQ(Entries(home_ + "/csv-out"), std::set<std::string>{});
  EXPECT_EQ(Entries(home_ + "/edi-out"), std::set<std::string>{});
}

TEST_F(CrashTest, KilledRunsLoseNoInput) {
  csvInput_ = scenario::OrderRows(csvEdi_, kRows);
  // The expected CSV, from one run without trouble.
  AddInputs("ref", 1);
  const auto ref_start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunToEnd(home_ + "/log"), 0);
  // Kills fall from early start-up to well past the time one file of each
  // direction takes, however fast this build is.
  const int ref_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - ref_start)
                                          .count());
  const std::string csv_want = ReadFile(home_ + "/csv-out/ref-0.csv");
  ASSERT_GT(Count(csv_want, "\r\n"), 10u);
  CheckNoInputLost(csv_want);

  std::mt19937 rng(::testing::UnitTest::GetInstance()->random_seed());
  int killed_midway = 0;
  for (int round = 0; round < 20; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    AddInputs("r" + std::to_string(round), 10);  // 400 files in all
    const pid_t pid = Start(home_ + "/log");
    ASSERT_GT(pid, 0);
    std::uniform_int_distribution<int> delay_ms(ref_ms / 4, ref_ms * 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) killed_midway++;
    CheckNoInputLost(csv_want);
    CheckMapsOpen();
  }
  EXPECT_GT(killed_midway, 0) << "no run was killed before its end";
  size_t waiting = 0;
  for (const char* d : {"/edi", "/csv"}) {
    for (const auto& e : fs::directory_iterator(home_ + d)) waiting += e.is_regular_file() ? 1 : 0;
  }
  std::printf("%d of 20 runs killed before their end; %zu of %zu inputs waiting\n", killed_midway, waiting,
              2 * names_.size());

  ASSERT_EQ(RunToEnd(home_ + "/log"), 0);
  const std::string log = ReadFile(home_ + "/log");
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_empty(home_ + "/edi"));
  EXPECT_TRUE(fs::is_empty(home_ + "/csv"));
  CheckNoInputLost(csv_want);
  // A kill after a file's numbers were stored skips them; none is reused.
  EXPECT_EQ(InterchangeNumbersSent().size(), names_.size() * kRows);
  // Every input gave exactly one output under its own name: none was sent
  // twice, and no temporary output of a killed run is left.
  size_t duplicates = 0;
  for (const char* d : {"/csv-out", "/edi-out"}) {
    const std::set<std::string> outputs = Entries(home_ + d);
    EXPECT_EQ(outputs.size(), names_.size()) << d;
    for (const std::string& name : outputs) duplicates += name.find('_') != std::string::npos;
  }
  EXPECT_EQ(duplicates, 0u);
}

// SIGTERM in repeated execution, while the run waits between passes and
// at random moments of its passes: the run takes the stop at its next check
// point, the program ends with status 0, and every input either stays or
// has a complete output.
TEST_F(CrashTest, SigtermStopsRepeatedExecutionCleanly) {
  csvInput_ = scenario::OrderRows(csvEdi_, kRows);
  const std::string log_path = home_ + "/log";
  auto logged = [&](const char* text) { return ReadFile(log_path).find(text) != std::string::npos; };

  // During the wait: the settings ask for repeated execution, the first pass
  // translates everything, and the stop ends the run normally.
  WriteFile(data_ + "/settings.ini", "execmode=1\r\ninterval=60\r\n");
  AddInputs("wait", 2);
  const auto pass_start = std::chrono::steady_clock::now();
  pid_t pid = Start(log_path);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return logged("Input: [wait-1.csv]") && logged("Input: [wait-1.edi]"); }))
      << ReadFile(log_path);
  const auto pass_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                             pass_start)
                           .count();
  ::kill(pid, SIGTERM);
  ASSERT_EQ(StatusAfterStop(pid), 0) << ReadFile(log_path);
  std::string log = ReadFile(log_path);
  EXPECT_NE(log.find("Received SIGTERM: the run stops at its next check point"), std::string::npos) << log;
  EXPECT_NE(log.find("Done. Files translated: 4, failed: 0."), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  const std::string csv_want = ReadFile(home_ + "/csv-out/wait-0.csv");
  CheckNoInputLost(csv_want);

  // During passes, forced by --repeated over settings of a single run:
  // stops land before, between and inside translations.
  WriteFile(data_ + "/settings.ini", "execmode=0\r\n");
  std::mt19937 rng(::testing::UnitTest::GetInstance()->random_seed());
  std::uniform_int_distribution<int> delay_ms(0, static_cast<int>(pass_ms) * 3);
  int inside = 0;
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    AddInputs("r" + std::to_string(round), 5);
    pid = Start(log_path, 0, "--repeated");
    ASSERT_GT(pid, 0);
    // The signals are blocked before the first log line is written.
    ASSERT_TRUE(WaitFor([&] { return logged("standards dictionary"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    ::kill(pid, SIGTERM);
    ASSERT_EQ(StatusAfterStop(pid), 0) << ReadFile(log_path);
    log = ReadFile(log_path);
    EXPECT_NE(log.find("Running in server mode repeated execution"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    if (log.find("Done. Files processed") == std::string::npos) inside++;  // taken at a translation's check point
    CheckNoInputLost(csv_want);
    CheckNoTemporaryOutput();
    CheckMapsOpen();
  }
  std::printf("%d of 8 stops taken inside a translation\n", inside);
}

TEST_F(CrashTest, MapsSavedWhileRunsLoadThem) {
  csvInput_ = scenario::OrderRows(csvEdi_, kRows);
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    // Saves both maps again and again, a changed sample name of varying length each time, until
    // killed.
    for (int i = 0;; i++) {
      Map& m = i % 2 == 0 ? ediCsv_ : csvEdi_;
      m.SampleFile = "saved " + std::to_string(i) + std::string(static_cast<size_t>(i % 5000), '.');
      if (store().SaveMap(&m)) ::_exit(3);
    }
  }
  int loads = 0;
  int runs = 0;
  std::set<std::string> saves_seen;  // the saver's changed sample names, as loads saw them
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < end) {
    // A run translates beside the saver while this process loads too.
    AddInputs("run" + std::to_string(runs), 1);
    const pid_t run = Start(home_ + "/log");
    ASSERT_GT(run, 0);
    int status = 0;
    for (; ::waitpid(run, &status, WNOHANG) == 0; loads++) {
      std::vector<Map> maps;
      errs::Error err = store().LoadMaps(&maps);
      ASSERT_FALSE(err) << "load " << loads << ": " << err.Message();
      ASSERT_EQ(maps.size(), 2u);
      for (const Map& m : maps) {
        const Map& want = m.MapID == ediCsv_.MapID ? ediCsv_ : csvEdi_;
        EXPECT_EQ(m.MapName, want.MapName);
        EXPECT_EQ(m.Groups.size(), want.Groups.size());
        EXPECT_TRUE(m.SampleFile == want.SampleFile || m.SampleFile.rfind("saved ", 0) == 0)
            << m.SampleFile.substr(0, 40);
        saves_seen.insert(m.SampleFile.substr(0, m.SampleFile.find('.')));
      }
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string log = ReadFile(home_ + "/log");
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    EXPECT_NE(log.find("Done. Files translated: 2, failed: 0."), std::string::npos) << log;
    runs++;
  }
  ::kill(saver, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(saver, &status, 0), saver);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the saver failed with status " << WEXITSTATUS(status);
  CheckMapsOpen();
  // The map database is compacted as it grows, so its record count tells
  // nothing of the saves; the loads saw them.
  EXPECT_GT(saves_seen.size(), 5u) << "the saver hardly ran";
  std::printf("%d loads and %d runs beside at least %zu saves\n", loads, runs, saves_seen.size());
}

// Everyday folder mistakes, as the runner meets them: a FIFO among the
// inputs, two inputs that give one output name beside an earlier output, a
// map whose output folder is its input folder under another name, and an
// input folder another run is working on.
TEST_F(CrashTest, EverydayFolderMistakes) {
  csvInput_ = scenario::OrderRows(csvEdi_, kRows);
  ASSERT_EQ(::mkfifo((home_ + "/edi/pipe.edi").c_str(), 0600), 0);
  WriteFile(home_ + "/csv-out/x.csv", "an earlier output");
  WriteFile(home_ + "/edi/x.edi", ediInput_);
  WriteFile(home_ + "/edi/x.txt", ediInput_);
  fs::create_directories(home_ + "/loop");
  fs::create_directory_symlink(home_ + "/loop", home_ + "/loop-link");
  Map looped = ediCsv_;
  looped.MapID = "looped";
  looped.MapName = "looped";
  looped.InputDir = home_ + "/loop";
  looped.OutputDir = home_ + "/loop-link/";
  looped.OnError = OnErrorAction::NextMap;
  ASSERT_FALSE(store().SaveMap(&looped));
  AddInputs("held", 1);
  const int other_run = ::open((home_ + "/csv").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other_run, 0);
  ASSERT_EQ(::flock(other_run, LOCK_EX | LOCK_NB), 0);

  // A map that could not run is a failure someone must look at.
  ASSERT_EQ(RunToEnd(home_ + "/log"), 3) << ReadFile(home_ + "/log");
  ::close(other_run);
  const std::vector<std::string> log = LogLines(home_ + "/log");
  for (const std::string& want : {std::string("Skipped pipe.edi: not a regular file "),
                                  "Input folder in use by another run: " + home_ + "/csv ",
                                  "Map looped --> Failed with error input and output folder are the same folder: " +
                                      home_ + "/loop-link/ "}) {
    EXPECT_NE(std::find(log.begin(), log.end(), want), log.end()) << want << "\n" << ReadFile(home_ + "/log");
  }
  EXPECT_EQ(ReadFile(home_ + "/csv-out/x.csv"), "an earlier output");
  EXPECT_EQ(ReadFile(home_ + "/csv-out/x_1.csv"), ReadFile(home_ + "/csv-out/x_2.csv"));
  EXPECT_GT(ReadFile(home_ + "/csv-out/x_1.csv").size(), 100u);
  EXPECT_TRUE(fs::exists(home_ + "/csv/held-0.csv")) << "the held folder was left alone";
  EXPECT_TRUE(fs::is_fifo(home_ + "/edi/pipe.edi"));
}

// Every interchange a runner sends carries the next control number, across
// files and across runs.
TEST_F(CrashTest, ControlNumbersCarryOnAcrossRuns) {
  csvInput_ = scenario::OrderRows(csvEdi_, kRows);
  std::vector<std::string> numbers;  // "ISA13 GS06 ST02 " of each interchange, in order
  for (const char* name : {"first", "second"}) {
    WriteFile(home_ + "/csv/" + name + ".csv", csvInput_);
    ASSERT_EQ(RunToEnd(home_ + "/log"), 0) << ReadFile(home_ + "/log");
    for (const std::string& n : ControlNumbersIn(home_ + "/edi-out/" + name + ".edi")) numbers.push_back(n);
  }
  ASSERT_EQ(numbers.size(), 2u * kRows);
  for (int i = 0; i < 2 * kRows; i++) {
    char want[40];
    std::snprintf(want, sizeof want, "%09d %09d %09d ", i + 1, i + 1, i + 1);
    EXPECT_EQ(numbers[static_cast<size_t>(i)], want) << "interchange " << i + 1;
  }
}

// A second runner started while the first works on 400 files: every input
// is translated exactly once, none is lost, no output name is doubled, and
// no control number is sent twice or skipped.
class TmpfsCrashTest : public CrashTest {
 protected:
  TmpfsCrashTest() {
    if (fs::is_directory("/dev/shm")) root_ = "/dev/shm";
  }
};

TEST_F(TmpfsCrashTest, TwoRunnersShareFourHundredFiles) {
  csvInput_ = scenario::OrderRows(csvEdi_, kRows);
  AddInputs("f", 200);
  const pid_t first = Start(home_ + "/log1");
  ASSERT_GT(first, 0);
  // The first runner holds the EDI input folder once its outputs appear.
  WaitFor([&] { return !fs::is_empty(home_ + "/csv-out"); });  // the test goes on either way
  const pid_t second = Start(home_ + "/log2");
  ASSERT_GT(second, 0);
  for (pid_t pid : {first, second}) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string logs = ReadFile(home_ + "/log1") + ReadFile(home_ + "/log2");
  EXPECT_EQ(logs.find("Failed"), std::string::npos) << logs;
  EXPECT_NE(logs.find("Input folder in use by another run"), std::string::npos) << "the runners never met";
  ASSERT_EQ(RunToEnd(home_ + "/log3"), 0);  // what a held folder kept back
  CheckNoInputLost(ReadFile(home_ + "/csv-out/f-0.csv"));
  for (const char* d : {"/edi", "/csv"}) EXPECT_TRUE(fs::is_empty(home_ + d)) << d;
  for (const char* d : {"/csv-out", "/edi-out"}) {
    size_t outputs = 0;
    for (const auto& e : fs::directory_iterator(home_ + d)) {
      outputs++;
      EXPECT_EQ(e.path().filename().string().find('_'), std::string::npos) << "a doubled output: " << e.path();
    }
    EXPECT_EQ(outputs, 200u) << d;
  }
  // The runners numbered the map's files in turn: without a crash, every
  // number from the first to the last was sent once.
  const std::vector<int> sent = InterchangeNumbersSent();
  ASSERT_EQ(sent.size(), 200u * kRows);
  EXPECT_EQ(sent.front(), 1);
  EXPECT_EQ(sent.back(), static_cast<int>(sent.size())) << "a number was skipped";
}

// A save killed part way leaves a record cut short at the end of the map
// database. Whatever the moment of the kill, the runner (which also stores
// control numbers, so it writes) and `tovimap list` work at once after it.
TEST_F(CrashTest, SaveKilledMidwayLeavesAWorkingMapDatabase) {
  csvInput_ = scenario::OrderRows(csvEdi_, kRows);
  AddInputs("ref", 1);
  ASSERT_EQ(RunToEnd(home_ + "/log"), 0);
  const std::string csv_want = ReadFile(home_ + "/csv-out/ref-0.csv");
  std::mt19937 random(7);
  int torn = 0;
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      // Large records, so that a kill often lands inside an append.
      ediCsv_.SampleFile = std::string(1 << 20, 's');
      for (;;) {
        if (store().SaveMap(&ediCsv_)) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 60));
    ::kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver failed with status " << WEXITSTATUS(status);
    if (!TailCutShort()) {
      // The kill fell between appends: leave what a kill inside one leaves.
      uintmax_t before = 0, after = 0;
      do {  // a save that compacted the file left no append to cut
        before = fs::file_size(store().path());
        ASSERT_FALSE(store().SaveMap(&ediCsv_));
        after = fs::file_size(store().path());
      } while (after < before);
      fs::resize_file(store().path(), before + (after - before) / 2);
      ASSERT_TRUE(TailCutShort());
    } else {
      torn++;
    }
    AddInputs("round" + std::to_string(round), 1);
    ASSERT_EQ(RunToEnd(home_ + "/log"), 0);
    const std::string log = ReadFile(home_ + "/log");
    EXPECT_NE(log.find("Done. Files translated: 2, failed: 0."), std::string::npos) << log;
    const std::string list = "XDG_DATA_HOME=" + home_ + " " + TOVIMAP_PATH + " list >" + home_ + "/list 2>&1";
    EXPECT_EQ(std::system(list.c_str()), 0) << ReadFile(home_ + "/list");
    EXPECT_EQ(Count(ReadFile(home_ + "/list"), "\n"), 2u) << ReadFile(home_ + "/list");
  }
  CheckNoInputLost(csv_want);
  CheckMapsOpen();
  std::printf("%d of 8 kills cut a record short themselves\n", torn);
}

}  // namespace
}  // namespace translate
