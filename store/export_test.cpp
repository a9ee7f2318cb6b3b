/*
 * Tests JSON export and import and CSV import on a store file in a TempDir, and checks the CSV
 * reader's error messages. Each test opens db.kv, and the import tests load into a second store on
 * other.kv. The expected strings pin the exact bytes read back, which shows how numbers are
 * re-encoded as floats and how repeated keys, blank keys and repeated column names are resolved.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "store/csv.h"
#include "store/store.h"
#include "store/test_util.h"

namespace store {
namespace {

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { s_ = MustOpen(dir_ / "db.kv"); }
  // Uses the same folder as db.kv, so ImportCSVKeyIndex removes the file between its cases.
  std::unique_ptr<Store> OpenOther() { return MustOpen(dir_ / "other.kv"); }

  TempDir dir_;
  std::unique_ptr<Store> s_;
};

TEST_F(ExportTest, EmptyStore) {
  std::ostringstream out;
  ASSERT_FALSE(s_->ExportJSON(out));
  EXPECT_EQ(out.str(), "{\n\n}\n");
}

TEST_F(ExportTest, EntriesAsStored) {
  ASSERT_FALSE(s_->Put("a", 1));
  ASSERT_FALSE(s_->Put("b", "x"));
  std::ostringstream out;
  ASSERT_FALSE(s_->ExportJSON(out));
  // Iteration order is not fixed, so either order is accepted.
  EXPECT_TRUE(out.str() == "{\n \"a\" : 1,\n \"b\" : \"x\"\n}\n" || out.str() == "{\n \"b\" : \"x\",\n \"a\" : 1\n}\n")
      << out.str();

  std::ostringstream one;
  ASSERT_FALSE(s_->ExportKeyJSON(one, "b"));
  EXPECT_EQ(one.str(), "{\n \"b\" : \"x\"\n}\n");
  std::ostringstream prefixed;
  ASSERT_FALSE(s_->ExportKeysJSON(prefixed, "a"));
  EXPECT_EQ(prefixed.str(), "{\n \"a\" : 1\n}\n");

  std::ostringstream missing;
  EXPECT_EQ((s_->ExportKeyJSON(missing, "nope")).Message(), ErrKeyNotFound.Message());
  // A missing key fails after the opening brace has already been written.
  EXPECT_EQ(missing.str(), "{\n");
}

// After the round trip, 1000000 reads back as 1e+06 and 0.00001 as 1e-05, while 3 and 123456 keep
// their form. Object members come back sorted, < and > are escaped, and 2.50 becomes 2.5.
TEST_F(ExportTest, ImportJSONRoundTripReencodes) {
  ASSERT_FALSE(s_->PutJSON("three", "3"));
  ASSERT_FALSE(s_->PutJSON("million", "1000000"));
  ASSERT_FALSE(s_->PutJSON("small", "0.00001"));
  ASSERT_FALSE(s_->PutJSON("plain", "123456"));
  ASSERT_FALSE(s_->PutJSON("obj", R"({"z":[1,2.50,{"q":10000000}],"a":"<x>"})"));
  std::ostringstream out;
  ASSERT_FALSE(s_->ExportJSON(out));

  auto other = OpenOther();
  std::istringstream in(out.str());
  ASSERT_FALSE(other->ImportJSON(in));
  EXPECT_EQ(other->GetKeys("", -1).size(), 5u);
  EXPECT_EQ(MustGetBytes(other.get(), "three"), "3");
  EXPECT_EQ(MustGetBytes(other.get(), "million"), "1e+06");
  EXPECT_EQ(MustGetBytes(other.get(), "small"), "1e-05");
  EXPECT_EQ(MustGetBytes(other.get(), "plain"), "123456");
  EXPECT_EQ(MustGetBytes(other.get(), "obj"), R"({"a":"\u003cx\u003e","z":[1,2.5,{"q":1e+07}]})");
}

TEST_F(ExportTest, ImportJSONErrorsStoreNothing) {
  // The inputs are an array, an unclosed object, empty text and a bare string.
  for (const char* text : {"[1,2]", "{\"a\":1", "", "\"x\""}) {
    std::istringstream in(text);
    EXPECT_TRUE(s_->ImportJSON(in)) << text;
  }
  // This nesting exceeds kMaxImportDepth, so it is refused before parsing.
  std::istringstream deep(std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_TRUE(s_->ImportJSON(deep));
  std::istringstream blank(R"({"":1,"ok":2})");  // a member that cannot be stored is skipped
  EXPECT_FALSE(s_->ImportJSON(blank));
  EXPECT_EQ(s_->GetKeys("", -1), std::vector<std::string>{"ok"});
}

TEST_F(ExportTest, ImportCSVColumnTyping) {
  // The "x" in row 2 makes the whole qty column text, so the first row's 3 is stored as the string
  // "3".
  std::istringstream in("id,name,qty\n7,apple,3\n8,pear,x\n");
  ASSERT_FALSE(s_->ImportCSV(in, 0));
  EXPECT_EQ(MustGetBytes(s_.get(), "7"), R"({"id":7,"name":"apple","qty":"3"})");
  EXPECT_EQ(MustGetBytes(s_.get(), "8"), R"({"id":8,"name":"pear","qty":"x"})");
  EXPECT_EQ(s_->GetKeys("", -1).size(), 2u);
}

TEST_F(ExportTest, ImportCSVRowsAndKeys) {
  // Quoted fields, CRLF, an empty number, a repeated key, a blank key, a
  // value that reads as a number only outside JSON (NaN), and a column
  // name used twice.
  std::istringstream in(
      "k,v,n,f,v\r\n"
      "\"a,1\",\"say \"\"hi\"\"\nbye\",1e6,NaN,first\r\n"
      "b,,,1,second\n"
      "\n"
      "b,2,+5,2,third\n"
      ",9,9,9,9\n");
  // Column v repeats, so the later value "first" wins. Key b's third row replaces its second. The
  // blank-key row is not stored. NaN makes f a text column, "+5" reads as 5 and 1e6 reads as
  // 1e+06.
  ASSERT_FALSE(s_->ImportCSV(in, 0));
  EXPECT_EQ(s_->GetKeys("", -1).size(), 2u);
  EXPECT_EQ(MustGetBytes(s_.get(), "a,1"), R"({"f":"NaN","k":"a,1","n":1e+06,"v":"first"})");
  EXPECT_EQ(MustGetBytes(s_.get(), "b"), R"({"f":"2","k":"b","n":5,"v":"third"})");
}

TEST_F(ExportTest, ImportCSVKeyIndex) {
  struct Case {
    std::string table;
    int key_index;
    errs::Error want;
    size_t stored;
  };
  // Key index 2 of 2 columns is refused. Index -1 gives empty keys, so nothing is stored. A header
  // with no rows, or empty input, succeeds and stores nothing.
  for (const Case& c : {Case{"id,name\n1,a\n", 2, ErrInvalidKeyIndex, 0}, Case{"id,name\n1,a\n", -1, {}, 0},
                        Case{"id,name\n1,a\n", 1, {}, 1}, Case{"id,name\n", 0, {}, 0}, Case{"", 0, {}, 0}}) {
    auto other = OpenOther();
    std::istringstream in(c.table);
    EXPECT_EQ(other->ImportCSV(in, c.key_index).Message(), c.want.Message()) << c.table << c.key_index;
    EXPECT_EQ(other->GetKeys("", -1).size(), c.stored);
    other->Close();
    // Removing the file makes each case start from an empty store.
    std::remove((dir_ / "other.kv").c_str());
  }
  // The cases only touch other.kv, so db.kv was never written.
  EXPECT_EQ(FileSize(dir_ / "db.kv"), 0);
}

TEST(ReadCSVTest, SyntaxErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : {Case{"a,b\n1\n", "record on line 2: wrong number of fields"},
                        Case{"a,b\nx\"y,2\n", "parse error on line 2, column 2: bare \" in non-quoted field"},
                        Case{"a\n\"open\n", "parse error on line 2, column 7: extraneous or missing \" in quoted-field"},
                        Case{"a\n\"x\"y\n", "parse error on line 2, column 3: extraneous or missing \" in quoted-field"}}) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(ReadCSV(c.text, &rows).Message(), c.message) << c.text;
  }
  std::vector<std::vector<std::string>> rows;
  // The trailing comma yields an empty third field, "" is an empty field, "q""" reads as q", and a
  // last row with no newline is kept.
  ASSERT_FALSE(ReadCSV("a,b,\n\"\",\"q\"\"\",z", &rows));
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"a", "b", ""}, {"", "q\"", "z"}}));
}

}  // namespace
}  // namespace store
