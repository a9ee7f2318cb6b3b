#include "store/fields.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "store/json.h"

namespace store {

enum class Mode : int32_t { Off = 0, On = 1 };

struct Line {
  std::string Text;

  static constexpr auto StoredFields() { return std::tuple{Field{"Text", &Line::Text}}; }
};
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

namespace {

TEST(FieldsTest, WritesEachKindInTableOrder) {
  Sheet s{"a<b", -3, 200, true, static_cast<Mode>(7), {Line{"x"}, Line{}}};
  const std::string want =
      R"({"Name":"a\u003cb","Count":-3,"Flag":200,"Done":true,"Kind":7,"Lines":[{"Text":"x"},{"Text":""}]})";
  EXPECT_EQ(MarshalRecord(s), want);
  EXPECT_EQ(MarshalRecord(Sheet{}), R"({"Name":"","Count":0,"Flag":0,"Done":false,"Kind":0,"Lines":[]})");

  Sheet back;
  ASSERT_FALSE(UnmarshalJSON(want, &back));
  EXPECT_EQ(MarshalRecord(back), want);
  EXPECT_EQ(back.Kind, static_cast<Mode>(7)) << "a number no enumerator has is kept";
}

TEST(FieldsTest, ReadsByTheRulesOfReadField) {
  Sheet s{"keep", 9, 1, true, Mode::Off, {Line{"old"}}};
  ASSERT_FALSE(UnmarshalJSON(R"({"name":"folded","COUNT":null,"Kind":1e0,"lines":null,"Unknown":[1]})", &s));
  EXPECT_EQ(s.Name, "folded");
  EXPECT_EQ(s.Count, 9) << "null keeps a scalar";
  EXPECT_EQ(s.Flag, 1) << "a missing member keeps its field";
  EXPECT_EQ(s.Kind, Mode::On) << "a whole number in any form";
  EXPECT_TRUE(s.Lines.empty()) << "null empties a list";

  for (const char* bad : {R"({"Kind":1.5})", R"({"Kind":"1"})", R"({"Flag":256})", R"({"Done":1})",
                          R"({"Lines":{}})"}) {
    Sheet t;
    EXPECT_TRUE(UnmarshalJSON(bad, &t)) << bad;
  }
  Sheet untouched;
  untouched.Name = "kept";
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
  ASSERT_FALSE(UnmarshalJSON(text, &older));
  EXPECT_EQ(MarshalRecord(older), R"({"Name":"n","Count":4})");
}

}  // namespace
}  // namespace store
