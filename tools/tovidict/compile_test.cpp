/*
 * Tests the dictionary compiler at three stages: ReadSources parses a folder of tab-separated
 * sources into a Dictionary and a list of warnings, BuildRecords turns that Dictionary into a map
 * of store keys to JSON values, and Compile writes the store file. Every test builds its sources
 * in a fresh TempDir with kElements as the element file the other files refer to. Error messages
 * are checked by substring, each expected as the folder path, a slash, then "file:line: message".
 */
#include "tools/tovidict/compile.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "store/store.h"
#include "testing/files.h"

namespace tovidict {
namespace {

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

// The element names every case builds on, so that 98, 93, 355, 1018 and C001 resolve; the "#" line
// is a comment and is not a record.
const char kElements[] =
    "# simple and composite elements\n"
    "98\tEntity Identifier Code\n"
    "93\tName\n"
    "355\tUnit or Basis for Measurement Code\n"
    "1018\tExponent\n"
    "C001\tComposite Unit of Measure\n";

TEST(ReadSourcesTest, MalformedSourcesNameFileAndLine) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string want;  // file:line: message
  };
  // Cases that point back at an earlier definition stop their expected text at "at ", so only the
  // part before the earlier file's location is matched.
  const Case cases[] = {
      {"too few fields", {{"segments.tsv", "\nN1\tName\n"}}, "segments.tsv:2: expected 3 tab-separated fields, got 2"},
      {"too many fields", {{"codes.tsv", "98\tST\tShip To\textra\n"}}, "codes.tsv:1: expected 3 tab-separated fields, got 4"},
      {"unknown element", {{"segments.tsv", "N1\tName\t98,9999\n"}}, "segments.tsv:1: unknown element 9999"},
      {"empty list item", {{"segments.tsv", "N1\tName\t98,,93\n"}}, "segments.tsv:1: invalid element ID \"\" in list"},
      {"blank around a field", {{"segments.tsv", "N1\tName \t98\n"}}, "segments.tsv:1: field \"Name \" has leading or trailing blanks"},
      {"empty field", {{"codes.tsv", "98\t\tShip To\n"}}, "codes.tsv:1: empty field"},
      {"lower-case segment ID", {{"segments.tsv", "n1\tName\t98\n"}}, "segments.tsv:1: invalid segment ID \"n1\""},
      {"segment in two files",
       {{"segments.tsv", "N1\tName\t98,93\n"}, {"segments_hc.tsv", "\nN1\tName\t98\n"}},
       "segments_hc.tsv:2: segment N1 is already defined at "},
      {"element renamed in another file",
       {{"elements_hc.tsv", "98\tEntity ID Code\n"}},
       "elements_hc.tsv:1: element 98 is named \"Entity ID Code\" here but \"Entity Identifier Code\" at "},
      {"code redefined",
       {{"codes.tsv", "98\tST\tShip To\n"}, {"codes_hc.tsv", "98\tST\tShip-to\n"}},
       "codes_hc.tsv:1: code ST of element 98 is defined as \"Ship-to\" here but \"Ship To\" at "},
      {"composite defined twice", {{"composites.tsv", "C001\t355\nC001\t355,1018\n"}}, "composites.tsv:2: composite C001 is already defined"},
      {"composite without a name", {{"composites.tsv", "C002\t355\n"}}, "composites.tsv:1: composite C002 has no entry in the element files"},
  };
  // Each case gets its own folder, so files written for one case never reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "elements.tsv", kElements);
    for (const auto& [name, text] : c.files) WriteFile(dir / name, text);
    Dictionary dict;
    std::vector<std::string> warnings;
    errs::Error err = ReadSources(dir.path(), &dict, &warnings);
    ASSERT_TRUE(err);
    // A substring match rather than equality, because one error may carry several problems.
    EXPECT_NE(err.Message().find(dir.path() + "/" + c.want), std::string::npos) << err.Message();
  }
}

TEST(ReadSourcesTest, ReportsEveryProblemNotJustTheFirst) {
  TempDir dir;
  WriteFile(dir / "elements.tsv", kElements);
  WriteFile(dir / "segments.tsv", "N1\tName\t98,7\nN2\tAdditional Name Information\n");
  Dictionary dict;
  std::vector<std::string> warnings;
  errs::Error err = ReadSources(dir.path(), &dict, &warnings);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("segments.tsv:1: unknown element 7"), std::string::npos);
  EXPECT_NE(err.Message().find("segments.tsv:2: expected 3"), std::string::npos);
}

// A small valid source set: comments, blank lines, CRLF line ends, a repeated
// identical element and code across files, and codes of an unused element.
void WriteValidSources(const TempDir& dir) {
  WriteFile(dir / "elements.tsv", kElements);
  WriteFile(dir / "elements_hc.tsv", "98\tEntity Identifier Code\r\n980\tUnused Element\r\n");
  // C001 lists 355 twice; both uses are kept, giving components 1 and 3 with the same ID.
  WriteFile(dir / "composites.tsv", "C001\t355,1018,355\n");
  WriteFile(dir / "segments.tsv", "# name segment\n\nN1\tName\t98,93\nMEA\tMeasurements\tC001\n");
  WriteFile(dir / "codes.tsv", "98\tST\tShip To\n98\tBT\tBill-to-Party\n355\tEA\tEach\n");
  WriteFile(dir / "codes_hc.tsv", "98\tST\tShip To\n980\tX\tSomething <&>\n");
  // Element 672 is in no element file: this gives a warning, yet its code is still compiled.
  WriteFile(dir / "codes_more.tsv", "#\n672\tA\tOf an element no file names\n");
  // Not a source: it adds no record and raises no field-count error although it has two fields.
  WriteFile(dir / "notes.txt", "not a source\tat all\n");
}

TEST(BuildRecordsTest, KeysAndValuesFollowTheKeyScheme) {
  TempDir dir;
  WriteValidSources(dir);
  Dictionary dict;
  std::vector<std::string> warnings;
  ASSERT_FALSE(ReadSources(dir.path(), &dict, &warnings));
  // The order is asserted: the codes_more.tsv warning comes before the codes_hc.tsv one.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("codes_more.tsv:2: warning: codes of element 672"), std::string::npos);
  EXPECT_NE(warnings[1].find("codes_hc.tsv:2: warning: codes of element 980"), std::string::npos);

  std::map<std::string, std::string> want = {
      {"s#N1", R"({"SegmID":"N1","SegmName":"Name"})"},
      {"e#N1_1", R"({"CountID":1,"ElemID":"98","SegmID":"N1","ElemName":"Entity Identifier Code"})"},
      {"e#N1_2", R"({"CountID":2,"ElemID":"93","SegmID":"N1","ElemName":"Name"})"},
      {"s#MEA", R"({"SegmID":"MEA","SegmName":"Measurements"})"},
      {"e#MEA_1", R"({"CountID":1,"ElemID":"C001","SegmID":"MEA","ElemName":"Composite Unit of Measure"})"},
      {"u#C001_1", R"({"CountID":1,"SubelemID":"355","ElemID":"C001","SubelemName":"Unit or Basis for Measurement Code"})"},
      {"u#C001_2", R"({"CountID":2,"SubelemID":"1018","ElemID":"C001","SubelemName":"Exponent"})"},
      {"u#C001_3", R"({"CountID":3,"SubelemID":"355","ElemID":"C001","SubelemName":"Unit or Basis for Measurement Code"})"},
      {"d#98_ST", R"({"DefID":"98_ST","ElemID":"98","Code":"ST","Definition":"Ship To"})"},
      {"d#98_BT", R"({"DefID":"98_BT","ElemID":"98","Code":"BT","Definition":"Bill-to-Party"})"},
      {"d#355_EA", R"({"DefID":"355_EA","ElemID":"355","Code":"EA","Definition":"Each"})"},
      {"d#980_X", R"({"DefID":"980_X","ElemID":"980","Code":"X","Definition":"Something \u003c\u0026\u003e"})"},
      {"d#672_A", R"({"DefID":"672_A","ElemID":"672","Code":"A","Definition":"Of an element no file names"})"},
  };
  // The whole map is compared, so any extra or missing record fails.
  EXPECT_EQ(BuildRecords(dict), want);
}

TEST(CompileTest, WritesTheSameBytesEveryTime) {
  TempDir dir;
  WriteValidSources(dir);
  const std::string out = dir / "edix125.kv";
  // The stale content must be gone after compiling, not kept or appended to.
  WriteFile(dir / "edix125.kv", "stale bytes of an older dictionary");
  std::vector<std::string> warnings;
  ASSERT_FALSE(Compile(::fs::PosixFileSystem(), dir.path(), out, &warnings));
  const std::string first = ReadFile(out);
  ASSERT_FALSE(Compile(::fs::PosixFileSystem(), dir.path(), out, &warnings));
  // Two compilations of the same sources must match byte for byte.
  EXPECT_EQ(ReadFile(out), first);
  EXPECT_EQ(first.find("stale"), std::string::npos);

  std::unique_ptr<store::Store> store;
  ASSERT_FALSE(store::Store::New(::fs::PosixFileSystem(), out, &store));
  // The same count of 13 that BuildRecords gives for these sources.
  EXPECT_EQ(store->GetKeys("", -1).size(), 13u);
  std::string json;
  ASSERT_FALSE(store->GetBytes("e#N1_1", &json));
  EXPECT_EQ(json, R"({"CountID":1,"ElemID":"98","SegmID":"N1","ElemName":"Entity Identifier Code"})");
  store->Close();
}

// segments.tsv has only two fields, so Compile fails and must also remove the older output rather
// than leave it.
TEST(CompileTest, MalformedSourcesLeaveNoDictionaryBehind) {
  TempDir dir;
  WriteFile(dir / "elements.tsv", kElements);
  WriteFile(dir / "segments.tsv", "N1\tName\n");
  const std::string out = dir / "edix125.kv";
  WriteFile(dir / "edix125.kv", "an older dictionary");
  std::vector<std::string> warnings;
  EXPECT_TRUE(Compile(::fs::PosixFileSystem(), dir.path(), out, &warnings));
  EXPECT_FALSE(fs::exists(out));
}

// Only the output's parent folder exists; the source folder does not.
TEST(CompileTest, MissingFolderIsAnError) {
  std::vector<std::string> warnings;
  TempDir dir;
  EXPECT_TRUE(Compile(::fs::PosixFileSystem(), dir / "absent", dir / "out.kv", &warnings));
}

}  // namespace
}  // namespace tovidict
