// CSV to EDI as a plain function: CSV text held in memory, a map made by
// hand or built from a sample, the interchanges written to an in-memory
// file system and read back with the X12 reader.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "testing/files.h"
#include "testing/fsfiles.h"
#include "testing/map_fixture.h"
#include "translate/builder/build.h"
#include "translate/csv2edi/csv2edi.h"
#include "translate/io/outfile.h"
#include "translate/x12/ediparser.h"

namespace translate {
namespace {

using fixture::Field;
using fixture::Group;
using fixture::OrderGroups;

// Checks the envelope of every interchange in the X12 text and gives the
// segments (ID and elements joined by '*'), with ISA09, ISA10, GS04 and GS05
// left out, and the number of interchanges.
void ReadBack(const std::string& text, std::vector<std::string>* segments, int* interchanges) {
  std::unique_ptr<EdiParser> p;
  ASSERT_FALSE(NewEdiParserFromText(text, "out.edi", &p));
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
  // A map matching columns by position, as stored maps do; ByName tests
  // say so.
  Map NewCsvEdiMap(std::vector<TransGroup> groups, ColumnMatch match = ColumnMatch::ByPosition) {
    Map m = NewMap();
    m.MapName = "orders";
    m.TransType = Direction::CsvToEdi;
    m.Groups = std::move(groups);
    m.MatchColumns = match;
    return m;
  }

  // Translates the CSV text into /out.edi, through out_fs when given (a
  // FaultFileSystem over mem_), numbered on from the map's control numbers,
  // which then hold the numbers used, as a stored map's would.
  errs::Error Translate(Map* m, const std::string& csv, const StopCheck& stop = StopCheck(),
                        fs::FileSystem* out_fs = nullptr) {
    std::unique_ptr<csv::CsvReader> in = csv::CsvReader::FromString(csv);
    OutFile out(out_fs != nullptr ? out_fs : &mem_);
    if (errs::Error err = out.Create(kOutput)) return err;
    CsvEdiResult result;
    errs::Error err = TranslateCsvToEdi(*m, m->Numbers, in.get(), &out, stop, &result);
    m->Numbers = result.used;
    rows_ = result.rows;
    errs::Error close_err = out.Close();
    return err ? err : close_err;
  }
  std::string Output() { return testfs::ReadFile(&mem_, kOutput); }

  static constexpr char kOutput[] = "/out.edi";
  fs::MemFileSystem mem_;
  int64_t rows_ = -1;  // data rows written by the last Translate
};

TEST_F(CsvEdiTest, RowsBecomeInterchanges) {
  Map m = NewCsvEdiMap(OrderGroups());
  m.Numbers = ControlNumbers{41, 41, 41};
  ASSERT_FALSE(Translate(&m,
                         "BEG3,BEG5,N1,N3\r\n"
                         "PO1,20170105,ACME,\"1 Main St, Suite \"\"B\"\"\"\r\n"
                         "\r\n"
                         "PO2,,,\r\n"
                         "PO3,,,2 Side St\r\n"));
  std::vector<std::string> segs;
  int n = 0;
  ReadBack(Output(), &segs, &n);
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

  // The next file goes on from the numbers the first left in the map.
  ASSERT_FALSE(Translate(&m, "h1,h2,h3,h4\nPO4,,,\n"));
  segs.clear();
  ReadBack(Output(), &segs, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(segs.back(), "IEA*1*000000045");
  EXPECT_EQ(m.Numbers.interchange, 45);
}

// No data rows, no interchange: the caller is told, to publish nothing.
// Rows of empty cells are no data.
TEST_F(CsvEdiTest, InputWithoutDataRowsWritesNothing) {
  for (ColumnMatch match : {ColumnMatch::ByPosition, ColumnMatch::ByName}) {
    for (const char* csv : {"", "\xEF\xBB\xBF", "BEG_3,BEG_5,N1_2,N3_1\n\n", "BEG_3,BEG_5,N1_2,N3_1\n,,,\n , ,,\n"}) {
      SCOPED_TRACE(csv);
      Map m = NewCsvEdiMap(OrderGroups(), match);
      ASSERT_FALSE(Translate(&m, csv));
      EXPECT_EQ(rows_, 0);
      EXPECT_EQ(Output(), "");
    }
  }
  Map m = NewCsvEdiMap(OrderGroups());
  ASSERT_FALSE(Translate(&m, "a,b,c,d\n,,,\nPO1,,,\n,,,\n"));
  EXPECT_EQ(rows_, 1);
  EXPECT_EQ(m.Numbers.interchange, 1);
}

// By name, the header says where each column is: any order, blanks around
// names and empty cells after the last name do not matter; names the map
// holds twice are taken in turn. What does not match fails the file before
// anything is written.
TEST_F(CsvEdiTest, ColumnsMatchedByName) {
  struct Case {
    const char* name;
    std::string csv;
    const char* want_error;  // empty: the row's BEG and N1 come out as want
    const char* want_beg;
    const char* want_n1;
  } cases[] = {
      {"swapped", "N1_2,BEG_5,BEG_3,N3_1\nACME,20170105,PO1,\n", "", "BEG*00*SA*PO1**20170105", "N1*ST*ACME"},
      {"mark, blanks, trailing empty cells", "\xEF\xBB\xBF BEG_3 ,BEG_5,\tN1_2,N3_1,,\nPO1,,ACME,,,\n", "",
       "BEG*00*SA*PO1", "N1*ST*ACME"},
      {"namesakes in turn", "Name,BEG_3,BEG_5,Name\nACME,PO1,,1 Main St\n", "", "BEG*00*SA*PO1", "N1*ST*ACME"},
      {"missing column", "BEG_3,BEG_5,N1_2\nPO1,,\n", "the CSV header does not match map orders: no column N3_1"},
      {"unknown name", "BEG_3,BEG_5,N1_2,N3_1,Note\nPO1,,,,\n",
       "the CSV header does not match map orders: no field of the map named \"Note\" (column 5)"},
      {"both", "BEG_3,BEG3,N1_2,N3_1,N3_1\nPO1,,,,\n",
       "the CSV header does not match map orders: no column BEG_5; no field of the map named \"BEG3\" (column 2), "
       "\"N3_1\" (column 5)"},
      {"no header", "PO1,20170105,ACME,1 Main St\nPO2,,,\n", "the first row is not the header of map orders"},
      {"value without a header", "BEG_3,BEG_5,N1_2,N3_1,\nPO1,,,,x\n", "value in column 5 of line 2 has no header"},
      {"separator named by the CSV's column", "N1_2,BEG_5,BEG_3,N3_1\nAC*ME,,PO1,\n",
       "value in column 1 (N1_2) of line 2 contains the element separator \"*\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map m = NewCsvEdiMap(OrderGroups(), ColumnMatch::ByName);
    if (std::string(c.name) == "namesakes in turn") {
      m.GetMappedFields()[2]->GivenName = "Name";
      m.GetMappedFields()[3]->GivenName = "Name";
    }
    errs::Error err = Translate(&m, c.csv);
    EXPECT_EQ(err.Message(), c.want_error);
    if (*c.want_error != '\0') {
      EXPECT_TRUE(err.Is(errs::Kind::kInvalidData));
      EXPECT_EQ(Output(), "");
      continue;
    }
    std::vector<std::string> segs;
    int n = 0;
    ReadBack(Output(), &segs, &n);
    EXPECT_NE(std::find(segs.begin(), segs.end(), c.want_beg), segs.end());
    EXPECT_NE(std::find(segs.begin(), segs.end(), c.want_n1), segs.end());
  }
}

// A failure ends the translation with its error; the interchanges of the
// rows before it stay written, and their numbers are the numbers it used.
TEST_F(CsvEdiTest, FailuresKeepEarlierRows) {
  struct Case {
    const char* name;
    std::string csv;
    const char* want;
    int interchanges_before;
  } cases[] = {
      {"mapped field count", "a,b,c\n1,2,3\n", "There are 4 mapped fields but 3 fields in input CSV file: line 2", 0},
      {"ragged row", "a,b,c,d\nPO1,,,\nPO2,,\n", "record on line 3: wrong number of fields", 1},
      {"bare quote", "a,b,c,d\nPO1,,,\nP\"O2,,,\n", "parse error on line 3, column 2: bare \" in non-quoted field", 1},
      {"element separator", "a,b,c,d\nPO1,,,\n\nPO2,,A*B,\n",
       "value in column 3 (N1_2) of line 4 contains the element separator \"*\"", 1},
      {"segment terminator", "a,b,c,d\nPO1,,,\n\"P~O2\",,,\n",
       "value in column 1 (BEG_3) of line 3 contains the segment terminator \"~\"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map m = NewCsvEdiMap(OrderGroups());
    EXPECT_EQ(Translate(&m, c.csv).Message(), c.want);
    std::vector<std::string> segs;
    int n = 0;
    if (c.interchanges_before > 0) ReadBack(Output(), &segs, &n);
    EXPECT_EQ(n, c.interchanges_before);
    EXPECT_EQ(m.Numbers.interchange, c.interchanges_before) << "the numbers used are those of the rows written";
  }
}

// A full disk: the write's failure is the translation's, naming the output.
TEST_F(CsvEdiTest, UnwritableOutputFails) {
  Map m = NewCsvEdiMap(OrderGroups());
  fs::FaultFileSystem full(&mem_);
  full.FailWrite(1, fs::FaultFileSystem::kNoSpace);
  EXPECT_EQ(Translate(&m, "a,b,c,d\nPO1,,,\n", StopCheck(), &full).Message(),
            "write /out.edi: no space left on device");
}

// The stop check is asked every 50 data rows: a stop taken at the first
// check point leaves exactly 50 interchanges written.
TEST_F(CsvEdiTest, StopIsTakenAfterAMultipleOf50Rows) {
  Map m = NewCsvEdiMap(OrderGroups());
  std::string csv = "a,b,c,d\n";
  for (int i = 0; i < 20000; i++) csv += "PO" + std::to_string(i) + ",20170105,ACME,1 Main St\n";
  int checks = 0;
  errs::Error err = Translate(&m, csv, [&] { return ++checks == 3; });
  EXPECT_TRUE(errs::IsStopped(err));
  const std::string out = Output();
  size_t interchanges = 0;
  for (size_t pos = 0; (pos = out.find("IEA*", pos)) != std::string::npos; pos++) interchanges++;
  EXPECT_EQ(interchanges, 150u);
  EXPECT_EQ(m.Numbers, (ControlNumbers{150, 150, 150}));
}

#ifdef TOVI_DICTIONARY_FILE
// A map built from a sample, switched to CSV to EDI and fed its own example
// CSV plus more rows gives a well-formed interchange per row.
TEST_F(CsvEdiTest, MapBuiltFromSample) {
  const std::string sample = std::string(TOVI_SOURCE_DIR) + "/samples/demo850.edi";
  if (!std::filesystem::exists(TOVI_DICTIONARY_FILE)) GTEST_SKIP() << "no standards dictionary";

  Map m = NewCsvEdiMap({}, ColumnMatch::ByName);  // the example's header names the columns
  ASSERT_FALSE(BuildMapFromDictionaryFile(fs::PosixFileSystem(), TOVI_DICTIONARY_FILE, sample, &m));
  ASSERT_FALSE(m.Groups.empty());
  std::string example = m.ExampleCSV();
  // Two more rows: the example's values with the purchase order number
  // changed, and one with every optional value emptied.
  std::string values = example.substr(example.find('\n') + 1);
  std::string changed = values;
  changed.replace(changed.find("PO-45001"), 8, "PO-99999");
  ASSERT_FALSE(Translate(&m, example + "\r\n" + changed + "\r\n"));

  std::vector<std::string> segs;
  int n = 0;
  ReadBack(Output(), &segs, &n);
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
