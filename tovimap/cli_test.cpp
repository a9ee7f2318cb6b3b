#include "tovimap/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fs/memfs.h"
#include "testing/fsfiles.h"
#include "tovimap/checks.h"
#include "tovimap/tool.h"
#include "translate/maps/mapstore.h"

namespace tovimap {
namespace {

using Args = std::vector<std::string>;

Invocation MustParse(const Args& args) {
  Invocation inv;
  errs::Error err = Parse(args, &inv);
  EXPECT_FALSE(err) << err.Message();
  return inv;
}

TEST(ParseTest, NewWithEveryOption) {
  Invocation inv = MustParse({"--data-dir", "/d", "new", "--name", "Orders", "--sample=s.edi", "--input", "/in",
                              "--output", "/out", "--csv-to-edi", "--output-file", "$Input.txt", "--on-error",
                              "next", "--on-unexpected", "warn", "--keep-input", "--element-separator", "-", "--segment-terminator", "'",
                              "--no-crlf", "--combine-separator", "|", "--error-folder", "/failed",
                              "--archive-folder="});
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
  EXPECT_EQ(inv.options.auto_delete, false);
  EXPECT_EQ(inv.options.elem_sep, "-") << "a value that starts with a dash is still the option's value";
  EXPECT_EQ(inv.options.segm_sep, "'");
  EXPECT_EQ(inv.options.use_crlf, false);
  EXPECT_EQ(inv.options.combine_sep, "|");
  EXPECT_EQ(inv.options.error_dir, "/failed");
  EXPECT_EQ(inv.options.archive_dir, "") << "given empty: back to the default";
}

TEST(ParseTest, EditLeavesUnsetOptionsUnset) {
  Invocation inv = MustParse({"edit", "abc", "--name", ""});
  EXPECT_EQ(inv.command, Command::kEdit);
  EXPECT_EQ(inv.map_id, "abc");
  EXPECT_EQ(inv.name, "") << "an empty name is given, and the checks refuse it";
  EXPECT_FALSE(inv.input || inv.output || inv.output_file || inv.trans_type);
  EXPECT_FALSE(inv.options.on_error || inv.options.on_unexpected || inv.options.auto_delete ||
               inv.options.use_crlf || inv.options.error_dir || inv.options.archive_dir);
}

TEST(ParseTest, SetTakesIndexesAndFlags) {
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
  Invocation inv = MustParse({"set-numbers", "abc", "40", "0", "999999999"});
  EXPECT_EQ(inv.command, Command::kSetNumbers);
  EXPECT_EQ(inv.map_id, "abc");
  EXPECT_EQ(inv.numbers, (std::vector<int32_t>{40, 0, 999999999}));
  EXPECT_EQ(MustParse({"set-numbers", "abc", "1", "2", "3", "4"}).numbers, (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(ParseTest, HelpAnywhere) {
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"help"}, Args{"new", "--help"},
                           Args{"--data-dir", "/d", "set", "x", "-h"}}) {
    EXPECT_EQ(MustParse(args).command, Command::kHelp) << args.back();
  }
}

TEST(ParseTest, Misuse) {
  struct Case {
    Args args;
    std::string message;
  };
  const std::string kNew[] = {"new", "--name", "N", "--sample", "s", "--input", "i", "--output", "o"};
  auto with = [&](std::initializer_list<std::string> more) {
    Args a(std::begin(kNew), std::end(kNew));
    a.insert(a.end(), more);
    return a;
  };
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
  };
  for (const Case& c : cases) {
    Invocation inv;
    errs::Error err = Parse(c.args, &inv);
    EXPECT_EQ(err.Message(), c.message) << testing::PrintToString(c.args);
  }
}

TEST(UsageTest, LineForTheCommandOrTheProgram) {
  EXPECT_EQ(UsageLine(Command::kShow), "usage: tovimap [--data-dir DIR] show ID");
  EXPECT_EQ(UsageLine(Command::kHelp).rfind("usage: tovimap [--data-dir DIR] COMMAND", 0), 0u);
}

TEST(CheckMapSettingsTest, DialogMessagesInFormOrder) {
  translate::Map m;
  m.MapName = "Orders";
  m.InputDir = "/";
  m.OutputDir = "/tmp";
  m.OutputFile = "$Input.csv";
  m.ElemSep = "*";
  m.SegmSep = "~";
  m.CombineSep = ":";
  m.AutoDelete = true;
  translate::TransField isa16;
  isa16.SegmID = "ISA";
  isa16.Index = 16;
  isa16.Val = ">";
  m.Groups.push_back(translate::TransGroup{});
  m.Groups[0].Fields.push_back(isa16);
  ASSERT_FALSE(CheckMapSettings(::fs::PosixFileSystem(), m));

  struct Case {
    void (*change)(translate::Map*);
    const char* message;
  };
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

// tovimap over a map database in which one byte of one map's record was
// flipped: list shows the damaged map by its ID beside the sound one and
// tells it on standard error, show of the sound map works, show of the
// damaged one says it is damaged, and delete removes it. Damaged control
// numbers show as damaged, never as numbers.
TEST(DamagedMapTest, ListShowAndDelete) {
  ::fs::MemFileSystem mem;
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
  ASSERT_FALSE(invoices.ExportMap(&mem, "/out/invoices.kv"));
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
  const std::string damaged_line = invoices.MapID + "\t(damaged record at offset ";
  EXPECT_EQ(out.rfind(orders.MapID + "\tOrders\t", 0), 0u) << out;
  EXPECT_NE(out.find("\n" + damaged_line), std::string::npos) << out;
  EXPECT_NE(out.find(": checksum mismatch)\n"), std::string::npos) << out;
  EXPECT_EQ(err.rfind("tovimap: warning: translation map " + invoices.MapID + " is damaged (record at offset ", 0), 0u)
      << err;
  EXPECT_NE(err.find("); tovimap delete " + invoices.MapID + " removes it\n"), std::string::npos) << err;

  ASSERT_EQ(run({"show", "Orders"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Control:      ISA 0, GS 0, ST 0\n"), std::string::npos) << out;
  EXPECT_EQ(run({"show", invoices.MapID}, &out, &err), 1);
  EXPECT_EQ(err.rfind("tovimap: translation map " + invoices.MapID + " is damaged: ", 0), 0u) << err;

  EXPECT_EQ(run({"import", "/out/invoices.kv"}, &out, &err), 1);
  EXPECT_EQ(err, "tovimap: a translation with the ID " + invoices.MapID +
                     " already exists; give --replace to replace it\n");

  ASSERT_EQ(run({"delete", invoices.MapID}, &out, &err), 0) << err;
  ASSERT_EQ(run({"list"}, &out, &err), 0) << err;
  EXPECT_EQ(out.find(invoices.MapID), std::string::npos) << out;
  EXPECT_EQ(err, "");
  ASSERT_EQ(run({"import", "/out/invoices.kv"}, &out, &err), 0) << err;
  ASSERT_EQ(run({"list"}, &out, &err), 0) << err;
  EXPECT_NE(out.find(invoices.MapID + "\tInvoices\t"), std::string::npos) << out;

  ASSERT_EQ(run({"set-numbers", "Orders", "40", "41", "42"}, &out, &err), 0) << err;
  flip("\"ISACtrl\":40");
  ASSERT_EQ(run({"show", "Orders"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Control:      damaged (see tovimap set-numbers)\n"), std::string::npos) << out;
  EXPECT_NE(err.find("the control numbers of map Orders are damaged"), std::string::npos) << err;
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
  translate::Map stored = orders;
  stored.MapID = translate::NewMap().MapID;
  stored.MapName = "Stored";
  stored.InputDir = "/in2";
  ASSERT_FALSE(mem.CreateFolders("/in2"));
  orders.SampleValues = {{2, "00"}, {3, "P1"}, {5, "1"}, {6, "10"}, {5, "2"}, {6, "5"}};
  ASSERT_FALSE(maps.SaveMap(&orders));
  ASSERT_FALSE(maps.SaveMap(&stored));

  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--data-dir", "/data"});
    std::string out, err;
    EXPECT_EQ(tovimap::Run(&mem, args, nullptr, nullptr, &out, &err), 0) << err;
    return out;
  };
  const std::string header = "\"BEG3\",\"PO11\",\"PO12\"";
  EXPECT_EQ(run({"example-csv", "Orders"}), header + "\r\n\"P1\",\"1\",\"10\"\r\n\"\",\"2\",\"5\"\r\n");
  EXPECT_EQ(run({"example-csv", "Stored"}), header + "\n\"P1\",\"1\",\"10\"\n");

  run({"set", "Orders", "3", "--use-prev"});
  run({"set", "Orders", "6", "--unmapped"});
  const std::string carried = "\"BEG3\",\"PO11\"\r\n\"P1\",\"1\"\r\n\"P1\",\"2\"\r\n";
  EXPECT_EQ(run({"example-csv", "Orders"}), carried);

  run({"export", "Orders", "/out/orders.kv"});
  run({"delete", "Orders"});
  run({"import", "/out/orders.kv"});
  EXPECT_EQ(run({"example-csv", "Orders"}), carried);
}

}  // namespace
}  // namespace tovimap
