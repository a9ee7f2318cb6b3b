/*
 * Tests the field-table serialization: each record lists its members as Field entries in
 * StoredFields, and to_json and from_json hand it to WriteFields and ReadFields, which
 * MarshalRecord and UnmarshalJSON then use. The cases fix key order, which keys are written, how
 * names, nulls, missing and unknown members are read, which value types fail, and how a table
 * gains a member or splices in a nested struct. UnmarshalJSON returns a truthy error on failure,
 * so ASSERT_FALSE marks a read that must succeed.
 */
#include "store/fields.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "store/json.h"

namespace store {

// The int32_t base lets a stored number that matches no enumerator, such as 7, survive a round
// trip.
enum class Mode : int32_t { Off = 0, On = 1 };

struct Line {
  std::string Text;

  // Line is the element type of Sheet::Lines, so each list entry is written as an object with a
  // single Text key.
  static constexpr auto StoredFields() { return std::tuple{Field{"Text", &Line::Text}}; }
};
// ordered_json keeps keys in insertion order, which the expected texts below rely on.
void to_json(nlohmann::ordered_json& j, const Line& v) { WriteFields(v, &j); }
void from_json(const nlohmann::json& j, Line& v) { ReadFields(j, &v); }

// One field of each kind a stored record holds.
struct Sheet {
  std::string Name;
  int32_t Count = 0;
  uint8_t Flag = 0;
  bool Done = false;
  Mode Kind = Mode::Off;
  std::vector<Line> Lines;

  static constexpr auto StoredFields() {
    return std::tuple{Field{"Name", &Sheet::Name},
                      Field{"Count", &Sheet::Count},
                      Field{"Flag", &Sheet::Flag},
                      Field{"Done", &Sheet::Done},
                      Field{"Kind", &Sheet::Kind},
                      Field{"Lines", &Sheet::Lines}};
  }
};
void to_json(nlohmann::ordered_json& j, const Sheet& v) { WriteFields(v, &j); }
void from_json(const nlohmann::json& j, Sheet& v) { ReadFields(j, &v); }

// A record of an older version, and the same record after one entry was
// added to its table.
struct Before {
  std::string Name;
  int32_t Count = 0;

  static constexpr auto StoredFields() {
    return std::tuple{Field{"Name", &Before::Name},
                      Field{"Count", &Before::Count}};
  }
};
void to_json(nlohmann::ordered_json& j, const Before& v) { WriteFields(v, &j); }
void from_json(const nlohmann::json& j, Before& v) { ReadFields(j, &v); }

struct After {
  std::string Name;
  std::string Note;
  int32_t Count = 0;

  static constexpr auto StoredFields() {
    return std::tuple{Field{"Name", &After::Name},
                      Field{"Note", &After::Note},  // the added entry
                      Field{"Count", &After::Count}};
  }
};
void to_json(nlohmann::ordered_json& j, const After& v) { WriteFields(v, &j); }
void from_json(const nlohmann::json& j, After& v) { ReadFields(j, &v); }

// A struct stored flat inside another record through its own list, with a
// member added later that is written only once it is not zero.
struct Range {
  int32_t Low = 0;
  int32_t High = 0;
  int32_t Step = 0;  // the later member
};
// Range has no StoredFields of its own; Axis splices these entries into its table through Within,
// so their keys sit directly in the Axis object.
constexpr auto RangeFields() {
  return std::tuple{Field{"Low", &Range::Low}, Field{"High", &Range::High},
                    Field{"Step", &Range::Step, Presence::kUnlessZero}};
}

struct Axis {
  std::string Name;
  Range Span;
  bool Shown = false;

  static constexpr auto StoredFields() {
    // tuple_cat joins the three parts in order, which places the Range keys between Name and
    // Shown.
    return std::tuple_cat(std::tuple{Field{"Name", &Axis::Name}}, Within(&Axis::Span, RangeFields()),
                          std::tuple{Field{"Shown", &Axis::Shown}});
  }
};
void to_json(nlohmann::ordered_json& j, const Axis& v) { WriteFields(v, &j); }
void from_json(const nlohmann::json& j, Axis& v) { ReadFields(j, &v); }

namespace {

TEST(FieldsTest, PartStoredFlatWithAMemberWrittenUnlessZero) {
  // With Step 0 the kUnlessZero entry is left out, so the text matches what a table without Step
  // would write.
  const Axis before_step{"x", Range{1, 9, 0}, true};
  EXPECT_EQ(MarshalRecord(before_step), R"({"Name":"x","Low":1,"High":9,"Shown":true})")
      << "a zero later member leaves the record as it was";
  const Axis with_step{"x", Range{1, 9, 2}, true};
  const std::string text = MarshalRecord(with_step);
  EXPECT_EQ(text, R"({"Name":"x","Low":1,"High":9,"Step":2,"Shown":true})");

  Axis back;
  ASSERT_FALSE(UnmarshalJSON(text, &back));
  EXPECT_EQ(back.Span.Low, 1);
  EXPECT_EQ(back.Span.High, 9);
  EXPECT_EQ(back.Span.Step, 2);
  EXPECT_TRUE(back.Shown);
  // "low" matches Low despite its case; back still holds the values of the earlier read, so only
  // Low changes.
  ASSERT_FALSE(UnmarshalJSON(R"({"low":3})", &back));
  EXPECT_EQ(back.Span.Low, 3);
  EXPECT_EQ(back.Span.Step, 2) << "a missing member keeps its field, a part's as any other";
  EXPECT_TRUE(UnmarshalJSON(R"({"High":"9"})", &back)) << "a part's member of the wrong type fails the read";
}

TEST(FieldsTest, WritesEachKindInTableOrder) {
  // 200 fits uint8_t and 7 names no Mode enumerator; both must come through unchanged.
  Sheet s{"a<b", -3, 200, true, static_cast<Mode>(7), {Line{"x"}, Line{}}};
  const std::string want =
      R"({"Name":"a\u003cb","Count":-3,"Flag":200,"Done":true,"Kind":7,"Lines":[{"Text":"x"},{"Text":""}]})";
  EXPECT_EQ(MarshalRecord(s), want);
  // A default Sheet still writes every key: only entries marked kUnlessZero are dropped for zero
  // values.
  EXPECT_EQ(MarshalRecord(Sheet{}), R"({"Name":"","Count":0,"Flag":0,"Done":false,"Kind":0,"Lines":[]})");

  Sheet back;
  ASSERT_FALSE(UnmarshalJSON(want, &back));
  EXPECT_EQ(MarshalRecord(back), want);
  EXPECT_EQ(back.Kind, static_cast<Mode>(7)) << "a number no enumerator has is kept";
}

TEST(FieldsTest, ReadsByTheRulesOfReadField) {
  Sheet s{"keep", 9, 1, true, Mode::Off, {Line{"old"}}};
  // Keys are matched regardless of case, 1e0 counts as the whole number 1, and the Unknown key is
  // skipped without an error.
  ASSERT_FALSE(UnmarshalJSON(R"({"name":"folded","COUNT":null,"Kind":1e0,"lines":null,"Unknown":[1]})", &s));
  EXPECT_EQ(s.Name, "folded");
  EXPECT_EQ(s.Count, 9) << "null keeps a scalar";
  EXPECT_EQ(s.Flag, 1) << "a missing member keeps its field";
  EXPECT_EQ(s.Kind, Mode::On) << "a whole number in any form";
  EXPECT_TRUE(s.Lines.empty()) << "null empties a list";

  // Each must fail: a fraction or a string for an enum, 256 above uint8_t's 255, a number for a
  // bool, an object for a list.
  for (const char* bad : {R"({"Kind":1.5})", R"({"Kind":"1"})", R"({"Flag":256})", R"({"Done":1})",
                          R"({"Lines":{}})"}) {
    Sheet t;
    EXPECT_TRUE(UnmarshalJSON(bad, &t)) << bad;
  }
  Sheet untouched;
  untouched.Name = "kept";
  // A top-level array returns no error yet changes no field.
  EXPECT_FALSE(UnmarshalJSON(R"(["Name","x"])", &untouched));
  EXPECT_EQ(untouched.Name, "kept") << "a value that is not an object reads as nothing";
}

// Adding an entry to the table is all a new member needs: it is written in
// its place and read back, a record stored before it existed reads with the
// member left as it was, and the older reader skips it.
TEST(FieldsTest, MemberAddedToTheTableIsWrittenAndRead) {
  const After now{"n", "added", 4};
  const std::string text = MarshalRecord(now);
  EXPECT_EQ(text, R"({"Name":"n","Note":"added","Count":4})");
  After back;
  ASSERT_FALSE(UnmarshalJSON(text, &back));
  EXPECT_EQ(back.Note, "added");
  EXPECT_EQ(MarshalRecord(back), text);

  After from_older{"", "as it was", 0};
  ASSERT_FALSE(UnmarshalJSON(MarshalRecord(Before{"old", 2}), &from_older));
  EXPECT_EQ(MarshalRecord(from_older), R"({"Name":"old","Note":"as it was","Count":2})");

  Before older;
  // The older table has no Note entry, so the reader ignores that key and keeps Name and Count.
  ASSERT_FALSE(UnmarshalJSON(text, &older));
  EXPECT_EQ(MarshalRecord(older), R"({"Name":"n","Count":4})");
}

}  // namespace
}  // namespace store
