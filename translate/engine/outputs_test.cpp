// How a run's outputs appear: whole under their final name or kept as
// ".failed", never over another file's output, never over the input.
// Driven through CSV to EDI, which needs no dictionary, on the in-memory
// file system.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "testing/fsfiles.h"
#include "testing/map_fixture.h"
#include "translate/engine/engine.h"

namespace translate {
namespace {

using Names = std::set<std::string>;

constexpr char kRow[] = "a,b,c,d\nPO1,,,\n";

class OutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(mem_.CreateFolders(dir_ + "/in"));
    ASSERT_FALSE(mem_.CreateFolders(dir_ + "/out"));
  }

  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  void Write(const std::string& rel, const std::string& text) {
    EXPECT_FALSE(testfs::WriteFile(&mem_, Path(rel), text));
  }
  std::string Read(const std::string& rel) { return testfs::ReadFile(&mem_, Path(rel)); }
  Names Entries(const std::string& rel) { return testfs::Entries(&mem_, Path(rel)); }

  // Runs one CSV to EDI map over in/ into out_rel; the run's first error
  // (see RunStored).
  errs::Error Run(bool auto_delete, const std::string& pattern = "$Input.edi", const std::string& out_rel = "out") {
    mem_.Remove(Path("maps.kv"));  // this map alone
    Map m = OrdersMap(auto_delete, pattern, out_rel);
    return RunStored(&m);
  }

  Map OrdersMap(bool auto_delete, const std::string& pattern = "$Input.edi", const std::string& out_rel = "out") {
    Map m = NewMap();
    m.MapName = "orders";
    m.TransType = Direction::CsvToEdi;
    m.InputDir = Path("in");
    m.OutputDir = Path(out_rel);
    m.OutputFile = pattern;
    m.AutoDelete = auto_delete;
    m.Groups = fixture::OrderGroups();
    m.MatchColumns = ColumnMatch::ByPosition;  // the inputs' headers are placeholders
    return m;
  }

  // Saves m and runs the map database; at_check_point, when given, is
  // called at every check point of a translation. The run's first error
  // line, without "Failed with error " and the note on where the file went,
  // or else the error of the run itself.
  errs::Error RunStored(Map* m, std::function<void()> at_check_point = nullptr) {
    const MapStore store(&mem_, Path("maps.kv"));
    EXPECT_FALSE(store.SaveMap(m));
    std::unique_ptr<Engine> e = NewEngine(&mem_, dir_, RunMode::kOnce, 0);
    e->SetListener(&log_);
    e->test_hooks().check_point = std::move(at_check_point);
    const size_t first = log_.lines.size();
    errs::Error err = e->RunMaps(store, "");
    e->Close();
    for (size_t i = first; i < log_.lines.size() && !err; i++) {
      std::string line = log_.lines[i];
      if (!line.starts_with("Failed with error ")) continue;
      line = line.substr(std::string("Failed with error ").size());
      for (const char* note : {" (moved to ", " (it stays"}) {
        if (size_t at = line.rfind(note); at != std::string::npos) line.resize(at);
      }
      err = errs::Error::New(line);
    }
    return err;
  }

  // The texts of the run's information and error lines.
  class Messages : public RunListener {
   public:
    void Update(LogRecord p) override {
      if (p.Status != FileDone) lines.push_back(p.Message);
    }
    void UpdateDone() override {}
    std::vector<std::string> lines;
  } log_;

  fs::MemFileSystem mem_;
  const std::string dir_ = "/w";
};

TEST_F(OutputsTest, CompleteOutputsTakeTheirNameAndFailedOnesAreKeptBesideIt) {
  Write("in/good.csv", kRow);
  Write("in/ragged.csv", "a,b,c,d\nPO1,,,\nPO2,,\n");
  Run(/*auto_delete=*/true);
  // The complete output has its name; the failed input goes to the error
  // folder, its interchange beside it as ".failed"; no temporary is left.
  EXPECT_EQ(Entries("out"), (Names{"good.edi"}));
  EXPECT_EQ(Entries("in"), (Names{"failed"}));
  EXPECT_EQ(Entries("in/failed"), (Names{"ragged.csv", "ragged.csv.errors.txt", "ragged.edi.failed"}));
}

// A file without data rows is done, with nothing to publish and a line that
// says so; the same map's next file numbers on as if it had not been.
TEST_F(OutputsTest, NoDataRowsPublishNothing) {
  Write("in/a-empty.csv", "");
  Write("in/b-header.csv", "a,b,c,d\n,,,\n");
  Write("in/c-good.csv", kRow);
  EXPECT_FALSE(Run(/*auto_delete=*/true));
  EXPECT_EQ(Entries("out"), (Names{"c-good.edi"}));
  EXPECT_EQ(Entries("in"), Names{});
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"Running single execution mode",
                                                  "No interchange written for a-empty.csv: it holds no data rows",
                                                  "No interchange written for b-header.csv: it holds no data rows",
                                                  "Done. Files translated: 3, failed: 0."}));
  EXPECT_NE(Read("out/c-good.edi").find("IEA*1*000000001~"), std::string::npos);
}

// A partner still writing the input: the output is discarded and the input
// waits for the next pass, which translates it whole.
TEST_F(OutputsTest, InputChangedWhileReadStaysForTheNextPass) {
  std::string rows = "a,b,c,d\n";
  for (int i = 0; i < 60; i++) rows += "PO1,,,\n";
  Write("in/x.csv", rows);
  Map m = OrdersMap(/*auto_delete=*/true);
  bool appended = false;
  ASSERT_FALSE(RunStored(&m, [&] {
    if (!appended) Write("in/x.csv", Read("in/x.csv") + "PO1,,,\n");
    appended = true;
  }));
  EXPECT_TRUE(appended);
  EXPECT_EQ(Entries("in"), (Names{"x.csv"}));
  EXPECT_EQ(Entries("out"), Names{}) << "nothing published, no temporary left";
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            "Running single execution mode",
                            "Skipped x.csv: it changed while being read; it stays for the next pass",
                            "Done. Files translated: 0, failed: 0."}));

  ASSERT_FALSE(RunStored(&m));
  EXPECT_EQ(Entries("in"), Names{});
  EXPECT_EQ(Entries("out"), (Names{"x.edi"}));
}

TEST_F(OutputsTest, DeletedInputsNeverReplaceAnOutput) {
  Write("out/x.edi", "an earlier output");
  Write("in/x.csv", kRow);
  Write("in/x.txt", kRow);  // the same name under "$Input.edi"
  ASSERT_FALSE(Run(/*auto_delete=*/true));
  EXPECT_EQ(Entries("out"), (Names{"x.edi", "x_1.edi", "x_2.edi"}));
  EXPECT_EQ(Read("out/x.edi"), "an earlier output");
}

// Kept inputs are translated once, and again when they change; their
// outputs never replace a file either.
TEST_F(OutputsTest, KeptInputsAreTranslatedOnceAndAgainWhenChanged) {
  Write("out/x.edi", "an earlier output");
  Write("in/x.csv", kRow);
  Write("in/x.txt", kRow);
  Map m = OrdersMap(/*auto_delete=*/false);
  ASSERT_FALSE(RunStored(&m));
  EXPECT_EQ(Entries("out"), (Names{"x.edi", "x_1.edi", "x_2.edi"}));
  EXPECT_EQ(Read("out/x.edi"), "an earlier output");
  ASSERT_FALSE(RunStored(&m));
  EXPECT_EQ(Entries("out"), (Names{"x.edi", "x_1.edi", "x_2.edi"})) << "nothing translated twice";
  Write("in/x.txt", std::string(kRow) + "PO1,,,\n");
  ASSERT_FALSE(RunStored(&m));
  EXPECT_EQ(Entries("out"), (Names{"x.edi", "x_1.edi", "x_2.edi", "x_3.edi"}));
  EXPECT_EQ(Entries("in"), (Names{"x.csv", "x.txt"}));
}

TEST_F(OutputsTest, OutputNamesThatLeaveTheFolderFail) {
  // A stored map's pattern is refused before any file, in the words the
  // programs use when it is saved; a name that only its input makes bad
  // fails that file.
  struct Case {
    std::string pattern;
    std::string input;
    std::string want;
  } cases[] = {
      {"sub/$Input.edi", "x.csv", "Output file name can not contain /."},
      {"..", "x.csv", "Output file name can not be \"..\": it names a folder."},
      {"$input.edi", "x.csv", "Output file name holds $input, which is not a macro: did you mean $Input?"},
      {"$Input", "...csv", "invalid output file name \"..\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Write("in/" + c.input, kRow);
    errs::Error err = Run(/*auto_delete=*/false, c.pattern, "in");
    // The same folder for input and output is refused before any file.
    EXPECT_EQ(err.Message(), "input and output folder are the same folder: " + Path("in"));
    err = Run(/*auto_delete=*/false, c.pattern);
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_TRUE(testfs::Exists(&mem_, Path("in/" + c.input)));
    mem_.Remove(Path("in/" + c.input));
  }
}

// A CSV that is not comma-separated fails with what it looks like, not with
// the reader's complaint about a quote; the input is set aside.
TEST_F(OutputsTest, CsvThatIsNotCommaSeparatedSaysSo) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"\"a\";\"b\";\"c\";\"d\"\r\n\"PO1\";\"\";\"\";\"\"\r\n",
       "x.csv: the file looks semicolon-separated: its first line holds ';' and no comma; save it with commas"},
      {"\"a\",\"b\",\"c\",\"d\"\r\"PO1\",\"\",\"\",\"\"\r",
       "x.csv: the file's lines end in a carriage return alone; save it with CR LF or LF line ends"},
  };
  for (const Case& c : cases) {
    Write("in/x.csv", c.text);
    EXPECT_EQ(Run(/*auto_delete=*/true).Message(), c.want);
    EXPECT_TRUE(Entries("in/failed").count("x.csv"));
    mem_.Remove(Path("in/failed/x.csv"));
  }
}

// Another text for the input folder is the same folder (a link is too:
// the map checks' tests try one on a disk).
TEST_F(OutputsTest, SameFolderIsRecognisedByIdentity) {
  Write("in/x.csv", kRow);
  for (const std::string other : {"in/", "out/../in"}) {
    EXPECT_EQ(Run(/*auto_delete=*/true, "$Input.edi", other).Message(),
              "input and output folder are the same folder: " + Path(other));
  }
  EXPECT_TRUE(testfs::Exists(&mem_, Path("in/x.csv")));
}

TEST_F(OutputsTest, ScratchFilesAreNeverInputs) {
  Write("in/.y.edi.tovi-tmp", kRow);
  Write("in/z.edi.failed", kRow);
  Write("in/x.csv", kRow);
  ASSERT_FALSE(Run(/*auto_delete=*/true));
  EXPECT_EQ(Entries("out"), (Names{"x.edi"}));
  EXPECT_EQ(Entries("in"), (Names{".y.edi.tovi-tmp", "z.edi.failed"}));
}

// ISA13, GS06 and ST02 of an interchange file.
std::string ControlNumbersOf(const std::string& text) {
  std::string out;
  for (const char* seg : {"ISA*", "GS*", "ST*"}) {
    const size_t at = text.find(seg);
    if (at == std::string::npos) return "missing " + std::string(seg);
    std::string s = text.substr(at, text.find('~', at) - at);
    std::vector<std::string> e;
    for (size_t p = 0, q; ; p = q + 1) {
      q = s.find('*', p);
      e.push_back(s.substr(p, q - p));
      if (q == std::string::npos) break;
    }
    const size_t n = seg[0] == 'I' ? 13 : seg[0] == 'G' ? 6 : 2;
    out += (out.empty() ? "" : " ") + (n < e.size() ? e[n] : "?");
  }
  return out;
}

// Every file numbers on from the stored numbers, and a map saved with the
// numbers it had before (a flag change) does not roll them back.
TEST_F(OutputsTest, ControlNumbersNeverRepeat) {
  Map m = OrdersMap(/*auto_delete=*/true);
  const Map stale = m;
  Write("in/a.csv", kRow);
  ASSERT_FALSE(RunStored(&m));
  Map again = stale;
  Write("in/b.csv", kRow);
  ASSERT_FALSE(RunStored(&again));  // saves the stale numbers, then runs
  EXPECT_EQ(ControlNumbersOf(Read("out/a.edi")), "000000001 000000001 000000001");
  EXPECT_EQ(ControlNumbersOf(Read("out/b.edi")), "000000002 000000002 000000002");
  Map loaded;
  ASSERT_FALSE(MapStore(&mem_, Path("maps.kv")).LoadMap(m.MapID, &loaded));
  EXPECT_EQ(loaded.Numbers.interchange, 2);
}

// While a CSV to EDI translation is held in the middle of its file (its
// first write of the output, after it read the numbers it starts from), a
// new map is created and the running map saved at once, and another map's
// run translates and numbers its file without waiting; the held file numbers
// on from the numbers it read when it began.
TEST_F(OutputsTest, MapsAreSavedAndOtherMapsRunWhileATranslationIsHeld) {
  std::string rows = "a,b,c,d\n";
  for (int i = 0; i < 60; i++) rows += "PO1,,,\n";
  Write("in/held.csv", rows);
  ASSERT_FALSE(mem_.CreateFolders(Path("in2")));
  ASSERT_FALSE(mem_.CreateFolders(Path("out2")));
  Write("in2/other.csv", kRow);
  const MapStore store(&mem_, Path("maps.kv"));
  Map held = OrdersMap(/*auto_delete=*/true);
  Map other = OrdersMap(/*auto_delete=*/true, "$Input.edi", "out2");
  other.MapName = "other";
  other.InputDir = Path("in2");
  ASSERT_FALSE(store.SaveMap(&held));
  ASSERT_FALSE(store.SaveMap(&other));

  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  fs::FaultFileSystem slow(&mem_);
  std::atomic<bool> first{true};
  slow.SetHook([&](const fs::FaultFileSystem::Call& call) {
    const bool output = call.op == fs::FaultFileSystem::Op::kWrite && call.path.find("held.edi") != std::string::npos;
    if (output && first.exchange(false)) {
      entered.set_value();
      released.wait();
    }
    return errs::Error();
  });
  std::thread run([&] {
    std::unique_ptr<Engine> e = NewEngine(&slow, dir_, RunMode::kOnce, 0);
    EXPECT_FALSE(e->RunMaps(MapStore(&slow, store.path()), held.MapID));
    e->Close();
  });
  if (entered.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    release.set_value();
    run.join();
    FAIL() << "the translation never wrote its output";
  }
  const auto start = std::chrono::steady_clock::now();
  Map created = NewMap();
  created.MapName = "created meanwhile";
  EXPECT_FALSE(store.SaveMapUnderFreeName(&created));
  held.OutputFile = "$Input.x12";
  EXPECT_FALSE(store.SaveMap(&held));
  std::unique_ptr<Engine> e = NewEngine(&mem_, dir_, RunMode::kOnce, 0);
  e->SetListener(&log_);
  EXPECT_FALSE(e->RunMaps(store, other.MapID));
  e->Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "something waited for the held file";
  EXPECT_EQ(ControlNumbersOf(Read("out2/other.edi")), "000000001 000000001 000000001");
  EXPECT_FALSE(testfs::Exists(&mem_, Path("out/held.edi"))) << "the held file is not published yet";
  release.set_value();
  run.join();

  EXPECT_EQ(Entries("out"), (Names{"held.edi"})) << "named as the map said when its run began";
  EXPECT_EQ(ControlNumbersOf(Read("out/held.edi")), "000000001 000000001 000000001");
  Map loaded;
  ASSERT_FALSE(store.LoadMap(held.MapID, &loaded));
  EXPECT_EQ(loaded.Numbers.interchange, 60);
  EXPECT_EQ(loaded.OutputFile, "$Input.x12");
}

}  // namespace
}  // namespace translate
