// Runs the built tovimap against a data folder in a temporary folder that
// holds a copy of the built standards dictionary.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "store/store.h"
#include "testing/files.h"
#include "testing/manpage.h"

namespace {

using testfiles::ReadFile;

namespace fs = std::filesystem;

// Every test map is built from this sample; the checks below rely on what it holds, such as a PO1
// quantity of 12, a second order PO-45002 and an item description holding a comma and a double
// quote.
const char kSample[] = TOVI_SOURCE_DIR "/samples/demo850.edi";

// Wraps s in single quotes for the shell; each embedded ' becomes '\'' (close, escaped quote,
// reopen), so "it's" arrives as the single word 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Result {
  // Stays -1 when the process did not exit normally, for example when a signal ended it.
  int status = -1;
  std::string out;
  std::string err;
};

// Each test gets a fresh temporary home holding data, in and out folders, so no two tests share a
// map database.
class TovimapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = home_ + "/data";
    in_ = home_ + "/in";
    out_ = home_ + "/out";
    for (const std::string& d : {data_, in_, out_}) fs::create_directories(d);
    // new reads the standards dictionary under this name in the data folder;
    // WithoutDictionaryNewFailsNamingIt removes it to see the error.
    fs::copy_file(TOVI_DICTIONARY_FILE, data_ + "/edix125.kv");
  }

  // tovimap --data-dir <data> args...
  Result Run(const std::vector<std::string>& args, bool with_data_dir = true) {
    // The cd runs in the same shell as tovimap, so relative folder arguments resolve against cwd_.
    std::string cmd = cwd_.empty() ? "" : "cd " + ShellQuote(cwd_) + " && ";
    cmd += ShellQuote(TOVIMAP_PATH);
    if (with_data_dir) cmd += " --data-dir " + ShellQuote(data_);
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    // Output goes to files, and standard input is /dev/null, so a command that tried to read input
    // would see end of file at once instead of hanging.
    cmd += " >" + ShellQuote(home_ + "/stdout") + " 2>" + ShellQuote(home_ + "/stderr") + " </dev/null";
    Result r;
    const int rc = std::system(cmd.c_str());
    // std::system returns a wait status; WEXITSTATUS extracts the 0, 1 or 2 that tovimap's Run
    // returns.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadFile(home_ + "/stdout");
    r.err = ReadFile(home_ + "/stderr");
    return r;
  }

  // Creates the demo map and returns its ID.
  std::string NewMap(const std::string& name, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"new", "--name", name, "--sample", kSample, "--input", in_, "--output", out_};
    args.insert(args.end(), more.begin(), more.end());
    Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // new prints only the new map's ID, 32 lowercase hex digits and a line feed; the ID is
    // returned without the line feed.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9a-f]{32}\n"))) << r.out;
    return r.out.substr(0, r.out.size() - 1);
  }

  // The show line of the field at (segment, position), e.g. "PO1", 2.
  static std::string FieldLine(const std::string& show, const std::string& segm, int pos) {
    // Follows ShowText's field row: index, mapped mark (x, ? or -), use-previous and combine marks
    // (x or -), segment, padding and position. The space after the position keeps pos 2 from
    // matching 21 or 12.
    const std::regex line("^ *[0-9]+  [x?-]    [x-]    [x-]   " + segm + " +" + std::to_string(pos) + " .*$",
                          std::regex::multiline);
    std::smatch m;
    // Empty when no row matches, which the tests assert on before using the line.
    return std::regex_search(show, m, line) ? m.str() : "";
  }
  // std::stoi skips the row's leading spaces and stops at the first non-digit, so it yields the
  // field's GivenIndex.
  static int IndexOf(const std::string& field_line) { return std::stoi(field_line); }

  // What the bash completion offers for a command line whose last word is
  // being completed, sorted.
  std::vector<std::string> Complete(const std::vector<std::string>& words) {
    // Sets COMP_WORDS and COMP_CWORD as bash does before calling _tovimap; word 0 is the program
    // path, so COMP_CWORD of words.size() points at the last given word, the one being completed.
    std::string script = "source " + ShellQuote(TOVI_SOURCE_DIR "/tovimap/tovimap.bash") + "\nCOMP_WORDS=(" +
                         ShellQuote(TOVIMAP_PATH);
    for (const std::string& w : words) script += " " + ShellQuote(w);
    script += ")\nCOMP_CWORD=" + std::to_string(words.size()) + "\n_tovimap\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    std::ofstream(home_ + "/complete.sh") << script;
    const std::string cmd = "bash " + ShellQuote(home_ + "/complete.sh") + " >" + ShellQuote(home_ + "/candidates");
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream lines(ReadFile(home_ + "/candidates"));
    // The set sorts the candidates and drops repeats, so the comparison does not depend on the
    // order the script offers them.
    std::set<std::string> sorted;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) sorted.insert(line);
    }
    return std::vector<std::string>(sorted.begin(), sorted.end());
  }

  const testfiles::TempDir scratch_;
  // scratch_ is declared first, so it is initialized before home_ reads its path.
  const std::string home_ = scratch_.path();
  std::string data_, in_, out_;
  std::string cwd_;  // the working folder of Run; empty: the test's own
};

TEST_F(TovimapTest, LifeOfAMap) {
  // --keep-input and --on-error next are checked below as DeleteInput no and OnError next.
  const std::string id = NewMap("Demo orders", {"--output-file", "$Input.csv", "--keep-input", "--on-error", "next"});

  Result list = Run({"list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // Exactly one map: one tab-separated line with the direction spelled out and the folders as
  // given.
  EXPECT_EQ(list.out, id + "\tDemo orders\tEDI to CSV\t" + in_ + "\t" + out_ + "\n");

  Result show = Run({"show", id});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("Name:         Demo orders\n"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("Transaction:  850-004010\n"), std::string::npos);
  EXPECT_NE(show.out.find("OutputFile:   $Input.csv\n"), std::string::npos);
  EXPECT_NE(show.out.find("OnError:      next\n"), std::string::npos);
  EXPECT_NE(show.out.find("OnUnexpected: fail\n"), std::string::npos) << "a new map fails on unexpected data";
  EXPECT_NE(show.out.find("DeleteInput:  no\n"), std::string::npos);
  EXPECT_NE(show.out.find("    1 ISA"), std::string::npos) << "the first group takes number 1";
  // The quantity of a line item is data: mapped. The envelope's sender
  // qualifier is a coded constant: not mapped.
  const std::string qty = FieldLine(show.out, "PO1", 2);
  ASSERT_FALSE(qty.empty()) << show.out;
  // x - -: mapped, no use of the previous value, no combining; the sample value follows the =
  // sign.
  EXPECT_NE(qty.find("  x    -    -   PO1"), std::string::npos) << qty;
  EXPECT_NE(qty.find("= \"12\""), std::string::npos) << qty;
  const std::string qual = FieldLine(show.out, "ISA", 5);
  ASSERT_FALSE(qual.empty());
  EXPECT_NE(qual.find("  -    -    -   ISA"), std::string::npos) << qual;

  // set changes exactly the named flags of exactly the named fields.
  const int qty_index = IndexOf(qty), qual_index = IndexOf(qual);
  // One set call turns on both flags for both fields; the next call marks the qualifier as mapped
  // on its own.
  Result set = Run({"set", id, std::to_string(qty_index), std::to_string(qual_index), "--use-prev", "--combine"});
  ASSERT_EQ(set.status, 0) << set.err;
  ASSERT_EQ(Run({"set", id, std::to_string(qual_index), "--mapped"}).status, 0);
  show = Run({"show", id});
  EXPECT_NE(FieldLine(show.out, "PO1", 2).find("  x    x    x   PO1"), std::string::npos) << show.out;
  EXPECT_NE(FieldLine(show.out, "ISA", 5).find("  x    x    x   ISA"), std::string::npos) << show.out;
  // PO1 position 4 was named in no set call, so its flags stay as new made them.
  EXPECT_NE(FieldLine(show.out, "PO1", 4).find("  x    -    -   PO1"), std::string::npos) << "left alone";

  // The example CSV: the sample's first order, a header line holding the
  // newly mapped qualifier and a row per line item, with a value's double
  // quote doubled.
  Result csv = Run({"example-csv", id});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const size_t eol = csv.out.find("\r\n");
  ASSERT_NE(eol, std::string::npos);
  // Four line feeds with CR LF endings make a header line and three rows, the last one ending the
  // text.
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 4) << csv.out;
  EXPECT_TRUE(csv.out.ends_with("\r\n")) << csv.out;
  const std::string header = csv.out.substr(0, eol);
  // ISA07 has the same name: the position tells them apart.
  EXPECT_NE(header.find(",\"ISA_InterchangeControlHeader_InterchangeIDQualifier_05\","), std::string::npos) << header;
  // CSV quoting: the value holding a comma is quoted and its double quote doubled.
  EXPECT_NE(csv.out.find(",\"Widget, blue 3\"\" round\",", eol), std::string::npos) << csv.out;
  EXPECT_EQ(csv.out.find("PO-45002"), std::string::npos) << "the sample's second order is not in it";

  // edit changes what it is given and keeps the field flags.
  const std::string in2 = home_ + "/in2";
  fs::create_directories(in2);
  // Every map option is changed at once, including the direction, which edit may switch on an
  // existing map.
  Result edit = Run({"edit", id, "--name", "Orders out", "--input", in2, "--csv-to-edi", "--element-separator", "^",
                     "--segment-terminator", "'", "--no-crlf", "--combine-separator", "|", "--delete-input",
                     "--on-error", "stop", "--on-unexpected", "warn"});
  ASSERT_EQ(edit.status, 0) << edit.err;
  // edit prints nothing on success.
  EXPECT_EQ(edit.out, "");
  show = Run({"show", id});
  for (const char* want : {"Name:         Orders out\n", "Direction:    CSV to EDI\n", "ElemSep:      \"^\"\n",
                           "SegmSep:      \"'\"\n", "CRLF:         no\n", "CombineSep:   \"|\"\n",
                           "DeleteInput:  yes\n", "OnError:      stop\n", "OnUnexpected: warn\n",
                           "OutputFile:   $Input.csv\n"}) {
    EXPECT_NE(show.out.find(want), std::string::npos) << want << show.out;
  }
  EXPECT_NE(show.out.find("Input:        " + in2 + "\n"), std::string::npos);
  // The field flags set earlier survive the edit.
  EXPECT_NE(FieldLine(show.out, "PO1", 2).find("  x    x    x   PO1"), std::string::npos);

  // export writes a store whose only key is "map".
  const std::string exported = home_ + "/orders.kv";
  ASSERT_EQ(Run({"export", id, exported}).status, 0);
  {
    std::unique_ptr<store::Store> s;
    // Store::New returns an error value that is false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(store::Store::New(::fs::PosixFileSystem(), exported, &s));
    EXPECT_EQ(s->GetKeys("", -1), std::vector<std::string>{"map"});
    std::string json;
    ASSERT_FALSE(s->GetBytes("map", &json));
    EXPECT_NE(json.find("\"MapID\":\"" + id + "\""), std::string::npos);
    s->Close();
  }
  Result again = Run({"export", id, exported});
  EXPECT_EQ(again.status, 1);
  // export never overwrites: the second export to the same file fails with status 1.
  EXPECT_EQ(again.err, "tovimap: can not export because file with this name exists\n");

  ASSERT_EQ(Run({"delete", id}).status, 0);
  // list prints nothing once no map is left.
  EXPECT_EQ(Run({"list"}).out, "");
  for (const char* cmd : {"show", "delete", "example-csv"}) {
    Result gone = Run({cmd, id});
    EXPECT_EQ(gone.status, 1) << cmd;
    // delete resolves the ID first, so deleting a gone map fails like show and example-csv instead
    // of quietly succeeding.
    EXPECT_EQ(gone.err, "tovimap: current translation map not found " + id + "\n") << cmd;
  }
}

// extend decides the positions a file has values at and adds the groups it
// brings; set decides the others.
TEST_F(TovimapTest, ExtendLearnsFromAFile) {
  const std::string id = NewMap("Orders");
  std::string show = Run({"show", id}).out;
  const std::string desc = FieldLine(show, "REF", 3);
  // ? marks a position the sample had no value at: REF 03 and N1 05 are undecided after new.
  ASSERT_NE(desc.find("  ?    -    -   REF"), std::string::npos) << show;
  const std::string country = FieldLine(show, "N1", 5);
  ASSERT_NE(country.find("  ?    -    -   N1"), std::string::npos) << show;

  std::string text = ReadFile(kSample);
  // The three edits give REF 03 a value, change only a PO1 code without new structure, and add an
  // N1 loop with another entity code, which is a new group.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"REF*DP*038~", "REF*DP*038*DEPT DESC~"},
                                 {"PO1*2*6*EA*", "PO1*2*6*CA*"},
                                 {"N1*BT*", "N1*RE*Acme Remit*92*7~\nN1*BT*"}}) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    // Only the first occurrence of each pattern is replaced.
    text.replace(at, from.size(), to);
  }
  const std::string more = home_ + "/more.edi";
  std::ofstream(more) << text;
  Result ext = Run({"extend", id, "--sample", more});
  ASSERT_EQ(ext.status, 0) << ext.err;
  const std::string desc_index = std::to_string(IndexOf(desc));
  // extend reports each field it decides with its index, element name, segment and position.
  EXPECT_NE(ext.out.find("decided field " + desc_index + " REF_DepartmentNumber_Description (REF 03): mapped\n"),
            std::string::npos)
      << ext.out;
  EXPECT_NE(ext.out.find("added group "), std::string::npos) << ext.out;
  // The changed PO1 code brings no new group, so PO1 is not named in the report.
  EXPECT_EQ(ext.out.find("PO1"), std::string::npos) << "a case is no new group: " << ext.out;
  show = Run({"show", id}).out;
  EXPECT_NE(FieldLine(show, "REF", 3).find("  x    -    -   REF"), std::string::npos) << show;
  EXPECT_NE(show.find("N1 - Party to receive commercial invoice remittance\n"), std::string::npos) << show;

  // set decides N1 05 by hand, since the file gives it no value either.
  ASSERT_EQ(Run({"set", id, std::to_string(IndexOf(country)), "--unmapped"}).status, 0);
  EXPECT_NE(FieldLine(Run({"show", id}).out, "N1", 5).find("  -    -    -   N1"), std::string::npos);

  ext = Run({"extend", id, "--sample", more});
  EXPECT_EQ(ext.status, 0) << ext.err;
  // A second extend of the same file finds every group and position already present.
  EXPECT_EQ(ext.out, "nothing to add: the map holds every group and position of " + more + "\n");

  const std::string stored = ReadFile(data_ + "/maps.kv");
  EXPECT_EQ(Run({"extend", id, "--sample", home_ + "/none.edi"}).status, 1);
  EXPECT_EQ(Run({"extend", "nosuchmap", "--sample", more}).status, 1);
  // maps.kv is compared byte for byte: a missing sample and an unknown map both fail without
  // writing the store.
  EXPECT_EQ(ReadFile(data_ + "/maps.kv"), stored) << "a failed extend saves nothing";
}

TEST_F(TovimapTest, FailuresSaveNothing) {
  const std::string taken = NewMap("Taken");
  const std::string not_edi = home_ + "/notes.txt";
  std::ofstream(not_edi) << "hello, this is not an interchange\n";
  const std::string fifo = home_ + "/sample.fifo";
  // A named pipe as sample file; opening it for reading would wait for a writer, so new has to
  // refuse it by its type.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Builds a new command line; the sample defaults to kSample so most cases vary only name,
  // folders and options.
  auto args = [&](const std::string& name, const std::string& in, const std::string& out,
                  std::vector<std::string> more = {}, const std::string& sample = kSample) {
    std::vector<std::string> a = {"new", "--name", name, "--sample", sample, "--input", in, "--output", out};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const Case cases[] = {
      {args("", in_, out_), "Translation name : Missing value in the field."},
      {args("Taken", in_, out_), "Translation name : A translation with this name already exists."},
      {args("X", home_ + "/missing", out_), "Input folder : Folder does not exist."},
      {args("X", in_, home_ + "/missing"), "Output folder : Folder does not exist."},
      {args("X", in_, in_), "Input and output folders can not be the same."},
      {args("X", in_, in_ + "/"), "Input and output folders can not be the same."},
      {args("X", in_, out_, {"--output-file", "sub/$Input.csv"}), "Output file name can not contain /."},
      {args("X", in_, out_, {"--output-file", ""}), "Output file : Missing value in the field."},
      {args("X", in_, out_, {"--output-file", ".."}), "Output file name can not be \"..\": it names a folder."},
      {args("X", in_, out_, {"--output-file", "$input.csv"}),
       "Output file name holds $input, which is not a macro: did you mean $Input?"},
      {{"edit", taken, "--output-file", "$Input_$nanosec"},
       "Output file name holds $nanosec, which is not a macro: did you mean $Nanosec?"},
      // Refused before it is opened: reading a named pipe would wait for a writer.
      {args("X", in_, out_, {}, fifo),
       "Unable to extract EDI information from the file.\nError: " + fifo + " is a named pipe (FIFO), not a file"},
      {args("X", in_, out_, {}, in_),
       "Unable to extract EDI information from the file.\nError: " + in_ + " is a folder, not a file"},
      {args("X", in_, out_, {}, ""), "Sample EDI file : Missing value in the field."},
      {args("X", in_, out_, {"--element-separator", "ab"}),
       "element separator must be one ASCII character that is not a letter, digit, space or double quote: \"ab\""},
      {args("X", in_, out_, {"--segment-terminator", "7"}),
       "segment terminator must be one ASCII character that is not a letter, digit, space or double quote: \"7\""},
      {args("X", in_, out_, {"--element-separator", "~"}), "element separator and segment terminator must differ"},
      {args("X", in_, out_, {"--element-separator", ">"}),
       "element separator and component separator (ISA16) must differ"},
      {{"edit", taken, "--segment-terminator", ">"}, "component separator (ISA16) and segment terminator must differ"},
      {{"edit", taken, "--combine-separator", ""},
       "combine separator must be one ASCII character that is not a letter, digit, space or double quote: \"\""},
      {{"edit", taken, "--output", in_}, "Input and output folders can not be the same."},
      {{"edit", taken, "--input", home_ + "/missing"}, "Input folder : Folder does not exist."},
      {{"set", taken, "1", "--mapped"}, "index 1 is a group, not a field"},
      {{"set", taken, "3", "99999", "--unmapped"}, "no field with index 99999"},
  };
  // Each refused command must end with status 1, print exactly its one error line and write
  // nothing to standard output.
  for (const Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, "tovimap: " + c.err + "\n") << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
  }

  Result bad_sample = Run(args("X", in_, out_, {}, not_edi));
  EXPECT_EQ(bad_sample.status, 1);
  // Only the leading sentence is pinned; the text after "Error: " comes from the sample reader.
  EXPECT_EQ(bad_sample.err.rfind("tovimap: Unable to extract EDI information from the file.\nError: ", 0), 0u)
      << bad_sample.err;

  // Only the first map exists, unchanged.
  Result list = Run({"list"});
  // Only Taken is listed: every case failed before saving.
  EXPECT_EQ(list.out, taken + "\tTaken\tEDI to CSV\t" + in_ + "\t" + out_ + "\n");
  Result show = Run({"show", taken});
  EXPECT_NE(show.out.find("CombineSep:   \":\"\n"), std::string::npos);
  // cmdSet looks up every index before changing any, so the set naming 3 and 99999 changed no
  // field.
  EXPECT_NE(FieldLine(show.out, "ISA", 2).find("  x    -    -   ISA"), std::string::npos)
      << "a failed set changes no field";
}

// The column matching is a map option shown by show; the separators the
// sample brings take part in the checks of new and edit; a CSV to EDI map
// is made from a sample of one kind of transaction set.
TEST_F(TovimapTest, ColumnMatchingSeparatorsAndOneKindOfSet) {
  const std::string id = NewMap("Orders");
  EXPECT_NE(Run({"show", id}).out.find("MatchColumns: name\n"), std::string::npos);
  ASSERT_EQ(Run({"edit", id, "--match-columns", "position"}).status, 0);
  EXPECT_NE(Run({"show", id}).out.find("MatchColumns: position\n"), std::string::npos);
  Result bad = Run({"edit", id, "--match-columns", "header"});
  // An unknown --match-columns value is misuse, status 2, and the error line comes first before
  // the usage line.
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("tovimap: --match-columns takes name or position, not \"header\"\n", 0), 0u) << bad.err;
  Result space = Run({"edit", id, "--segment-terminator", " "});
  EXPECT_EQ(space.err, "tovimap: segment terminator must be one ASCII character that is not a letter, digit, space "
                       "or double quote: \" \"\n");

  const std::string shared = TOVI_SHARED_DIR "/x12-samples/";
  // The remaining checks need shared sample files and are skipped where they are absent.
  if (!fs::exists(shared)) GTEST_SKIP() << "no shared samples";
  // 005010, whose ISA11 "^" is the repetition separator.
  Result ack = Run({"new", "--name", "Acks", "--sample", shared + "ack997.edi", "--input", in_, "--output", out_});
  ASSERT_EQ(ack.status, 0) << ack.err;
  Result caret = Run({"edit", "Acks", "--element-separator", "^"});
  EXPECT_EQ(caret.status, 1);
  // The repetition separator comes from the sample's ISA11, so an edit of a map made from a 005010
  // sample can clash with it.
  EXPECT_EQ(caret.err, "tovimap: element separator and repetition separator (ISA11) must differ\n");

  const std::string mixed = shared + "invoice810-po850-two-groups.edi";
  Result to_edi =
      Run({"new", "--name", "Mixed", "--sample", mixed, "--input", in_, "--output", out_, "--csv-to-edi"});
  EXPECT_EQ(to_edi.status, 1);
  EXPECT_EQ(to_edi.err,
            "tovimap: the sample holds transaction sets 810 and 850; a CSV to EDI map writes one kind\n");
  // The same mixed sample is accepted for EDI to CSV; the one-kind check runs only for CSV to EDI
  // maps.
  EXPECT_EQ(Run({"new", "--name", "Mixed", "--sample", mixed, "--input", in_, "--output", out_}).status, 0);
}

// The error and archive folders: show tells the ones in use, an empty value
// goes back to the default, and the checks refuse folders that clash or
// settings that would do nothing.
TEST_F(TovimapTest, ErrorAndArchiveFolders) {
  const std::string failed = home_ + "/failed", done = home_ + "/done";
  fs::create_directories(failed);
  fs::create_directories(done);
  const std::string id = NewMap("Orders");
  std::string show = Run({"show", id}).out;
  // With no error folder given, show prints the default under the input folder, marked (default).
  EXPECT_NE(show.find("ErrorDir:     " + in_ + "/failed (default)\n"), std::string::npos) << show;
  EXPECT_NE(show.find("ArchiveDir:   (none)\n"), std::string::npos) << show;

  cwd_ = home_;  // relative folders are stored from the root
  // Relative folders resolve against cwd_ and are stored as joined, so "./done" stays as
  // home_/./done.
  Result r = Run({"edit", id, "--error-folder", "failed", "--archive-folder", "./done"});
  ASSERT_EQ(r.status, 0) << r.err;
  show = Run({"show", id}).out;
  EXPECT_NE(show.find("ErrorDir:     " + failed + "\n"), std::string::npos) << show;
  EXPECT_NE(show.find("ArchiveDir:   " + home_ + "/./done\n"), std::string::npos) << show;
  cwd_.clear();

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"edit", id, "--error-folder", home_ + "/missing"}, "Error folder : Folder does not exist."},
      {{"edit", id, "--archive-folder", home_ + "/missing"}, "Archive folder : Folder does not exist."},
      {{"edit", id, "--error-folder", in_}, "Error folder can not be the input or output folder."},
      {{"edit", id, "--error-folder", out_ + "/"}, "Error folder can not be the input or output folder."},
      {{"edit", id, "--archive-folder", in_}, "Archive folder can not be the input or output folder."},
      {{"edit", id, "--archive-folder", out_}, "Archive folder can not be the input or output folder."},
      // Moving the output folder onto the archive folder is the same clash.
      {{"edit", id, "--output", done}, "Archive folder can not be the input or output folder."},
      {{"edit", id, "--keep-input"},
       "Archive folder : A translation that keeps its input files archives nothing: keep them with "
       "--archive-folder \"\", or archive them with --delete-input."},
      {{"new", "--name", "X", "--sample", kSample, "--input", in_, "--output", out_, "--keep-input",
        "--archive-folder", done},
       "Archive folder : A translation that keeps its input files archives nothing: keep them with "
       "--archive-folder \"\", or archive them with --delete-input."},
  };
  for (const Case& c : cases) {
    Result bad = Run(c.args);
    EXPECT_EQ(bad.status, 1) << testing::PrintToString(c.args);
    EXPECT_EQ(bad.err, "tovimap: " + c.err + "\n") << testing::PrintToString(c.args);
  }
  // The show text after the relative edit is unchanged, so none of the refused edits saved
  // anything.
  EXPECT_EQ(Run({"show", id}).out, show) << "a refused edit saves nothing";

  // Empty values go back to the defaults; then the inputs may be kept.
  r = Run({"edit", id, "--error-folder", "", "--archive-folder=", "--keep-input"});
  ASSERT_EQ(r.status, 0) << r.err;
  show = Run({"show", id}).out;
  EXPECT_NE(show.find("ErrorDir:     " + in_ + "/failed (default)\n"), std::string::npos) << show;
  EXPECT_NE(show.find("ArchiveDir:   (none)\n"), std::string::npos) << show;
  EXPECT_NE(show.find("DeleteInput:  no\n"), std::string::npos) << show;

  // An exported map's folders may not exist on another machine: import
  // names others.
  ASSERT_EQ(Run({"edit", id, "--delete-input", "--error-folder", failed, "--archive-folder", done}).status, 0);
  const std::string file = home_ + "/orders.kv";
  ASSERT_EQ(Run({"export", id, file}).status, 0);
  const std::string data2 = home_ + "/data2";
  fs::create_directories(data2);
  // With done removed, the exported map names an archive folder that does not exist in the second
  // data folder.
  fs::remove(done);
  Result imp = Run({"--data-dir", data2, "import", file}, false);
  // import checks the folders like new does and saves nothing when one is missing.
  EXPECT_EQ(imp.err, "tovimap: Archive folder : Folder does not exist.\n");
  imp = Run({"--data-dir", data2, "import", file, "--archive-folder", ""}, false);
  ASSERT_EQ(imp.status, 0) << imp.err;
  show = Run({"--data-dir", data2, "show", id}, false).out;
  EXPECT_NE(show.find("ErrorDir:     " + failed + "\n"), std::string::npos) << show;
  EXPECT_NE(show.find("ArchiveDir:   (none)\n"), std::string::npos) << show;
}

TEST_F(TovimapTest, SegmentsTheDictionaryLacksAreLeftOutWithAWarning) {
  std::string sample = ReadFile(kSample);
  const size_t after_beg = sample.find("REF*DP");
  ASSERT_NE(after_beg, std::string::npos);
  // Unknown segments go before REF*DP; XYZ appears twice but is named once, in the order first
  // seen.
  sample.insert(after_beg, "XYZ*1~QQ9*2~XYZ*3~");
  const std::string path = home_ + "/unknown.edi";
  std::ofstream(path, std::ios::binary) << sample;

  Result r = Run({"new", "--name", "X", "--sample", path, "--input", in_, "--output", out_});
  ASSERT_EQ(r.status, 0) << r.err;
  // The map is still made and the command succeeds; the left-out segments come only as a warning
  // on standard error.
  EXPECT_EQ(r.err, "tovimap: warning: Not in the standards dictionary, left out: XYZ, QQ9\n");
  const std::string id = r.out.substr(0, r.out.size() - 1);
  const std::string show = Run({"show", id}).out;
  EXPECT_NE(show.find("REF"), std::string::npos) << show;
  EXPECT_EQ(show.find("XYZ"), std::string::npos) << show;

  EXPECT_EQ(Run({"new", "--name", "Y", "--sample", kSample, "--input", in_, "--output", out_}).err, "")
      << "a sample the dictionary knows gives no warning";
}

TEST_F(TovimapTest, RenamingToAnotherMapsNameFails) {
  NewMap("First");
  const std::string second = NewMap("Second");
  Result r = Run({"edit", second, "--name", "First"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tovimap: Translation name : A translation with this name already exists.\n");
  // Renaming a map to its own name is no clash.
  EXPECT_EQ(Run({"edit", second, "--name", "Second"}).status, 0) << "keeping its own name is no clash";
}

// A unique name stands for the ID; export and import move a map between
// data folders.
TEST_F(TovimapTest, NamesAndImport) {
  const std::string id = NewMap("Orders");
  // A unique name stands for the map's ID in any command that takes one.
  ASSERT_EQ(Run({"set", "Orders", "3", "--unmapped"}).status, 0);
  EXPECT_EQ(Run({"show", "Orders"}).out, Run({"show", id}).out);
  // Names are matched exactly, so a different case finds no map.
  EXPECT_EQ(Run({"show", "orders"}).err, "tovimap: current translation map not found orders\n");
  const std::string file = home_ + "/orders.kv";
  ASSERT_EQ(Run({"export", "Orders", file}).status, 0);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The cases run in order on one store: the fourth renames the stored map to Other and the fifth
  // brings back the name Orders, which list then shows.
  const Case cases[] = {
      {{"import", file}, 1,
       "a translation with the ID " + id + " already exists; give --replace to replace it"},
      {{"import", home_ + "/nothing.kv"}, 1, "can not read exported map " + home_ + "/nothing.kv: kvo: data file does not exist"},
      {{"import", file, "--replace", "--input", home_ + "/gone"}, 1, "Input folder : Folder does not exist."},
      {{"import", file, "--replace", "--name", "Other"}, 0, ""},
      {{"import", file, "--replace"}, 0, ""},
  };
  for (const Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
    EXPECT_EQ(r.err, c.err.empty() ? "" : "tovimap: " + c.err + "\n") << testing::PrintToString(c.args);
  }
  EXPECT_EQ(Run({"list"}).out, id + "\tOrders\tEDI to CSV\t" + in_ + "\t" + out_ + "\n");

  // Another machine: its own folders, the same map.
  const std::string data2 = home_ + "/data2", in2 = home_ + "/in2";
  fs::create_directories(data2);
  fs::create_directories(in2);
  Result r = Run({"--data-dir", data2, "import", file, "--input", in2}, false);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, id + "\n");
  Result show = Run({"--data-dir", data2, "show", "Orders"}, false);
  EXPECT_NE(show.out.find("Input:        " + in2 + "\n"), std::string::npos) << show.out;
  // Everything from the first group row on must match: the imported map has the same groups and
  // field flags.
  EXPECT_EQ(show.out.substr(show.out.find("\n    1 ")), Run({"show", id}).out.substr(Run({"show", id}).out.find("\n    1 ")))
      << "the same groups and field flags";
  NewMap("Clash");
  // --replace replaces by ID but still refuses a name held by another map.
  EXPECT_EQ(Run({"import", file, "--replace", "--name", "Clash"}).err,
            "tovimap: Translation name : A translation with this name already exists. Give the imported map another "
            "--name.\n");
}

// Several `new` with one name at the same moment: exactly one succeeds.
TEST_F(TovimapTest, ConcurrentNewWithOneNameSavesOneMap) {
  // Four background subshells run new at once, each appending its exit status to one file.
  std::string cmd = "for i in 1 2 3 4; do ( " + ShellQuote(TOVIMAP_PATH) + " --data-dir " + ShellQuote(data_) +
                    " new --name Same --sample " + ShellQuote(kSample) + " --input " + ShellQuote(in_) +
                    " --output " + ShellQuote(out_) + " >/dev/null 2>&1; echo $? >>" + ShellQuote(home_ + "/codes") +
                    " ) & done; wait";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string codes = ReadFile(home_ + "/codes");
  std::sort(codes.begin(), codes.end());
  // Sorted, the four line feeds come before the digits: one 0 and three 1s, exactly one success.
  EXPECT_EQ(codes, "\n\n\n\n0111");
  const std::string list = Run({"list"}).out;
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1) << list;
}

// Eight `set` at once, each on another field of one map: each changes its
// own field of the map as stored, so every change is kept.
TEST_F(TovimapTest, ParallelSetsOnOneMapAllPersist) {
  const std::string id = NewMap("Orders");
  const std::string show = Run({"show", id}).out;
  // Picks field rows whose use-previous mark is -, so the change of each set can be seen
  // afterwards.
  const std::regex unset("^ *([0-9]+)  [x?-]    -    [x-]   ", std::regex::multiline);
  std::vector<std::string> indexes;
  for (auto it = std::sregex_iterator(show.begin(), show.end(), unset); it != std::sregex_iterator() && indexes.size() < 8;
       ++it) {
    indexes.push_back((*it)[1]);
  }
  ASSERT_EQ(indexes.size(), 8u) << show;
  std::string cmd;
  for (const std::string& index : indexes) {
    cmd += "( " + ShellQuote(TOVIMAP_PATH) + " --data-dir " + ShellQuote(data_) + " set " + id + " " + index +
           " --use-prev >/dev/null 2>&1; echo $? >>" + ShellQuote(home_ + "/codes") + " ) & ";
  }
  ASSERT_EQ(std::system((cmd + "wait").c_str()), 0);
  // Every set exits 0: each change is applied to the map as stored at its turn, so none is lost.
  EXPECT_EQ(ReadFile(home_ + "/codes"), "0\n0\n0\n0\n0\n0\n0\n0\n");
  const std::string after = Run({"show", id}).out;
  for (const std::string& index : indexes) {
    const std::regex set("^ *" + index + "  [x?-]    x    [x-]   ", std::regex::multiline);
    EXPECT_TRUE(std::regex_search(after, set)) << "field " << index << " lost its change:\n" << after;
  }
}

TEST_F(TovimapTest, RelativeFoldersAreStoredFromTheRoot) {
  // tovicmd runs from another working folder.
  cwd_ = home_;
  Result r = Run({"new", "--name", "X", "--sample", kSample, "--input", "in", "--output", "./out"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string id = r.out.substr(0, r.out.size() - 1);
  // "in" and "./out" were resolved against cwd_; the second keeps its ./ part.
  EXPECT_EQ(Run({"list"}).out, id + "\tX\tEDI to CSV\t" + in_ + "\t" + home_ + "/./out\n");
  Result missing = Run({"edit", id, "--input", "gone"});
  EXPECT_EQ(missing.err, "tovimap: Input folder : Folder does not exist.\n");
}

TEST_F(TovimapTest, WithoutDictionaryNewFailsNamingIt) {
  fs::remove(data_ + "/edix125.kv");
  Result r = Run({"new", "--name", "X", "--sample", kSample, "--input", in_, "--output", out_});
  EXPECT_EQ(r.status, 1);
  // The error names the missing dictionary's full path, and nothing is saved.
  EXPECT_NE(r.err.find(data_ + "/edix125.kv"), std::string::npos) << r.err;
  EXPECT_EQ(Run({"list"}).out, "");
}

TEST_F(TovimapTest, DataFolder) {
  Result missing = Run({"--data-dir", home_ + "/nowhere", "list"}, false);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "tovimap: data folder does not exist: " + home_ + "/nowhere\n");
  // A missing --data-dir fails and is not created.
  EXPECT_FALSE(fs::exists(home_ + "/nowhere"));

  // Without --data-dir the per-user folder under XDG_DATA_HOME is used.
  const std::string cmd = "XDG_DATA_HOME=" + ShellQuote(home_ + "/xdg") + " " + ShellQuote(TOVIMAP_PATH) +
                          " list >/dev/null 2>&1";
  // Without --data-dir the per-user folder under XDG_DATA_HOME is created even for list, but the
  // map database in it is not.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(fs::is_directory(home_ + "/xdg/brenmor/tovi"));
  // "no maps yet" is no error, and listing never creates the map database.
  EXPECT_FALSE(fs::exists(home_ + "/xdg/brenmor/tovi/maps.kv"));
}

TEST_F(TovimapTest, MisuseAndHelp) {
  // Each line is misuse: status 2, nothing on standard output, an error line and then a usage
  // line.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"bogus"}, {"show"}, {"set", "x", "1"}, {"new", "--name", "N"}, {"list", "--crlf"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_search(r.err, std::regex("^tovimap: .+\nusage: tovimap \\[--data-dir DIR\\] .+\n$")))
        << r.err;
  }
  Result r = Run({"set", "x", "1"});
  // The usage line is the one of the command given.
  EXPECT_NE(r.err.find("\nusage: tovimap [--data-dir DIR] set ID INDEX..."), std::string::npos) << r.err;

  Result help = Run({"--help"}, false);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("tovimap [--data-dir DIR] COMMAND"), std::string::npos);
  EXPECT_NE(help.out.find("MAP OPTIONS"), std::string::npos);
  // --help after a command prints the same help text as --help alone.
  EXPECT_EQ(Run({"show", "--help"}).out, help.out);
}

// The manual page documents every command and option of --help, and no
// others.
TEST_F(TovimapTest, ManualPageMatchesHelp) {
  const std::string help = Run({"--help"}, false).out;
  const std::string roff = ReadFile(TOVI_SOURCE_DIR "/tovimap/tovimap.1.in");
  // Only the SYNOPSIS, COMMANDS and OPTIONS sections of the page are compared, as plain text.
  const std::string page = manpage::Plain(manpage::Sections(roff, {"SYNOPSIS", "COMMANDS", "OPTIONS"}));
  std::set<std::string> options = manpage::LongOptions(help);
  options.insert("--help");  // the help does not name itself
  EXPECT_EQ(manpage::LongOptions(page), options);

  std::set<std::string> help_commands, page_commands;
  // The help names each command on a line starting with two spaces and tovimap.
  const std::regex help_command("^  tovimap ([a-z-]+)", std::regex::multiline);
  for (auto it = std::sregex_iterator(help.begin(), help.end(), help_command); it != std::sregex_iterator(); ++it) {
    help_commands.insert((*it)[1]);
  }
  const std::string commands = manpage::Plain(manpage::Sections(roff, {"COMMANDS"}));
  // On the page each command is a .TP paragraph whose next line is .B and the command's name.
  const std::regex page_command(R"(^\.TP\n\.B ([a-z-]+))", std::regex::multiline);
  for (auto it = std::sregex_iterator(commands.begin(), commands.end(), page_command); it != std::sregex_iterator();
       ++it) {
    page_commands.insert((*it)[1]);
  }
  EXPECT_EQ(page_commands, help_commands);
}

// The bash completion offers commands, options and their values from
// --help, and map IDs from list, by ID or by name.
TEST_F(TovimapTest, BashCompletion) {
  const std::string id = NewMap("Demo orders");
  using Words = std::vector<std::string>;
  struct Case {
    Words line;
    Words want;
  } cases[] = {
      {{""}, {"delete", "edit", "example-csv", "export", "extend", "import", "list", "new", "set", "set-numbers", "show"}},
      {{"--data-dir", data_, "sh"}, {"show"}},
      {{"--"}, {"--data-dir", "--help"}},
      {{"new", "--cs"}, {"--csv-to-edi"}},
      {{"new", "--delete"}, {"--delete-input"}},  // a map option
      {{"new", "--csv-to-edi", "--doc"}, {"--documents"}},
      {{"edit", "x", "--row"}, {"--row-per-interchange"}},
      {{"new", "--on-error", ""}, {"next", "stop"}},
      {{"edit", "x", "--on-unexpected", ""}, {"fail", "warn"}},
      {{"new", "--input", home_ + "/i"}, {in_}},
      {{"new", "--name", ""}, {}},
      {{"set", id, "--no-"}, {"--no-combine", "--no-use-prev"}},
      {{"list", "--"}, {"--help"}},
      {{"--data-dir", data_, "show", ""}, {id}},
      {{"--data-dir", data_, "show", id.substr(0, 4)}, {id}},
      {{"--data-dir", data_, "edit", "Demo"}, {id}},  // by name
      {{"--data-dir", data_, "show", "x"}, {}},
      {{"--data-dir", data_, "show", id, ""}, {}},
      {{"--data-dir", data_, "export", id, home_ + "/da"}, {data_}},
      {{"--data-dir", data_, "import", home_ + "/da"}, {data_}},
      {{"import", "f", "--re"}, {"--replace"}},
      {{"extend", id, "--s"}, {"--sample"}},
      {{"new", "--arch"}, {"--archive-folder"}},
      {{"import", "f", "--err"}, {"--error-folder"}},
      {{"edit", id, "--error-folder", home_ + "/i"}, {in_}},
      {{"edit", id, "--archive-folder", in_, "--keep"}, {"--keep-input"}},
  };
  // Each line's candidates must equal the expected ones exactly; an empty list means nothing is
  // offered.
  for (const Case& c : cases) {
    EXPECT_EQ(Complete(c.line), c.want) << testing::PrintToString(c.line);
  }
}

}  // namespace
