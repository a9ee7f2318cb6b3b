/*
 * Checks a source tree against a markdown document that describes its architecture. ScanTree walks
 * the tree and records three things: each folder holding sources (a part), each include that
 * resolves to a file of the tree, and the targets each CMakeLists.txt defines. ParseDocument reads
 * the parts table, the table of test parts, an optional table of known exceptions and a fenced
 * drawing, and records any of them it cannot find as problems. Check turns the includes into
 * arrows between parts, leaving out includes inside one part and those touching test files. It
 * then runs its rule checks in a fixed order and returns the document's problems followed by every
 * message. DescribeArrows prints the same arrows with one include as evidence for each.
 */
#include "tools/archcheck/archcheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace archcheck {
namespace {

namespace fs = std::filesystem;

// ---- the sources ----

bool IsSource(const fs::path& path) {
  // Extensions are compared exactly, so "x.H" or "x.CPP" is not a source.
  static const std::set<std::string> kExtensions = {".h",  ".hh",  ".hpp", ".hxx", ".c",
                                                    ".cc", ".cpp", ".cxx", ".inc", ".ipp"};
  return kExtensions.count(path.extension().string()) > 0;
}

bool IsSkippedFolder(const fs::path& folder) {
  // Folders whose name starts with "." are skipped, and so is any build folder, known by the
  // CMakeCache.txt inside it; sources generated there are never scanned.
  return folder.filename().string().starts_with(".") || fs::exists(folder / "CMakeCache.txt");
}

// The sources and CMakeLists.txt files below root, from root, sorted.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // disable_recursion_pending must come before the iterator advances, so the skipped folder is
    // not entered; the folder itself is never listed either way.
    if (it->is_directory() && IsSkippedFolder(it->path())) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file() && (IsSource(it->path()) || it->path().filename() == "CMakeLists.txt")) {
      // Paths are relative to root with "/" separators on every platform, e.g. "store/db.h", and
      // are sorted, so includes and messages come out in a stable order.
      files.push_back(it->path().lexically_relative(root).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The folder of a file from the root; "." for the root itself.
std::string PartOf(const std::string& file) {
  // "store/db.h" gives "store", and "main.cpp" gives "" and so "."; PartOf("store") is "." as
  // well, which TargetsBuilding uses to climb.
  std::string folder = fs::path(file).parent_path().generic_string();
  return folder.empty() ? "." : folder;
}

// The header an #include line names, and whether it is quoted.
struct Directive {
  std::string header;
  bool quoted = false;
};

// False for any line but an #include.
bool ParseInclude(std::string_view line, Directive* out) {
  // Blanks are allowed before and after "#", so "  #  include <x.h>" gives header "x.h" with
  // quoted false; a delimiter that is never closed rejects the line.
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string_view::npos || line.substr(i, 7) != "include") return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string_view::npos || (line[i] != '"' && line[i] != '<')) return false;
  char close = line[i] == '"' ? '"' : '>';
  size_t end = line.find(close, i + 1);
  if (end == std::string_view::npos) return false;
  out->header = std::string(line.substr(i + 1, end - i - 1));
  out->quoted = close == '"';
  return true;
}

// The file of the tree an include names, from the root; empty when none.
std::string Resolve(const std::string& file, const Directive& d, const std::set<std::string>& files) {
  std::vector<fs::path> candidates;
  // A quoted include is tried first next to the including file and then from the root; an angle
  // include is tried only from the root.
  if (d.quoted) candidates.push_back(fs::path(file).parent_path() / d.header);
  candidates.push_back(fs::path(d.header));
  for (const fs::path& c : candidates) {
    // lexically_normal folds "..", so "a/../b/y.h" from "a/x.cc" becomes "b/y.h"; system headers
    // match no tree file and resolve to empty.
    std::string normal = c.lexically_normal().generic_string();
    if (files.count(normal)) return normal;
  }
  return "";
}

void ScanFile(const fs::path& root, const std::string& file, const std::set<std::string>& files,
              std::vector<Include>* includes) {
  std::ifstream in(root / file);
  std::string line;
  // Lines count from 1, matching an editor's numbering in Where(); a file that cannot be opened
  // yields no includes.
  for (int number = 1; std::getline(in, line); ++number) {
    Directive d;
    if (!ParseInclude(line, &d)) continue;
    std::string target = Resolve(file, d, files);
    if (target.empty()) continue;
    // The header is kept as written and the target as resolved; both ends also record their part,
    // which the arrows are built from.
    includes->push_back(Include{file, number, d.header, target, PartOf(file), PartOf(target)});
  }
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The target and output names a CMakeLists.txt defines.
std::set<std::string> TargetsOf(const std::string& cmake) {
  // Group 1 takes the first argument of add_library, add_executable or tovi_library, and group 2
  // the word after OUTPUT_NAME. For example, "add_library(store_db STATIC" gives "store_db", while
  // a name written as "${VAR}" matches neither group.
  static const std::regex kDefinition(
      R"((?:add_library|add_executable|tovi_library)\s*\(\s*([A-Za-z0-9_.+-]+)|OUTPUT_NAME\s+([A-Za-z0-9_.+-]+))");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), kDefinition); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  }
  return names;
}

// ---- the document ----

std::string Trim(std::string_view s) {
  // "\r" is trimmed too, so documents with CRLF line ends read the same.
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A part's name as the document writes it: "store/" and "store" are one.
std::string PartName(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

// The `quoted` names of a table cell.
std::vector<std::string> CodeSpans(std::string_view cell) {
  std::vector<std::string> names;
  // Backticks pair up in order, so "`a` or `b/`" gives "a" and "b/"; a last backtick without a
  // partner is ignored.
  for (size_t open = cell.find('`'); open != std::string_view::npos; open = cell.find('`', open)) {
    size_t close = cell.find('`', open + 1);
    if (close == std::string_view::npos) break;
    names.push_back(std::string(cell.substr(open + 1, close - open - 1)));
    open = close + 1;
  }
  return names;
}

std::vector<std::string> Cells(std::string_view row) {
  std::string trimmed = Trim(row);
  std::string_view s = trimmed;
  // Only one outer bar is removed at each end; every bar left splits a cell, including one inside
  // backticks.
  if (s.starts_with("|")) s.remove_prefix(1);
  if (s.ends_with("|")) s.remove_suffix(1);
  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t bar = s.find('|'); bar != std::string_view::npos; bar = s.find('|', start)) {
    cells.push_back(Trim(s.substr(start, bar - start)));
    start = bar + 1;
  }
  // The text after the last bar is always pushed, so a row has at least one cell and cells[0]
  // exists in Tables.
  cells.push_back(Trim(s.substr(start)));
  return cells;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A table: its lower-case header cells and its rows of cells (the line under
// the header left out).
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

std::vector<Table> Tables(const std::vector<std::string>& lines) {
  std::vector<Table> tables;
  bool inside = false;
  for (const std::string& line : lines) {
    // A table is a run of consecutive lines starting with "|"; any other line, blank or not, ends
    // it, and the next run starts a new table.
    if (!Trim(line).starts_with("|")) {
      inside = false;
      continue;
    }
    std::vector<std::string> cells = Cells(line);
    if (!inside) {
      // Headers are lower-cased so "| Part |" and "| part |" are found alike; body cells keep
      // their case.
      for (std::string& c : cells) c = Lower(c);
      tables.push_back(Table{cells, {}});
      inside = true;
    } else if (cells[0].find_first_not_of("-: ") != std::string::npos) {  // not the line under the header
      tables.back().rows.push_back(cells);
    }
  }
  return tables;
}

const Table* FindTable(const std::vector<Table>& tables, std::string_view first, std::string_view second) {
  for (const Table& t : tables) {
    // Only the first matching table counts; a second table with the same header is never read.
    if (t.header.size() >= 2 && t.header[0] == first && (second.empty() || t.header[1] == second)) return &t;
  }
  return nullptr;
}

// The first column whose header starts with name; -1 when none does.
int Column(const Table& t, std::string_view name) {
  // Matching is by prefix, so "uses" finds "uses (parts)" and "library" finds "library name"; the
  // leftmost match wins.
  auto it = std::find_if(t.header.begin(), t.header.end(), [&](const std::string& h) { return h.starts_with(name); });
  return it == t.header.end() ? -1 : static_cast<int>(it - t.header.begin());
}

// The first `name` of a row's cell; empty when the row has none there.
std::string FirstName(const std::vector<std::string>& row, size_t column) {
  if (column >= row.size()) return "";
  std::vector<std::string> names = CodeSpans(row[column]);
  return names.empty() ? "" : names[0];
}

// The `names` of a row's cell; none when the table has no such column.
std::vector<std::string> NamesAt(const std::vector<std::string>& row, int column) {
  if (column < 0 || static_cast<size_t>(column) >= row.size()) return {};
  return CodeSpans(row[column]);
}

void ReadPartsTable(const std::vector<Table>& tables, Document* doc) {
  const Table* t = FindTable(tables, "part", "");
  int uses = t ? Column(*t, "uses") : -1;
  // A "part" table without a "uses" column is reported as no parts table at all.
  if (uses < 0) {
    doc->problems.push_back(
        "the document has no parts table: a table whose header reads \"| part | ... | uses | ... |\"");
    return;
  }
  // The library column is optional; with builds at -1, NamesAt yields nothing for every row.
  int builds = Column(*t, "library");
  for (const std::vector<std::string>& row : t->rows) {
    std::string part = PartName(FirstName(row, 0));
    if (part.empty()) continue;
    // A duplicate row is reported, yet its uses are still merged into the first row's set.
    if (doc->uses.count(part)) doc->problems.push_back("the parts table lists `" + part + "` twice: keep one row");
    // operator[] creates the entry even for a row with no uses; the rule checks take any key of
    // doc->uses to mean "listed in the parts table".
    std::set<std::string>& used = doc->uses[part];
    for (const std::string& name : NamesAt(row, uses)) used.insert(PartName(name));
    // Library names are not passed through PartName; they must equal a CMake target or OUTPUT_NAME
    // exactly.
    for (const std::string& name : NamesAt(row, builds)) doc->builds[part].insert(name);
  }
}

void ReadTestParts(const std::vector<Table>& tables, Document* doc) {
  const Table* t = FindTable(tables, "test part", "");
  if (t == nullptr) {
    doc->problems.push_back(
        "the document has no table of test parts: a table whose header reads \"| test part | ... |\"");
    return;
  }
  for (const std::vector<std::string>& row : t->rows) {
    std::string part = PartName(FirstName(row, 0));
    if (!part.empty()) doc->test_parts.insert(part);
  }
}

void ReadExceptions(const std::vector<Table>& tables, Document* doc) {
  const Table* t = FindTable(tables, "file", "includes");
  if (t == nullptr) return;  // no exceptions
  for (const std::vector<std::string>& row : t->rows) {
    std::string file = FirstName(row, 0), header = FirstName(row, 1);
    // Keys are the file from the root and the header as its include writes it, the same pair
    // CheckTestCode looks up.
    if (!file.empty() && !header.empty()) doc->exceptions.insert({file, header});
  }
}

std::vector<std::string> NamesInRow(std::string_view line) {
  std::vector<std::string> names;
  auto is_name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/' || c == '-';
  };
  for (size_t i = 0; i < line.size();) {
    // Runs of characters that cannot be part of a name split the line. In "app --> store/", the
    // run "--" is dropped for holding no letter or digit, leaving "app" and "store".
    if (!is_name_char(line[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < line.size() && is_name_char(line[i])) ++i;
    std::string name = PartName(std::string(line.substr(start, i - start)));
    if (std::any_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      names.push_back(name);
    }
  }
  return names;
}

void ReadDrawing(const std::vector<std::string>& lines, Document* doc) {
  auto marker = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return Trim(l).starts_with("<!-- drawing"); });
  // The search starts at the marker, so the fence taken is the first one after it, even far below;
  // with no marker, open is end as well.
  auto open = std::find_if(marker, lines.end(), [](const std::string& l) { return Trim(l).starts_with("```"); });
  if (marker == lines.end() || open == lines.end()) {
    doc->problems.push_back(
        "the document has no drawing: a fenced block after a line that starts with \"<!-- drawing\"");
    return;
  }
  for (auto it = open + 1; it != lines.end() && !Trim(*it).starts_with("```"); ++it) {
    // Blank lines are skipped, so a drawing line number is the count of non-blank lines in the
    // block, which CheckDrawing reports 1-based.
    if (!Trim(*it).empty()) doc->drawing.push_back(NamesInRow(*it));
  }
  if (doc->drawing.empty()) doc->problems.push_back("the drawing is empty");
}

// ---- the rules ----

std::string Quoted(const std::string& name) { return "`" + name + "`"; }

std::string List(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + Quoted(n);
  // Names come out sorted, as the set holds them; an empty set shows as "—".
  return out.empty() ? "—" : out;
}

bool IsTestFile(const std::string& file, const std::set<std::string>& test_parts) {
  // Only the exact folder counts: a subfolder of a test part is test code only if it is listed too
  // or its file stems say so.
  if (test_parts.count(PartOf(file))) return true;
  std::string stem = fs::path(file).stem().string();
  // The stem drops the extension, so "store/db_test.cc" has stem "db_test" and is a test file.
  return stem.ends_with("_test") || stem.ends_with("_testutil") || stem == "test_util";
}

using Arrow = std::pair<std::string, std::string>;  // from, to

// The code's program arrows, each with the includes that make it.
using Arrows = std::map<Arrow, std::vector<const Include*>>;

Arrows ProgramArrows(const Tree& tree, const Document& doc) {
  Arrows arrows;
  for (const Include& inc : tree.includes) {
    // Dropping includes inside one part keeps a part from using itself, and dropping test files on
    // either side keeps tests from adding arrows.
    if (inc.from == inc.to || IsTestFile(inc.file, doc.test_parts) || IsTestFile(inc.target, doc.test_parts)) continue;
    // These pointers point into tree.includes, so the Tree must outlive the Arrows and keep its
    // includes unchanged; within each arrow they keep the sorted file and line order.
    arrows[{inc.from, inc.to}].push_back(&inc);
  }
  return arrows;
}

using Graph = std::map<std::string, std::set<std::string>>;

Graph GraphOf(const Arrows& arrows) {
  Graph g;
  // A part with no outgoing arrow is no key of the graph, and g.find in PathBetween then finds
  // nothing for it.
  for (const auto& [arrow, includes] : arrows) g[arrow.first].insert(arrow.second);
  return g;
}

// The path of arrows from a to b in g, a and b included; empty when there
// is none.
std::vector<std::string> PathBetween(const Graph& g, const std::string& a, const std::string& b) {
  // This is a breadth-first search, so the path found is a shortest one; "" marks the start, and
  // PartOf never yields "" as a part name.
  std::map<std::string, std::string> came_from{{a, ""}};
  std::vector<std::string> queue{a};
  for (size_t i = 0; i < queue.size(); ++i) {
    auto it = g.find(queue[i]);
    if (it == g.end()) continue;
    for (const std::string& next : it->second) {
      if (next == b) {
        std::vector<std::string> path{b};
        // For a→c and c→b, reaching b from c walks back through c and a and stops at came_from[a],
        // which is "", giving a, c, b after the reverse.
        for (std::string at = queue[i]; !at.empty(); at = came_from[at]) path.push_back(at);
        std::reverse(path.begin(), path.end());
        return path;
      }
      // a is in came_from from the start, so it is never queued again; when a equals b, a path is
      // found only through a cycle and begins and ends with a.
      if (came_from.emplace(next, queue[i]).second) queue.push_back(next);
    }
  }
  return {};
}

bool Reaches(const Graph& g, const std::string& a, const std::string& b) { return !PathBetween(g, a, b).empty(); }

std::string Evidence(const Arrows& arrows, const Arrow& arrow) {
  // at() throws std::out_of_range for an absent arrow; callers pass an arrow taken from arrows or
  // from a graph built from them.
  const std::vector<const Include*>& includes = arrows.at(arrow);
  std::string out = includes.front()->Where();
  // Two includes making one arrow give "store/db.cc:3 includes \"net/io.h\" (and 1 more)".
  if (includes.size() > 1) out += " (and " + std::to_string(includes.size() - 1) + " more)";
  return out;
}

// The parts the code says use part, and the parts it uses.
std::set<std::string> Users(const Arrows& arrows, const std::string& part) {
  std::set<std::string> users;
  for (const auto& [arrow, includes] : arrows) {
    if (arrow.second == part) users.insert(arrow.first);
  }
  return users;
}

std::set<std::string> Used(const Arrows& arrows, const std::string& part) {
  std::set<std::string> used;
  for (const auto& [arrow, includes] : arrows) {
    if (arrow.first == part) used.insert(arrow.second);
  }
  return used;
}

std::string WhereToDraw(const Arrows& arrows, const std::string& part) {
  std::set<std::string> users = Users(arrows, part), used = Used(arrows, part);
  std::string where = "put " + Quoted(part) + " in the drawing";
  // Users go above and used parts below, matching the order CheckDrawing demands. With users {app}
  // and used {db}, the message says to put part below `app` and above `db`.
  if (!users.empty()) where += " below " + List(users) + " (which use it)";
  if (!users.empty() && !used.empty()) where += " and";
  if (!used.empty()) where += " above " + List(used) + " (which it uses)";
  return users.empty() && used.empty() ? where + " on any line" : where;
}

void CheckParts(const Tree& tree, const Document& doc, const Arrows& arrows, std::vector<std::string>* out) {
  for (const std::string& part : tree.parts) {
    // doc.uses holds every row of the parts table, so count() here means "listed", whatever its
    // uses.
    if (doc.uses.count(part) && doc.test_parts.count(part)) {
      out->push_back(Quoted(part) + " is both in the parts table and in the table of test parts: keep one row");
    } else if (!doc.uses.count(part) && !doc.test_parts.count(part)) {
      // The suggested uses column is filled from the include arrows already found for the folder.
      out->push_back("the folder " + Quoted(part) +
                     " holds C++ sources but is no part of the document: add the row \"| " + Quoted(part) +
                     " | <library> | " + List(Used(arrows, part)) + " | <what it holds> |\" to the parts table and " +
                     WhereToDraw(arrows, part) +
                     ", or list it in the table of test parts when it holds only test code");
    }
  }
  for (const auto& [part, used] : doc.uses) {
    if (!tree.parts.count(part)) {
      out->push_back("the parts table lists " + Quoted(part) + ", but no folder " + Quoted(part) +
                     " holds C++ sources: remove its row (and its name from the drawing and from other rows' uses)");
    }
  }
  for (const std::string& part : doc.test_parts) {
    if (!tree.parts.count(part)) {
      out->push_back("the table of test parts lists " + Quoted(part) + ", but no folder " + Quoted(part) +
                     " holds C++ sources: remove its row");
    }
  }
}

// Code arrows the table lacks, and table arrows the code lacks (of parts
// that exist; a row of none is reported whole).
void CheckArrows(const Tree& tree, const Document& doc, const Arrows& arrows, std::vector<std::string>* out) {
  // The documented graph is the parts table's uses, arrows that may point to parts that do not
  // exist.
  Graph documented(doc.uses.begin(), doc.uses.end());
  for (const auto& [arrow, includes] : arrows) {
    const auto& [from, to] = arrow;
    auto row = doc.uses.find(from);
    // An arrow from a part with no row is skipped, since CheckParts reports the whole part.
    if (row == doc.uses.end() || row->second.count(to)) continue;  // an undocumented part is reported whole
    std::string message = Evidence(arrows, arrow) + ": " + Quoted(from) + " uses " + Quoted(to);
    // Say the code has db include store while the table says store uses db: the documented path
    // store -> db leads back, so the include is reported as against the direction.
    std::vector<std::string> back = PathBetween(documented, to, from);
    if (!back.empty()) {
      std::string path;
      for (const std::string& p : back) path += (path.empty() ? "" : " -> ") + Quoted(p);
      out->push_back(message + ", against the documented direction (" + path +
                     "): take the include out, or turn the documented arrows around if the direction really changed");
    } else {
      out->push_back(message + ", an arrow the parts table lacks: add " + Quoted(to) + " to the uses of " +
                     Quoted(from));
    }
  }
  for (const auto& [from, used] : doc.uses) {
    for (const std::string& to : used) {
      // Arrows leave out test files, so a use made only by tests counts as missing here; a use
      // naming a part that does not exist is reported here too.
      if (tree.parts.count(from) && !arrows.count({from, to})) {
        out->push_back("the parts table says " + Quoted(from) + " uses " + Quoted(to) + ", but no program source of " +
                       Quoted(from) + " includes a file of " + Quoted(to) + ": remove " + Quoted(to) +
                       " from the uses of " + Quoted(from));
      }
    }
  }
}

// Each set of parts that include each other, reported once by one cycle.
void CheckCycles(const Arrows& arrows, std::vector<std::string>* out) {
  Graph g = GraphOf(arrows);
  std::set<std::string> reported;
  for (const auto& [part, used] : g) {
    if (reported.count(part)) continue;
    for (const std::string& next : used) {
      // back begins at next and ends at part, so for a→b and b→a the cycle is a, b, a, printed
      // "`a` -> `b` -> `a`".
      std::vector<std::string> back = PathBetween(g, next, part);
      if (back.empty()) continue;
      std::vector<std::string> cycle{part};
      cycle.insert(cycle.end(), back.begin(), back.end());
      std::string path, evidence;
      for (size_t i = 0; i + 1 < cycle.size(); ++i) {
        path += Quoted(cycle[i]) + " -> ";
        evidence += (evidence.empty() ? "" : "; ") + Evidence(arrows, {cycle[i], cycle[i + 1]});
        // Marking every member keeps the same cycle from being reported again when the loop
        // reaches b; break stops after one cycle for each starting part.
        reported.insert(cycle[i]);
      }
      out->push_back("the parts include each other in a cycle, " + path + Quoted(part) + " (" + evidence +
                     "): take one of these includes out");
      break;
    }
  }
}

// Program code including test code, and tests using a part built on their
// own; an include listed as a known exception passes, and a listed one that
// passes anyway is stale.
void CheckTestCode(const Tree& tree, const Document& doc, const Arrows& arrows, std::vector<std::string>* out) {
  Graph g = GraphOf(arrows);
  std::set<std::pair<std::string, std::string>> excepted;
  for (const Include& inc : tree.includes) {
    bool file_is_test = IsTestFile(inc.file, doc.test_parts);
    std::string fault;
    if (!file_is_test && IsTestFile(inc.target, doc.test_parts)) {
      fault = ": program code includes test code; move the include into a test, or the helper into program code";
    } else if (file_is_test && !doc.test_parts.count(inc.from) && inc.from != inc.to && !doc.test_parts.count(inc.to) &&
               Reaches(g, inc.to, inc.from)) {
      fault = ": a test of " + Quoted(inc.from) + " uses " + Quoted(inc.to) +
              ", which is built on it; test the part through itself and the parts below it";
    }
    if (fault.empty()) continue;
    if (doc.exceptions.count({inc.file, inc.header})) {
      // Only exceptions that matched a real fault land here; the loop below reports the others as
      // stale, including any naming an include that was never resolved to the tree.
      excepted.insert({inc.file, inc.header});
    } else {
      out->push_back(inc.Where() + fault + " (or, until then, add the row \"| " + Quoted(inc.file) + " | " +
                     Quoted(inc.header) + " | <why> |\" to the known exceptions)");
    }
  }
  for (const auto& [file, header] : doc.exceptions) {
    if (!excepted.count({file, header})) {
      out->push_back("the known exception " + Quoted(file) + " includes " + Quoted(header) +
                     " no longer happens or breaks no rule: remove its row");
    }
  }
}

// The targets of the CMakeLists.txt that builds a part: its own folder's,
// else the nearest one above it.
const std::set<std::string>* TargetsBuilding(const Tree& tree, std::string folder, std::string* where) {
  for (;;) {
    auto it = tree.targets.find(folder);
    if (it != tree.targets.end()) {
      *where = folder == "." ? "CMakeLists.txt" : folder + "/CMakeLists.txt";
      return &it->second;
    }
    if (folder == ".") return nullptr;
    // Climbing goes "a/b" to "a" to "."; the root's targets sit under ".", since
    // PartOf("CMakeLists.txt") is ".".
    folder = PartOf(folder);
  }
}

void CheckLibraries(const Tree& tree, const Document& doc, std::vector<std::string>* out) {
  for (const auto& [part, names] : doc.builds) {
    if (!tree.parts.count(part)) continue;  // reported as no part
    std::string where;
    const std::set<std::string>* targets = TargetsBuilding(tree, part, &where);
    for (const std::string& name : names) {
      // Only the nearest CMakeLists.txt counts; a target defined in a subfolder's or a farther
      // parent's file is not found.
      if (targets && targets->count(name)) continue;
      out->push_back(
          "the parts table says " + Quoted(part) + " builds " + Quoted(name) + ", but " +
          (targets ? where + " defines no such library or program" : "no CMakeLists.txt in or above its folder does") +
          ": write the name its CMakeLists.txt gives");
    }
  }
}

void CheckDrawing(const Document& doc, const Arrows& arrows, std::vector<std::string>* out) {
  std::map<std::string, size_t> line_of;
  for (size_t line = 0; line < doc.drawing.size(); ++line) {
    for (const std::string& name : doc.drawing[line]) {
      // A test part named in the drawing is reported here too, since only the parts table is
      // checked.
      if (!doc.uses.count(name)) {
        out->push_back("the drawing names " + Quoted(name) + ", which is not in the parts table: remove or rename it");
      } else if (!line_of.emplace(name, line).second) {
        out->push_back("the drawing shows " + Quoted(name) + " twice: keep one");
      }
    }
  }
  // Without a drawing, every part would be reported as missing, so these checks stop here.
  if (doc.drawing.empty()) return;  // reported as a problem of the document
  for (const auto& [part, used] : doc.uses) {
    if (!line_of.count(part))
      out->push_back(Quoted(part) + " is missing from the drawing: " + WhereToDraw(arrows, part));
  }
  for (const auto& [arrow, includes] : arrows) {
    auto from = line_of.find(arrow.first), to = line_of.find(arrow.second);
    if (from == line_of.end() || to == line_of.end() || from->second < to->second) continue;
    out->push_back("the drawing puts " + Quoted(arrow.first) + " (line " + std::to_string(from->second + 1) +
                   ") not above " + Quoted(arrow.second) + " (line " + std::to_string(to->second + 1) +
                   "), which it uses (" + Evidence(arrows, arrow) + "): move one of them");
  }
}

}  // namespace

// The header is shown as written, e.g. "store/db.cc:12 includes \"net/sock.h\"".
std::string Include::Where() const { return file + ":" + std::to_string(line) + " includes \"" + header + "\""; }

Tree ScanTree(const fs::path& root) {
  Tree tree;
  std::vector<std::string> files = FilesBelow(root);
  std::set<std::string> known(files.begin(), files.end());
  for (const std::string& file : files) {
    // A CMakeLists.txt records targets under its folder but makes no part, so a folder holding
    // only one is no part.
    if (fs::path(file).filename() == "CMakeLists.txt") {
      tree.targets[PartOf(file)] = TargetsOf(ReadText(root / file));
      continue;
    }
    tree.parts.insert(PartOf(file));
    // known includes every listed file, so any include is resolved against the whole tree,
    // whatever folder it names.
    ScanFile(root, file, known, &tree.includes);
  }
  return tree;
}

Document ParseDocument(std::string_view markdown) {
  Document doc;
  std::vector<std::string> lines = Lines(markdown);
  std::vector<Table> tables = Tables(lines);
  // Each reader appends its own problem, so the document's problems come in the order parts table,
  // test parts, drawing.
  ReadPartsTable(tables, &doc);
  ReadTestParts(tables, &doc);
  ReadExceptions(tables, &doc);
  ReadDrawing(lines, &doc);
  return doc;
}

std::vector<std::string> Check(const Tree& tree, const Document& doc) {
  // Messages are not sorted or deduplicated; their order is the order of the checks below.
  std::vector<std::string> out = doc.problems;
  Arrows arrows = ProgramArrows(tree, doc);
  CheckParts(tree, doc, arrows, &out);
  CheckLibraries(tree, doc, &out);
  CheckArrows(tree, doc, arrows, &out);
  CheckCycles(arrows, &out);
  CheckTestCode(tree, doc, arrows, &out);
  CheckDrawing(doc, arrows, &out);
  return out;
}

std::string DescribeArrows(const Tree& tree, const Document& doc) {
  Arrows arrows = ProgramArrows(tree, doc);
  std::string out;
  // Every non-test part gets a line, even one using nothing ("—"), followed by one indented
  // evidence line for each part it uses.
  for (const std::string& part : tree.parts) {
    if (doc.test_parts.count(part)) continue;
    out += part + " uses " + List(Used(arrows, part)) + "\n";
    for (const std::string& to : Used(arrows, part)) out += "    " + Evidence(arrows, {part, to}) + "\n";
  }
  return out;
}

}  // namespace archcheck
