/*
 * Tests tovimap's argument parsing, usage text and map-setting checks, then runs whole commands
 * through tovimap::Run on an in-memory file system. Parse tests either compare the Invocation
 * fields or compare the exact error text. CheckMapSettings tests start from one map that passes
 * and change one setting per case. The Run tests keep maps in a store at /data/maps.kv, and pass
 * BuildFixture where new and extend need the map builder. RowsSettingTest's steps share one
 * database and run in order, so each step sees the maps that earlier steps stored or left
 * unchanged.
 */
#include "tovimap/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "common/fs/memfs.h"
#include "testing/fsfiles.h"
#include "tovimap/checks.h"
#include "tovimap/tool.h"
#include "translate/maps/mapstore.h"

namespace tovimap {
namespace {

using Args = std::vector<std::string>;

// If Parse fails, this records a failure with the error text but still returns the Invocation, so
// the caller's field checks also run and show what was parsed.
Invocation MustParse(const Args& args) {
  Invocation inv;
  errs::Error err = Parse(args, &inv);
  EXPECT_FALSE(err) << err.Message();
  return inv;
}

TEST(ParseTest, NewWithEveryOption) {
  // Mixes both value forms: "--name Orders" and "--sample=s.edi". "--archive-folder=" shows that
  // an equals sign with nothing after it gives an empty value rather than taking the next
  // argument.
  Invocation inv = MustParse({"--data-dir", "/d", "new", "--name", "Orders", "--sample=s.edi", "--input", "/in",
                              "--output", "/out", "--csv-to-edi", "--output-file", "$Input.txt", "--on-error",
                              "next", "--on-unexpected", "warn", "--keep-input", "--element-separator", "-", "--segment-terminator", "'",
                              "--no-crlf", "--combine-separator", "|", "--error-folder", "/failed",
                              "--archive-folder=", "--row-per-interchange"});
  EXPECT_EQ(inv.command, Command::kNew);
  EXPECT_EQ(inv.data_dir, "/d");
  EXPECT_EQ(inv.name, "Orders");
  EXPECT_EQ(inv.sample, "s.edi");
  EXPECT_EQ(inv.input, "/in");
  EXPECT_EQ(inv.output, "/out");
  EXPECT_EQ(inv.output_file, "$Input.txt");
  EXPECT_EQ(inv.trans_type, translate::Direction::CsvToEdi);
  EXPECT_EQ(inv.options.on_error, translate::OnErrorAction::NextMap);
  EXPECT_EQ(inv.options.on_unexpected, translate::UnexpectedData::Warn);
  // --keep-input is stored as auto_delete false, the opposite of --delete-input.
  EXPECT_EQ(inv.options.auto_delete, false);
  EXPECT_EQ(inv.options.elem_sep, "-") << "a value that starts with a dash is still the option's value";
  EXPECT_EQ(inv.options.segm_sep, "'");
  // --no-crlf sets use_crlf to false; left out, use_crlf would stay unset.
  EXPECT_EQ(inv.options.use_crlf, false);
  EXPECT_EQ(inv.options.combine_sep, "|");
  EXPECT_EQ(inv.options.error_dir, "/failed");
  EXPECT_EQ(inv.options.archive_dir, "") << "given empty: back to the default";
  // --row-per-interchange is stored as rows_make_documents false; --documents would store true.
  EXPECT_EQ(inv.options.rows_make_documents, false);
}

TEST(ParseTest, EditLeavesUnsetOptionsUnset) {
  // The empty argument after --name still counts as its value, so name is set to "" rather than
  // left unset.
  Invocation inv = MustParse({"edit", "abc", "--name", ""});
  EXPECT_EQ(inv.command, Command::kEdit);
  EXPECT_EQ(inv.map_id, "abc");
  EXPECT_EQ(inv.name, "") << "an empty name is given, and the checks refuse it";
  // Edit with only --name leaves every other optional empty, so the stored map keeps its own
  // values for them.
  EXPECT_FALSE(inv.input || inv.output || inv.output_file || inv.trans_type);
  EXPECT_FALSE(inv.options.on_error || inv.options.on_unexpected || inv.options.auto_delete ||
               inv.options.use_crlf || inv.options.error_dir || inv.options.archive_dir ||
               inv.options.rows_make_documents);
}

TEST(ParseTest, SetTakesIndexesAndFlags) {
  // Field indexes may come before, between and after the flags, and "3" after "--" is positional
  // too. The indexes keep the order they were given in.
  Invocation inv = MustParse({"set", "abc", "7", "--unmapped", "12", "--use-prev", "--", "3"});
  EXPECT_EQ(inv.map_id, "abc");
  EXPECT_EQ(inv.indexes, (std::vector<int32_t>{7, 12, 3}));
  EXPECT_EQ(inv.flags.mapped, false);
  EXPECT_EQ(inv.flags.use_prev, true);
  EXPECT_FALSE(inv.flags.combine);
}

TEST(ParseTest, PositionalCommands) {
  EXPECT_EQ(MustParse({"list"}).command, Command::kList);
  EXPECT_EQ(MustParse({"show", "x"}).map_id, "x");
  EXPECT_EQ(MustParse({"delete", "x"}).command, Command::kDelete);
  EXPECT_EQ(MustParse({"example-csv", "x"}).command, Command::kExampleCsv);
  Invocation exp = MustParse({"export", "x", "/tmp/f.kv"});
  EXPECT_EQ(exp.map_id, "x");
  EXPECT_EQ(exp.file, "/tmp/f.kv");
  Invocation imp = MustParse({"import", "/tmp/f.kv", "--replace", "--input", "i"});
  EXPECT_EQ(imp.command, Command::kImport);
  EXPECT_EQ(imp.file, "/tmp/f.kv");
  EXPECT_TRUE(imp.replace);
  EXPECT_EQ(imp.input, "i");
  EXPECT_EQ(MustParse({"import", "f", "--archive-folder", "a"}).options.archive_dir, "a");
  EXPECT_FALSE(MustParse({"import", "f"}).replace);
  Invocation ext = MustParse({"extend", "x", "--sample=/tmp/more.edi"});
  EXPECT_EQ(ext.command, Command::kExtend);
  EXPECT_EQ(ext.map_id, "x");
  EXPECT_EQ(ext.sample, "/tmp/more.edi");
}

TEST(ParseTest, SetNumbersTakesThreeOrFourNumbers) {
  // 0 and 999999999 are the two ends of the range that the Misuse cases enforce, and both are
  // accepted here.
  Invocation inv = MustParse({"set-numbers", "abc", "40", "0", "999999999"});
  EXPECT_EQ(inv.command, Command::kSetNumbers);
  EXPECT_EQ(inv.map_id, "abc");
  EXPECT_EQ(inv.numbers, (std::vector<int32_t>{40, 0, 999999999}));
  // A fourth number is allowed; the header says it is the acknowledgment number.
  EXPECT_EQ(MustParse({"set-numbers", "abc", "1", "2", "3", "4"}).numbers, (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(ParseTest, HelpAnywhere) {
  // Help wins wherever it appears: as the command word, as -h or --help, after a command, or after
  // --data-dir and positionals.
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"help"}, Args{"new", "--help"},
                           Args{"--data-dir", "/d", "set", "x", "-h"}}) {
    // args.back() names the failing case in the message.
    EXPECT_EQ(MustParse(args).command, Command::kHelp) << args.back();
  }
}

TEST(ParseTest, Misuse) {
  struct Case {
    Args args;
    std::string message;
  };
  // The smallest valid new command. Cases built with `with` append to it, so only the appended
  // options can cause the error.
  const std::string kNew[] = {"new", "--name", "N", "--sample", "s", "--input", "i", "--output", "o"};
  auto with = [&](std::initializer_list<std::string> more) {
    Args a(std::begin(kNew), std::end(kNew));
    a.insert(a.end(), more);
    return a;
  };
  // Each message is the whole error text. "99999999999", which is too large for int32_t, is
  // refused with the same text as "0" and "x5". An option that belongs to other commands is
  // reported as unknown. The rows-option misuse carries the "give --csv-to-edi too" hint on new
  // but not on edit.
  const Case cases[] = {
      {{}, "no command given"},
      {{"--data-dir"}, "--data-dir needs a value"},
      {{"--data-dir", ""}, "--data-dir needs a folder"},
      {{"--verbose", "list"}, "unknown option --verbose"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"list", "extra"}, "unexpected argument \"extra\""},
      {{"show"}, "missing map ID"},
      {{"show", "a", "b"}, "unexpected argument \"b\""},
      {{"export", "a"}, "missing file name"},
      {{"set", "a", "--mapped"}, "missing field index"},
      {{"set", "a", "5"}, "nothing to set: give --mapped, --unmapped, --use-prev, --no-use-prev, --combine or "
                          "--no-combine"},
      {{"set", "a", "x5", "--mapped"}, "field index must be a positive number, not \"x5\""},
      {{"set", "a", "0", "--mapped"}, "field index must be a positive number, not \"0\""},
      {{"set", "a", "99999999999", "--mapped"}, "field index must be a positive number, not \"99999999999\""},
      {{"set", "a", "5", "--mapped", "--unmapped"}, "--mapped and --unmapped exclude each other"},
      {{"set", "a", "5", "--name", "x"}, "unknown option --name"},
      {{"set-numbers", "a", "1", "2"}, "missing control number"},
      {{"set-numbers", "a", "1", "2", "3", "4", "5"}, "unexpected argument \"5\""},
      {{"set-numbers", "a", "1", "-2", "3"}, "a control number runs from 0 to 999999999, not \"-2\""},
      {{"set-numbers", "a", "1", "2", "1000000000"}, "a control number runs from 0 to 999999999, not \"1000000000\""},
      {{"new", "--name", "N", "--input", "i", "--output", "o"}, "missing --sample"},
      {{"new", "--sample", "s", "--input", "i", "--output", "o"}, "missing --name"},
      {{"new", "--name", "N", "--sample", "s", "--output", "o"}, "missing --input"},
      {{"new", "--name", "N", "--sample", "s", "--input", "i"}, "missing --output"},
      {with({"--name", "M"}), "--name given twice"},
      {with({"--on-error", "maybe"}), "--on-error takes stop or next, not \"maybe\""},
      {with({"--on-unexpected", "ignore"}), "--on-unexpected takes fail or warn, not \"ignore\""},
      {with({"--on-unexpected", "fail", "--on-unexpected=warn"}), "--on-unexpected given twice"},
      {with({"--keep-input", "--delete-input"}), "--delete-input and --keep-input exclude each other"},
      {with({"--crlf", "--no-crlf"}), "--crlf and --no-crlf exclude each other"},
      {with({"--csv-to-edi", "--edi-to-csv"}), "--edi-to-csv and --csv-to-edi exclude each other"},
      {with({"--crlf=yes"}), "--crlf takes no value"},
      {with({"--combine-separator"}), "--combine-separator needs a value"},
      {with({"--mapped"}), "unknown option --mapped"},
      {with({"--error-folder", "a", "--error-folder", "b"}), "--error-folder given twice"},
      {with({"--archive-folder"}), "--archive-folder needs a value"},
      {{"set", "a", "5", "--mapped", "--error-folder", "e"}, "unknown option --error-folder"},
      {{"edit", "a", "--sample", "s"}, "unknown option --sample"},
      {{"import"}, "missing file name"},
      {{"import", "f", "g"}, "unexpected argument \"g\""},
      {{"import", "f", "--crlf"}, "unknown option --crlf"},
      {{"edit", "a", "--replace"}, "unknown option --replace"},
      {{"extend", "a"}, "missing --sample"},
      {{"extend", "--sample", "s"}, "missing map ID"},
      {{"extend", "a", "--sample", "s", "--mapped"}, "unknown option --mapped"},
      {with({"--csv-to-edi", "--documents", "--row-per-interchange"}),
       "--documents and --row-per-interchange exclude each other"},
      {with({"--documents"}),
       "--documents applies to CSV to EDI maps only: an EDI to CSV map reads no rows (give --csv-to-edi too)"},
      {with({"--row-per-interchange", "--edi-to-csv"}),
       "--row-per-interchange applies to CSV to EDI maps only: an EDI to CSV map reads no rows (give --csv-to-edi "
       "too)"},
      {{"edit", "a", "--edi-to-csv", "--documents"},
       "--documents applies to CSV to EDI maps only: an EDI to CSV map reads no rows"},
      {{"set", "a", "5", "--documents"}, "unknown option --documents"},
      {{"import", "f", "--row-per-interchange"}, "unknown option --row-per-interchange"},
  };
  for (const Case& c : cases) {
    Invocation inv;
    errs::Error err = Parse(c.args, &inv);
    // A fresh Invocation per case, so no values carry over from the previous case.
    EXPECT_EQ(err.Message(), c.message) << testing::PrintToString(c.args);
  }
}

// rfind(prefix, 0) can only match at position 0, so comparing its result to 0 tests that the text
// starts with the prefix.
TEST(UsageTest, LineForTheCommandOrTheProgram) {
  EXPECT_EQ(UsageLine(Command::kShow), "usage: tovimap [--data-dir DIR] show ID");
  EXPECT_EQ(UsageLine(Command::kHelp).rfind("usage: tovimap [--data-dir DIR] COMMAND", 0), 0u);
}

// The baseline uses "/" as input and "/tmp" as output on the real file system, so both must exist
// where the test runs.
TEST(CheckMapSettingsTest, DialogMessagesInFormOrder) {
  translate::Map m;
  m.MapName = "Orders";
  m.InputDir = "/";
  m.OutputDir = "/tmp";
  m.OutputFile = "$Input.csv";
  m.ElemSep = "*";
  m.SegmSep = "~";
  m.CombineSep = ":";
  // AutoDelete true keeps the archive-folder cases from failing with the "keeps its input files"
  // message instead of the one each case expects.
  m.AutoDelete = true;
  // The ISA field at index 16 gives the component separator ">". The separator checks compare it
  // with the element separator "*" and the segment terminator "~".
  translate::TransField isa16;
  isa16.SegmID = "ISA";
  isa16.Index = 16;
  isa16.Val = ">";
  m.Groups.push_back(translate::TransGroup{});
  m.Groups[0].Fields.push_back(isa16);
  // The baseline must pass; otherwise a case's message could come from the baseline rather than
  // from its one change.
  ASSERT_FALSE(CheckMapSettings(::fs::PosixFileSystem(), m));

  struct Case {
    void (*change)(translate::Map*);
    const char* message;
  };
  // Each case changes one setting on a copy of the baseline. "/." against "/" and "/tmp/" against
  // "/tmp" show that the folder checks look past spelling. Only the last case hits the
  // combine-separator rule: "ab" is two characters.
  const Case cases[] = {
      {[](translate::Map* m) { m->MapName.clear(); }, "Translation name : Missing value in the field."},
      {[](translate::Map* m) { m->InputDir.clear(); }, "Input folder : Missing value in the field."},
      {[](translate::Map* m) { m->InputDir = "/nonexistent/in"; }, "Input folder : Folder does not exist."},
      {[](translate::Map* m) { m->OutputDir = "/nonexistent/out"; }, "Output folder : Folder does not exist."},
      {[](translate::Map* m) { m->OutputFile.clear(); }, "Output file : Missing value in the field."},
      {[](translate::Map* m) { m->OutputDir = "/"; }, "Input and output folders can not be the same."},
      {[](translate::Map* m) { m->OutputDir = "/."; }, "Input and output folders can not be the same."},
      {[](translate::Map* m) { m->OutputFile = "out/$Input.csv"; }, "Output file name can not contain /."},
      {[](translate::Map* m) { m->OutputFile = "."; }, "Output file name can not be \".\": it names a folder."},
      {[](translate::Map* m) { m->OutputFile = "$Input_$datetime.csv"; },
       "Output file name holds $datetime, which is not a macro: did you mean $DateTime?"},
      {[](translate::Map* m) { m->MapName = "a\tb"; }, "Translation name : Control characters are not allowed."},
      {[](translate::Map* m) { m->SegmSep = "*"; }, "element separator and segment terminator must differ"},
      {[](translate::Map* m) { m->Groups[0].Fields[0].Val = "*"; },
       "element separator and component separator (ISA16) must differ"},
      {[](translate::Map* m) { m->Groups[0].Fields[0].Val = "~"; },
       "component separator (ISA16) and segment terminator must differ"},
      {[](translate::Map* m) { m->ErrorDir = "/nonexistent/failed"; }, "Error folder : Folder does not exist."},
      {[](translate::Map* m) { m->ArchiveDir = "/nonexistent/done"; }, "Archive folder : Folder does not exist."},
      {[](translate::Map* m) {
         // An archive folder together with AutoDelete false triggers the message that such a map
         // archives nothing.
         m->ArchiveDir = "/tmp";
         m->AutoDelete = false;
       },
       "Archive folder : A translation that keeps its input files archives nothing: keep them with "
       "--archive-folder \"\", or archive them with --delete-input."},
      {[](translate::Map* m) { m->ErrorDir = "/"; }, "Error folder can not be the input or output folder."},
      {[](translate::Map* m) { m->ErrorDir = "/tmp/"; }, "Error folder can not be the input or output folder."},
      {[](translate::Map* m) { m->ArchiveDir = "/"; }, "Archive folder can not be the input or output folder."},
      {[](translate::Map* m) { m->ArchiveDir = "/tmp"; }, "Archive folder can not be the input or output folder."},
      {[](translate::Map* m) { m->CombineSep = "ab"; },
       "combine separator must be one ASCII character that is not a letter, digit, space or double quote: \"ab\""},
  };
  for (const Case& c : cases) {
    // A copy, so every case starts again from the sound baseline.
    translate::Map changed = m;
    c.change(&changed);
    EXPECT_EQ(CheckMapSettings(::fs::PosixFileSystem(), changed).Message(), c.message);
  }
  // Folders are compared by identity: "//" is the input folder "/" too.
  translate::Map trailing = m;
  trailing.OutputDir = "//";
  EXPECT_EQ(CheckMapSettings(::fs::PosixFileSystem(), trailing).Message(),
            "Input and output folders can not be the same.");
}

// Stands for the engine's map builder: an 850 map whose ISA16 is the
// sample's (the byte before the ISA's terminator) and whose BEG03, the only
// column of the segment that opens an 850, is mapped unless the sample's name
// holds "nobeg". Numbered as a build numbers: the groups ISA 1, ST 5, BEG 8
// and PO1 11, each followed by its fields.
errs::Error BuildFixture(::fs::FileSystem* fs, const std::string&, const std::string& sample, translate::Map* m,
                         std::vector<std::string>*) {
  // The fixed-width ISA header in Sample is 104 bytes long ("ISA*...*P*"), so byte 104 is ISA16,
  // the character right before the first "~".
  const std::string isa16 = testfs::ReadFile(fs, sample).substr(104, 1);
  // Only the sample's name decides whether BEG03 is mapped; "/nobeg.edi" holds the same bytes as
  // "/gt.edi".
  const bool beg_mapped = sample.find("nobeg") == std::string::npos;
  // Groups and fields share one counter: ISA 1 (fields 2–4), ST 5 (6–7), BEG 8 (9–10) and PO1 11
  // (12). So BEG03 is index 10 and ST01 is index 6, the numbers the set steps use.
  int32_t given = 0;
  auto group = [&](const char* segm, std::vector<std::tuple<int32_t, std::string, bool>> fields) {
    translate::TransGroup g;
    g.GivenIndex = ++given;
    g.MetaID = g.Key = g.SegmID = segm;
    for (const auto& [index, val, mapped] : fields) {
      translate::TransField f;
      f.GivenIndex = ++given;
      f.SegmID = segm;
      f.Index = index;
      f.GivenName = segm + std::to_string(index);
      f.Val = val;
      // A field that is not mapped is marked constant, so it keeps the sample's value.
      f.IsConst = !mapped;
      f.Mapped = mapped;
      g.Fields.push_back(f);
    }
    return g;
  };
  // The elements of a braced list are evaluated left to right, so the groups take their numbers in
  // the order written here.
  m->Groups = {group("ISA", {{11, "U", false}, {12, "00401", false}, {16, isa16, false}}),
               group("ST", {{1, "850", false}, {2, "0001", false}}),
               group("BEG", {{1, "00", false}, {3, "PO-1", beg_mapped}}),
               group("PO1", {{2, "12", true}})};
  m->TransRelease = "850-004010";
  m->KeyRule = translate::kCurrentKeyRule;
  return {};
}

// An 850 interchange whose component separator is isa16.
std::string Sample(char isa16) {
  // The ISA's fields are padded to fixed width; only the component separator byte differs between
  // samples.
  return std::string("ISA*00*          *00*          *ZZ*BUYER          *ZZ*SELLER         *261216*0930*U*00401*"
                     "000000101*0*P*") +
         isa16 +
         "~GS*PO*BUYER*SELLER*20261216*0930*101*X*004010~ST*850*0001~BEG*00*SA*PO-1**20261215~PO1*1*12*EA*9.5~"
         "SE*4*0001~GE*1*101~IEA*1*000000101~";
}

// Whether the rows of a CSV to EDI map make documents: new and edit set it
// with --documents and --row-per-interchange, new CSV to EDI maps make
// documents, stored maps and direction changes keep what the map holds;
// such a map needs a column of its opening segment and a combine separator
// that is not its component separator, and a new map combines at a
// separator its sample does not use. The steps run in order on one map
// database; after each, the named map holds the setting and the combine
// separator given.
TEST(RowsSettingTest, NewEditSetAndShow) {
  ::fs::MemFileSystem mem;
  // /in and /out are the input and output folders of every map that new_map makes; /data holds the
  // map store.
  for (const char* d : {"/data", "/in", "/out"}) ASSERT_FALSE(mem.CreateFolders(d));
  ASSERT_FALSE(testfs::WriteFile(&mem, "/gt.edi", Sample('>')));
  ASSERT_FALSE(testfs::WriteFile(&mem, "/colon.edi", Sample(':')));
  // The same bytes as /gt.edi; only the "nobeg" in the name changes what BuildFixture builds.
  ASSERT_FALSE(testfs::WriteFile(&mem, "/nobeg.edi", Sample('>')));
  // The four options that new requires, with the step's own options appended.
  auto new_map = [](const std::string& name, const std::string& sample, Args more) {
    Args a = {"new", "--name", name, "--sample", sample, "--input", "/in", "--output", "/out"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const std::string no_start =
      "the rows make documents, but no column tells where a transaction set begins: map a field of BEG (or ST01) "
      "(tovimap set ID INDEX --mapped maps one; --row-per-interchange makes every row an interchange)";
  const std::string same_combine =
      "combine separator and component separator (ISA16) must differ: \":\" (give another with --combine-separator)";
  const std::string edi_to_csv_map =
      "--documents applies to CSV to EDI maps only: an EDI to CSV map reads no rows (give --csv-to-edi too)";
  // A step that should fail names a map made earlier, to show the failure left it unchanged; for
  // example, the failing "X" steps check "Read", "Colon" or "Write".
  struct Step {
    Args args;
    int status;
    std::string err;       // the first line of standard error
    const char* map;       // the map looked at afterwards, by name
    bool documents;        // its RowsMakeDocuments
    const char* combine;   // its CombineSep
  };
  // Status 2 marks misuse found by Parse, and stderr then also holds a usage line. Status 1 marks
  // a check that failed after parsing. The order matters: "Write" loses its mapped BEG03 and then
  // its ST01, and "Colon each" keeps ":" from its creation.
  const Step steps[] = {
      // new: the default of each direction, and the options.
      {new_map("Read", "/gt.edi", {}), 0, "", "Read", false, ":"},
      {new_map("Write", "/gt.edi", {"--csv-to-edi"}), 0, "", "Write", true, ":"},
      {new_map("Each", "/gt.edi", {"--csv-to-edi", "--row-per-interchange"}), 0, "", "Each", false, ":"},
      {new_map("Docs", "/gt.edi", {"--csv-to-edi", "--documents"}), 0, "", "Docs", true, ":"},
      {new_map("X", "/gt.edi", {"--documents"}), 2, edi_to_csv_map, "Read", false, ":"},
      {new_map("X", "/gt.edi", {"--csv-to-edi", "--row-per-interchange", "--documents"}), 2,
       "--documents and --row-per-interchange exclude each other", "Read", false, ":"},
      // A sample whose components are parted by ":" combines at ";", both ways.
      {new_map("Colon", "/colon.edi", {"--csv-to-edi"}), 0, "", "Colon", true, ";"},
      {new_map("Colon in", "/colon.edi", {}), 0, "", "Colon in", false, ";"},
      {new_map("X", "/colon.edi", {"--csv-to-edi", "--combine-separator", ":"}), 1, same_combine, "Colon", true,
       ";"},
      {new_map("Colon each", "/colon.edi", {"--csv-to-edi", "--combine-separator", ":", "--row-per-interchange"}), 0,
       "", "Colon each", false, ":"},
      {{"edit", "Colon", "--combine-separator", ":"}, 1, same_combine, "Colon", true, ";"},
      {{"edit", "Colon each", "--documents"}, 1, same_combine, "Colon each", false, ":"},
      // The opening segment, BEG, holds no column.
      {new_map("X", "/nobeg.edi", {"--csv-to-edi"}), 1, no_start, "Write", true, ":"},
      {new_map("No BEG", "/nobeg.edi", {"--csv-to-edi", "--row-per-interchange"}), 0, "", "No BEG", false, ":"},
      {{"edit", "No BEG", "--documents"}, 1, no_start, "No BEG", false, ":"},
      {{"set", "Write", "10", "--unmapped"}, 1, no_start, "Write", true, ":"},
      {{"set", "Write", "10", "6", "--mapped"}, 0, "", "Write", true, ":"},  // ST01 tells too
      {{"set", "Write", "10", "--unmapped"}, 0, "", "Write", true, ":"},
      {{"edit", "Write", "--row-per-interchange"}, 0, "", "Write", false, ":"},
      // A direction changed keeps the setting.
      {{"edit", "Read", "--documents"}, 2, edi_to_csv_map, "Read", false, ":"},
      {{"edit", "Read", "--csv-to-edi"}, 0, "", "Read", false, ":"},
      {{"edit", "Docs", "--edi-to-csv"}, 0, "", "Docs", true, ":"},
      {{"edit", "Colon in", "--csv-to-edi", "--documents"}, 0, "", "Colon in", true, ";"},
  };
  // The same path that --data-dir /data leads Run to, so the test reads what Run stored.
  const translate::MapStore store(&mem, "/data/maps.kv");
  for (const Step& step : steps) {
    Args args = step.args;
    args.insert(args.begin(), {"--data-dir", "/data"});
    std::string out, err;
    EXPECT_EQ(tovimap::Run(&mem, args, BuildFixture, nullptr, &out, &err), step.status) << testing::PrintToString(args) << err;
    // Only the first line of stderr is compared; status 2 adds a usage line after it.
    EXPECT_EQ(err.substr(0, err.find('\n')), step.err.empty() ? "" : "tovimap: " + step.err)
        << testing::PrintToString(args);
    if (step.status == 2) EXPECT_NE(err.find("\nusage: tovimap "), std::string::npos) << err;
    std::string id;
    translate::Map m;
    // ResolveMapID finds the map by name, so the check does not need the generated ID.
    ASSERT_FALSE(store.ResolveMapID(step.map, &id)) << step.map;
    ASSERT_FALSE(store.LoadMap(id, &m));
    EXPECT_EQ(m.RowsMakeDocuments, step.documents) << testing::PrintToString(args) << " " << step.map;
    EXPECT_EQ(m.CombineSep, step.combine) << testing::PrintToString(args) << " " << step.map;
  }

  // show tells how a CSV to EDI map reads its rows, and nothing of it for a
  // map that reads EDI.
  auto show = [&](const std::string& name) {
    std::string out, err;
    EXPECT_EQ(tovimap::Run(&mem, {"--data-dir", "/data", "show", name}, BuildFixture, nullptr, &out, &err), 0) << err;
    // Finds the "Rows:" line only when it starts a line after the first, and returns that whole
    // line.
    const size_t at = out.find("\nRows:");
    return at == std::string::npos ? "" : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  };
  EXPECT_EQ(show("Colon in"), "Rows:         make documents (--documents)");
  EXPECT_EQ(show("Each"), "Rows:         one interchange each (--row-per-interchange)");
  // Docs was switched to EDI to CSV in the steps, keeping RowsMakeDocuments true, yet show prints
  // no Rows line for it.
  EXPECT_EQ(show("Docs"), "");
}

// tovimap over a map database in which one byte of one map's record was
// flipped: list shows the damaged map by its ID beside the sound one and
// tells it on standard error, show of the sound map works, show of the
// damaged one says it is damaged, and delete removes it. Damaged control
// numbers show as damaged, never as numbers.
TEST(DamagedMapTest, ListShowAndDelete) {
  ::fs::MemFileSystem mem;
  // Both maps are saved into one store file, so damaging one record leaves the other record
  // readable.
  ASSERT_FALSE(mem.CreateFolders("/data"));
  const translate::MapStore maps(&mem, "/data/maps.kv");
  translate::Map orders = translate::NewMap(), invoices = translate::NewMap();
  orders.MapName = "Orders";
  invoices.MapName = "Invoices";
  for (translate::Map* m : {&orders, &invoices}) {
    m->InputDir = "/in-" + m->MapName;
    m->OutputDir = "/out";
    ASSERT_FALSE(mem.CreateFolders(m->InputDir));
    ASSERT_FALSE(maps.SaveMap(m));
  }
  ASSERT_FALSE(mem.CreateFolders("/out"));
  // A sound copy exported before the damage, used later to test import.
  ASSERT_FALSE(invoices.ExportMap(&mem, "/out/invoices.kv"));
  // Flips the low bit of the last byte of the last occurrence of the text in the store file. For
  // "Invoices", 's' (0x73) becomes 'r' (0x72), and list then reports a checksum mismatch for that
  // record.
  auto flip = [&](const std::string& text) {
    std::string bytes = testfs::ReadFile(&mem, maps.path());
    const size_t at = bytes.rfind(text);
    ASSERT_NE(at, std::string::npos) << text;
    bytes[at + text.size() - 1] ^= 0x01;
    ASSERT_FALSE(testfs::WriteFile(&mem, maps.path(), bytes));
  };
  flip("\"MapName\":\"Invoices");
  auto run = [&](std::vector<std::string> args, std::string* out, std::string* err) {
    args.insert(args.begin(), {"--data-dir", "/data"});
    out->clear();
    err->clear();
    return tovimap::Run(&mem, args, nullptr, nullptr, out, err);
  };
  std::string out, err;

  ASSERT_EQ(run({"list"}, &out, &err), 0) << err;
  // A damaged map is listed by its ID with the record offset, because its name cannot be read.
  const std::string damaged_line = invoices.MapID + "\t(damaged record at offset ";
  // The sound map's line comes first in the output.
  EXPECT_EQ(out.rfind(orders.MapID + "\tOrders\t", 0), 0u) << out;
  EXPECT_NE(out.find("\n" + damaged_line), std::string::npos) << out;
  EXPECT_NE(out.find(": checksum mismatch)\n"), std::string::npos) << out;
  EXPECT_EQ(err.rfind("tovimap: warning: translation map " + invoices.MapID + " is damaged (record at offset ", 0), 0u)
      << err;
  EXPECT_NE(err.find("); tovimap delete " + invoices.MapID + " removes it\n"), std::string::npos) << err;

  ASSERT_EQ(run({"show", "Orders"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Control:      ISA 0, GS 0, ST 0\n"), std::string::npos) << out;
  // Show of the damaged map exits 1, while show of the sound map above still succeeds.
  EXPECT_EQ(run({"show", invoices.MapID}, &out, &err), 1);
  EXPECT_EQ(err.rfind("tovimap: translation map " + invoices.MapID + " is damaged: ", 0), 0u) << err;

  // The damaged record still holds the ID, so an import of the same ID is refused without
  // --replace.
  EXPECT_EQ(run({"import", "/out/invoices.kv"}, &out, &err), 1);
  EXPECT_EQ(err, "tovimap: a translation with the ID " + invoices.MapID +
                     " already exists; give --replace to replace it\n");

  // Delete works on the damaged map; afterwards list neither shows it nor warns on stderr.
  ASSERT_EQ(run({"delete", invoices.MapID}, &out, &err), 0) << err;
  ASSERT_EQ(run({"list"}, &out, &err), 0) << err;
  EXPECT_EQ(out.find(invoices.MapID), std::string::npos) << out;
  EXPECT_EQ(err, "");
  // With the ID free again, the sound exported copy imports without --replace.
  ASSERT_EQ(run({"import", "/out/invoices.kv"}, &out, &err), 0) << err;
  ASSERT_EQ(run({"list"}, &out, &err), 0) << err;
  EXPECT_NE(out.find(invoices.MapID + "\tInvoices\t"), std::string::npos) << out;

  ASSERT_EQ(run({"set-numbers", "Orders", "40", "41", "42"}, &out, &err), 0) << err;
  // The ISA number 40 ends in '0' (0x30), which becomes '1' (0x31). Show still exits 0 but prints
  // the numbers as damaged and warns on stderr.
  flip("\"ISACtrl\":40");
  ASSERT_EQ(run({"show", "Orders"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Control:      damaged (see tovimap set-numbers)\n"), std::string::npos) << out;
  EXPECT_NE(err.find("the control numbers of map Orders are damaged"), std::string::npos) << err;
  // Writing new numbers replaces the damaged ones, and show prints them again.
  ASSERT_EQ(run({"set-numbers", "Orders", "45", "46", "47"}, &out, &err), 0) << err;
  ASSERT_EQ(run({"show", "Orders"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Control:      ISA 45, GS 46, ST 47\n"), std::string::npos) << out;
}

// example-csv: a map that keeps its sample's document prints it as rows
// with the fields mapped now and their Use Previous; a stored map without
// one prints its one row of sample values. Export and import keep the
// document.
TEST(ExampleCsvTest, TheSampleDocumentOrTheOneRow) {
  ::fs::MemFileSystem mem;
  for (const char* d : {"/data", "/in", "/out"}) ASSERT_FALSE(mem.CreateFolders(d));
  const translate::MapStore maps(&mem, "/data/maps.kv");
  // Builds a field whose GivenName is its segment ID followed by its position, for example "PO12".
  auto field = [](int32_t index, const char* segm, int32_t pos, const char* val, bool mapped) {
    translate::TransField f;
    f.GivenIndex = index;
    f.SegmID = segm;
    f.Index = pos;
    f.Val = val;
    f.Mapped = mapped;
    f.GivenName = std::string(segm) + std::to_string(pos);
    return f;
  };
  translate::Map orders = translate::NewMap();
  orders.MapName = "Orders";
  orders.InputDir = "/in";
  orders.OutputDir = "/out";
  translate::TransGroup beg, po1;
  beg.GivenIndex = 1;
  beg.SegmID = beg.MetaID = beg.Key = "BEG";
  beg.Fields = {field(2, "BEG", 1, "00", false), field(3, "BEG", 3, "P1", true)};
  po1.GivenIndex = 4;
  po1.SegmID = po1.MetaID = po1.Key = "PO1";
  po1.Fields = {field(5, "PO1", 1, "1", true), field(6, "PO1", 2, "10", true)};
  orders.Groups = {beg, po1};
  // Copied before SampleSegments is set, so "Stored" has no sample document and prints only its
  // one row of sample values.
  translate::Map stored = orders;
  // A fresh ID, so saving "Stored" does not replace "Orders".
  stored.MapID = translate::NewMap().MapID;
  stored.MapName = "Stored";
  stored.InputDir = "/in2";
  ASSERT_FALSE(mem.CreateFolders("/in2"));
  // Three sample segments: a BEG with fields 2 and 3, then two PO1s with fields 5 and 6. BEG1
  // (index 2) is unmapped, so the header has three columns. The second PO1 starts a new row with
  // BEG3 empty.
  orders.SampleSegments = {{{{2, "00"}, {3, "P1"}}}, {{{5, "1"}, {6, "10"}}}, {{{5, "2"}, {6, "5"}}}};
  ASSERT_FALSE(maps.SaveMap(&orders));
  ASSERT_FALSE(maps.SaveMap(&stored));

  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--data-dir", "/data"});
    std::string out, err;
    EXPECT_EQ(tovimap::Run(&mem, args, nullptr, nullptr, &out, &err), 0) << err;
    return out;
  };
  const std::string header = "\"BEG3\",\"PO11\",\"PO12\"";
  // Printing from the sample document ends lines with CRLF, while the one-row form of "Stored"
  // below ends them with LF.
  EXPECT_EQ(run({"example-csv", "Orders"}), header + "\r\n\"P1\",\"1\",\"10\"\r\n\"\",\"2\",\"5\"\r\n");
  EXPECT_EQ(run({"example-csv", "Stored"}), header + "\n\"P1\",\"1\",\"10\"\n");

  // Use Previous on BEG3 (index 3) fills the second row with "P1" from the row before.
  run({"set", "Orders", "3", "--use-prev"});
  // Unmapping index 6 drops the PO12 column from the header and from every row.
  run({"set", "Orders", "6", "--unmapped"});
  const std::string carried = "\"BEG3\",\"PO11\"\r\n\"P1\",\"1\"\r\n\"P1\",\"2\"\r\n";
  EXPECT_EQ(run({"example-csv", "Orders"}), carried);

  // Delete then import shows that the exported file carries the sample document, since the printed
  // rows come back unchanged.
  run({"export", "Orders", "/out/orders.kv"});
  run({"delete", "Orders"});
  run({"import", "/out/orders.kv"});
  EXPECT_EQ(run({"example-csv", "Orders"}), carried);
}

}  // namespace
}  // namespace tovimap
