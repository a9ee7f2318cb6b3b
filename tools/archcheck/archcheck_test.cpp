/*
 * Tests of the architecture check, each building a small source tree in a temporary folder with
 * ScanFiles and feeding it to ScanTree. The shared fixtures are kTree (three program parts top ->
 * mid -> low plus a test part `testing`) and kDocument (the markdown that describes exactly that
 * tree). Check cases overlay files on kTree and derive documents from kDocument with Edited, so
 * each case differs from the agreeing baseline by only the disagreement it names. Messages are
 * compared in order, so the order Check reports in is part of what these tests pin down.
 */
#include "tools/archcheck/archcheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/files.h"

namespace archcheck {
namespace {

namespace fs = std::filesystem;
using testfiles::TempDir;
using testfiles::WriteFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Files = std::map<std::string, std::string>;

// The parts of the tree as written in a folder of the test.
Tree ScanFiles(const Files& files) {
  // Each name is a path under the temporary folder; its parent folders are created before the file
  // is written, and ScanTree reads the tree while dir is still in scope.
  TempDir dir;
  for (const auto& [name, text] : files) {
    fs::create_directories(fs::path(dir / name).parent_path());
    WriteFile(dir / name, text);
  }
  return ScanTree(dir.path());
}

// Also checks what ScanTree leaves out: hidden folders, folders holding a CMakeCache.txt, files
// that are not C++ sources, and includes that name no file of the tree.
TEST(ScanTreeTest, PartsAreSourceFoldersAndIncludesResolveToTheirFiles) {
  Tree tree = ScanFiles({
      {"a/x.h", "// no includes\n"},
      {"a/b/y.cpp",
       "#include \"a/b/y.h\"\n"
       "#include <vector>\n"
       "  #  include   \"a/x.h\"   // spaced out\n"
       "// #include \"a/x.h\" in a comment\n"
       "#include \"y_test.moc\"\n"
       "#include \"../x.h\"\n"
       "#include <a/x.h>\n"},
      {"a/b/y.h", "#include \"x.h\"\n"},  // beside itself first: a/b/x.h does not exist, a/x.h is not beside
      {"a/notes.txt", "#include \"a/x.h\"\n"},
      {"a/CMakeLists.txt",
       "tovi_library(alib EXCLUDE main.cpp)\n"
       "add_executable( tool main.cpp)\n"
       "set_target_properties(tool PROPERTIES OUTPUT_NAME  atool)\n"
       "target_link_libraries(tool PRIVATE alib)\n"},
      {"build/dev/CMakeCache.txt", ""},
      {"build/dev/gen/moc.cpp", "#include \"a/x.h\"\n"},
      {".git/hook.cpp", "#include \"a/x.h\"\n"},
      {"docs/architecture.md", ""},
  });
  // Only `a` and `a/b` are parts: build/dev is skipped for its CMakeCache.txt, .git is hidden, and
  // docs and the notes file hold no C++ source.
  EXPECT_THAT(tree.parts, ElementsAre("a", "a/b"));
  // tovi_library and add_executable name targets and OUTPUT_NAME adds an output name; EXCLUDE's
  // file and target_link_libraries add nothing.
  EXPECT_EQ(tree.targets, (std::map<std::string, std::set<std::string>>{{"a", {"alib", "atool", "tool"}}}));
  std::vector<std::string> seen;
  // Where() plus the two parts gives one string per include, so a wrong line, header or part shows
  // up in one comparison.
  for (const Include& inc : tree.includes) seen.push_back(inc.Where() + " " + inc.from + " -> " + inc.to);
  // Dropped: <vector> and y_test.moc (no such files), the commented-out line, and a/b/y.h's "x.h",
  // which exists neither as a/b/x.h nor as x.h from the root. Kept: the spaced-out directive,
  // "../x.h" resolved beside its file to a/x.h, and <a/x.h>, because it names a file of the tree.
  EXPECT_THAT(seen,
              ElementsAre("a/b/y.cpp:1 includes \"a/b/y.h\" a/b -> a/b", "a/b/y.cpp:3 includes \"a/x.h\" a/b -> a",
                          "a/b/y.cpp:6 includes \"../x.h\" a/b -> a", "a/b/y.cpp:7 includes \"a/x.h\" a/b -> a"));
}

// A tree of three program parts, top -> mid -> low, with a test part.
const Files kTree = {
    {"low/low.h", "// the bottom\n"},
    {"low/low.cpp", "#include \"low/low.h\"\n#include <string>\n"},
    {"mid/mid.h", "#include \"low/low.h\"\n"},
    {"mid/mid.cpp", "#include \"mid/mid.h\"\n"},
    {"mid/mid_test.cpp", "#include \"mid/mid.h\"\n#include \"testing/fix.h\"\n"},
    {"top/main.cpp", "#include \"mid/mid.h\"\n"},
    {"testing/fix.h", "#include \"mid/mid.h\"\n"},
    {"low/CMakeLists.txt", "tovi_library(low)\n"},
    {"mid/CMakeLists.txt", "add_library(mid STATIC mid.cpp)\n"},
    {"top/CMakeLists.txt",
     "add_executable(top_app main.cpp)\nset_target_properties(top_app PROPERTIES OUTPUT_NAME top)\n"},
};

// The blank line inside the drawing is not a row, so the drawing has three rows; `—` in the uses
// column stands for no uses. The known-exceptions table ends the text with only its header, so
// tests append exception rows by concatenation.
const char kDocument[] =
    "# Architecture\n"
    "\n"
    "<!-- drawing: each part once, above the parts it uses -->\n"
    "```\n"
    "   top\n"
    "\n"
    "   mid\n"
    "   low\n"
    "```\n"
    "\n"
    "| part | library | uses | what it holds |\n"
    "|---|---|---|---|\n"
    "| `top/` | `top` | `mid` | the program |\n"
    "| `mid/` | `mid` | `low` | the middle |\n"
    "| `low/` | `low` | — | the bottom |\n"
    "\n"
    "| test part | what it holds |\n"
    "|---|---|\n"
    "| `testing/` | fixtures |\n"
    "\n"
    "| file | includes | why |\n"
    "|---|---|---|\n";

TEST(ParseDocumentTest, ReadsTablesDrawingAndExceptions) {
  // The appended row follows the exceptions header, so it is read as one (file, header) exception
  // with the backquotes stripped.
  Document doc = ParseDocument(std::string(kDocument) + "| `low/low.cpp` | `testing/fix.h` | for now |\n");
  EXPECT_THAT(doc.problems, ElementsAre());
  EXPECT_EQ(doc.uses, (std::map<std::string, std::set<std::string>>{{"top", {"mid"}}, {"mid", {"low"}}, {"low", {}}}));
  EXPECT_THAT(doc.test_parts, ElementsAre("testing"));
  EXPECT_THAT(doc.drawing, ElementsAre(ElementsAre("top"), ElementsAre("mid"), ElementsAre("low")));
  EXPECT_THAT(doc.exceptions, ElementsAre(std::pair<std::string, std::string>("low/low.cpp", "testing/fix.h")));
}

// The glossary table matches none of the known headers; the three missing pieces are reported in
// this order, and the absent exceptions table is not reported.
TEST(ParseDocumentTest, NamesWhatIsMissing) {
  Document doc = ParseDocument("# Architecture\n\n| glossary | meaning |\n|---|---|\n| `Map` | a map |\n");
  EXPECT_THAT(
      doc.problems,
      ElementsAre("the document has no parts table: a table whose header reads \"| part | ... | uses | ... |\"",
                  "the document has no table of test parts: a table whose header reads \"| test part | ... |\"",
                  "the document has no drawing: a fenced block after a line that starts with \"<!-- drawing\""));
}

// kDocument with each (from, to) replaced once.
std::string Edited(std::vector<std::pair<std::string, std::string>> edits) {
  // Each edit replaces only the first match and sees the text left by the edits before it, which
  // lets the upside-down case swap two rows through a temporary "@". A from that is not found
  // throws, so a case whose edit no longer matches kDocument fails instead of quietly testing the
  // unchanged document.
  std::string doc = kDocument;
  for (const auto& [from, to] : edits) {
    size_t at = doc.find(from);
    if (at == std::string::npos) throw std::logic_error("fixture has no " + from);
    doc.replace(at, from.size(), to);
  }
  return doc;
}

// Each case is a complete disagreement together with every message it must produce, in order; the
// first case, with no edits, shows that the baseline yields none.
TEST(ArchitectureCheckTest, ReportsEachDisagreementWithWhatToChange) {
  struct Case {
    const char* what;
    Files files;  // added to or replacing kTree's
    std::string document;
    std::vector<std::string> want;
  };
  // Some cases yield several messages: one include against the direction (low -> mid) is reported
  // as a wrong arrow, a cycle and a misordered drawing. The two known-exception cases use the same
  // row, once letting an include through and once reported as stale. In the rename case, top/icons
  // is built by top/CMakeLists.txt (the nearest one above it), so only `low` building `kvo` is
  // reported.
  const Case cases[] = {
      {"code and document agree", {}, kDocument, {}},
      {"a new folder between two parts",
       {{"shim/shim.h", "#include \"low/low.h\"\n"},
        {"mid/mid.cpp", "#include \"mid/mid.h\"\n#include \"shim/shim.h\"\n"}},
       kDocument,
       {"the folder `shim` holds C++ sources but is no part of the document: add the row \"| `shim` | <library> | "
        "`low` | <what it holds> |\" to the parts table and put `shim` in the drawing below `mid` (which use it) and "
        "above `low` (which it uses), or list it in the table of test parts when it holds only test code",
        "mid/mid.cpp:2 includes \"shim/shim.h\": `mid` uses `shim`, an arrow the parts table lacks: add `shim` to the "
        "uses of `mid`"}},
      {"an include against the documented direction, making a cycle",
       {{"low/low.cpp", "#include \"low/low.h\"\n#include \"mid/mid.h\"\n"}},
       kDocument,
       {"low/low.cpp:2 includes \"mid/mid.h\": `low` uses `mid`, against the documented direction (`mid` -> `low`): "
        "take the include out, or turn the documented arrows around if the direction really changed",
        "the parts include each other in a cycle, `low` -> `mid` -> `low` (low/low.cpp:2 includes \"mid/mid.h\"; "
        "mid/mid.h:1 includes \"low/low.h\"): take one of these includes out",
        "the drawing puts `low` (line 3) not above `mid` (line 2), which it uses (low/low.cpp:2 includes "
        "\"mid/mid.h\"): move one of them"}},
      {"a documented arrow no include makes",
       {},
       Edited({{"| `mid` | the program", "| `mid`, `low` | the program"}}),
       {"the parts table says `top` uses `low`, but no program source of `top` includes a file of `low`: remove `low` "
        "from the uses of `top`"}},
      {"a documented part that does not exist",
       {},
       Edited({{"| `low/` |", "| `gone/` | `gone` | `low` | renamed |\n| `low/` |"}, {"   low\n", "   low  gone\n"}}),
       {"the parts table lists `gone`, but no folder `gone` holds C++ sources: remove its row (and its name from "
        "the drawing and from other rows' uses)"}},
      {"a test part that does not exist",
       {},
       Edited({{"| `testing/` |", "| `bench/` | timings |\n| `testing/` |"}}),
       {"the table of test parts lists `bench`, but no folder `bench` holds C++ sources: remove its row"}},
      {"program code including test code, by folder and by name",
       {{"top/main.cpp", "#include \"mid/mid.h\"\n#include \"testing/fix.h\"\n"},
        {"mid/mid.cpp", "#include \"mid/mid.h\"\n#include \"mid/driver_testutil.h\"\n"},
        {"mid/driver_testutil.h", "#include \"testing/fix.h\"\n"}},
       kDocument,
       {"mid/mid.cpp:2 includes \"mid/driver_testutil.h\": program code includes test code; move the include into a "
        "test, or the helper into program code (or, until then, add the row \"| `mid/mid.cpp` | "
        "`mid/driver_testutil.h` | <why> |\" to the known exceptions)",
        "top/main.cpp:2 includes \"testing/fix.h\": program code includes test code; move the include into a test, "
        "or the helper into program code (or, until then, add the row \"| `top/main.cpp` | `testing/fix.h` | <why> "
        "|\" to the known exceptions)"}},
      {"a test using a part built on its own",
       {{"low/low_test.cpp", "#include \"low/low.h\"\n#include \"mid/mid.h\"\n#include \"testing/fix.h\"\n"}},
       kDocument,
       {"low/low_test.cpp:2 includes \"mid/mid.h\": a test of `low` uses `mid`, which is built on it; test the part "
        "through itself and the parts below it (or, until then, add the row \"| `low/low_test.cpp` | `mid/mid.h` | "
        "<why> |\" to the known exceptions)"}},
      {"a known exception lets an include through",
       {{"low/low_test.cpp", "#include \"mid/mid.h\"\n"}},
       std::string(kDocument) + "| `low/low_test.cpp` | `mid/mid.h` | until the fixture moves |\n",
       {}},
      {"a known exception that no longer happens",
       {},
       std::string(kDocument) + "| `low/low_test.cpp` | `mid/mid.h` | until the fixture moves |\n",
       {"the known exception `low/low_test.cpp` includes `mid/mid.h` no longer happens or breaks no rule: remove its "
        "row"}},
      {"a drawing with a part missing, one twice and an unknown name",
       {},
       Edited({{"   mid\n", "   mid kvo top\n"}, {"   low\n", ""}}),
       {"the drawing names `kvo`, which is not in the parts table: remove or rename it",
        "the drawing shows `top` twice: keep one",
        "`low` is missing from the drawing: put `low` in the drawing below `mid` (which use it)"}},
      {"a drawing upside down",
       {},
       Edited({{"   top\n", "   @\n"}, {"   low\n", "   top\n"}, {"   @\n", "   low\n"}}),
       {"the drawing puts `mid` (line 2) not above `low` (line 1), which it uses (mid/mid.h:1 includes "
        "\"low/low.h\"): move one of them",
        "the drawing puts `top` (line 3) not above `mid` (line 2), which it uses (top/main.cpp:1 includes "
        "\"mid/mid.h\"): move one of them"}},
      {"a library renamed, and a nested part built by its parent folder",
       {{"top/icons/names.h", "// image names\n"},
        {"top/main.cpp", "#include \"mid/mid.h\"\n#include \"top/icons/names.h\"\n"},
        {"top/CMakeLists.txt", "add_executable(top main.cpp)\nadd_executable(mkicons icons/draw.cpp)\n"}},
       Edited({{"   top\n", "   top\n   top/icons\n"},
               {"| `mid` | the program", "| `mid`, `top/icons` | the program"},
               {"| `low/` | `low` |", "| `top/icons/` | program `mkicons` | — | images |\n| `low/` | `kvo` |"}}),
       {"the parts table says `low` builds `kvo`, but low/CMakeLists.txt defines no such library or program: write "
        "the name its CMakeLists.txt gives"}},
      {"a part in both tables",
       {{"extra/extra.h", "// more\n"}},
       Edited({{"   low\n", "   low  extra\n"},
               {"| `low/` |", "| `extra/` | (headers) | — | more |\n| `low/` |"},
               {"| `testing/` |", "| `extra/` | more tests |\n| `testing/` |"}}),
       {"`extra` is both in the parts table and in the table of test parts: keep one row"}},
  };
  for (const Case& c : cases) {
    // Failures inside the loop carry the case's description in their trace.
    SCOPED_TRACE(c.what);
    // A fresh copy per case keeps one case's overrides out of the next; same-named files replace
    // kTree's.
    Files files = kTree;
    for (const auto& [name, text] : c.files) files[name] = text;
    EXPECT_THAT(Check(ScanFiles(files), ParseDocument(c.document)), ElementsAreArray(c.want));
  }
}

// top/run.cpp adds the arrow top -> low and a second include for top -> mid. Blocks come in part
// order, and a part with no arrows prints "uses —". Each arrow shows its first include in file
// order: main.cpp before run.cpp, so run.cpp's include of mid/mid.h is counted as "1 more". The
// test part `testing` and its include of mid get no block.
TEST(DescribeArrowsTest, ListsEachProgramArrowWithItsFirstInclude) {
  Files files = kTree;
  files["top/run.cpp"] = "#include \"mid/mid.h\"\n#include \"low/low.h\"\n";
  EXPECT_EQ(DescribeArrows(ScanFiles(files), ParseDocument(kDocument)),
            "low uses —\n"
            "mid uses `low`\n"
            "    mid/mid.h:1 includes \"low/low.h\"\n"
            "top uses `low`, `mid`\n"
            "    top/run.cpp:2 includes \"low/low.h\"\n"
            "    top/main.cpp:1 includes \"mid/mid.h\" (and 1 more)\n");
}

}  // namespace
}  // namespace archcheck
