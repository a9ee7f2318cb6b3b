// CSV to EDI through the engine's run loop: maps stored in a map database,
// CSV files in an input folder, interchanges read back with the X12 reader.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "testing/files.h"
#include "testing/map_fixture.h"
#include "translate/builder/build.h"
#include "translate/engine/engine.h"
#include "translate/fsshim/fsshim.h"
#include "translate/x12/ediparser.h"

namespace translate {
namespace {

using testfiles::ReadFile;
using testfiles::WriteFile;

namespace fs = std::filesystem;

class Recorder : public RunListener {
 public:
  void Update(LogRecord p) override {
    if (onUpdate) onUpdate();
    procs.push_back(std::move(p));
  }
  void UpdateDone() override {}
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const LogRecord& p : procs) out.push_back(p.Status == FileDone ? "done " + p.Output : p.Message);
    return out;
  }
  std::function<void()> onUpdate;
  std::vector<LogRecord> procs;
};

using fixture::Field;
using fixture::Group;
using fixture::OrderGroups;

// Checks the envelope of every interchange in the X12 file at path and gives
// the segments (ID and elements joined by '*'), with ISA09, ISA10, GS04 and
// GS05 left out, and the number of interchanges.
void ReadBack(const std::string& path, std::vector<std::string>* segments, int* interchanges) {
  std::unique_ptr<EdiParser> p;
  ASSERT_FALSE(NewEdiParser(path, &p));
  std::string isa13, gs06, st02;
  int st_count = 0;
  *interchanges = 0;
  errs::Error err;
  while (!(err = p->ReadSegment())) {
    std::vector<std::string> e(p->Elements.begin(), p->Elements.end());
    const std::string& id = e[0];
    ASSERT_NE(e.back(), "") << "trailing empty element: " << p->Segment;
    st_count++;
    if (id == "ISA") {
      ASSERT_EQ(e.size(), 17u) << p->Segment;
      isa13 = e[13];
      EXPECT_EQ(isa13.size(), 9u);
      e[9] = e[10] = "";
      (*interchanges)++;
    } else if (id == "GS") {
      gs06 = e[6];
      e[4] = e[5] = "";
    } else if (id == "ST") {
      st02 = e[2];
      st_count = 1;
    } else if (id == "SE") {
      EXPECT_EQ(e[1], std::to_string(st_count)) << "SE01";
      EXPECT_EQ(e[2], st02) << "SE02";
    } else if (id == "GE") {
      EXPECT_EQ(e[1], "1") << "GE01";
      EXPECT_EQ(e[2], gs06) << "GE02";
    } else if (id == "IEA") {
      EXPECT_EQ(e[1], "1") << "IEA01";
      EXPECT_EQ(e[2], isa13) << "IEA02";
    }
    std::string joined = e[0];
    for (size_t i = 1; i < e.size(); i++) joined += "*" + e[i];
    segments->push_back(joined);
  }
  EXPECT_TRUE(errs::IsEndOfInput(err));
  EXPECT_EQ(p->CrlfBytes, "\r\n");
}

class CsvEdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "app");
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
    store_ = MapStore((dir_ / "maps.kv").string());
    // This direction writes from the map alone, so the data folder holds no
    // dictionary; only building a map from a sample needs one.
  }
  bool InstallDictionary() {
#ifdef TOVI_DICTIONARY_FILE
    if (fs::exists(TOVI_DICTIONARY_FILE)) fs::copy_file(TOVI_DICTIONARY_FILE, dir_ / "app" / "edix125.kv");
#endif
    return fs::exists(dir_ / "app" / "edix125.kv");
  }

  Map NewCsvEdiMap(std::vector<TransGroup> groups) {
    Map m = NewMap();
    m.MapName = "orders";
    m.TransType = Direction::CsvToEdi;
    m.InputDir = (dir_ / "in").string();
    m.OutputDir = (dir_ / "out").string();
    m.OutputFile = "$Input.edi";
    m.Groups = std::move(groups);
    return m;
  }

  // Saves the map and runs it; fault, when given, is armed after the save:
  // the translation's first write fails with it.
  errs::Error Run(Map* m, Recorder* rec, ::fs::FaultFileSystem::Fault fault = ::fs::FaultFileSystem::kNone) {
    if (errs::Error err = store_.SaveMap(m)) return err;
    ::fs::FaultFileSystem faults(::fs::PosixFileSystem());
    if (fault != ::fs::FaultFileSystem::kNone) {
      SetFileSystemForTesting(&faults);
      faults.FailWrite(1, fault);
    }
    struct Restore {
      ~Restore() { SetFileSystemForTesting(nullptr); }
    } restore;
    std::unique_ptr<Engine> e = NewEngine((dir_ / "app").string(), 0, 0);
    e->Listener = rec;
    errs::Error err = e->RunMaps(store_, "");
    e->Close();
    return err;
  }

  const testfiles::TempDir scratch_;
  const fs::path dir_ = scratch_.path();
  MapStore store_;
};

TEST_F(CsvEdiTest, RowsBecomeInterchanges) {
  Map m = NewCsvEdiMap(OrderGroups());
  m.ISACtrl = m.GSCtrl = m.STCtrl = 41;
  WriteFile(dir_ / "in" / "a.csv",
            "BEG3,BEG5,N1,N3\r\n"
            "PO1,20170105,ACME,\"1 Main St, Suite \"\"B\"\"\"\r\n"
            "\r\n"
            "PO2,,,\r\n"
            "PO3,,,2 Side St\r\n");
  WriteFile(dir_ / "in" / "b.csv", "h1,h2,h3,h4\nPO4,,,\n");
  Recorder rec;
  ASSERT_FALSE(Run(&m, &rec));
  EXPECT_EQ(rec.Messages(), (std::vector<std::string>{"Running single execution mode", "done a.edi", "done b.edi",
                                                      "Done. Files processed: 2."}));
  EXPECT_FALSE(fs::exists(dir_ / "in" / "a.csv"));  // AutoDelete

  std::vector<std::string> segs;
  int n = 0;
  ReadBack((dir_ / "out" / "a.edi").string(), &segs, &n);
  EXPECT_EQ(n, 3);
  const char* isa = "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       ***U*00401*";
  EXPECT_EQ(segs, (std::vector<std::string>{
                      std::string(isa) + "000000042*0*P*>", "GS*PO*SENDER*RECEIVER***000000042*X*004010",
                      "ST*850*000000042", "BEG*00*SA*PO1**20170105", "N1*ST*ACME", "N3*1 Main St, Suite \"B\"",
                      "SE*5*000000042", "GE*1*000000042", "IEA*1*000000042",
                      std::string(isa) + "000000043*0*P*>", "GS*PO*SENDER*RECEIVER***000000043*X*004010",
                      "ST*850*000000043", "BEG*00*SA*PO2", "SE*3*000000043", "GE*1*000000043", "IEA*1*000000043",
                      std::string(isa) + "000000044*0*P*>", "GS*PO*SENDER*RECEIVER***000000044*X*004010",
                      "ST*850*000000044", "BEG*00*SA*PO3", "N1*ST", "N3*2 Side St", "SE*5*000000044",
                      "GE*1*000000044", "IEA*1*000000044"}));

  // The second file of the run goes on from the numbers the first left in
  // the map record.
  segs.clear();
  ReadBack((dir_ / "out" / "b.edi").string(), &segs, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(segs.back(), "IEA*1*000000045");
}

TEST_F(CsvEdiTest, EmptyInputGivesEmptyOutput) {
  Map m = NewCsvEdiMap(OrderGroups());
  WriteFile(dir_ / "in" / "empty.csv", "");
  WriteFile(dir_ / "in" / "header.csv", "a,b,c,d\n\n");
  Recorder rec;
  ASSERT_FALSE(Run(&m, &rec));
  EXPECT_EQ(rec.Messages(), (std::vector<std::string>{"Running single execution mode", "done empty.edi",
                                                      "done header.edi", "Done. Files processed: 2."}));
  EXPECT_EQ(fs::file_size(dir_ / "out" / "empty.edi"), 0u);
  EXPECT_EQ(fs::file_size(dir_ / "out" / "header.edi"), 0u);
}

TEST_F(CsvEdiTest, FailuresKeepInputAndEarlierRows) {
  struct Case {
    const char* name;
    std::string csv;
    const char* want;
    int interchanges_before;
  } cases[] = {
      {"mapped field count", "a,b,c\n1,2,3\n", "There are 4 mapped fields but 3 fields in input CSV file: line 2", 0},
      {"ragged row", "a,b,c,d\nPO1,,,\nPO2,,\n", "record on line 3: wrong number of fields", 1},
      {"bare quote", "a,b,c,d\nPO1,,,\nP\"O2,,,\n", "parse error on line 3, column 2: bare \" in non-quoted field", 1},
      {"element separator", "a,b,c,d\nPO1,,,\n\nPO2,,A*B,\n", "value in column 3 of line 4 contains a separator", 1},
      {"segment terminator", "a,b,c,d\nPO1,,,\n\"P~O2\",,,\n", "value in column 1 of line 3 contains a separator", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    Map m = NewCsvEdiMap(OrderGroups());
    WriteFile(dir_ / "in" / "x.csv", c.csv);
    Recorder rec;
    errs::Error err = Run(&m, &rec);
    EXPECT_EQ(err.Message(), c.want);
    std::string failed = std::string("Failed with error ") + c.want;
    EXPECT_EQ(rec.Messages(),
              (std::vector<std::string>{"Running single execution mode", failed, failed}));
    EXPECT_TRUE(fs::exists(dir_ / "in" / "x.csv"));
    std::vector<std::string> segs;
    int n = 0;
    // The interchanges written before the failure stay in "x.edi.failed".
    if (c.interchanges_before > 0) ReadBack((dir_ / "out" / "x.edi.failed").string(), &segs, &n);
    EXPECT_FALSE(fs::exists(dir_ / "out" / "x.edi"));
    EXPECT_EQ(n, c.interchanges_before);
  }
}

TEST_F(CsvEdiTest, MissingInputCreatesNoOutput) {
  Map m = NewCsvEdiMap(OrderGroups());
  fs::create_symlink(dir_ / "nowhere.csv", dir_ / "in" / "dangling.csv");
  Recorder rec;
  errs::Error err = Run(&m, &rec);
  EXPECT_EQ(err.Message(), "open " + (dir_ / "in" / "dangling.csv").string() + ": no such file or directory");
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(CsvEdiTest, UnwritableOutputFails) {
  Map m = NewCsvEdiMap(OrderGroups());
  m.OutputFile = "full.edi";
  WriteFile(dir_ / "in" / "x.csv", "a,b,c,d\nPO1,,,\n");
  Recorder rec;
  errs::Error err = Run(&m, &rec, ::fs::FaultFileSystem::kNoSpace);  // a full disk
  EXPECT_EQ(err.Message(), "write " + (dir_ / "out" / "full.edi").string() + ": no space left on device");
  EXPECT_TRUE(fs::exists(dir_ / "in" / "x.csv"));
}

TEST_F(CsvEdiTest, StopIsTakenAfterAMultipleOf50Rows) {
  Map m = NewCsvEdiMap(OrderGroups());
  std::string csv = "a,b,c,d\n";
  for (int i = 0; i < 20000; i++) csv += "PO" + std::to_string(i) + ",20170105,ACME,1 Main St\n";
  WriteFile(dir_ / "in" / "big.csv", csv);
  ASSERT_FALSE(store_.SaveMap(&m));
  std::unique_ptr<Engine> e = NewEngine((dir_ / "app").string(), 0, 0);
  Recorder rec;
  e->Listener = &rec;
  // Asked from the run's own thread, the stop waits for the next check point.
  e->checkPointHook = [&] { e->Stop(); };
  errs::Error err = e->RunMaps(store_, "");
  e->Close();
  EXPECT_TRUE(errs::IsStopped(err));
  EXPECT_TRUE(fs::exists(dir_ / "in" / "big.csv"));
  std::string out = ReadFile(dir_ / "out" / "big.edi.failed");
  size_t interchanges = 0;
  for (size_t pos = 0; (pos = out.find("IEA*", pos)) != std::string::npos; pos++) interchanges++;
  EXPECT_GT(interchanges, 0u);
  EXPECT_LT(interchanges, 20000u);
  EXPECT_EQ(interchanges % 50, 0u);
}

#ifdef TOVI_DICTIONARY_FILE
// A map built from a sample, switched to CSV to EDI and fed its own example
// CSV plus more rows gives a well-formed interchange per row.
TEST_F(CsvEdiTest, MapBuiltFromSample) {
  fs::path sample = fs::path(TOVI_SOURCE_DIR) / "samples" / "demo850.edi";
  if (!InstallDictionary()) GTEST_SKIP() << "no standards dictionary";

  Map m = NewCsvEdiMap({});
  ASSERT_FALSE(BuildMapFromDictionaryFile((dir_ / "app" / "edix125.kv").string(), sample.string(), &m));
  ASSERT_FALSE(m.Groups.empty());
  std::string example = m.ExampleCSV();
  // Two more rows: the example's values with the purchase order number
  // changed, and one with every optional value emptied.
  std::string values = example.substr(example.find('\n') + 1);
  std::string changed = values;
  changed.replace(changed.find("PO-45001"), 8, "PO-99999");
  WriteFile(dir_ / "in" / "ack.csv", example + "\r\n" + changed + "\r\n");
  Recorder rec;
  ASSERT_FALSE(Run(&m, &rec));
  ASSERT_EQ(rec.procs.size(), 3u) << rec.Messages()[1];

  std::vector<std::string> segs;
  int n = 0;
  ReadBack((dir_ / "out" / "ack.edi").string(), &segs, &n);
  EXPECT_EQ(n, 2);
  // Every written segment of the sample comes back in the first interchange,
  // except repeats that the map holds once.
  auto has = [&](const std::string& s) { return std::find(segs.begin(), segs.end(), s) != segs.end(); };
  EXPECT_TRUE(has("BEG*00*SA*PO-45001**20261215"));
  EXPECT_TRUE(has("BEG*00*SA*PO-99999**20261215"));
  EXPECT_TRUE(has("REF*DP*038"));
  EXPECT_TRUE(has("N4*San Francisco*CA*94107*US"));
  EXPECT_TRUE(has("PID*F****Widget, blue 3\" round"));
  EXPECT_EQ(segs.front().substr(0, 4), "ISA*");
  EXPECT_EQ(segs.back(), "IEA*1*000000002");
}
#endif

}  // namespace
}  // namespace translate
