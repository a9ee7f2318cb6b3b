/*
 * Compiles the tab-separated dictionary sources of a folder into a store file. ReadSources drives
 * one Reader through the kinds in kKinds order, each kind's files sorted by name; the Reader fills
 * one shared Dictionary, so composites, segments and codes are checked against element IDs that
 * earlier files already defined. Every problem is counted, the first kMaxProblems are kept as
 * "file:line: message" lines, and they come back as one kInvalidData error; warnings about unused
 * entries are added only after a read with no problems. BuildRecords turns the Dictionary into key
 * -> JSON records, and WriteStore writes them into a fresh store that is removed again when
 * writing fails.
 */
#include "tools/tovidict/compile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>

#include "store/json.h"
#include "translate/dictionary/records.h"
#include "store/store.h"

namespace tovidict {
namespace {

namespace fs = std::filesystem;

// More problems than this are summarised in one line.
constexpr size_t kMaxProblems = 50;

enum class Kind { kElements, kComposites, kSegments, kCodes };

// prefix selects the files of the kind; fields is the exact number of TAB-separated fields each of
// its lines must have.
struct KindInfo {
  Kind kind;
  std::string_view prefix;
  size_t fields;
};

// The order in which the kinds are read: definitions before references.
constexpr KindInfo kKinds[] = {
    {Kind::kElements, "elements", 2},
    {Kind::kComposites, "composites", 2},
    {Kind::kSegments, "segments", 3},
    {Kind::kCodes, "codes", 3},
};

// Always returns at least one piece and keeps empty ones: "" gives {""}, "A,,B" gives {"A", "",
// "B"}, and a trailing separator gives an empty last piece, which the empty-field check then
// rejects.
std::vector<std::string_view> SplitOn(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) return parts;
    start = pos + 1;
  }
}

// Only ASCII uppercase letters and digits count, so "abc" and "A-1" are not IDs.
bool IsIdChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsId(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), IsIdChar);
}

// Two or three ID characters starting with a letter: "UNH" and "C0" pass, "U" and "1AB" do not.
bool IsSegmentId(std::string_view s) {
  return s.size() >= 2 && s.size() <= 3 && s[0] >= 'A' && s[0] <= 'Z' && IsId(s);
}

// Only the first and last characters are tested, so names with inner spaces such as "Document
// name" pass; a '\r' is trimmed before this check runs.
bool HasOuterBlank(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  return !s.empty() && (blank(s.front()) || blank(s.back()));
}

// Reads one kind of record, checking it against what is already known.
class Reader {
 public:
  // Both pointers are borrowed from the caller. dict_ accumulates over every ReadFile call, which
  // is how later kinds see the IDs of earlier ones.
  Reader(Dictionary* dict, std::vector<std::string>* warnings) : dict_(dict), warnings_(warnings) {}

  void ReadFile(const KindInfo& kind, const std::string& path);
  void WarnAboutUnused();
  errs::Error Result() const;

 private:
  void Fail(const Origin& at, const std::string& message);
  void ReadLine(const KindInfo& kind, const Origin& at, std::string_view line);
  void ReadElement(const Origin& at, const std::vector<std::string_view>& f);
  void ReadComposite(const Origin& at, const std::vector<std::string_view>& f);
  void ReadSegment(const Origin& at, const std::vector<std::string_view>& f);
  void ReadCode(const Origin& at, const std::vector<std::string_view>& f);
  bool ReadIdList(const Origin& at, std::string_view text, std::vector<std::string>* ids);

  Dictionary* dict_;
  std::vector<std::string>* warnings_;
  // problems_ holds at most kMaxProblems messages, while problem_count_ counts every problem, so
  // Result can report how many were left out.
  std::vector<std::string> problems_;
  size_t problem_count_ = 0;
};

void Reader::Fail(const Origin& at, const std::string& message) {
  problem_count_++;
  if (problems_.size() < kMaxProblems) problems_.push_back(at.String() + ": " + message);
}

// With 53 problems the error text is the first 50 lines followed by "... and 3 more problems";
// with none it is an empty Error.
errs::Error Reader::Result() const {
  if (problem_count_ == 0) return errs::Error();
  std::string text;
  for (const std::string& p : problems_) {
    if (!text.empty()) text += '\n';
    text += p;
  }
  if (problem_count_ > problems_.size()) {
    text += errs::Sprintf("\n... and %zu more problems", problem_count_ - problems_.size());
  }
  return errs::Error(errs::Kind::kInvalidData, text);
}

void Reader::ReadFile(const KindInfo& kind, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Fail(Origin{path, 0}, "can not open file");
    return;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view text = line;
    if (number == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // BOM
    if (text.empty() || text.front() == '#') continue;
    ReadLine(kind, Origin{path, number}, text);
  }
  // getline stopping at end of file is the normal exit; only the bad bit marks a failed read.
  if (in.bad()) Fail(Origin{path, number}, "read error");
}

// A line with the wrong number of fields is reported once, with both counts, and nothing else is
// checked on it. Only the first empty or blank-edged field of a line is reported.
void Reader::ReadLine(const KindInfo& kind, const Origin& at, std::string_view line) {
  std::vector<std::string_view> fields = SplitOn(line, '\t');
  if (fields.size() != kind.fields) {
    Fail(at, errs::Sprintf("expected %zu tab-separated fields, got %zu", kind.fields, fields.size()));
    return;
  }
  for (std::string_view f : fields) {
    if (f.empty()) return Fail(at, "empty field");
    if (HasOuterBlank(f)) return Fail(at, "field \"" + std::string(f) + "\" has leading or trailing blanks");
  }
  switch (kind.kind) {
    case Kind::kElements: return ReadElement(at, fields);
    case Kind::kComposites: return ReadComposite(at, fields);
    case Kind::kSegments: return ReadSegment(at, fields);
    case Kind::kCodes: return ReadCode(at, fields);
  }
}

// try_emplace keeps the first definition: repeating an element with the same name is accepted,
// while a different name is a problem that cites the first origin.
void Reader::ReadElement(const Origin& at, const std::vector<std::string_view>& f) {
  std::string id(f[0]);
  if (!IsId(id)) return Fail(at, "invalid element ID \"" + id + "\"");
  auto [it, added] = dict_->elements.try_emplace(id, Element{std::string(f[1]), at});
  if (!added && it->second.name != f[1]) {
    Fail(at, "element " + id + " is named \"" + std::string(f[1]) + "\" here but \"" + it->second.name +
                 "\" at " + it->second.origin.String());
  }
}

// Every entry is checked, so a list with two bad IDs gives two problems. Entries are appended
// whether or not they are valid; the false result tells the caller to drop the record.
bool Reader::ReadIdList(const Origin& at, std::string_view text, std::vector<std::string>* ids) {
  bool ok = true;
  for (std::string_view part : SplitOn(text, ',')) {
    std::string id(part);
    if (!IsId(id)) {
      Fail(at, "invalid element ID \"" + id + "\" in list");
      ok = false;
    } else if (dict_->elements.count(id) == 0) {
      Fail(at, "unknown element " + id);
      ok = false;
    }
    ids->push_back(std::move(id));
  }
  return ok;
}

// A composite ID must also be in the element files; when it is missing, the problem is counted but
// the composite is still stored if its components are valid. Unlike elements, a repeated composite
// is always a problem, even when it is identical.
void Reader::ReadComposite(const Origin& at, const std::vector<std::string_view>& f) {
  std::string id(f[0]);
  if (!IsId(id)) return Fail(at, "invalid composite ID \"" + id + "\"");
  if (dict_->elements.count(id) == 0) Fail(at, "composite " + id + " has no entry in the element files");
  Composite comp{{}, at};
  if (!ReadIdList(at, f[1], &comp.components)) return;
  auto [it, added] = dict_->composites.try_emplace(id, std::move(comp));
  if (!added) Fail(at, "composite " + id + " is already defined at " + it->second.origin.String());
}

// A segment whose list has any bad entry is not stored; its list may name composite IDs, since
// those are element IDs too.
void Reader::ReadSegment(const Origin& at, const std::vector<std::string_view>& f) {
  std::string id(f[0]);
  if (!IsSegmentId(id)) return Fail(at, "invalid segment ID \"" + id + "\"");
  Segment segm{std::string(f[1]), {}, at};
  if (!ReadIdList(at, f[2], &segm.elements)) return;
  auto [it, added] = dict_->segments.try_emplace(id, std::move(segm));
  if (!added) Fail(at, "segment " + id + " is already defined at " + it->second.origin.String());
}

// A repeated (element, code) pair is accepted when its definition is the same and is a problem
// when it differs.
void Reader::ReadCode(const Origin& at, const std::vector<std::string_view>& f) {
  std::string elem(f[0]);
  if (!IsId(elem)) return Fail(at, "invalid element ID \"" + elem + "\"");
  // Codes of an element that no file names yet are kept: the code lists are
  // written apart from the segments, and WarnAboutUnused reports them.
  std::string code(f[1]);
  auto [it, added] = dict_->codes.try_emplace({elem, code}, Code{std::string(f[2]), at});
  if (!added && it->second.definition != f[2]) {
    Fail(at, "code " + code + " of element " + elem + " is defined as \"" + std::string(f[2]) +
                 "\" here but \"" + it->second.definition + "\" at " + it->second.origin.String());
  }
}

// codes is sorted by (element, code), so each element's codes are adjacent and `last` limits the
// warning to one per unused element, at its first code's origin. The second loop warns for each
// use, in a segment, of a four-character ID starting with 'C' that no composite line defines, e.g.
// "C002".
void Reader::WarnAboutUnused() {
  std::set<std::string> used;
  for (const auto& [id, segm] : dict_->segments) used.insert(segm.elements.begin(), segm.elements.end());
  for (const auto& [id, comp] : dict_->composites) used.insert(comp.components.begin(), comp.components.end());
  std::string last;
  for (const auto& [key, code] : dict_->codes) {
    if (key.first == last || used.count(key.first) != 0) continue;
    last = key.first;
    warnings_->push_back(code.origin.String() + ": warning: codes of element " + key.first +
                         ", which no segment or composite uses");
  }
  for (const auto& [id, segm] : dict_->segments) {
    for (const std::string& e : segm.elements) {
      if (e.size() == 4 && e[0] == 'C' && dict_->composites.count(e) == 0) {
        warnings_->push_back(segm.origin.String() + ": warning: composite " + e + " has no components");
      }
    }
  }
}

// The source files of one kind in dir, sorted by name.
std::vector<std::string> SourceFiles(const std::string& dir, std::string_view prefix, std::error_code* ec) {
  // A name matches when it starts with the prefix and ends in ".tsv"; the length test also accepts
  // "elements.tsv" itself. Names are sorted before the folder is joined on, so the read order
  // depends only on file names. On an iteration error the loop body does not run and the caller
  // checks ec.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, *ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() >= prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - 4, 4, ".tsv") == 0 && entry.is_regular_file()) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = (fs::path(dir) / name).string();
  return names;
}

// A missing file counts as removed, so the first build, with no old output, succeeds.
errs::Error RemoveFile(::fs::FileSystem* out_fs, const std::string& path) {
  errs::Error err = out_fs->Remove(path);
  return err.Is(errs::Kind::kNotFound) ? errs::Error() : err;
}

}  // namespace

// A folder that cannot be listed stops the read at once; otherwise problems from every kind are
// gathered into one error. When there are problems, dict is left partly filled and no warnings are
// added.
errs::Error ReadSources(const std::string& dir, Dictionary* dict, std::vector<std::string>* warnings) {
  Reader reader(dict, warnings);
  for (const KindInfo& kind : kKinds) {
    std::error_code ec;
    std::vector<std::string> files = SourceFiles(dir, kind.prefix, &ec);
    if (ec) return errs::Errorf("%s: %s", dir.c_str(), ec.message().c_str());
    for (const std::string& path : files) reader.ReadFile(kind, path);
  }
  if (errs::Error err = reader.Result()) return err;
  reader.WarnAboutUnused();
  return errs::Error();
}

// Element and component positions are 1-based. at() throws for an ID missing from elements, so
// this needs a dictionary that ReadSources read without problems. A code record's ID joins element
// and value: element 1001, code 380 gives "1001_380".
std::map<std::string, std::string> BuildRecords(const Dictionary& dict) {
  std::map<std::string, std::string> records;
  for (const auto& [id, segm] : dict.segments) {
    records[translate::SegmentKey(id)] = store::MarshalRecord(translate::EdiSegm{id, segm.name});
    for (size_t i = 0; i < segm.elements.size(); i++) {
      const std::string& elem = segm.elements[i];
      const int n = static_cast<int>(i) + 1;
      records[translate::ElementKey(id, n)] =
          store::MarshalRecord(translate::EdiElem{n, elem, id, dict.elements.at(elem).name});
    }
  }
  for (const auto& [key, code] : dict.codes) {
    const auto& [elem, value] = key;
    records[translate::CodeKey(elem, value)] =
        store::MarshalRecord(translate::EdiDef{elem + "_" + value, elem, value, code.definition});
  }
  for (const auto& [id, comp] : dict.composites) {
    for (size_t i = 0; i < comp.components.size(); i++) {
      const std::string& sub = comp.components[i];
      const int m = static_cast<int>(i) + 1;
      records[translate::ComponentKey(id, m)] =
          store::MarshalRecord(translate::EdiSubelem{m, sub, id, dict.elements.at(sub).name});
    }
  }
  return records;
}

// Puts stop at the first error, and Flush runs only when every put succeeded; store is null when
// New fails, hence the check before Close. The removal after a failure has its own result ignored,
// so the first error is the one returned.
errs::Error WriteStore(::fs::FileSystem* out_fs, const std::map<std::string, std::string>& records,
                       const std::string& out_path) {
  if (errs::Error err = RemoveFile(out_fs, out_path)) return err;
  std::unique_ptr<store::Store> store;
  errs::Error err = store::Store::New(out_fs, out_path, &store);
  for (auto it = records.begin(); !err && it != records.end(); ++it) err = store->PutJSON(it->first, it->second);
  if (!err) err = store->Flush();
  if (store) store->Close();
  // A half-written dictionary must not pass for a complete one.
  if (err) out_fs->Remove(out_path);
  return err;
}

// When the caller passes no dictionary, a local one is used and discarded. WriteStore removes
// out_path again; after this first removal that finds nothing, which counts as success.
errs::Error Compile(::fs::FileSystem* out_fs, const std::string& dir, const std::string& out_path,
                    std::vector<std::string>* warnings, Dictionary* dict) {
  // The old output goes first, so that a failed build leaves none behind.
  if (errs::Error err = RemoveFile(out_fs, out_path)) return err;
  Dictionary local;
  if (dict == nullptr) dict = &local;
  if (errs::Error err = ReadSources(dir, dict, warnings)) return err;
  return WriteStore(out_fs, BuildRecords(*dict), out_path);
}

}  // namespace tovidict
