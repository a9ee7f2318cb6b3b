#include "translate/csv2edi/ediwriter.h"

#include <gtest/gtest.h>

namespace translate {
namespace {

// Takes what is pushed into out once the buffer holds block bytes or more
// (at every push when block is 0); fails every push once broken is set.
class StringSink : public Sink {
 public:
  errs::Error Push() override {
    pushes++;
    if (broken) return broken;
    if (buf_.size() >= block) {
      out += buf_;
      buf_.clear();
    }
    return errs::Error();
  }
  std::string out;
  size_t block = 0;
  int pushes = 0;
  errs::Error broken;
};

TransField Mapped(const char* segm, int index) {
  TransField f;
  f.SegmID = segm;
  f.Index = index;
  f.Mapped = true;
  return f;
}
TransField Const(const char* segm, int index, const char* val) {
  TransField f;
  f.SegmID = segm;
  f.Index = index;
  f.Val = val;
  f.IsConst = true;
  return f;
}
// A value of the sample the user chose not to map.
TransField Dropped(const char* segm, int index, const char* val) {
  TransField f = Const(segm, index, val);
  f.IsConst = false;
  return f;
}
// A coded element with the sample's value that is a column all the same.
TransField Qualifier(const char* segm, int index, const char* val) {
  TransField f = Const(segm, index, val);
  f.Mapped = true;
  return f;
}
TransField Func(const char* segm, int index, const char* fn) {
  TransField f;
  f.SegmID = segm;
  f.Index = index;
  f.IsFunc = true;
  f.FnName = fn;
  return f;
}
TransGroup Group(const char* segm, bool mandatory, std::vector<TransField> fields) {
  TransGroup g;
  g.SegmID = segm;
  g.MetaID = segm;
  g.Mandatory = mandatory;
  g.Fields = std::move(fields);
  return g;
}

Map BaseMap() {
  Map m;
  m.ElemSep = "*";
  m.SegmSep = "~";
  m.UseCRLF = true;
  return m;
}

// A small purchase order map: the envelope, BEG with two values, an
// optional N1 group (N1 with N3 attached) and the trailers.
Map OrderMap() {
  Map m = BaseMap();
  m.Groups = {
      Group("ISA", true,
            {Const("ISA", 1, "00"), Const("ISA", 2, ""), Const("ISA", 3, "00"), Const("ISA", 4, ""),
             Const("ISA", 5, "ZZ"), Const("ISA", 6, "SENDER"), Const("ISA", 7, "ZZ"), Const("ISA", 8, "RECEIVER"),
             Func("ISA", 9, "Current_Short_Date"), Func("ISA", 10, "Current_Time"), Const("ISA", 11, "U"),
             Const("ISA", 12, "00401"), Func("ISA", 13, "Interchange_Control_Number"), Const("ISA", 14, "0"),
             Const("ISA", 15, "P"), Const("ISA", 16, ":")}),
      Group("GS", true,
            {Const("GS", 1, "PO"), Func("GS", 2, "Current_Date"), Func("GS", 3, "Group_Control_Number")}),
      Group("ST", true, {Const("ST", 1, "850"), Func("ST", 2, "Transaction_Control_Number")}),
      Group("BEG", false,
            {Const("BEG", 1, "00"), Const("BEG", 2, "SA"), Mapped("BEG", 3), Const("BEG", 4, ""),
             Mapped("BEG", 5)}),
      Group("N1", false,
            {Const("N1", 1, "ST"), Mapped("N1", 2), Mapped("N3", 1)}),
      Group("SE", true, {Func("SE", 1, "Transaction_Segment_Count"), Func("SE", 2, "Transaction_Control_Number")}),
      Group("GE", true, {Func("GE", 1, "Transaction_Set_Count"), Func("GE", 2, "Group_Control_Number")}),
      Group("IEA", true,
            {Func("IEA", 1, "Functional_Group_Count"), Func("IEA", 2, "Interchange_Control_Number")}),
  };
  return m;
}

// The numbers the writers of these tests number on from.
constexpr ControlNumbers kFrom{41, 41, 41, 7};

// OrderMap's ISA with the control number ctrl, its date and time blanked
// as Segments blanks them.
std::string OrderIsa(const char* ctrl) {
  return std::string("ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *D*T*U*00401*") + ctrl +
         "*0*P*:";
}

// The segments of out, split at "~\r\n"; the date and time elements of ISA
// (at their fixed offsets) and GS are blanked so the texts compare.
std::vector<std::string> Segments(const std::string& out) {
  std::vector<std::string> segs;
  size_t pos = 0;
  for (size_t end; (end = out.find("~\r\n", pos)) != std::string::npos; pos = end + 3) {
    std::string s = out.substr(pos, end - pos);
    if (s.rfind("ISA*", 0) == 0) {
      EXPECT_EQ(s.size(), 105u) << s;
      if (s.size() > 81) s = s.substr(0, 70) + "D*T" + s.substr(81);
    }
    if (s.rfind("GS*", 0) == 0 && s.size() > 14) s = "GS*PO*D*" + s.substr(15);
    segs.push_back(s);
  }
  EXPECT_EQ(pos, out.size()) << "output does not end with a terminator: " << out;
  return segs;
}

TEST(EdiWriterTest, Templates) {
  Map m = OrderMap();
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  EXPECT_EQ(b->expFieldCount(), 4);
  EXPECT_EQ(b->segmSep(), "~\r\n");
  std::vector<std::string> templates;
  for (const SegmentTemplate& s : b->segms()) templates.push_back(s.templateText);
  EXPECT_EQ(templates, (std::vector<std::string>{
                           "ISA*00**00**ZZ*SENDER*ZZ*RECEIVER*{{Current_Short_Date}}*{{Current_Time}}*U*00401*"
                           "{{Interchange_Control_Number}}*0*P*:",
                           "GS*PO*{{Current_Date}}*{{Group_Control_Number}}",
                           "ST*850*{{Transaction_Control_Number}}",
                           "BEG*00*SA*{{val0}}**{{val1}}",
                           "N1*ST*{{val2}}",
                           "N3*{{val3}}",
                           "SE*{{Transaction_Segment_Count}}*{{Transaction_Control_Number}}",
                           "GE*{{Transaction_Set_Count}}*{{Group_Control_Number}}",
                           "IEA*{{Functional_Group_Count}}*{{Interchange_Control_Number}}",
                       }));
  EXPECT_EQ(b->segms()[3].givenIndices, (std::vector<int>{0, 1}));
  EXPECT_EQ(b->segms()[4].nested, (std::vector<size_t>{5}));
  EXPECT_TRUE(b->segms()[0].mandatory);
  EXPECT_FALSE(b->segms()[4].mandatory);
  EXPECT_EQ(w.pushes, 0);
}

TEST(EdiWriterTest, BegWithAndWithoutTheLastValue) {
  Map m = BaseMap();
  m.Groups = {Group("BEG", false,
                    {Const("BEG", 1, "00"), Const("BEG", 2, "SA"), Mapped("BEG", 3), Const("BEG", 4, ""),
                     Mapped("BEG", 5)})};
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  ASSERT_FALSE(b->Flush({"PO1", "20170105"}, 2));
  ASSERT_FALSE(b->Flush({"PO1", ""}, 3));
  EXPECT_EQ(w.out, "BEG*00*SA*PO1**20170105~\r\nBEG*00*SA*PO1~\r\n");
  EXPECT_EQ(w.pushes, 2);  // one push per row

  m.UseCRLF = false;
  StringSink w2;
  ASSERT_FALSE(NewEdiWriter(&w2, m, kFrom, &b));
  ASSERT_FALSE(b->Flush({"", ""}, 2));  // optional and empty: nothing
  ASSERT_FALSE(b->Flush({"", "1"}, 3));
  EXPECT_EQ(w2.out, "BEG*00*SA***1~");
}

TEST(EdiWriterTest, EnvelopesAndControlNumbers) {
  Map m = OrderMap();
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  EXPECT_EQ(b->numbers(), kFrom) << "before the first row";
  ASSERT_FALSE(b->Flush({"PO1", "20170105", "ACME", "1 Main St"}, 2));
  EXPECT_EQ(b->numbers(), (ControlNumbers{42, 42, 42, 7}));
  ASSERT_FALSE(b->Flush({"PO2", "", "", ""}, 3));      // N1 group left out
  ASSERT_FALSE(b->Flush({"PO3", "", "", "2 Side St"}, 4));  // N1 written for N3's value
  EXPECT_EQ(b->numbers(), (ControlNumbers{44, 44, 44, 7})) << "the acknowledgments' number is not the writer's";
  EXPECT_EQ(Segments(w.out), (std::vector<std::string>{
                                 OrderIsa("000000042"),
                                 "GS*PO*D*000000042",
                                 "ST*850*000000042",
                                 "BEG*00*SA*PO1**20170105",
                                 "N1*ST*ACME",
                                 "N3*1 Main St",
                                 "SE*5*000000042",
                                 "GE*1*000000042",
                                 "IEA*1*000000042",
                                 OrderIsa("000000043"),
                                 "GS*PO*D*000000043",
                                 "ST*850*000000043",
                                 "BEG*00*SA*PO2",
                                 "SE*3*000000043",
                                 "GE*1*000000043",
                                 "IEA*1*000000043",
                                 OrderIsa("000000044"),
                                 "GS*PO*D*000000044",
                                 "ST*850*000000044",
                                 "BEG*00*SA*PO3",
                                 "N1*ST",
                                 "N3*2 Side St",
                                 "SE*5*000000044",
                                 "GE*1*000000044",
                                 "IEA*1*000000044",
                             }));
}

// The ISA keeps its 106 characters: every element is padded to its width,
// and a value that does not fit fails.
TEST(EdiWriterTest, IsaHasFixedWidths) {
  Map m = OrderMap();
  m.UseCRLF = false;
  TransGroup& isa = m.Groups[0];
  isa.Fields[1] = Mapped("ISA", 2);
  isa.Fields[5] = Mapped("ISA", 6);
  isa.Fields[12] = Mapped("ISA", 13);  // a control number from CSV: leading zeros
  m.Groups.resize(1);
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  ASSERT_FALSE(b->Flush({"", "ME", "42"}, 2));
  ASSERT_FALSE(b->Flush({"PASSWORD12", "SENDER-ID-15-CH", "123456789"}, 3));
  ASSERT_EQ(w.out.size(), 2 * 106u) << w.out;
  EXPECT_EQ(w.out.substr(0, 70), "ISA*00*          *00*          *ZZ*ME             *ZZ*RECEIVER       *");
  EXPECT_EQ(w.out.substr(81, 25), "*U*00401*000000042*0*P*:~");
  EXPECT_EQ(w.out.substr(106, 70), "ISA*00*PASSWORD12*00*          *ZZ*SENDER-ID-15-CH*ZZ*RECEIVER       *");
  EXPECT_EQ(w.out.substr(187), "*U*00401*123456789*0*P*:~");

  struct Case {
    std::vector<std::string> row;
    const char* want;
  } cases[] = {
      {{"PASSWORD123", "", ""}, "value in column 1 of line 9 is longer than the 10 characters of ISA02"},
      {{"", "SENDER-ID-16-CHR", ""}, "value in column 2 of line 9 is longer than the 15 characters of ISA06"},
      {{"", "", "1234567890"}, "value in column 3 of line 9 is longer than the 9 characters of ISA13"},
  };
  for (const Case& c : cases) {
    StringSink w2;
    ASSERT_FALSE(NewEdiWriter(&w2, m, kFrom, &b));
    EXPECT_EQ(b->Flush(c.row, 9).Message(), c.want);
    EXPECT_EQ(w2.out, "");
  }
}

TEST(EdiWriterTest, IsaThatCanNotBeFixedIsRefused) {
  struct Case {
    void (*change)(TransGroup* isa);
    const char* want;
  } cases[] = {
      {[](TransGroup* isa) { isa->Fields.pop_back(); },
       "the map's ISA segment has 15 elements; an interchange header has 16"},
      {[](TransGroup* isa) { isa->Fields[7].Val = "RECEIVER-OF-16-C"; },
       "map value \"RECEIVER-OF-16-C\" of ISA08 is longer than its 15 characters"},
      {[](TransGroup* isa) { isa->Fields[8].FnName = "Current_Date"; },  // eight digits in six
       nullptr},
  };
  for (const Case& c : cases) {
    Map m = OrderMap();
    c.change(&m.Groups[0]);
    StringSink w;
    std::unique_ptr<EdiWriter> b;
    errs::Error err = NewEdiWriter(&w, m, kFrom, &b);
    if (c.want != nullptr) {
      EXPECT_EQ(err.Message(), c.want);
    } else {
      EXPECT_NE(err.Message().find("of ISA09 is longer than its 6 characters"), std::string::npos) << err.Message();
    }
    EXPECT_EQ(b, nullptr);
  }
}

TEST(EdiWriterTest, SeparatorsMustDiffer) {
  struct Case {
    const char* elem;
    const char* terminator;
    const char* isa16;
    const char* want;
  } cases[] = {
      {"*", "*", ":", "element separator and segment terminator must differ"},
      {"*", "~", "*", "element separator and component separator (ISA16) must differ"},
      {"*", "~", "~", "component separator (ISA16) and segment terminator must differ"},
  };
  for (const Case& c : cases) {
    Map m = OrderMap();
    m.ElemSep = c.elem;
    m.SegmSep = c.terminator;
    m.Groups[0].Fields[15].Val = c.isa16;
    StringSink w;
    std::unique_ptr<EdiWriter> b;
    EXPECT_EQ(NewEdiWriter(&w, m, kFrom, &b).Message(), c.want);
    EXPECT_EQ(b, nullptr);
  }
}

TEST(EdiWriterTest, ControlNumbersWrapAfterNineDigits) {
  Map m = OrderMap();
  // A stored record can hold any int.
  const ControlNumbers from{999999999, 999999998, 2147483647, 0};
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, from, &b));
  ASSERT_FALSE(b->Flush({"PO1", "", "", ""}, 2));
  EXPECT_EQ(b->numbers(), (ControlNumbers{1, 999999999, 1, 0}));
  ASSERT_FALSE(b->Flush({"PO1", "", "", ""}, 3));
  EXPECT_EQ(b->numbers().group, 1);
  EXPECT_NE(w.out.find("IEA*1*000000001~"), std::string::npos) << w.out;
}

TEST(EdiWriterTest, RowErrorsWriteNothing) {
  struct Case {
    std::vector<std::string> row;
    const char* want;
  } cases[] = {
      {{"PO1", "20170105", "ACME"}, "There are 4 mapped fields but 3 fields in input CSV file: line 7"},
      {{"PO1", "", "", "", ""}, "There are 4 mapped fields but 5 fields in input CSV file: line 7"},
      {{"PO1", "", "AC*ME", ""}, "value in column 3 of line 7 contains the element separator \"*\""},
      {{"PO1", "", "", "x~y"}, "value in column 4 of line 7 contains the segment terminator \"~\""},
      {{"PO~1", "*", "", ""}, "value in column 1 of line 7 contains the segment terminator \"~\""},
      {{"PO1", "", "", "1 Main St\nSuite 2"}, "value in column 4 of line 7 contains a line break"},
      {{"PO1", "", "AC\rME", ""}, "value in column 3 of line 7 contains a line break"},
      {{"PO1\r\n", "", "", ""}, "value in column 1 of line 7 contains a line break"},
  };
  for (const Case& c : cases) {
    Map m = OrderMap();
    StringSink w;
    std::unique_ptr<EdiWriter> b;
    ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
    errs::Error err = b->Flush(c.row, 7);
    EXPECT_TRUE(err.Is(errs::Kind::kInvalidData));
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_EQ(w.out, "");
    EXPECT_EQ(b->numbers(), kFrom);
  }
}

// The body of a map between ST (of set) and SE, with the envelope's
// trailers; only ST and SE are mandatory, as in maps built from samples.
Map SetMap(const char* set, std::vector<TransGroup> body) {
  Map m = BaseMap();
  m.UseCRLF = false;
  m.Groups = {Group("ST", true, {Const("ST", 1, set), Func("ST", 2, "Transaction_Control_Number")})};
  for (TransGroup& g : body) m.Groups.push_back(std::move(g));
  m.Groups.push_back(
      Group("SE", true, {Func("SE", 1, "Transaction_Segment_Count"), Func("SE", 2, "Transaction_Control_Number")}));
  return m;
}

// The segments one row writes, without ST and SE.
std::string BodyOf(const Map& m, const std::vector<std::string>& row) {
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  EXPECT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  if (b == nullptr) return "";
  EXPECT_FALSE(b->Flush(row, 2));
  const size_t begin = w.out.find('~') + 1;
  return w.out.substr(begin, w.out.rfind("SE*") - begin);
}

// An empty qualifier cell takes the sample's value, and a qualifier alone
// does not make its segment worth writing.
TEST(EdiWriterTest, QualifierColumns) {
  const Map m = SetMap("850", {Group("REF", false, {Qualifier("REF", 1, "DP"), Mapped("REF", 2)}),
                               Group("DTM", false, {Qualifier("DTM", 1, "002"), Mapped("DTM", 2)})});
  struct Case {
    std::vector<std::string> row;
    const char* want;
  } cases[] = {
      {{"", "038", "", "20240105"}, "REF*DP*038~DTM*002*20240105~"},
      {{"IA", "5", "010", "20240105"}, "REF*IA*5~DTM*010*20240105~"},
      {{"DP", "", "", ""}, ""},
      {{"IA", "", "", "20240105"}, "DTM*002*20240105~"},
  };
  for (const Case& c : cases) EXPECT_EQ(BodyOf(m, c.row), c.want) << c.row[0] << c.row[1];
}

// A segment of constants is written once per repetition of its loop: when
// the segment that opens the loop is, or with every set outside any loop.
TEST(EdiWriterTest, ConstantSegmentsFollowTheirLoop) {
  const Map ack = SetMap("997", {Group("AK1", false, {Const("AK1", 1, "PO"), Mapped("AK1", 2)}),
                                 Group("AK2", false, {Const("AK2", 1, "850"), Mapped("AK2", 2)}),
                                 Group("AK5", false, {Const("AK5", 1, "A")}),
                                 Group("AK9", false, {Const("AK9", 1, "A"), Const("AK9", 2, "1")})});
  // The same, from a new map: the status codes are qualifier columns.
  const Map ack_new = SetMap("997", {Group("AK1", false, {Const("AK1", 1, "PO"), Mapped("AK1", 2)}),
                                     Group("AK2", false, {Const("AK2", 1, "850"), Mapped("AK2", 2)}),
                                     Group("AK5", false, {Qualifier("AK5", 1, "A")}),
                                     Group("AK9", false, {Qualifier("AK9", 1, "A"), Const("AK9", 2, "1")})});
  Map order = SetMap(
      "850", {Group("BEG", false, {Const("BEG", 1, "00"), Const("BEG", 2, "SA"), Mapped("BEG", 3)}),
              Group("FOB", false, {Const("FOB", 1, "PP")}),
              // A ship-from party always the same: N1 opens its loop, which
              // repeats with the set.
              Group("N1", false, {Const("N1", 1, "SF"), Const("N1", 2, "ACME")}),
              Group("PO1", false, {Const("PO1", 1, ""), Mapped("PO1", 2), Const("PO1", 3, "EA")}),
              Group("PID", false, {Const("PID", 1, "F"), Const("PID", 2, "WIDGET")}),
              // Dropped by the user: never a constant segment.
              Group("REF", false, {Const("REF", 1, "DP"), Dropped("REF", 2, "038")})});
  struct Case {
    const char* name;
    const Map& m;
    std::vector<std::string> row;
    const char* want;
  } cases[] = {
      {"997 with a set acknowledged", ack, {"12", "0001"}, "AK1*PO*12~AK2*850*0001~AK5*A~AK9*A*1~"},
      {"997 of a group alone", ack, {"12", ""}, "AK1*PO*12~AK9*A*1~"},
      {"new 997", ack_new, {"12", "0001", "", ""}, "AK1*PO*12~AK2*850*0001~AK5*A~AK9*A*1~"},
      {"new 997, a status given", ack_new, {"12", "0001", "R", "P"}, "AK1*PO*12~AK2*850*0001~AK5*R~AK9*P*1~"},
      {"new 997, no set", ack_new, {"12", "", "R", ""}, "AK1*PO*12~AK9*A*1~"},
      {"850 with a line", order, {"PO1", "10"}, "BEG*00*SA*PO1~FOB*PP~N1*SF*ACME~PO1**10*EA~PID*F*WIDGET~"},
      {"850 without lines", order, {"PO1", ""}, "BEG*00*SA*PO1~FOB*PP~N1*SF*ACME~"},
  };
  for (const Case& c : cases) EXPECT_EQ(BodyOf(c.m, c.row), c.want) << c.name;

  // Without a table for its set a map writes such segments only when
  // mandatory, as before.
  Map unknown = order;
  unknown.Groups[0].Fields[0].Val = "XYZ";
  EXPECT_EQ(BodyOf(unknown, {"PO1", "10"}), "BEG*00*SA*PO1~PO1**10*EA~");
}

// In a map that marks its composite elements, a simple element refuses the
// component separator and every element the repetition separator (where
// the version has one, 00402 on); a composite one keeps its components.
// Maps stored before the marks refuse neither.
TEST(EdiWriterTest, ComponentAndRepetitionSeparators) {
  struct Case {
    const char* name;
    int32_t key_rule;
    const char* version;
    std::vector<std::string> row;
    const char* want;  // empty: written
  } cases[] = {
      {"component in a simple element", 1, "00501", {"PO:1", "", "", ""},
       "value in column 1 of line 7 contains the component separator \":\""},
      {"component in a composite element", 1, "00501", {"PO1", "", "", "A:B"}, ""},
      {"repetition", 1, "00501", {"PO1", "", "", "A^B"},
       "value in column 4 of line 7 contains the repetition separator \"^\""},
      {"no repetition separator before 00402", 1, "00401", {"PO1", "", "", "A^B"}, ""},
      {"stored map, component", 0, "00501", {"PO:1", "", "", ""}, ""},
      {"stored map, repetition", 0, "00501", {"PO^1", "", "", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map m = OrderMap();
    m.KeyRule = c.key_rule;
    m.Groups[0].Fields[10].Val = std::string(c.version) == "00401" ? "U" : "^";
    m.Groups[0].Fields[11].Val = c.version;
    m.Groups[4].Fields[2].Composite = true;  // N301, for the test's sake
    StringSink w;
    std::unique_ptr<EdiWriter> b;
    ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
    EXPECT_EQ(b->Flush(c.row, 7).Message(), c.want);
  }
}

// Messages name the CSV's column, with the field's name, when the columns
// came in another order.
TEST(EdiWriterTest, MessagesNameTheCsvColumn) {
  Map m = OrderMap();
  m.GetMappedFields()[2]->GivenName = "N1_2";
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  b->SetCsvColumns({3, 2, 0, 1});
  EXPECT_EQ(b->Flush({"PO1", "", "AC*ME", ""}, 9).Message(),
            "value in column 1 (N1_2) of line 9 contains the element separator \"*\"");
}

TEST(EdiWriterTest, ValuesAreWrittenAsGiven) {
  Map m = BaseMap();
  m.Groups = {Group("REF", false, {Const("REF", 1, "ZZ"), Mapped("REF", 2), Mapped("REF", 3)})};
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  // Component separators travel whole; function placeholders in values are
  // not filled; leading spaces stay.
  ASSERT_FALSE(b->Flush({"A:B", "{{Current_Date}}"}, 2));
  ASSERT_FALSE(b->Flush({" x", "&amp;"}, 3));
  EXPECT_EQ(w.out, "REF*ZZ*A:B*{{Current_Date}}~\r\nREF*ZZ* x*&amp;~\r\n");
}

// Every value lands in its own element as given, whatever placeholder it
// looks like: no text put in is looked at again.
TEST(EdiWriterTest, ValuesAreNeverTemplates) {
  Map m = BaseMap();
  m.UseCRLF = false;
  std::vector<TransField> fields = {Const("REF", 1, "ZZ")};
  for (int i = 2; i <= 33; i++) fields.push_back(Mapped("REF", i));  // columns 0 to 31
  fields.push_back(Func("REF", 34, "Current_Date"));
  fields.push_back(Const("REF", 35, "{{val0}}"));
  m.Groups = {Group("REF", true, fields)};
  struct Case {
    int column;
    const char* value;
  } cases[] = {
      {0, "{{val1}}"},                       // a later column of the same segment
      {3, "{{val31}}"},                      // a column whose placeholder starts with this one's
      {31, "{{val3}}"},                      // an earlier column
      {1, "{{Current_Date}}{{val0}}"},       // a function of the same segment, and a value
      {5, "{{Interchange_Control_Number}}"}, // a function the segment does not hold
      {2, "{{"},
  };
  for (const Case& c : cases) {
    StringSink w;
    std::unique_ptr<EdiWriter> b;
    ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
    std::vector<std::string> row(32);
    for (int i = 0; i < 32; i++) row[static_cast<size_t>(i)] = "v" + std::to_string(i);
    row[static_cast<size_t>(c.column)] = c.value;
    ASSERT_FALSE(b->Flush(row, 2));
    std::string want = "REF*ZZ";
    for (const std::string& v : row) want += "*" + v;
    ASSERT_EQ(w.out.substr(0, want.size() + 1), want + "*") << c.value;
    // The function element holds a date, and the constant stays as written.
    EXPECT_EQ(w.out.substr(want.size() + 1 + 8), "*{{val0}}~") << c.value;
  }
}

TEST(EdiWriterTest, ConstantsAreHtmlDecoded) {
  Map m = BaseMap();
  m.Groups = {Group("N1", true, {Const("N1", 1, "AT&amp;T &lt;HQ&gt; &#39;x&#39;"), Const("N1", 2, "")})};
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  EXPECT_EQ(b->expFieldCount(), 0);
  ASSERT_FALSE(b->Flush({}, 2));
  EXPECT_EQ(w.out, "N1*AT&T <HQ> 'x'~\r\n");
}

TEST(EdiWriterTest, FieldBeforeAnySegmentIsRefused) {
  Map m = BaseMap();
  m.Groups = {Group("N1", false, {Mapped("N1", 2)})};
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  EXPECT_EQ(NewEdiWriter(&w, m, kFrom, &b).Message(), "map field N1 2 comes before the first element of its segment");
  EXPECT_EQ(b, nullptr);
}

TEST(EdiWriterTest, WriteFailureIsReported) {
  Map m = OrderMap();
  StringSink w;
  w.broken = errs::Error::New("write out.edi: no space left on device");
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  EXPECT_EQ(b->Flush({"PO1", "", "", ""}, 2).Message(), w.broken.Message());
  EXPECT_EQ(b->numbers(), kFrom) << "the row did not count";
  EXPECT_EQ(b->Flush({"PO1", "", "", ""}, 3).Message(), w.broken.Message());
}

// Rows are built in the sink's buffer behind what earlier rows left there:
// rows longer than the sink's block, and rows whose empty elements are
// trimmed, arrive whole and in order.
TEST(EdiWriterTest, RowsBuildBehindWhatTheBufferHolds) {
  Map m = BaseMap();
  m.Groups = {Group("MSG", true, {Mapped("MSG", 1)})};
  StringSink w;
  w.block = 4096;
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  std::string big(3 * w.block + 17, 'x');
  std::string want;
  for (size_t len : {size_t{5}, big.size(), size_t{4000}, size_t{0}, size_t{200}}) {
    ASSERT_FALSE(b->Flush({big.substr(0, len)}, 2));
    want += (len == 0 ? "MSG" : "MSG*" + big.substr(0, len)) + "~\r\n";
  }
  EXPECT_EQ(w.out + w.buf(), want);
}

TEST(EdiWriterTest, TrimAndHelpers) {
  Map m = BaseMap();
  m.Groups = {Group("N1", false, {Const("N1", 1, "ST"), Mapped("N1", 2), Mapped("N4", 1), Mapped("N4", 2)})};
  StringSink w;
  std::unique_ptr<EdiWriter> b;
  ASSERT_FALSE(NewEdiWriter(&w, m, kFrom, &b));
  EXPECT_EQ(b->TrimRightBlanks("N1*ST***"), "N1*ST");
  EXPECT_EQ(b->TrimRightBlanks("N1**ST*"), "N1**ST");
  EXPECT_EQ(b->TrimRightBlanks("N1"), "N1");
  EXPECT_EQ(b->TrimRightBlanks("***"), "");
  const SegmentTemplate& n1 = b->segms()[0];
  EXPECT_FALSE(b->nestedHasData(n1, {"x", "", ""}));
  EXPECT_TRUE(b->nestedHasData(n1, {"", "", "y"}));
  EXPECT_FALSE(b->nestedHasData(b->segms()[1], {"", "", "y"}));  // N4 has no nested segments
  EXPECT_EQ(b->CallFuncs("GE*{{Transaction_Set_Count}}*{{Nope}}"), "GE*0*{{Nope}}");
}

}  // namespace
}  // namespace translate
