#include "translate/x12/envelope.h"

#include <ctime>

#include <gtest/gtest.h>

namespace translate {
namespace {

// The instant of a local wall-clock time.
datetime::TimePoint LocalInstant(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return datetime::TimePoint(std::chrono::seconds(std::mktime(&t)));
}

std::string Fill(const FnParams& p, std::string text) {
  FillFuncs(p, &text);
  return text;
}

TEST(FuncsTest, TableOrderAndNames) {
  const char* names[] = {"Interchange_Control_Number", "Group_Control_Number",
                         "Transaction_Control_Number", "Transaction_Segment_Count",
                         "Transaction_Set_Count",      "Functional_Group_Count",
                         "Current_Short_Date",         "Current_Time",
                         "Current_Date"};
  ASSERT_EQ(AllFuncs.size(), 9u);
  for (size_t i = 0; i < AllFuncs.size(); i++) EXPECT_EQ(AllFuncs[i].Name, names[i]) << i;
}

TEST(FuncsTest, CountersAndControlNumbers) {
  FnParams p;
  p.Numbers.interchange = 42;
  p.Numbers.group = 7;
  p.Numbers.transaction_set = 1234567890;  // ten digits print whole
  p.SegmCount = 7;
  p.TransCount = 3;
  p.GroupCount = 1;
  EXPECT_EQ(InterchangeCtrl(p), "000000042");
  EXPECT_EQ(GroupCtrl(p), "000000007");
  EXPECT_EQ(TransCtrl(p), "1234567890");
  EXPECT_EQ(TransSegmCount(p), "7");
  EXPECT_EQ(TransSetCount(p), "3");
  EXPECT_EQ(GroupCount(p), "1");
  p.Numbers.interchange = -5;
  EXPECT_EQ(InterchangeCtrl(p), "-00000005");
}

TEST(FuncsTest, DateAndTimeInLocalTime) {
  datetime::TimePoint t = LocalInstant(2017, 1, 5, 9, 3);
  EXPECT_EQ(CurrShortDateAt(t), "170105");
  EXPECT_EQ(CurrDateAt(t), "20170105");
  EXPECT_EQ(CurrShortTimeAt(t), "0903");
  EXPECT_EQ(CurrShortDateAt(LocalInstant(2000, 1, 5, 0, 0)), "000105");
  EXPECT_EQ(CurrShortDateAt(LocalInstant(1999, 12, 31, 23, 59)), "991231");
  EXPECT_EQ(CurrShortTimeAt(LocalInstant(2017, 1, 5, 23, 59)), "2359");
}

TEST(FuncsTest, ClockFunctionsReadNow) {
  // The clock may pass midnight between the two readings; accept either.
  std::string before = CurrDateAt(datetime::Now());
  std::string got = Fill(FnParams{}, "{{Current_Date}}");
  std::string after = CurrDateAt(datetime::Now());
  EXPECT_TRUE(got == before || got == after) << got;
  EXPECT_EQ(got.size(), 8u);
}

TEST(FuncsTest, FillsPlaceholders) {
  FnParams p;
  p.Numbers.interchange = 42;
  p.SegmCount = 7;
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"ISA*{{Interchange_Control_Number}}", "ISA*000000042"},
      {"SE*{{Transaction_Segment_Count}}*{{Transaction_Segment_Count}}", "SE*7*7"},
      {"BEG*00*SA", "BEG*00*SA"},
      {"N1*{{Unknown_Function}}*{{val3}}", "N1*{{Unknown_Function}}*{{val3}}"},
      {"X*{{interchange_control_number}}", "X*{{interchange_control_number}}"},  // case counts
      {"{{Interchange_Control_Number}}{{Interchange_Control_Number}}", "000000042000000042"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fill(p, c.text), c.want) << c.text;
}

int g_calls[2];
std::string CountFirst(const FnParams&) { return std::to_string(++g_calls[0]); }
std::string CountSecond(const FnParams&) { return std::to_string(++g_calls[1]); }

TEST(FuncsTest, EachProducerCalledAtMostOnce) {
  const FnName funcs[] = {{"A", CountFirst}, {"B", CountSecond}};
  g_calls[0] = g_calls[1] = 0;
  std::string text = "{{A}}*{{A}}*{{A}}";
  FillFuncsWith(funcs, FnParams{}, &text);
  EXPECT_EQ(text, "1*1*1");
  EXPECT_EQ(g_calls[0], 1);
  EXPECT_EQ(g_calls[1], 0);  // placeholder absent: not called

  text = "plain";
  FillFuncsWith(funcs, FnParams{}, &text);
  EXPECT_EQ(text, "plain");
  EXPECT_EQ(g_calls[0], 1);
}

TEST(FuncsTest, ValueHoldingAPlaceholderIsNotRescanned) {
  // A producer whose result contains a later function's placeholder: the
  // later function sees it, as the functions run in table order; but a
  // function's own result is not scanned again for its own placeholder.
  static const FnName funcs[] = {{"A", [](const FnParams&) { return std::string("{{A}}"); }}};
  std::string text = "{{A}}-{{A}}";
  FillFuncsWith(funcs, FnParams{}, &text);
  EXPECT_EQ(text, "{{A}}-{{A}}");
}

TEST(EnvelopeElementsTest, IsEnvelopeFunction) {
  struct Case {
    const char* segm;
    int position;
    const char* want;  // "" when not a function
  };
  const Case cases[] = {
      {"ISA", 9, "Current_Short_Date"},
      {"ISA", 10, "Current_Time"},
      {"ISA", 13, "Interchange_Control_Number"},
      {"GS", 4, "Current_Date"},
      {"GS", 5, "Current_Time"},
      {"GS", 6, "Group_Control_Number"},
      {"ST", 2, "Transaction_Control_Number"},
      {"SE", 1, "Transaction_Segment_Count"},
      {"SE", 2, "Transaction_Control_Number"},
      {"GE", 1, "Transaction_Set_Count"},
      {"GE", 2, "Group_Control_Number"},
      {"IEA", 1, "Functional_Group_Count"},
      {"IEA", 2, "Interchange_Control_Number"},
      {"ISA", 12, ""},
      {"ISA", 11, ""},
      {"ST", 1, ""},
      {"GS", 9, ""},
      {"gs", 5, ""},
      {"N1", 1, ""},
  };
  for (const Case& c : cases) {
    std::string name = "stale";
    EXPECT_EQ(IsEnvelopeFunction(c.segm, c.position, &name), *c.want != '\0') << c.segm << c.position;
    EXPECT_EQ(name, c.want) << c.segm << c.position;
  }
}

// Every envelope element with a function names one the writer can call;
// the separators and ST01 have none.
TEST(EnvelopeElementsTest, EveryFunctionExists) {
  for (const EnvelopeElement& e : kEnvelopeElements) {
    const bool kept = e.Role == EnvelopeRole::Separator || e.Role == EnvelopeRole::SetIdentifier;
    EXPECT_EQ(e.FnName.empty(), kept) << e.SegmID << e.Position;
    if (kept) continue;
    bool found = false;
    for (const FnName& f : AllFuncs) found = found || f.Name == e.FnName;
    EXPECT_TRUE(found) << e.SegmID << e.Position << " " << e.FnName;
  }
}

TEST(EnvelopeElementsTest, EnvelopeSegmentsOnly) {
  for (const char* s : {"ISA", "GS", "ST", "SE", "GE", "IEA"}) EXPECT_TRUE(IsEnvelopeSegment(s)) << s;
  for (const char* s : {"BEG", "N1", "isa", "GSX", ""}) EXPECT_FALSE(IsEnvelopeSegment(s)) << s;
}

// Each envelope's header opens it and its trailer closes it; the header
// holds the control number the trailer repeats after its count.
TEST(EnvelopeElementsTest, HeadersTrailersAndTheirNumbers) {
  struct Case {
    EnvelopeLevel level;
    const char* header;
    const char* trailer;
    int numberPos;
  } cases[] = {
      {EnvelopeLevel::Interchange, "ISA", "IEA", 13},
      {EnvelopeLevel::Group, "GS", "GE", 6},
      {EnvelopeLevel::TransactionSet, "ST", "SE", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const Envelope& e = EnvelopeAt(c.level);
    EXPECT_EQ(e.Level, c.level);
    EXPECT_EQ(EnvelopeOpenedBy(c.header), &e);
    EXPECT_EQ(EnvelopeClosedBy(c.trailer), &e);
    EXPECT_EQ(EnvelopeOpenedBy(c.trailer), nullptr);
    EXPECT_EQ(EnvelopeClosedBy(c.header), nullptr);
    EXPECT_EQ(PositionOf(c.header, EnvelopeRole::ControlNumber), c.numberPos);
    EXPECT_EQ(PositionOf(c.trailer, EnvelopeRole::Count), 1);
    EXPECT_EQ(PositionOf(c.trailer, EnvelopeRole::ControlNumber), 2);
    // The header's number and the trailer's repeat of it are one function.
    EXPECT_EQ(FindEnvelopeElement(c.header, c.numberPos)->FnName, FindEnvelopeElement(c.trailer, 2)->FnName);
  }
  EXPECT_EQ(EnvelopeOpenedBy("BEG"), nullptr);
  EXPECT_EQ(PositionOf("BEG", EnvelopeRole::Count), 0);
  EXPECT_EQ(PositionOf("ST", EnvelopeRole::SetIdentifier), 1);
}

TEST(EnvelopeElementsTest, SeparatorsAreTheIsasElevenAndSixteen) {
  for (int j = 1; j <= 16; j++) {
    const EnvelopeElement* e = FindEnvelopeElement("ISA", j);
    EXPECT_EQ(e != nullptr && e->Role == EnvelopeRole::Separator, j == 11 || j == 16) << j;
  }
}

}  // namespace
}  // namespace translate
