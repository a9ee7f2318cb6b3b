// The architecture check: the arrows between the parts of the source tree,
// derived from its #include lines, against the ones docs/architecture.md
// documents.
//
// A part is a folder that directly holds C++ sources; a source belongs to the
// part of its own folder, so a new folder is a new part. An include of a
// file of another part is an arrow "uses" between the two parts.
//
// Test code is every source of a test part (the document's table of test
// parts) and every file named *_test.cpp, *_testutil.h or test_util.h. The
// picture is the arrows of the other sources, the program code. Test code
// may use any part below its own; program code never includes test code.
// The document also names what each part builds, which its CMakeLists.txt
// (or the nearest one above it) must define.
#ifndef TOVI_TOOLS_ARCHCHECK_ARCHCHECK_H_
#define TOVI_TOOLS_ARCHCHECK_ARCHCHECK_H_

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace archcheck {

// One #include line that names a file of the tree.
struct Include {
  std::string file;    // the including file, from the root: "store/csv.cpp"
  int line = 0;        // 1-based
  std::string header;  // as written: "common/csv/csvreader.h"
  std::string target;  // the included file, from the root
  std::string from;    // the part of file
  std::string to;      // the part of target

  // store/csv.cpp:3 includes "common/csv/csvreader.h"
  std::string Where() const;
};

// What the sources say.
struct Tree {
  std::set<std::string> parts;    // "common", "common/csv", "translate/io"...
  std::vector<Include> includes;  // in file and line order
  // The libraries and programs each CMakeLists.txt makes, by its folder:
  // target names and output names.
  std::map<std::string, std::set<std::string>> targets;
};

// Reads every C++ source below root, skipping hidden folders and build
// trees (folders holding a CMakeCache.txt). A quoted include is looked up
// beside its file first, then from root; one that names no file of the tree
// (a system header, a generated file) is left out. CMakeLists.txt files are
// read for their targets.
Tree ScanTree(const std::filesystem::path& root);

// What docs/architecture.md says.
struct Document {
  // The parts table (header "| part | ... | uses | ..."): each program part
  // and the parts it uses.
  std::map<std::string, std::set<std::string>> uses;
  // Its column "library..." ("library or program"): the names each
  // program part builds.
  std::map<std::string, std::set<std::string>> builds;
  // The table of test parts (header "| test part | ...").
  std::set<std::string> test_parts;
  // The drawing: the fenced block after the line "<!-- drawing ...", one row
  // per non-blank line, top first; the names in each row.
  std::vector<std::vector<std::string>> drawing;
  // The table of known exceptions (header "| file | includes | ..."):
  // (file, header as written) of includes the rules let through for now.
  std::set<std::pair<std::string, std::string>> exceptions;
  // What is missing from the document or can not be read.
  std::vector<std::string> problems;
};

Document ParseDocument(std::string_view markdown);

// Every way the code and the document disagree, one message each that says
// what to change; empty when they agree.
std::vector<std::string> Check(const Tree& tree, const Document& doc);

// The arrows of the program code, one block per part that uses others:
// "store uses `common`, `common/csv`" and below it the first include of each
// arrow. Test parts (by doc) are left out.
std::string DescribeArrows(const Tree& tree, const Document& doc);

}  // namespace archcheck

#endif  // TOVI_TOOLS_ARCHCHECK_ARCHCHECK_H_
