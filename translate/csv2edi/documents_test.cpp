// Rows that make documents: CSV rows in the layout EDI to CSV writes become
// whole transaction sets of many lines.
#include <gtest/gtest.h>

#include "common/fs/memfs.h"
#include "testing/fsfiles.h"
#include "testing/map_fixture.h"
#include "translate/csv2edi/csv2edi.h"
#include "translate/io/outfile.h"
#include "translate/x12/ediparser.h"

namespace translate {
namespace {

using fixture::Field;
using fixture::Group;
using fixture::OrderEnvelope;

// An 850 body: BEG03, a ship-to N1 with its N3, PO1 lines (quantity and
// item, unit a constant) and a CTT whose CTT01 is a column.
std::vector<TransGroup> OrderLines() {
  // The fields passed true are the mapped ones, and by position they meet the tests' CSV headers
  // in order: BEG03, N102, N301, PO101, PO102, PO107 and CTT01. Every other value is written as
  // given.
  return {
      Group("BEG", false,
            {Field("BEG", 1, "00"), Field("BEG", 2, "SA"), Field("BEG", 3, "", true), Field("BEG", 4, ""),
             Field("BEG", 5, "20240101")}),
      Group("N1", false, {Field("N1", 1, "ST"), Field("N1", 2, "", true), Field("N3", 1, "", true)}),
      Group("PO1", false,
            {Field("PO1", 1, "", true), Field("PO1", 2, "", true), Field("PO1", 3, "EA"), Field("PO1", 4, ""),
             Field("PO1", 5, ""), Field("PO1", 6, "VN"), Field("PO1", 7, "", true)}),
      Group("CTT", false, {Field("CTT", 1, "", true), Field("CTT", 2, "9")}),
  };
}

// A constant of the sample, as the builder marks one.
TransField Constant(const char* segm, int index, const char* val) {
  // An unmapped value without IsConst counts as dropped by the user in RoleOf. Its segment would
  // then not count as all constants and would not be anchored to repeat on its own.
  TransField f = Field(segm, index, val);
  f.IsConst = true;
  return f;
}

class DocumentsTest : public ::testing::Test {
 protected:
  // OrderEnvelope puts three groups ahead of the body, so body group k is m.Groups[k + 3] and
  // m.Groups[2] holds ST. The tests below index the groups this way.
  Map DocumentMap(std::vector<TransGroup> body, bool mapped_parties = false) {
    Map m = NewMap();
    m.MapName = "orders";
    m.TransType = Direction::CsvToEdi;
    m.RowsMakeDocuments = true;
    m.MatchColumns = ColumnMatch::ByPosition;
    m.UseCRLF = false;
    m.Groups = OrderEnvelope(std::move(body), mapped_parties);
    return m;
  }

  // The segments written for csv, envelope dates and times blanked, one per
  // line; or the error.
  errs::Error Translate(const Map& m, const std::string& csv, std::string* segments) {
    std::unique_ptr<csv::CsvReader> in = csv::CsvReader::FromString(csv);
    OutFile out(&mem_);
    // A failure to create the output file returns before any row is read.
    if (errs::Error err = out.Create("/out.edi")) return err;
    CsvEdiResult result;
    // The control numbers start from an empty ControlNumbers, which is why the first interchange,
    // group and set in every expectation are numbered 000000001.
    errs::Error err = TranslateCsvToEdi(m, ControlNumbers{}, in.get(), &out, StopCheck(), &result);
    // The file is closed even when translation failed. The translation error takes precedence over
    // a close error.
    errs::Error close_err = out.Close();
    if (err || close_err) return err ? err : close_err;
    std::unique_ptr<EdiParser> p;
    // The written file is parsed back, so the comparison sees segments and elements rather than
    // raw bytes and separators.
    if (errs::Error parse_err = NewEdiParserFromText(testfs::ReadFile(&mem_, "/out.edi"), "out.edi", &p)) {
      return parse_err;
    }
    segments->clear();
    while (!(err = p->ReadSegment())) {
      std::vector<std::string> e(p->Elements.begin(), p->Elements.end());
      // ISA09 and ISA10 hold the date and time, so they are blanked. ISA06 and ISA08 are
      // fixed-width, so their padding spaces are cut and the expectation can read "SENDER".
      if (e[0] == "ISA") {
        e[9] = e[10] = "";
        for (int i : {6, 8}) e[i].erase(e[i].find_last_not_of(' ') + 1);
      }
      // GS04 and GS05 are the group's date and time.
      if (e[0] == "GS") e[4] = e[5] = "";
      // This keeps the segment ID and ISA01 to ISA13, so ISA13, the control number, is the last
      // element compared.
      if (e[0] == "ISA") e.resize(14);  // the constants after the control number say nothing here
      std::string joined = e[0];
      for (size_t i = 1; i < e.size(); i++) joined += "*" + e[i];
      *segments += joined + "\n";
    }
    // Running out of segments is the normal end, not an error.
    return errs::IsEndOfInput(err) ? errs::Error() : err;
  }

  fs::MemFileSystem mem_;
};

// A row with a BEG03 value opens a new set; rows with it empty add lines to the current one. With
// CTT01 empty, the first set gets CTT*3*13.5: three PO1 lines, and 10 + 2.5 + 1 from PO102. The
// first SE counts ten segments, ST through SE.
TEST_F(DocumentsTest, RowsOfTwoOrdersMakeTwoSetsWithTheirCounts) {
  const Map m = DocumentMap(OrderLines());
  std::string got;
  ASSERT_FALSE(Translate(m,
                         "BEG3,N1,N3,PO1_1,PO1_2,PO1_7,CTT1\n"
                         "P1,ACME,1 Main St,1,10,A1,\n"
                         ",,,2,2.5,B2,\n"
                         ",,2 Dock Rd,,,,\n"  // a second N3 under the same N1: no second N1
                         ",,,3,1,C3,\n"
                         "P2,,,1,4,A1,7\n",  // the CSV's CTT01 stands
                         &got))
      << got;
  EXPECT_EQ(got,
            "ISA*00*          *00*          *ZZ*SENDER*ZZ*RECEIVER***U*00401*000000001\n"
            "GS*PO*SENDER*RECEIVER***000000001*X*004010\n"
            "ST*850*000000001\n"
            "BEG*00*SA*P1**20240101\n"
            "N1*ST*ACME\n"
            "N3*1 Main St\n"
            "PO1*1*10*EA***VN*A1\n"
            "PO1*2*2.5*EA***VN*B2\n"
            "N3*2 Dock Rd\n"
            "PO1*3*1*EA***VN*C3\n"
            "CTT*3*13.5\n"
            "SE*10*000000001\n"
            "ST*850*000000002\n"
            "BEG*00*SA*P2**20240101\n"
            "PO1*1*4*EA***VN*A1\n"
            "CTT*7*4\n"
            "SE*5*000000002\n"
            "GE*2*000000001\n"
            "IEA*1*000000001\n");
}

// With mapped_parties, ISA06 and ISA08 are columns. A new sender S2 closes the first interchange
// and opens a second, numbered 000000002, while GS02 and GS03 stay the map's constants.
TEST_F(DocumentsTest, EnvelopeValuesOpenNewInterchanges) {
  const Map m = DocumentMap(OrderLines(), /*mapped_parties=*/true);
  std::string got;
  ASSERT_FALSE(Translate(m,
                         "ISA6,ISA8,BEG3,N1,N3,PO1_1,PO1_2,PO1_7,CTT1\n"
                         "S1,R1,P1,,,1,1,A,\n"
                         "S2,R1,P2,,,1,2,B,\n",
                         &got));
  EXPECT_EQ(got,
            "ISA*00*          *00*          *ZZ*S1*ZZ*R1***U*00401*000000001\n"
            "GS*PO*SENDER*RECEIVER***000000001*X*004010\n"
            "ST*850*000000001\nBEG*00*SA*P1**20240101\nPO1*1*1*EA***VN*A\nCTT*1*1\nSE*5*000000001\n"
            "GE*1*000000001\nIEA*1*000000001\n"
            "ISA*00*          *00*          *ZZ*S2*ZZ*R1***U*00401*000000002\n"
            "GS*PO*SENDER*RECEIVER***000000002*X*004010\n"
            "ST*850*000000002\nBEG*00*SA*P2**20240101\nPO1*1*2*EA***VN*B\nCTT*1*2\nSE*5*000000002\n"
            "GE*1*000000002\nIEA*1*000000002\n");
}

TEST_F(DocumentsTest, UsePreviousValuesAreCarriedInsideADocument) {
  Map m = DocumentMap(OrderLines());
  // With BEG03 repeated as P1, the second and third rows continue the first set instead of opening
  // new ones.
  m.Groups[3].Fields[2].UsePrevIfNull = true;  // BEG03, as EDI to CSV fills it on every line
  m.Groups[4].Fields[1].UsePrevIfNull = true;  // N102
  std::string got;
  ASSERT_FALSE(Translate(m,
                         "BEG3,N1,N3,PO1_1,PO1_2,PO1_7,CTT1\n"
                         "P1,ACME,,1,1,A,\n"
                         "P1,ACME,,2,1,B,\n"
                         "P1,ACME,9 Back St,3,1,C,\n"  // N3 goes on with the N1, its name not written again
                         "P2,ACME,,1,1,A,\n",          // a new document: every value counts
                         &got));
  // Only the part from the first ST is compared, since the envelope headers are checked elsewhere.
  EXPECT_EQ(got.substr(got.find("ST*")),
            "ST*850*000000001\nBEG*00*SA*P1**20240101\nN1*ST*ACME\nPO1*1*1*EA***VN*A\nPO1*2*1*EA***VN*B\n"
            "N3*9 Back St\nPO1*3*1*EA***VN*C\nCTT*3*3\nSE*9*000000001\n"
            "ST*850*000000002\nBEG*00*SA*P2**20240101\nN1*ST*ACME\nPO1*1*1*EA***VN*A\nCTT*1*1\n"
            "SE*6*000000002\nGE*2*000000001\nIEA*1*000000001\n");
}

TEST_F(DocumentsTest, CombinedCellsRepeatTheirSegment) {
  std::vector<TransGroup> body = OrderLines();
  // REF goes in at body index 1, so it is m.Groups[4] and everything after it moves down one.
  body.insert(body.begin() + 1, Group("REF", false, {Field("REF", 1, "DP"), Field("REF", 2, "", true),
                                                     Field("REF", 3, "", true)}));
  Map m = DocumentMap(body);
  m.CombineSep = "|";
  TransGroup& ref = m.Groups[4];
  // The cell D1|D2 splits on CombineSep into two REF segments, each repeating the constant REF01
  // DP.
  ref.Fields[1].CombineValues = true;
  std::string got;
  ASSERT_FALSE(Translate(m, "BEG3,REF2,REF3,N1,N3,PO1_1,PO1_2,PO1_7,CTT1\nP1,D1|D2,,,,1,1,A,\n", &got));
  EXPECT_NE(got.find("BEG*00*SA*P1**20240101\nREF*DP*D1\nREF*DP*D2\nPO1"), std::string::npos) << got;

  // Every filled cell of the segment must combine, into as many parts.
  struct Case {
    const char* row;
    const char* message;
  } cases[] = {
      {"P1,D1|D2,x,,,1,1,A,\n", "column 3 (REF_3) of the same REF segment does not combine"},
      {"P1,D1|D2,x|y|z,,,1,1,A,\n", "hold 2 and 3 parts"},
  };
  // The first case keeps REF03 uncombined while it holds a value. The loop then switches REF03 to
  // combining for the parts case, so there a 2-part and a 3-part cell meet in one segment.
  ref.Fields[2].CombineValues = false;
  for (const Case& c : cases) {
    if (std::string(c.message).find("parts") != std::string::npos) ref.Fields[2].CombineValues = true;
    errs::Error err = Translate(m, std::string("BEG3,REF2,REF3,N1,N3,PO1_1,PO1_2,PO1_7,CTT1\n") + c.row, &got);
    ASSERT_TRUE(err.Is(errs::Kind::kInvalidData)) << c.row;
    EXPECT_NE(err.Message().find(c.message), std::string::npos) << err.Message();
    EXPECT_NE(err.Message().find("line 2"), std::string::npos) << err.Message();
  }
}

// The map's body is empty and its groups are inserted after ST.
TEST_F(DocumentsTest, ConstantSegmentsComeOncePerLoopRepetitionInTheirPlace) {
  // A 997: AK5*A has no column and closes each AK2 loop, after its AK3s.
  Map m = DocumentMap({});
  // ST01 becomes 997, so the 997 table decides where the column-less AK5 is placed.
  m.Groups[2].Fields[0].Val = "997";
  m.Groups.insert(m.Groups.begin() + 3,
                  {Group("AK1", false, {Field("AK1", 1, "PO"), Field("AK1", 2, "", true)}),
                   Group("AK2", false, {Field("AK2", 1, "850"), Field("AK2", 2, "", true)}),
                   Group("AK3", false, {Field("AK3", 1, "", true), Field("AK3", 2, "", true)}),
                   Group("AK5", false, {Constant("AK5", 1, "A")}),
                   Group("AK9", false, {Field("AK9", 1, "A"), Field("AK9", 2, "", true)})});
  std::string got;
  ASSERT_FALSE(Translate(m,
                         "AK1,AK2,AK3_1,AK3_2,AK9\n"
                         "7,0001,N1,4,\n"
                         ",,PO1,9,\n"
                         ",0002,,,1\n",
                         &got))
      << got;
  // AK5*A follows both AK3 rows of the first AK2 and also comes after the second AK2, which has no
  // AK3. SE*10 counts ST, AK1, two AK2, two AK3, two AK5, AK9 and SE.
  EXPECT_EQ(got.substr(got.find("ST*")),
            "ST*997*000000001\nAK1*PO*7\nAK2*850*0001\nAK3*N1*4\nAK3*PO1*9\nAK5*A\nAK2*850*0002\nAK5*A\n"
            "AK9*A*1\nSE*10*000000001\nGE*1*000000001\nIEA*1*000000001\n");
}

TEST_F(DocumentsTest, EmptyCellsStayEmptyAndAMappedSetIDStillCounts) {
  Map m = DocumentMap(OrderLines());
  TransField& st01 = m.Groups[2].Fields[0];  // a column, holding the sample's set
  // ST01 becomes a column that still holds the sample's 850, so the set is read from its table as
  // before.
  st01.Mapped = st01.IsConst = true;
  // m.Groups[5] is PO1, body index 2, and its third field is PO103.
  TransField& unit = m.Groups[5].Fields[2];  // PO103, a qualifier column
  unit.Mapped = unit.IsConst = true;
  std::string got;
  ASSERT_FALSE(Translate(m,
                         "ST1,BEG3,N1,N3,PO1_1,PO1_2,PO1_3,PO1_7,CTT1\n"
                         "850,P1,,,1,10,CA,A1,\n"
                         ",,,,2,5,,B2,\n",  // the line had no unit: none is written
                         &got));
  // CTT*2*15 counts two PO1 lines and adds 10 + 5 from PO102.
  EXPECT_EQ(got.substr(got.find("ST*")),
            "ST*850*000000001\nBEG*00*SA*P1**20240101\nPO1*1*10*CA***VN*A1\nPO1*2*5****VN*B2\nCTT*2*15\n"
            "SE*6*000000001\nGE*1*000000001\nIEA*1*000000001\n");
}

TEST_F(DocumentsTest, AMapWithoutAColumnInTheOpeningSegmentIsRefused) {
  std::vector<TransGroup> body = OrderLines();
  // body[0] is BEG and its third field is BEG03, the only mapped field of the opening segment.
  body[0].Fields[2].Mapped = false;
  const Map m = DocumentMap(body);
  std::string got;
  errs::Error err = Translate(m, "N1,N3,PO1_1,PO1_2,PO1_7,CTT1\n,,1,1,A,\n", &got);
  // The map is refused with kInvalidArgument before any row is written, and the message names BEG.
  ASSERT_TRUE(err.Is(errs::Kind::kInvalidArgument));
  EXPECT_NE(err.Message().find("map a field of BEG"), std::string::npos) << err.Message();
}

}  // namespace
}  // namespace translate
