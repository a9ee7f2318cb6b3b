/*
 * Checks the text writer's float forms, string escapes, member order and unsupported-value errors,
 * and field decoding through ReadField with case-insensitive member lookup. Rec's from_json reads
 * a string, an int and a list, so the missing, null, wrong-type and exact-over-folded cases can
 * each be observed on a record that already holds values.
 */
#include "store/json.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace store {

// Starts with values in every field so that fields a decode leaves alone can be told apart from
// ones it resets.
struct Rec {
  std::string Name;
  int Count = 0;
  std::vector<int> List;
};
void from_json(const nlohmann::json& j, Rec& r) {
  ReadField(j, "Name", &r.Name);
  ReadField(j, "Count", &r.Count);
  ReadField(j, "List", &r.List);
}

namespace {

TEST(FormatFloatTest, ShortestForms) {
  struct Case {
    double in;
    const char* want;
  };
  // The cases sit on both sides of the exponent limits: 100000 against 1e+06 and 0.0001 against
  // 1e-05, while 999999.5 has exponent 5 and stays fixed.
  for (const Case& c : {Case{0, "0"}, Case{3, "3"}, Case{-2.5, "-2.5"}, Case{0.1, "0.1"}, Case{123456, "123456"},
                        Case{100000, "100000"}, Case{1000000, "1e+06"}, Case{1234567, "1.234567e+06"},
                        Case{0.0001, "0.0001"}, Case{0.00001, "1e-05"}, Case{0.000015, "1.5e-05"},
                        Case{123.456, "123.456"}, Case{1e21, "1e+21"}, Case{1e100, "1e+100"},
                        Case{5e-324, "5e-324"}, Case{-0.00012, "-0.00012"}, Case{999999.5, "999999.5"},
                        Case{1.7976931348623157e308, "1.7976931348623157e+308"}}) {
    EXPECT_EQ(FormatFloat(c.in), c.want) << c.want;
  }
}

TEST(MarshalJSONTest, StringEscapes) {
  struct Case {
    std::string in;
    std::string want;
  };
  for (const Case& c : {
           Case{"plain é ✓", "\"plain é ✓\""},
           Case{"<a&b>", R"("\u003ca\u0026b\u003e")"},
           Case{std::string("\x01\b\f\n\r\t\"\\\x7f", 9), R"("\u0001\u0008\u000c\n\r\t\"\\)" "\x7f\""},
           Case{std::string("nul\0x", 5), R"("nul\u0000x")"},
           Case{"line\xe2\x80\xa8para\xe2\x80\xa9", R"("line\u2028para\u2029")"},
           Case{"a\xff" "b", R"("a\ufffdb")"},
           Case{"\xc0\xaf", R"("\ufffd\ufffd")"},          // overlong
           Case{"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate
           Case{"end\xe2\x82", R"("end\ufffd\ufffd")"},      // cut short
           Case{"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // past U+10FFFF
           Case{"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
       }) {
    std::string out;
    AppendJSONString(&out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

TEST(MarshalJSONTest, ValuesAndOrder) {
  nlohmann::ordered_json o = {{"z", 1}, {"a", nullptr}, {"m", {true, false, -7, 2.5, 1e6}}};
  o["u"] = std::numeric_limits<uint64_t>::max();
  // The largest uint64_t goes through the unsigned path and is written in full.
  EXPECT_EQ(MarshalJSON(o), R"({"z":1,"a":null,"m":[true,false,-7,2.5,1e+06],"u":18446744073709551615})");
  nlohmann::json sorted = {{"z", 1}, {"a", {{"y", "<"}, {"b", 0.5}}}};
  // With json the keys come out sorted at every level, nested objects included.
  EXPECT_EQ(MarshalJSON(sorted), R"({"a":{"b":0.5,"y":"\u003c"},"z":1})");

  nlohmann::json bad = {{"x", std::nan("")}};
  std::string text = "unchanged";
  // EncodeJSON names the kind of value it rejects, while MarshalJSON writes null in its place.
  EXPECT_EQ(EncodeJSON(bad, &text).Message(), "json: unsupported value: NaN");
  EXPECT_EQ(MarshalJSON(bad), R"({"x":null})");
  EXPECT_EQ(EncodeJSON(nlohmann::json(-std::numeric_limits<double>::infinity()), &text).Message(),
            "json: unsupported value: -Inf");
}

TEST(UnmarshalJSONTest, FieldMatching) {
  Rec r{"keep", 9, {1, 2}};
  // A false error value means success; Extra has no field and is ignored.
  ASSERT_FALSE(UnmarshalJSON(R"({"name":"lower","Extra":1})", &r));
  EXPECT_EQ(r.Name, "lower");  // matched ignoring case
  EXPECT_EQ(r.Count, 9);       // missing member keeps the value
  EXPECT_EQ(r.List, (std::vector<int>{1, 2}));

  // The exact Name wins over NAME; null keeps Count as it was but empties List.
  ASSERT_FALSE(UnmarshalJSON(R"({"NAME":"folded","Name":"exact","List":null,"Count":null})", &r));
  EXPECT_EQ(r.Name, "exact");
  EXPECT_EQ(r.Count, 9);
  EXPECT_TRUE(r.List.empty());

  ASSERT_FALSE(UnmarshalJSON(R"({"List":[3]})", &r));
  EXPECT_EQ(r.List, (std::vector<int>{3}));

  // A wrong member type, a list given as an object and a syntax error each come back as an error
  // value.
  EXPECT_TRUE(UnmarshalJSON(R"({"Count":"x"})", &r));
  EXPECT_TRUE(UnmarshalJSON(R"({"List":{}})", &r));
  EXPECT_TRUE(UnmarshalJSON("{", &r));
  nlohmann::json j;
  EXPECT_TRUE(ParseJSON("[1,", &j));
}

}  // namespace
}  // namespace store
