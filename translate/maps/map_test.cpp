#include "translate/maps/map.h"
#include "translate/maps/mapstore.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/memfs.h"
#include "store/json.h"
#include "store/store.h"
#include "testing/fields.h"
#include "testing/files.h"

namespace translate {
namespace {

namespace fs = std::filesystem;

TransField makeField(int32_t given, std::string segm, int32_t index, std::string name, std::string val,
                     bool mapped) {
  TransField f;
  f.GivenIndex = given;
  f.GivenName = segm + "_" + name;
  f.Mapped = mapped;
  f.SegmID = std::move(segm);
  f.Index = index;
  f.Name = std::move(name);
  f.Val = std::move(val);
  return f;
}

TransGroup makeGroup(int32_t given, std::string meta_id, std::string segm, std::vector<TransField> fields) {
  TransGroup g;
  g.GivenIndex = given;
  g.MetaID = std::move(meta_id);
  g.SegmID = std::move(segm);
  g.Fields = std::move(fields);
  return g;
}

// ---- stored form ----

TEST(MapJSON, WritesKeysInOrderCompactAndEscaped) {
  Map m;
  m.MapID = "id1";
  m.MapName = "A<B>&C";
  m.TransType = Direction::CsvToEdi;
  m.UseCRLF = true;
  m.OnError = OnErrorAction::NextMap;
  TransField f = makeField(2, "BEG", 3, "PO", "x\"y", true);
  f.IsFunc = true;
  f.FnName = "fn";
  m.Groups.push_back(makeGroup(1, "BEG - Beginning", "BEG", {f}));
  m.Pre.push_back(Task{7, 200, "p"});

  const std::string want =
      R"({"MapID":"id1","MapName":"A\u003cB\u003e\u0026C","TransRelease":"","SampleFile":"",)"
      R"("InputDir":"","OutputDir":"","TransType":1,"OutputFile":"",)"
      R"("Groups":[{"GivenIndex":1,"MetaID":"BEG - Beginning","SegmID":"BEG","Mandatory":false,"Fields":[)"
      R"({"GivenIndex":2,"GivenName":"BEG_PO","Mapped":true,"UsePrevIfNull":false,"CombineValues":false,)"
      R"("Mandatory":false,"SegmID":"BEG","Index":3,"Name":"PO","Val":"x\"y","IsConst":false,"IsFunc":true,)"
      R"("FnName":"fn"}]}],"Pre":[{"TaskType":7,"InFlag":200,"Param1":"p"}],"Post":[],)"
      R"("ElemSep":"","SegmSep":"","UseCRLF":true,"FieldSep":"","CombineSep":"","ISACtrl":0,"GSCtrl":0,)"
      R"("STCtrl":0,"OnError":1,"AutoDelete":false,"LastModified":""})";
  const std::string text = store::MarshalRecord(m);
  EXPECT_EQ(text, want);

  // Read back and written again: every stored field survives.
  Map back;
  ASSERT_FALSE(store::UnmarshalJSON(text, &back));
  EXPECT_EQ(store::MarshalRecord(back), want);
  ASSERT_EQ(back.Groups.size(), 1u);
  ASSERT_EQ(back.Groups[0].Fields.size(), 1u);
  EXPECT_EQ(back.MapName, "A<B>&C");
  EXPECT_EQ(back.Pre[0].InFlag, 200);

  // The acknowledgments' number, once there is one, follows the others.
  m.Numbers = ControlNumbers{1, 2, 3, 4};
  const std::string with_ack = store::MarshalRecord(m);
  EXPECT_NE(with_ack.find(R"("ISACtrl":1,"GSCtrl":2,"STCtrl":3,"AckCtrl":4,"OnError":1)"), std::string::npos)
      << with_ack;
  ASSERT_FALSE(store::UnmarshalJSON(with_ack, &back));
  EXPECT_EQ(back.Numbers, (ControlNumbers{1, 2, 3, 4}));
}

TEST(MapJSON, ReadsAnyKeyCaseIgnoresUnknownKeysAndNullLists) {
  const std::string text =
      R"({"mapid":"X","MAPNAME":"n","useCrLf":true,"Extra":{"a":[1,2]},"pre":null,"POST":null,)"
      R"("groups":[{"metaid":"m","FIELDS":[{"segmid":"N1","INDEX":2,"Comment":"t","Mapped":true}]},)"
      R"({"MetaID":"k","Fields":null}]})";
  Map m;
  ASSERT_FALSE(store::UnmarshalJSON(text, &m));
  EXPECT_EQ(m.MapID, "X");
  EXPECT_EQ(m.MapName, "n");
  EXPECT_TRUE(m.UseCRLF);
  EXPECT_TRUE(m.Pre.empty());
  EXPECT_TRUE(m.Post.empty());
  ASSERT_EQ(m.Groups.size(), 2u);
  EXPECT_EQ(m.Groups[0].MetaID, "m");
  ASSERT_EQ(m.Groups[0].Fields.size(), 1u);
  EXPECT_EQ(m.Groups[0].Fields[0].SegmID, "N1");
  EXPECT_EQ(m.Groups[0].Fields[0].Index, 2);
  EXPECT_TRUE(m.Groups[0].Fields[0].Mapped);
  EXPECT_TRUE(m.Groups[1].Fields.empty());
  // Missing keys stay at zero, not at the defaults of a new map.
  EXPECT_EQ(m.LastModified, "");
  EXPECT_EQ(m.OutputFile, "");
  EXPECT_FALSE(m.AutoDelete);
  EXPECT_EQ(m.OnError, OnErrorAction::StopRun);
}

// Stored numbers other than 0 and 1 read back as they were written.
TEST(MapJSON, DirectionAndOnErrorKeepOtherNumbers) {
  Map m;
  ASSERT_FALSE(store::UnmarshalJSON(R"({"TransType":2,"OnError":7})", &m));
  EXPECT_TRUE(m.IsCsvToEdi());
  EXPECT_FALSE(m.StopsRunOnError());
  const std::string text = store::MarshalRecord(m);
  EXPECT_NE(text.find(R"("TransType":2,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("OnError":7,)"), std::string::npos) << text;
}

// The sample document is a list of segments, each its GivenIndex and value
// pairs flat, after every older member, and written only when there is one.
TEST(MapJSON, SampleSegmentsAreFlatPairs) {
  Map m;
  m.RowsMakeDocuments = true;
  m.SampleSegments = {{{{3, "PO-1"}, {5, "20230115"}}}, {{{12, "say \"hi\""}}}};
  const std::string text = store::MarshalRecord(m);
  EXPECT_TRUE(text.ends_with(R"("RowsMakeDocuments":true,"SampleSegments":[[3,"PO-1",5,"20230115"],[12,"say \"hi\""]]})"))
      << text;
  Map back;
  ASSERT_FALSE(store::UnmarshalJSON(text, &back));
  EXPECT_EQ(back.SampleSegments, m.SampleSegments);
}

TEST(MapJSON, RefusesRecordsOfTheWrongShape) {
  for (const char* text : {R"("just text")", R"([1,2])", R"({"Groups":5})", R"({"Groups":["x"]})",
                           R"({"TransType":"one"})", R"({"UseCRLF":1})", R"({"MapName":[]})", "{\"MapID\":",
                           R"({"SampleSegments":[[3]]})", R"({"SampleSegments":[["3","x"]]})",
                           R"({"SampleSegments":[[3,4]]})", R"({"SampleSegments":[[1.5,"x"]]})",
                           R"({"SampleSegments":[[true,"x"]]})", R"({"SampleSegments":[{"Field":3}]})",
                           R"({"SampleSegments":[3,"x"]})", R"({"SampleSegments":[[3,"x",5]]})"}) {
    Map m;
    EXPECT_TRUE(store::UnmarshalJSON(text, &m)) << text;
  }
  Map m;
  m.MapName = "kept";
  EXPECT_FALSE(store::UnmarshalJSON("null", &m));
  EXPECT_EQ(m.MapName, "kept");
}

// Each stored type's table: every data member is in it, written under its
// name and read back under any letter case. The control numbers' record
// ("ctrl#") has the table of the map's numbers.
template <class R>
class StoredFieldsTest : public ::testing::Test {};
using StoredTypes = ::testing::Types<Task, TransField, TransGroup, Map>;
TYPED_TEST_SUITE(StoredFieldsTest, StoredTypes);

TYPED_TEST(StoredFieldsTest, EveryFieldRoundTrips) { testfields::ExpectEveryFieldRoundTrips<TypeParam>(); }

// Every map stored by an earlier version loads, and writes back the bytes it
// was stored as: users' tools compare stored and exported maps.
TEST(MapJSON, StoredMapsOfEarlierVersionsWriteBackUnchanged) {
  const fs::path file = fs::path(TOVI_SHARED_DIR) / "compat-4.0.11" / "maps.kv";
  if (!fs::is_regular_file(file)) GTEST_SKIP() << file << " is absent";
  std::unique_ptr<store::Store> s;
  ASSERT_FALSE(store::Store::NewReadOnly(::fs::PosixFileSystem(), file.string(), &s));
  const std::vector<std::string> keys = s->GetKeys("", -1);
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    std::string stored;
    ASSERT_FALSE(s->GetBytes(key, &stored));
    Map m;
    ASSERT_FALSE(store::UnmarshalJSON(stored, &m));
    EXPECT_EQ(store::MarshalRecord(m), stored);
    // They keep the behaviour they had before these settings existed.
    EXPECT_EQ(m.KeyRule, 0);
    EXPECT_EQ(m.OnUnexpected, UnexpectedData::Warn);
    EXPECT_EQ(m.MatchColumns, ColumnMatch::ByPosition);
  }
  s->Close();
  std::vector<Map> maps;
  ASSERT_FALSE(MapStore(::fs::PosixFileSystem(), file.string()).LoadMaps(&maps));
  EXPECT_EQ(maps.size(), keys.size());
}

// ---- operations on a map ----

TEST(Map, NewMapDefaults) {
  Map m = NewMap();
  EXPECT_TRUE(std::regex_match(m.MapID, std::regex("[0-9a-f]{32}"))) << m.MapID;
  EXPECT_NE(NewMap().MapID, m.MapID);
  EXPECT_EQ(m.MapName, "New Translation");
  EXPECT_EQ(m.OutputFile, "$Input_$DateTime_$Nanosec_out.txt");
  EXPECT_EQ(m.ElemSep, "*");
  EXPECT_EQ(m.SegmSep, "~");
  EXPECT_EQ(m.FieldSep, ",");
  EXPECT_EQ(m.CombineSep, ":");
  EXPECT_TRUE(m.UseCRLF);
  EXPECT_TRUE(m.AutoDelete);
  EXPECT_EQ(m.TransType, Direction::EdiToCsv);
  EXPECT_EQ(m.OnError, OnErrorAction::StopRun);
  EXPECT_EQ(m.OnUnexpected, UnexpectedData::Fail);
  EXPECT_EQ(m.MatchColumns, ColumnMatch::ByName);
  EXPECT_EQ(m.Numbers, ControlNumbers{});
  EXPECT_TRUE(m.Groups.empty() && m.Pre.empty() && m.Post.empty());
  EXPECT_EQ(m.TransRelease + m.SampleFile + m.InputDir + m.OutputDir + m.LastModified, "");
  // An empty list is stored as an empty array, not null.
  EXPECT_NE(store::MarshalRecord(m).find(R"("Groups":[],"Pre":[],"Post":[])"), std::string::npos);
}

Map twoGroupMap() {
  Map m;
  m.Groups.push_back(makeGroup(1, "BEG - Beginning", "BEG",
                               {makeField(2, "BEG", 1, "A", "1", true), makeField(3, "BEG", 2, "X", "x", false)}));
  m.Groups.push_back(makeGroup(4, "N1 - Ship To", "N1",
                               {makeField(5, "N1", 2, "B", "", true), makeField(6, "N3", 1, "C", "3", true)}));
  return m;
}

TEST(Map, GetMappedFieldsHandsOutTheMapsOwnFieldsInOrder) {
  Map m = twoGroupMap();
  std::vector<TransField*> got = m.GetMappedFields();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], &m.Groups[0].Fields[0]);
  EXPECT_EQ(got[1], &m.Groups[1].Fields[0]);
  EXPECT_EQ(got[2], &m.Groups[1].Fields[1]);
  got[0]->UsePrevIfNull = true;
  EXPECT_TRUE(m.Groups[0].Fields[0].UsePrevIfNull);

  EXPECT_TRUE(Map().GetMappedFields().empty());
}

// A built group finds its map group by Key under a key rule; in maps stored
// before the rule, by MetaID first, then, for a segment without an
// identifying qualifier (Key = segment ID), by the first group of its
// segment.
TEST(Map, FindGroupForFollowsTheKeyRule) {
  Map m;
  m.Groups = {makeGroup(1, "N1 - Ship To", "N1", {}), makeGroup(2, "N1 - Bill To", "N1", {}),
              makeGroup(3, "PO1 - Each", "PO1", {})};
  m.Groups[0].Key = "N1 ST";
  m.Groups[1].Key = "N1 BT";
  m.Groups[2].Key = "PO1";
  struct Case {
    int32_t rule;
    const char* metaId;
    const char* segm;
    const char* key;
    int want;  // index in m.Groups, -1 none
  } cases[] = {
      {0, "N1 - Bill To", "N1", "", 1},  // by name
      {0, "N1 - Ship From", "N1", "", -1},  // another qualifier: another group
      {0, "PO1 - Case", "PO1", "PO1", 2},  // no qualifier: the first PO1 group
      {0, "PO1 - Case", "PO1", "", -1},
      {0, "REF - Department", "REF", "REF", -1},
      {1, "N1 - Ship To", "N1", "N1 BT", 1},  // the key wins over the name
      {1, "PO1 - Case", "PO1", "PO1", 2},
      {1, "N1 - Ship From", "N1", "N1 SF", -1},  // no fallback under a rule
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.metaId) + " / " + c.key);
    m.KeyRule = c.rule;
    TransGroup built;
    built.MetaID = c.metaId;
    built.SegmID = c.segm;
    built.Key = c.key;
    const Map& cm = m;
    EXPECT_EQ(cm.FindGroupFor(built), c.want < 0 ? nullptr : &m.Groups[static_cast<size_t>(c.want)]);
  }
}

TEST(Map, ExampleCSV) {
  struct Case {
    const char* name;
    Map map;
    std::string want;
  };
  Map quoted;
  quoted.Groups.push_back(makeGroup(1, "PO1", "PO1", {makeField(2, "PO1", 1, "Desc", "3\" pipe, \"std\"", true)}));
  quoted.Groups[0].Fields[0].GivenName = "say \"hi\"";
  const Case cases[] = {
      {"no mapped fields", Map(), "\n"},
      {"unmapped skipped, empty value", twoGroupMap(), "\"BEG_A\",\"N1_B\",\"N3_C\"\n\"1\",\"\",\"3\""},
      {"quotes doubled", quoted, "\"say \"\"hi\"\"\"\n\"3\"\" pipe, \"\"std\"\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.map.ExampleCSV(), c.want) << c.name;
}

TEST(Map, FoldersDifferByIdentity) {
  const testfiles::TempDir scratch;
  const fs::path dir = scratch.path();
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  fs::create_directory_symlink(dir / "in", dir / "link");
  const std::string in = (dir / "in").string();
  struct Case {
    std::string output;
    bool same;
  };
  const Case cases[] = {
      {in, true},
      {in + "/", true},
      {(dir / "link").string(), true},
      {(dir / "out" / ".." / "in").string(), true},
      {(dir / "out").string(), false},
      {(dir / "IN").string(), false},
      {(dir / "missing").string(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckFoldersDiffer(::fs::PosixFileSystem(), in, c.output).Is(errs::Kind::kInvalidArgument), c.same)
        << c.output;
  }
  // Equal texts are the same folder even where nothing exists yet.
  const std::string gone = (dir / "gone").string();
  EXPECT_EQ(CheckFoldersDiffer(::fs::PosixFileSystem(), gone, gone).Message(),
            "input and output folder are the same folder: " + gone);
}

// The error folder in use and an archive folder must be neither the input
// nor the output folder; a folder inside the input folder is another one.
TEST(Map, ErrorAndArchiveFoldersDifferFromInputAndOutput) {
  const testfiles::TempDir scratch;
  const fs::path dir = scratch.path();
  for (const char* d : {"in", "out", "in/failed", "other"}) fs::create_directories(dir / d);
  fs::create_directory_symlink(dir / "out", dir / "link");
  Map m;
  m.InputDir = (dir / "in").string();
  m.OutputDir = (dir / "out").string();
  struct Case {
    std::string folder;
    bool same;
  };
  const Case cases[] = {
      {m.InputDir, true},
      {m.InputDir + "/", true},
      {m.OutputDir, true},
      {(dir / "link").string(), true},
      {(dir / "in" / "failed").string(), false},
      {(dir / "other").string(), false},
      {(dir / "missing").string(), false},
  };
  for (const Case& c : cases) {
    Map with = m;
    with.ErrorDir = c.folder;
    with.ArchiveDir = c.folder;
    EXPECT_EQ(CheckErrorFolderDiffers(::fs::PosixFileSystem(), with).Is(errs::Kind::kInvalidArgument), c.same)
        << c.folder;
    EXPECT_EQ(CheckArchiveFolderDiffers(::fs::PosixFileSystem(), with).Is(errs::Kind::kInvalidArgument), c.same)
        << c.folder;
  }
  // The default error folder is inside the input folder; no archive folder
  // is no clash.
  EXPECT_FALSE(CheckErrorFolderDiffers(::fs::PosixFileSystem(), m));
  EXPECT_FALSE(CheckArchiveFolderDiffers(::fs::PosixFileSystem(), m));
  // ...unless the output folder is that very folder.
  Map inside = m;
  inside.OutputDir = (dir / "in" / "failed").string();
  EXPECT_EQ(CheckErrorFolderDiffers(::fs::PosixFileSystem(), inside).Message(),
            "error folder is the input or output folder: " + inside.OutputDir);
}

// The kind tells the programs which of their texts to show.
TEST(Map, FolderExistsByKind) {
  const testfiles::TempDir scratch;
  const fs::path dir = scratch.path();
  fs::create_directories(dir / "in");
  std::ofstream(dir / "file") << "x";
  struct Case {
    std::string path;
    errs::Kind kind;
  } cases[] = {
      {(dir / "in").string(), errs::Kind::kOk},
      {(dir / "file").string(), errs::Kind::kOk},  // existence is all that is tested
      {"", errs::Kind::kInvalidArgument},
      {(dir / "missing").string(), errs::Kind::kNotFound},
      {(dir / "file" / "below").string(), errs::Kind::kNotFound},
      {(dir / std::string(300, 'a')).string(), errs::Kind::kIOError},  // name too long
  };
  for (const Case& c : cases) EXPECT_EQ(CheckFolderExists(::fs::PosixFileSystem(), c.path).kind(), c.kind) << c.path;
  EXPECT_EQ(CheckFolderExists(::fs::PosixFileSystem(), (dir / "missing").string()).Message(),
            "stat " + (dir / "missing").string() + ": no such file or directory");
}

TEST(Map, OutputFileNamePatterns) {
  for (const char* good : {"$Input_$DateTime_$Nanosec_out.txt", "$Input_$DateTime.csv", "back\\slash.csv",
                           "$Inputs.csv", "$Date$DateTime", "$Datetime", "plain.csv", "..csv"}) {
    EXPECT_FALSE(CheckOutputFileName(good)) << good;
  }
  // Macros are found as substrings: "$Datetime" is $Date and "time".
  const std::string macros = "the macros are $Input, $Date, $DateTime and $Nanosec.";
  struct Case {
    std::string pattern;
    std::string message;
  } cases[] = {
      {"", "Output file name is empty."},
      {".", "Output file name can not be \".\": it names a folder."},
      {"..", "Output file name can not be \"..\": it names a folder."},
      {"sub/$Input.csv", "Output file name can not contain /."},
      {"/tmp/out.csv", "Output file name can not contain /."},
      {"x/", "Output file name can not contain /."},
      {"$input.csv", "Output file name holds $input, which is not a macro: did you mean $Input?"},
      {"$Input_$datetime.csv", "Output file name holds $datetime, which is not a macro: did you mean $DateTime?"},
      {"$Input_$DATE.csv", "Output file name holds $DATE, which is not a macro: did you mean $Date?"},
      {"$Inptu.csv", "Output file name holds $Inptu, which is not a macro: did you mean $Input?"},
      {"$Input_$nanosecs", "Output file name holds $nanosecs, which is not a macro: did you mean $Nanosec?"},
      {"$Time.csv", "Output file name holds $Time, which is not a macro; " + macros},
      {"price$.csv", "Output file name holds a $ that starts no macro; " + macros},
      {"$$Input.csv", "Output file name holds a $ that starts no macro; " + macros},
  };
  for (const Case& c : cases) {
    const errs::Error err = CheckOutputFileName(c.pattern);
    EXPECT_TRUE(err.Is(errs::Kind::kInvalidArgument)) << c.pattern;
    EXPECT_EQ(err.Message(), c.message) << c.pattern;
  }
}

TEST(Map, CheckSeparatorTakesOneCharacterThatDataDoesNotHold) {
  for (const char* ok : {"*", "~", "|", "^", ":", "\x1f", "\n"}) {
    EXPECT_FALSE(CheckSeparator("element separator", ok)) << ok;
  }
  for (const char* bad : {"", "**", "a", "Z", "7", " ", "\"", "\xc2\xa7", "\xa7"}) {
    errs::Error err = CheckSeparator("element separator", bad);
    EXPECT_TRUE(err.Is(errs::Kind::kInvalidArgument));
    EXPECT_EQ(err.Message(), std::string("element separator must be one ASCII character that is not a letter, digit, "
                                         "space or double quote: \"") + bad + "\"");
  }
}

// A new map whose only group is an ISA with these constants at ISA11,
// ISA12 and ISA16.
Map mapWithIsa(const char* isa11, const char* isa12, const char* isa16) {
  Map m = NewMap();
  TransGroup g;
  g.SegmID = "ISA";
  for (int i = 1; i <= 16; i++) {
    TransField f;
    f.SegmID = "ISA";
    f.Index = i;
    f.IsConst = true;
    f.Val = i == 11 ? isa11 : i == 12 ? isa12 : i == 16 ? isa16 : "";
    g.Fields.push_back(f);
  }
  m.Groups = {g};
  return m;
}

// The separators of a map, its ISA's among them (decoded, as CSV to EDI
// writes them), differ from each other; the repetition separator is ISA11
// only from version 00402 on.
TEST(Map, SeparatorsOfTheMapAndItsIsa) {
  auto isa = mapWithIsa;
  struct Case {
    Map m;
    const char* elem;
    const char* want_rep;
    const char* want;
  } cases[] = {
      {isa("U", "00401", ">"), "*", "", ""},
      {isa("^", "00501", ":"), "*", "^", ""},
      {isa("U", "00501", ":"), "*", "", ""},  // the old identifier kept: no repetitions
      {isa("^", "00501", ":"), "^", "^", "element separator and repetition separator (ISA11) must differ"},
      {isa("U", "00401", "&gt;"), ">", "", "element separator and component separator (ISA16) must differ"},
      {isa("U", "00401", ">"), "U", "", "element separator must be one ASCII character that is not a letter, digit, "
                                         "space or double quote: \"U\""},
      {isa(" ", "00501", ":"), "*", " ", "repetition separator (ISA11) must be one ASCII character that is not a "
                                         "letter, digit, space or double quote: \" \""},
      {isa("^", "00501", "\""), "*", "^", "component separator (ISA16) must be one ASCII character that is not a "
                                          "letter, digit, space or double quote: \"\"\""},
  };
  for (Case& c : cases) {
    c.m.ElemSep = c.elem;
    EXPECT_EQ(c.m.RepetitionSep(), c.want_rep);
    EXPECT_EQ(c.m.CheckSeparators().Message(), c.want) << c.elem;
  }
  // A run checks only that they differ: a stored map with a letter keeps running.
  Map stored = isa("U", "00401", ">");
  stored.ElemSep = "U";
  EXPECT_FALSE(stored.CheckSeparatorsDiffer());
}

// A new map's combine separator is the first of ":", ";", "|" and "!" that
// none of its separators is, those its sample's ISA brings among them.
TEST(Map, NewMapsCombineAtAFreeSeparator) {
  struct Case {
    const char* isa11;
    const char* isa12;
    const char* isa16;
    const char* elem;
    const char* segm;
    const char* want;
  } cases[] = {
      {"U", "00401", ">", "*", "~", ":"},
      {"U", "00401", ":", "*", "~", ";"},
      {"U", "00401", "&#58;", "*", "~", ";"},  // decoded, as the writer writes it
      {"U", "00401", ":", ";", "~", "|"},
      {"|", "00501", ":", ";", "~", "!"},
      {"|", "00401", ":", ";", "~", "|"},  // ISA11 separates nothing before 00402
      {"|", "00501", ":", ";", "!", "^"},  // all four taken: the map keeps its own
  };
  for (const Case& c : cases) {
    Map m = mapWithIsa(c.isa11, c.isa12, c.isa16);
    m.ElemSep = c.elem;
    m.SegmSep = c.segm;
    m.CombineSep = "^";
    ChooseCombineSeparator(&m);
    EXPECT_EQ(m.CombineSep, c.want) << c.isa16 << " " << c.elem << " " << c.isa11 << " " << c.isa12;
  }
}

TEST(Map, DebugForms) {
  TransField plain = makeField(0, "N1", 2, "Name", "v", true);
  TransField constant = plain;
  constant.IsConst = true;
  constant.IsFunc = true;  // a constant shows its value even when it is also a function
  TransField func = plain;
  func.IsFunc = true;
  func.FnName = "CtrlNr";
  EXPECT_EQ(plain.String(), "N1 2 Name");
  EXPECT_EQ(constant.String(), "N1 2 Name [v]");
  EXPECT_EQ(func.String(), "N1 2 Name /CtrlNr/");
  TransGroup g = makeGroup(1, "N1 - Ship To", "N1", {plain, func});
  EXPECT_EQ(g.String(), "  N1 - Ship To\nN1 2 Name\nN1 2 Name /CtrlNr/\n");
}

// ---- map store ----

class MapStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    maps_ = MapStore(::fs::PosixFileSystem(), (dir_ / "maps.kv").string());
  }

  Map savedMap(const std::string& name) {
    Map m = NewMap();
    m.MapName = name;
    m.Groups = twoGroupMap().Groups;
    EXPECT_FALSE(maps_.SaveMap(&m));
    return m;
  }

  // Writes raw JSON text under key straight into the database file.
  void putRaw(const std::string& key, const std::string& json) {
    std::unique_ptr<store::Store> s;
    ASSERT_FALSE(store::Store::New(::fs::PosixFileSystem(), maps_.path(), &s));
    ASSERT_FALSE(s->PutJSON(key, json));
    s->Close();
  }

  // Flips one bit of the byte `after` bytes behind the last place where the
  // database file holds text, as a bad disk sector would; the offset of
  // that place comes back.
  int64_t flipByteAfter(const std::string& text, size_t after) {
    std::string bytes = testfiles::ReadFile(maps_.path());
    const size_t at = bytes.rfind(text);
    EXPECT_NE(at, std::string::npos) << text;
    bytes[at + after] ^= 0x01;
    testfiles::WriteFile(maps_.path(), bytes);
    return static_cast<int64_t>(at);
  }

  std::vector<DamagedMap> damagedMaps() {
    std::vector<Map> maps;
    std::vector<DamagedMap> damaged;
    EXPECT_FALSE(maps_.LoadMaps(&maps, &damaged));
    return damaged;
  }

  const testfiles::TempDir scratch_;
  const fs::path dir_ = scratch_.path();
  MapStore maps_{::fs::PosixFileSystem(), ""};
};

// Reading needs no write access: a missing database holds no maps and is
// not created.
TEST_F(MapStoreTest, LoadMapsOnAMissingFileCreatesNothing) {
  std::vector<Map> maps{Map()};
  EXPECT_FALSE(maps_.LoadMaps(&maps));
  EXPECT_TRUE(maps.empty());
  EXPECT_FALSE(maps_.MapNameExist("x"));
  EXPECT_FALSE(fs::exists(maps_.path()));
}

TEST_F(MapStoreTest, SaveLoadReplaceDelete) {
  Map a = savedMap("Orders");
  Map b = savedMap("Invoices");
  EXPECT_FALSE(a.LastModified.empty());

  a.MapName = "Orders v2";
  a.LastModified = "";
  ASSERT_FALSE(maps_.SaveMap(&a));
  EXPECT_FALSE(a.LastModified.empty());

  std::vector<Map> maps;
  ASSERT_FALSE(maps_.LoadMaps(&maps));
  ASSERT_EQ(maps.size(), 2u);
  const Map& got = maps[0].MapID == a.MapID ? maps[0] : maps[1];
  EXPECT_EQ(got.MapName, "Orders v2");
  EXPECT_EQ(got.LastModified, a.LastModified);
  EXPECT_EQ(store::MarshalRecord(got), store::MarshalRecord(a));

  Map one;
  ASSERT_FALSE(maps_.LoadMap(b.MapID, &one));
  EXPECT_EQ(store::MarshalRecord(one), store::MarshalRecord(b));

  ASSERT_FALSE(maps_.DeleteMap(b.MapID));
  Map untouched;
  untouched.MapName = "as before";
  errs::Error err = maps_.LoadMap(b.MapID, &untouched);
  EXPECT_EQ(err.Message(), "current translation map not found " + b.MapID);
  EXPECT_EQ(untouched.MapName, "as before");
  EXPECT_FALSE(maps_.DeleteMap("never-stored"));
  ASSERT_FALSE(maps_.LoadMaps(&maps));
  EXPECT_EQ(maps.size(), 1u);
}

TEST_F(MapStoreTest, SaveMapWithoutIDFailsButKeepsItsStamp) {
  Map m = NewMap();
  m.MapID = "";
  errs::Error err = maps_.SaveMap(&m);
  EXPECT_TRUE(err.Is(errs::Kind::kInvalidArgument));
  EXPECT_EQ(err.Message(), "can not save translation map into database: kvo: key can not be blank");
  EXPECT_FALSE(m.LastModified.empty());
}

TEST_F(MapStoreTest, MapNameExistMatchesExactly) {
  savedMap("Orders");
  EXPECT_TRUE(maps_.MapNameExist("Orders"));
  EXPECT_FALSE(maps_.MapNameExist("orders"));
  EXPECT_FALSE(maps_.MapNameExist("Order"));
}

TEST_F(MapStoreTest, UndecodableRecordSpoilsTheWholeList) {
  savedMap("Orders");
  savedMap("Invoices");
  putRaw("broken", R"({"Groups":"not a list"})");

  // The sentence users know comes first; the record and why it did not
  // decode follow it.
  const std::string why = "json: [json.exception.type_error.302] type must be array, but is string";
  std::vector<Map> maps{Map()};
  errs::Error err = maps_.LoadMaps(&maps);
  EXPECT_TRUE(err.Is(errs::Kind::kInvalidData));
  EXPECT_EQ(err.Message(), "current translation map not found: map broken: " + why);
  EXPECT_TRUE(maps.empty());

  Map m;
  err = maps_.LoadMap("broken", &m);
  EXPECT_TRUE(err.Is(errs::Kind::kInvalidData));
  EXPECT_EQ(err.Message(), "current translation map not found broken: " + why);
  EXPECT_TRUE(maps_.LoadMap("absent", &m).Is(errs::Kind::kNotFound));
  EXPECT_FALSE(maps_.MapNameExist("nowhere"));
}

TEST_F(MapStoreTest, UndecodableRecordEndsTheNameWalk) {
  putRaw("broken", R"("text")");
  EXPECT_FALSE(maps_.MapNameExist(""));
}

// Every operation that can not open the map database says so first, then
// names the file and the store's own reason, and keeps the reason's kind.
TEST_F(MapStoreTest, DatabaseThatCannotBeOpenedNamesPathAndCause) {
  const std::string folder = dir_.string();  // a folder, not a file
  struct Case {
    std::string path;
    errs::Kind kind;
    std::string read_cause;   // of an operation that only reads
    std::string write_cause;  // of one that would write
  } cases[] = {
      {folder, errs::Kind::kIOError, "read " + folder + ": is a directory", "open " + folder + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string failed = "can not open database file " + c.path + ": ";
    MapStore bad(::fs::PosixFileSystem(), c.path);
    Map m = NewMap();
    std::vector<Map> maps;
    Map loaded;
    for (const errs::Error& err : {bad.LoadMaps(&maps), bad.LoadMap(m.MapID, &loaded)}) {
      EXPECT_EQ(err.Message(), failed + c.read_cause);
      EXPECT_TRUE(err.Is(c.kind)) << errs::KindName(err.kind());
    }
    for (const errs::Error& err : {bad.SaveMap(&m), bad.DeleteMap(m.MapID)}) {
      EXPECT_EQ(err.Message(), failed + c.write_cause);
      EXPECT_TRUE(err.Is(c.kind)) << errs::KindName(err.kind());
    }
    EXPECT_EQ(m.LastModified, "") << "a save that never opened the file leaves the map alone";
    EXPECT_FALSE(bad.MapNameExist("New Translation"));
  }
  const std::string nowhere = (dir_ / "no" / "such" / "folder.kv").string();
  errs::Error err = NewMap().ExportMap(::fs::PosixFileSystem(), nowhere);
  EXPECT_TRUE(err.Is(errs::Kind::kNotFound));
  EXPECT_EQ(err.Message(),
            "can not open database file " + nowhere + ": open " + nowhere + ": no such file or directory");
}

TEST_F(MapStoreTest, SaveUnderFreeNameRefusesAnotherMapsName) {
  Map a = savedMap("Orders");
  Map b = NewMap();
  b.MapName = "Orders";
  errs::Error err = maps_.SaveMapUnderFreeName(&b);
  EXPECT_TRUE(err.Is(errs::Kind::kAlreadyExists));
  EXPECT_EQ(err.Message(), "another translation map is named Orders");
  Map missing;
  EXPECT_TRUE(maps_.LoadMap(b.MapID, &missing)) << "nothing stored";
  a.OutputFile = "changed.csv";
  EXPECT_FALSE(maps_.SaveMapUnderFreeName(&a)) << "its own name is no clash";
  b.MapName = "Invoices";
  EXPECT_FALSE(maps_.SaveMapUnderFreeName(&b));
}

TEST_F(MapStoreTest, ResolveMapIDTakesAnIDOrAUniqueName) {
  Map a = savedMap("Orders");
  Map b = savedMap("Twice");
  Map c = savedMap("Twice");  // saved without the name check, as older versions did
  std::string id;
  ASSERT_FALSE(maps_.ResolveMapID(a.MapID, &id));
  EXPECT_EQ(id, a.MapID);
  ASSERT_FALSE(maps_.ResolveMapID("Orders", &id));
  EXPECT_EQ(id, a.MapID);
  EXPECT_EQ(maps_.ResolveMapID("Twice", &id).Message(), "2 translation maps are named Twice: give the map ID");
  EXPECT_EQ(maps_.ResolveMapID("orders", &id).Message(), "current translation map not found orders");
  EXPECT_EQ(maps_.ResolveMapID("ctrl#" + a.MapID, &id).Message(), "current translation map not found ctrl#" + a.MapID);
  MapStore none(::fs::PosixFileSystem(), (dir_ / "none.kv").string());
  EXPECT_EQ(none.ResolveMapID("Orders", &id).Message(), "current translation map not found Orders");
}

TEST_F(MapStoreTest, ImportRefusesClashesAndReplaceKeepsTheStoredNumbers) {
  Map stored = savedMap("Orders");
  ASSERT_FALSE(maps_.UpdateControlNumbers(stored, [](ControlNumbers* n) {
    *n = ControlNumbers{40, 41, 42, 3};
    return errs::Error();
  }));
  const fs::path file = dir_ / "export.kv";
  Map older = stored;
  older.OutputFile = "from-elsewhere.csv";
  older.Numbers.interchange = 7;  // what the exporting machine had stored
  ASSERT_FALSE(older.ExportMap(::fs::PosixFileSystem(), file.string()));

  Map imported;
  ASSERT_FALSE(ReadExportedMap(::fs::PosixFileSystem(), file.string(), &imported));
  EXPECT_EQ(store::MarshalRecord(imported), store::MarshalRecord(older));
  errs::Error err = maps_.ImportMap(&imported, false);
  EXPECT_TRUE(err.Is(errs::Kind::kAlreadyExists));
  EXPECT_EQ(err.Message(), "a translation map with the ID " + imported.MapID + " is stored already");
  Map other = imported;
  other.MapID = "another";
  err = maps_.ImportMap(&other, true);
  EXPECT_TRUE(err.Is(errs::Kind::kAlreadyExists));
  EXPECT_EQ(err.Message(), "another translation map is named Orders") << "a name keeps naming one map";

  ASSERT_FALSE(maps_.ImportMap(&imported, true));
  Map back;
  ASSERT_FALSE(maps_.LoadMap(stored.MapID, &back));
  EXPECT_EQ(back.OutputFile, "from-elsewhere.csv");
  EXPECT_EQ(back.Numbers, (ControlNumbers{40, 41, 42, 3}));

  MapStore fresh(::fs::PosixFileSystem(), (dir_ / "fresh.kv").string());
  ASSERT_FALSE(fresh.ImportMap(&other, false));
  ASSERT_FALSE(fresh.LoadMap("another", &back));
  EXPECT_EQ(back.Numbers.interchange, 7) << "a new machine carries on from the exported numbers";

  EXPECT_NE(ReadExportedMap(::fs::PosixFileSystem(), (dir_ / "nothing.kv").string(), &back)
                .Message()
                .find("can not read exported map"),
            std::string::npos);
  EXPECT_NE(ReadExportedMap(::fs::PosixFileSystem(), maps_.path(), &back).Message().find("holds no exported map"),
            std::string::npos);
}

// The numbers' own record: its stored form, and one that does not decode.
// Shown maps fall back on their own numbers; numbering refuses to go on from
// them, which could repeat numbers partners already received.
TEST_F(MapStoreTest, ControlNumbersRecord) {
  Map m = savedMap("Orders");
  auto set = [](ControlNumbers to) {
    return [to](ControlNumbers* n) {
      *n = to;
      return errs::Error();
    };
  };
  auto stored = [&] {
    std::unique_ptr<store::Store> s;
    EXPECT_FALSE(store::Store::NewReadOnly(::fs::PosixFileSystem(), maps_.path(), &s));
    std::string text;
    EXPECT_FALSE(s->GetBytes("ctrl#" + m.MapID, &text));
    s->Close();
    return text;
  };
  ASSERT_FALSE(maps_.UpdateControlNumbers(m, set({40, 41, 42, 0})));
  EXPECT_EQ(stored(), R"({"ISACtrl":40,"GSCtrl":41,"STCtrl":42})") << "as earlier versions wrote it";
  ASSERT_FALSE(maps_.UpdateControlNumbers(m, set({40, 41, 42, 5})));
  EXPECT_EQ(stored(), R"({"ISACtrl":40,"GSCtrl":41,"STCtrl":42,"AckCtrl":5})");
  Map loaded;
  ASSERT_FALSE(maps_.LoadMap(m.MapID, &loaded));
  EXPECT_EQ(loaded.Numbers, (ControlNumbers{40, 41, 42, 5}));

  putRaw("ctrl#" + m.MapID, R"({"isactrl":7})");
  ASSERT_FALSE(maps_.LoadMap(m.MapID, &loaded));
  EXPECT_EQ(loaded.Numbers.interchange, 7);
  EXPECT_EQ(loaded.Numbers.group, 0) << "the map's own numbers stand in for missing members";

  putRaw("ctrl#" + m.MapID, R"({"ISACtrl":9,"GSCtrl":"x"})");
  ASSERT_FALSE(maps_.LoadMap(m.MapID, &loaded));
  EXPECT_EQ(loaded.Numbers.interchange, 0);
  bool numbered = false;
  errs::Error err = maps_.UpdateControlNumbers(m, [&](ControlNumbers*) {
    numbered = true;
    return errs::Error();
  });
  EXPECT_NE(err.Message().find("control numbers of map Orders: json:"), std::string::npos) << err.Message();
  EXPECT_FALSE(numbered);
}

// A numbering that fails stores nothing; one that succeeded is what the
// next numbering starts from, in a store opened afresh as after a restart.
// A map without a record of its own starts from the numbers saved with it.
TEST_F(MapStoreTest, NumberingStartsFromWhatTheLastOneStored) {
  Map m = NewMap();
  m.MapName = "Orders";
  m.Numbers = ControlNumbers{7, 8, 9};
  ASSERT_FALSE(maps_.SaveMap(&m));
  auto add = [](int k, ControlNumbers* seen, errs::Error result = errs::Error()) {
    return [k, seen, result](ControlNumbers* n) {
      *seen = *n;
      n->interchange += k;
      return result;
    };
  };
  ControlNumbers seen;
  ASSERT_FALSE(maps_.UpdateControlNumbers(m, add(3, &seen)));
  EXPECT_EQ(seen, (ControlNumbers{7, 8, 9}));
  EXPECT_TRUE(maps_.UpdateControlNumbers(m, add(5, &seen, errs::Error::New("write failed"))));
  ASSERT_FALSE(MapStore(::fs::PosixFileSystem(), maps_.path()).UpdateControlNumbers(m, add(1, &seen)));
  EXPECT_EQ(seen.interchange, 10);
  Map again = m;  // saved with the numbers it was loaded with
  ASSERT_FALSE(maps_.SaveMap(&again));
  ASSERT_FALSE(maps_.UpdateControlNumbers(m, add(1, &seen)));
  EXPECT_EQ(seen.interchange, 11) << "a save does not roll the numbers back";
}

TEST_F(MapStoreTest, NumbersLockFileIsNamedForItsMapAndGoesWithIt) {
  EXPECT_EQ(maps_.NumbersLockPath("3f2a-9C_x.1"), maps_.path() + ".control-numbers.3f2a-9C_x.1.lock");
  EXPECT_EQ(maps_.NumbersLockPath("a/b c"), maps_.path() + ".control-numbers.a%2Fb%20c.lock");
  Map m = savedMap("Orders");
  ASSERT_FALSE(maps_.UpdateControlNumbers(m, [](ControlNumbers*) { return errs::Error(); }));
  EXPECT_TRUE(fs::exists(maps_.NumbersLockPath(m.MapID)));
  ASSERT_FALSE(maps_.DeleteMap(m.MapID));
  EXPECT_FALSE(fs::exists(maps_.NumbersLockPath(m.MapID)));
}

// A map deleted while one of its files was numbered keeps the numbers the
// file used, as a deleted map keeps its numbers; the numbering is told.
TEST_F(MapStoreTest, MapDeletedDuringTheNumberingKeepsItsNumbers) {
  Map m = savedMap("Orders");
  errs::Error err = maps_.UpdateControlNumbers(m, [&](ControlNumbers* n) {
    n->interchange = 5;
    return maps_.DeleteMap(m.MapID);
  });
  EXPECT_EQ(err.Message(), "map Orders was deleted during the translation");
  std::unique_ptr<store::Store> s;
  ASSERT_FALSE(store::Store::NewReadOnly(::fs::PosixFileSystem(), maps_.path(), &s));
  std::string numbers;
  EXPECT_FALSE(s->GetBytes("ctrl#" + m.MapID, &numbers));
  EXPECT_EQ(numbers, R"({"ISACtrl":5,"GSCtrl":0,"STCtrl":0})");
  s->Close();
}

// While one map's file is being numbered (held here in the middle), saving
// maps and numbering another map go ahead at once; another numbering of the
// same map waits its turn, and gives up after its wait, naming the map.
TEST_F(MapStoreTest, NumberingHoldsOnlyItsOwnMap) {
  Map held = savedMap("Orders");
  Map other = savedMap("Invoices");
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::thread run([&] {
    EXPECT_FALSE(maps_.UpdateControlNumbers(held, [&](ControlNumbers* n) {
      n->interchange = 100;
      entered.set_value();
      released.wait();
      return errs::Error();
    }));
  });
  entered.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  Map created = NewMap();
  created.MapName = "Created meanwhile";
  EXPECT_FALSE(maps_.SaveMapUnderFreeName(&created));
  held.OutputFile = "edited.edi";
  EXPECT_FALSE(maps_.SaveMap(&held));
  EXPECT_FALSE(maps_.UpdateControlNumbers(other, [](ControlNumbers* n) {
    n->interchange = 7;
    return errs::Error();
  }));
  std::vector<Map> maps;
  EXPECT_FALSE(maps_.LoadMaps(&maps));
  EXPECT_EQ(maps.size(), 3u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "nothing waited for the numbering";

  MapStore impatient = maps_;
  impatient.SetNumbersLockWait(std::chrono::milliseconds(50));
  errs::Error err = impatient.UpdateControlNumbers(held, [](ControlNumbers*) { return errs::Error(); });
  EXPECT_TRUE(err.Is(errs::Kind::kBusy)) << err.Message();
  EXPECT_EQ(err.Message().rfind("map Orders: its control numbers are held by another run: ", 0), 0u)
      << err.Message();
  release.set_value();
  run.join();
  Map loaded;
  ASSERT_FALSE(maps_.LoadMap(held.MapID, &loaded));
  EXPECT_EQ(loaded.Numbers.interchange, 100);
  EXPECT_EQ(loaded.OutputFile, "edited.edi");
  ASSERT_FALSE(maps_.LoadMap(other.MapID, &loaded));
  EXPECT_EQ(loaded.Numbers.interchange, 7);
}

// Numberings of one map from several threads, each with its own store and
// lock handle as separate processes have, take turns: the ranges they give
// out neither overlap nor leave gaps.
TEST_F(MapStoreTest, NumberingsOfOneMapTakeTurns) {
  Map m = savedMap("Orders");
  constexpr int kThreads = 4, kRuns = 20;
  std::mutex mu;
  std::vector<std::pair<int32_t, int32_t>> ranges;  // first and last number of each run
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      MapStore own(::fs::PosixFileSystem(), maps_.path());
      for (int i = 0; i < kRuns; i++) {
        const int k = 1 + (t + i) % 3;
        errs::Error err = own.UpdateControlNumbers(m, [&](ControlNumbers* n) {
          const int32_t first = n->interchange + 1;
          std::this_thread::yield();  // a window for another run to read the same numbers
          n->interchange += k;
          std::lock_guard<std::mutex> lock(mu);
          ranges.emplace_back(first, n->interchange);
          return errs::Error();
        });
        EXPECT_FALSE(err) << err.Message();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(ranges.size(), static_cast<size_t>(kThreads * kRuns));
  std::sort(ranges.begin(), ranges.end());
  int32_t next = 1;
  for (const auto& [first, last] : ranges) {
    EXPECT_EQ(first, next) << "a gap or an overlap";
    next = last + 1;
  }
  Map loaded;
  ASSERT_FALSE(maps_.LoadMap(m.MapID, &loaded));
  EXPECT_EQ(loaded.Numbers.interchange, next - 1);
}

// The numbers a file used are on stable storage before the numbering
// returns, so before its output is published: a power loss right after it
// may skip them but never gives them out again.
TEST(MapStoreNumbersTest, StoredNumbersSurviveAPowerLoss) {
  ::fs::MemFileSystem mem;
  ASSERT_FALSE(mem.CreateFolders("/data"));
  const MapStore maps(&mem, "/data/maps.kv");
  Map m = NewMap();
  m.MapName = "Orders";
  ASSERT_FALSE(maps.SaveMap(&m));
  // A map database that was there before: the store does not sync the
  // folder of a data file it creates.
  ASSERT_FALSE(mem.SyncFolder("/data"));
  ASSERT_FALSE(maps.UpdateControlNumbers(m, [](ControlNumbers* n) {
    *n = ControlNumbers{5, 6, 7, 8};
    return errs::Error();
  }));
  mem.LosePower();
  ControlNumbers next;
  errs::Error err = MapStore(&mem, maps.path()).UpdateControlNumbers(m, [&](ControlNumbers* n) {
    next = *n;
    return errs::Error();
  });
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(next, (ControlNumbers{5, 6, 7, 8}));
}

// One damaged map record spoils that map alone: the others load, list and
// resolve by name; the damaged one is listed with its ID, reads of it say it
// is damaged, and it can be deleted.
TEST_F(MapStoreTest, DamagedMapIsNamedAndTheOthersLoad) {
  Map orders = savedMap("Orders");
  Map invoices = savedMap("Invoices");
  invoices.OutputFile = "second-version.csv";
  const int64_t record = static_cast<int64_t>(fs::file_size(maps_.path()));  // where its latest record goes
  ASSERT_FALSE(maps_.SaveMap(&invoices));
  EXPECT_GT(flipByteAfter("\"MapName\":\"Invoices\"", 12), record);

  std::vector<Map> maps{Map()};
  ASSERT_FALSE(maps_.LoadMaps(&maps));
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].MapID, orders.MapID);
  const std::vector<DamagedMap> damaged = damagedMaps();
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0].map_id, invoices.MapID);
  EXPECT_EQ(damaged[0].offset, record);
  EXPECT_EQ(damaged[0].reason, "checksum mismatch");

  Map m;
  errs::Error err = maps_.LoadMap(invoices.MapID, &m);
  EXPECT_TRUE(err.Is(errs::Kind::kCorruption));
  EXPECT_EQ(err.Message(), "translation map " + invoices.MapID + " is damaged: kvo: damaged record of key \"" +
                               invoices.MapID + "\" at offset " + std::to_string(record) + ": checksum mismatch");
  EXPECT_EQ(m.MapID, "") << "the older version does not stand in";
  std::string id;
  ASSERT_FALSE(maps_.ResolveMapID(invoices.MapID, &id));
  EXPECT_EQ(id, invoices.MapID);
  ASSERT_FALSE(maps_.ResolveMapID("Orders", &id));
  EXPECT_EQ(id, orders.MapID);
  EXPECT_TRUE(maps_.MapNameExist("Orders"));
  EXPECT_TRUE(maps_.UpdateControlNumbers(invoices, [](ControlNumbers*) { return errs::Error(); })
                  .Is(errs::Kind::kCorruption));

  ASSERT_FALSE(maps_.DeleteMap(invoices.MapID));
  EXPECT_TRUE(damagedMaps().empty());
  EXPECT_TRUE(maps_.LoadMap(invoices.MapID, &m).Is(errs::Kind::kNotFound));
  ASSERT_FALSE(maps_.LoadMaps(&maps));
  EXPECT_EQ(maps.size(), 1u);

  // A record whose key can not be read is listed without an ID.
  std::string bytes = testfiles::ReadFile(maps_.path());
  bytes[8] = '\xff';  // the key size of the first record, negative
  testfiles::WriteFile(maps_.path(), bytes);
  const std::vector<DamagedMap> unnamed = damagedMaps();
  ASSERT_EQ(unnamed.size(), 1u);
  EXPECT_EQ(unnamed[0].map_id, "");
  EXPECT_EQ(unnamed[0].offset, 0);
}

// A damaged record of a map's control numbers stops its numbering with an
// error that names the map and the way out, and it is never numbered from
// older numbers again: compaction, which would drop the damaged record,
// waits until the numbers are set again.
TEST_F(MapStoreTest, DamagedNumbersStopTheNumberingUntilSetAgain) {
  struct EverySaveMayCompact {
    const int64_t saved = store::CompactMinDeadBytes;
    EverySaveMayCompact() { store::CompactMinDeadBytes = 0; }
    ~EverySaveMayCompact() { store::CompactMinDeadBytes = saved; }
  } every_save_may_compact;
  Map m = savedMap("Orders");
  ASSERT_FALSE(maps_.UpdateControlNumbers(m, [](ControlNumbers* n) {
    *n = ControlNumbers{40, 41, 42, 3};
    return errs::Error();
  }));
  flipByteAfter("ctrl#" + m.MapID, m.MapID.size() + 5 + 3);

  for (int round = 0; round < 2; round++) {
    bool numbered = false;
    errs::Error err = maps_.UpdateControlNumbers(m, [&](ControlNumbers*) {
      numbered = true;
      return errs::Error();
    });
    EXPECT_TRUE(err.Is(errs::Kind::kCorruption));
    EXPECT_EQ(err.Message().rfind("the control numbers of map Orders are damaged: kvo: damaged record of key \"ctrl#" +
                                      m.MapID + "\" at offset ",
                                  0),
              0u)
        << err.Message();
    EXPECT_NE(err.Message().find("(it numbers nothing until they are set again, to the last numbers sent or higher: "
                                 "tovimap set-numbers " +
                                 m.MapID + " ISA GS ST)"),
              std::string::npos)
        << err.Message();
    EXPECT_FALSE(numbered);
    ControlNumbers shown;
    EXPECT_TRUE(maps_.LoadControlNumbers(m.MapID, &shown).Is(errs::Kind::kCorruption));
    EXPECT_TRUE(damagedMaps().empty()) << "the map itself is sound";
    const int64_t size = static_cast<int64_t>(fs::file_size(maps_.path()));
    ASSERT_FALSE(maps_.SaveMap(&m));
    EXPECT_GT(static_cast<int64_t>(fs::file_size(maps_.path())), size) << "no compaction dropped the damage";
  }

  EXPECT_TRUE(maps_.SetControlNumbers(m.MapID, ControlNumbers{-1, 0, 0, 0}).Is(errs::Kind::kInvalidArgument));
  EXPECT_TRUE(maps_.SetControlNumbers("absent", ControlNumbers{1, 1, 1, 0}).Is(errs::Kind::kNotFound));
  ASSERT_FALSE(maps_.SetControlNumbers(m.MapID, ControlNumbers{50, 51, 52, 3}));
  std::unique_ptr<store::Store> s;
  ASSERT_FALSE(store::Store::NewReadOnly(::fs::PosixFileSystem(), maps_.path(), &s));
  EXPECT_EQ(s->CapKeys, 2) << "compacted once the damage was superseded";
  s->Close();
  ControlNumbers next;
  ASSERT_FALSE(maps_.UpdateControlNumbers(m, [&](ControlNumbers* n) {
    next = *n;
    return errs::Error();
  }));
  EXPECT_EQ(next, (ControlNumbers{50, 51, 52, 3}));
}

// Control numbers that do not fit the nine digits of the envelope are
// refused on import, naming the member, so ISA13 can never be written
// negative or too long.
TEST_F(MapStoreTest, ImportRefusesControlNumbersOutOfRange) {
  struct Case {
    ControlNumbers numbers;
    std::string refused;  // empty: accepted
  } cases[] = {
      {{-5, 1, 1, 0}, "control number ISACtrl is -5: control numbers run from 0 to 999999999"},
      {{1, 1000000000, 1, 0}, "control number GSCtrl is 1000000000: control numbers run from 0 to 999999999"},
      {{1, 1, 2147483647, 0}, "control number STCtrl is 2147483647: control numbers run from 0 to 999999999"},
      {{1, 1, 1, -1}, "control number AckCtrl is -1: control numbers run from 0 to 999999999"},
      {{999999999, 0, 999999999, 999999999}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    Map m = NewMap();
    m.MapName = "Map " + std::to_string(n);
    m.Numbers = c.numbers;
    const std::string file = (dir_ / ("export" + std::to_string(n++) + ".kv")).string();
    ASSERT_FALSE(m.ExportMap(::fs::PosixFileSystem(), file));
    Map read;
    errs::Error err = ReadExportedMap(::fs::PosixFileSystem(), file, &read);
    Map direct = m;
    errs::Error import_err = maps_.ImportMap(&direct, false);
    if (c.refused.empty()) {
      EXPECT_FALSE(err) << err.Message();
      EXPECT_FALSE(import_err) << import_err.Message();
      continue;
    }
    EXPECT_TRUE(err.Is(errs::Kind::kInvalidData));
    EXPECT_EQ(err.Message(), file + ": " + c.refused);
    EXPECT_TRUE(import_err.Is(errs::Kind::kInvalidData));
    EXPECT_EQ(import_err.Message(), "can not import translation map " + m.MapID + ": " + c.refused);
  }
  std::vector<Map> maps;
  ASSERT_FALSE(maps_.LoadMaps(&maps));
  EXPECT_EQ(maps.size(), 1u);
}

// A deleted map keeps its numbers, whether it ran (its numbers' record) or
// not (the numbers saved with it): importing an older export of it takes,
// number by number, the larger of the kept and the imported ones.
TEST_F(MapStoreTest, DeletedMapKeepsItsNumbersForItsImport) {
  Map ran = savedMap("Ran");
  Map idle = NewMap();
  idle.MapName = "Idle";
  idle.Numbers = ControlNumbers{9, 9, 9, 0};
  ASSERT_FALSE(maps_.SaveMap(&idle));
  auto exported = [&](Map m, ControlNumbers numbers) {
    m.Numbers = numbers;
    const std::string file = (dir_ / (m.MapName + ".kv")).string();
    fs::remove(file);
    EXPECT_FALSE(m.ExportMap(::fs::PosixFileSystem(), file));
    Map read;
    EXPECT_FALSE(ReadExportedMap(::fs::PosixFileSystem(), file, &read));
    return read;
  };
  Map ran_old = exported(ran, ControlNumbers{7, 1, 1, 0});
  Map ran_ahead = exported(ran, ControlNumbers{50, 1, 1, 0});
  Map idle_old = exported(idle, ControlNumbers{1, 1, 1, 0});
  ASSERT_FALSE(maps_.UpdateControlNumbers(ran, [](ControlNumbers* n) {
    *n = ControlNumbers{40, 41, 42, 3};
    return errs::Error();
  }));

  struct Case {
    Map imported;
    ControlNumbers want;
  } cases[] = {
      {ran_old, {40, 41, 42, 3}},
      {ran_ahead, {50, 41, 42, 3}},
      {idle_old, {9, 9, 9, 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.imported.MapName);
    ASSERT_FALSE(maps_.DeleteMap(c.imported.MapID));
    ASSERT_FALSE(maps_.ImportMap(&c.imported, false));
    Map back;
    ASSERT_FALSE(maps_.LoadMap(c.imported.MapID, &back));
    EXPECT_EQ(back.Numbers, c.want);
    ControlNumbers next;
    ASSERT_FALSE(maps_.UpdateControlNumbers(back, [&](ControlNumbers* n) {
      next = *n;
      return errs::Error();
    }));
    EXPECT_EQ(next, c.want);
  }
}

// Every writer of the map database compacts it once most of it is dead.
TEST_F(MapStoreTest, EveryWriterCompactsAWastefulDatabase) {
  Map other = NewMap();
  other.MapName = "Other";
  const std::string exported = (dir_ / "other.kv").string();
  ASSERT_FALSE(other.ExportMap(::fs::PosixFileSystem(), exported));
  const std::string filler = "\"" + std::string(300 << 10, 'x') + "\"";
  struct Case {
    const char* name;
    std::function<errs::Error(Map* m)> write;
  } cases[] = {
      {"SaveMap", [&](Map* m) { return maps_.SaveMap(m); }},
      {"SaveMapUnderFreeName", [&](Map* m) { return maps_.SaveMapUnderFreeName(m); }},
      {"DeleteMap", [&](Map*) { return maps_.DeleteMap("never-stored"); }},
      {"ImportMap", [&](Map*) {
         Map copy = other;
         return maps_.ImportMap(&copy, true);
       }},
      {"UpdateControlNumbers",
       [&](Map* m) { return maps_.UpdateControlNumbers(*m, [](ControlNumbers*) { return errs::Error(); }); }},
      {"SetControlNumbers", [&](Map* m) { return maps_.SetControlNumbers(m->MapID, ControlNumbers{1, 1, 1, 0}); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(maps_.path());
    Map m = savedMap("Orders");
    {
      std::unique_ptr<store::Store> s;
      ASSERT_FALSE(store::Store::New(::fs::PosixFileSystem(), maps_.path(), &s));
      for (int i = 0; i < 6; i++) ASSERT_FALSE(s->PutJSON("dead", filler));
      ASSERT_FALSE(s->Delete("dead"));
      s->Close();
    }
    ASSERT_GT(fs::file_size(maps_.path()), 1u << 20);
    ASSERT_FALSE(c.write(&m));
    EXPECT_LT(fs::file_size(maps_.path()), 64u << 10);
  }
}

// A thousand saves of a large map, as a thousand checkbox clicks make, keep
// the map database small.
TEST(MapStoreCompactionTest, ThousandSavesOfALargeMapStaySmall) {
  ::fs::MemFileSystem mem;
  ASSERT_FALSE(mem.CreateFolders("/data"));
  const MapStore maps(&mem, "/data/maps.kv");
  Map m = NewMap();
  m.MapName = "Large";
  std::vector<TransField> fields;
  for (int i = 1; i <= 200; i++) fields.push_back(makeField(i, "PO1", i, "Field" + std::to_string(i), "v", i % 2 == 0));
  m.Groups = {makeGroup(1000, "PO1", "PO1", fields)};
  int64_t largest = 0, record = 0;
  for (int i = 0; i < 1000; i++) {
    m.Groups[0].Fields[i % 200].Mapped = !m.Groups[0].Fields[i % 200].Mapped;
    ASSERT_FALSE(maps.SaveMap(&m));
    ::fs::FileInfo info;
    ASSERT_FALSE(mem.Stat("/data/maps.kv", &info));
    largest = std::max(largest, info.size);
    if (i == 0) record = info.size;
  }
  EXPECT_GT(record, 20 << 10) << "a large map";
  EXPECT_LE(largest, (1 << 20) + 2 * record) << "1000 saves would take " << 1000 * record << " bytes";
}

TEST_F(MapStoreTest, ExportMap) {
  Map m = twoGroupMap();
  m.MapID = "abc";
  m.LastModified = "stamp";

  const fs::path taken = dir_ / "taken.kv";
  { std::ofstream(taken) << "keep me"; }
  EXPECT_EQ(m.ExportMap(::fs::PosixFileSystem(), taken.string()).Message(),
            "can not export because file with this name exists");
  EXPECT_EQ(testfiles::ReadFile(taken), "keep me");

  const fs::path fresh = dir_ / "export.kv";
  ASSERT_FALSE(m.ExportMap(::fs::PosixFileSystem(), fresh.string()));
  EXPECT_EQ(m.LastModified, "stamp");
  std::unique_ptr<store::Store> s;
  ASSERT_FALSE(store::Store::New(::fs::PosixFileSystem(), fresh.string(), &s));
  EXPECT_EQ(s->GetKeys("", -1), std::vector<std::string>{"map"});
  Map back;
  EXPECT_FALSE(s->Get("map", &back));
  s->Close();
  EXPECT_EQ(store::MarshalRecord(back), store::MarshalRecord(m));
}

}  // namespace
}  // namespace translate
