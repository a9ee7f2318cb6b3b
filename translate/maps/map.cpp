/*
 * Implements the map's behaviour beyond its stored members: text forms of fields and groups, the
 * lookup of a map group for a group built from input, and the separators read from the map's ISA
 * and ST constants. It also holds the setting checks made before a save: separators, folders
 * compared by filesystem identity, and output file names, where an unknown macro gets a
 * nearest-macro suggestion by edit distance. Every separator check reads through SeparatorsOf, so
 * the component and repetition separators always come from the ISA field constants via
 * EnvelopeConstant, never from a member of their own. The JSON functions hand each record to
 * store::WriteFields and store::ReadFields, which walk the type's StoredFields.
 */
#include "translate/maps/map.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <string_view>
#include <vector>

#include "ids/ids.h"
#include "common/csv/csvreader.h"
#include "common/path.h"
#include "store/fields.h"
#include "translate/maps/htmlunescape.h"
#include "translate/transactions/transactions.h"

namespace translate {

std::string TransField::String() const {
  // IsConst is tested first, so a field flagged both constant and function prints as a constant.
  if (IsConst) return errs::Sprintf("%s %d %s [%s]", SegmID.c_str(), Index, Name.c_str(), Val.c_str());
  if (IsFunc) return errs::Sprintf("%s %d %s /%s/", SegmID.c_str(), Index, Name.c_str(), FnName.c_str());
  return errs::Sprintf("%s %d %s", SegmID.c_str(), Index, Name.c_str());
}

std::string TransGroup::String() const {
  std::string out = "  " + MetaID + "\n";
  for (const TransField& f : Fields) {
    out += f.String();
    out += '\n';
  }
  return out;
}

Map NewMap() {
  // Members not set below keep a default Map's zero values.
  Map m;
  m.MapID = ids::UUID();
  m.MapName = "New Translation";
  m.OutputFile = "$Input_$DateTime_$Nanosec_out.txt";
  m.ElemSep = "*";
  m.SegmSep = "~";
  m.UseCRLF = true;
  m.FieldSep = ",";
  m.CombineSep = ":";
  m.AutoDelete = true;
  m.OnUnexpected = UnexpectedData::Fail;
  m.MatchColumns = ColumnMatch::ByName;
  return m;
}

std::string Map::ErrorFolder() const {
  return ErrorDir.empty() ? paths::JoinPath(InputDir, kDefaultErrorFolderName) : ErrorDir;
}

// Pointers into each group's Fields vector; they stay valid only while no group or field is added
// or removed.
std::vector<TransField*> Map::GetMappedFields() {
  std::vector<TransField*> out;
  for (TransGroup& g : Groups) {
    for (TransField& f : g.Fields) {
      if (f.Mapped) out.push_back(&f);
    }
  }
  return out;
}

std::vector<const TransField*> Map::GetMappedFields() const {
  std::vector<const TransField*> out;
  for (const TransGroup& g : Groups) {
    for (const TransField& f : g.Fields) {
      if (f.Mapped) out.push_back(&f);
    }
  }
  return out;
}

// Keys and MetaIDs are unique within a map, so the first match is the only
// one.
TransGroup* Map::FindGroupFor(const TransGroup& built) {
  // From rule 1 on only the Key decides: no MetaID or segment fallback is tried.
  if (KeyRule >= kFirstKeyRule) {
    for (TransGroup& g : Groups) {
      if (g.Key == built.Key) return &g;
    }
    return nullptr;
  }
  for (TransGroup& g : Groups) {
    if (g.MetaID == built.MetaID) return &g;
  }
  // A built group's Key equals its SegmID only when its segment has no identifying qualifier; a
  // qualified one ("N1 BT") must not fall onto any group opened by the same segment.
  if (built.Key != built.SegmID) return nullptr;
  for (TransGroup& g : Groups) {
    if (g.SegmID == built.SegmID) return &g;
  }
  return nullptr;
}

const TransGroup* Map::FindGroupFor(const TransGroup& built) const {
  // Shares the search of the non-const overload; the group found is handed back as const.
  return const_cast<Map*>(this)->FindGroupFor(built);
}

std::string Map::EnvelopeConstant(std::string_view segm, int32_t index) const {
  for (const TransGroup& g : Groups) {
    for (const TransField& f : g.Fields) {
      // Only the first field at segm/index, in group then field order, is looked at; a mapped or
      // function field there gives empty even when a later group holds a constant.
      if (f.SegmID != segm || f.Index != index) continue;
      // Stored constants may be HTML-escaped, so the value is decoded before use.
      return f.Mapped || f.IsFunc ? std::string() : HtmlUnescape(f.Val);
    }
  }
  return std::string();
}

std::string Map::ComponentSep() const { return EnvelopeConstant("ISA", 16); }

std::string Map::RepetitionSep() const {
  // Versions are five digits, so they compare as text.
  const std::string version = EnvelopeConstant("ISA", 12);
  // Five digits compare as text like numbers: "00401" < "00402" gives empty, "00501" goes on; any
  // other length gives empty.
  if (version.size() != 5 || version < "00402") return std::string();
  // Partners that kept the old standards identifier ("U") in a later
  // version send no repetitions: a letter or digit separates nothing.
  std::string sep = EnvelopeConstant("ISA", 11);
  // ISA12 "00501" with ISA11 "U" gives empty; with "^" gives "^".
  if (sep.size() == 1 && std::isalnum(static_cast<unsigned char>(sep[0]))) return std::string();
  return sep;
}

namespace {

struct NamedSeparator {
  const char* name;
  std::string text;
  bool always;  // every map has it; the others only where its ISA holds them
};

// The map's separators, those it lacks empty.
std::vector<NamedSeparator> SeparatorsOf(const Map& m) {
  // The order fixes which pair CheckSeparatorsDiffer names first.
  return {{"element separator", m.ElemSep, true},
          {"component separator (ISA16)", m.ComponentSep(), false},
          {"segment terminator", m.SegmSep, true},
          {"repetition separator (ISA11)", m.RepetitionSep(), false}};
}

}  // namespace

errs::Error Map::CheckSeparatorsDiffer() const {
  if (ElemSep == SegmSep) return errs::Error::New("element separator and segment terminator must differ");
  const std::vector<NamedSeparator> seps = SeparatorsOf(*this);
  for (size_t i = 0; i < seps.size(); i++) {
    for (size_t j = i + 1; j < seps.size(); j++) {
      // An empty separator is one the map lacks, so two absent ones never count as equal.
      if (seps[i].text.empty() || seps[i].text != seps[j].text) continue;
      return errs::Errorf("%s and %s must differ", seps[i].name, seps[j].name);
    }
  }
  return errs::Error();
}

errs::Error Map::CheckSeparators() const {
  for (const NamedSeparator& s : SeparatorsOf(*this)) {
    // The two always-present separators are checked even when empty, so an empty ElemSep fails
    // here.
    if (!s.always && s.text.empty()) continue;
    if (errs::Error err = CheckSeparator(s.name, s.text)) return err;
  }
  if (errs::Error err = CheckSeparatorsDiffer()) return err;
  // The combine check applies only where rows make documents, because only there is a combined
  // cell split again.
  return IsCsvToEdi() && RowsMakeDocuments ? CheckCombineSeparator() : errs::Error();
}

void ChooseCombineSeparator(Map* m) {
  const std::vector<NamedSeparator> taken = SeparatorsOf(*m);
  // "|" is taken only when ":" and ";" are both in use; a multi-character separator equals no
  // candidate and blocks none.
  for (const char* candidate : {":", ";", "|", "!"}) {
    auto is_taken = [&](const NamedSeparator& s) { return s.text == candidate; };
    if (std::none_of(taken.begin(), taken.end(), is_taken)) {
      m->CombineSep = candidate;
      return;
    }
  }
}

errs::Error Map::CheckCombineSeparator() const {
  const std::string comp = ComponentSep();
  // A map without an ISA16 constant has no component separator to clash with.
  if (comp.empty() || CombineSep != comp) return errs::Error();
  return errs::Errorf(errs::Kind::kInvalidArgument,
                      "combine separator and component separator (ISA16) must differ: \"%s\"", comp.c_str());
}

errs::Error CheckSeparator(const char* what, const std::string& sep) {
  // A size other than one becomes '\0', which the test below refuses along with a real NUL byte.
  const char c = sep.size() == 1 ? sep[0] : '\0';
  // "*" or "~" pass; "a", "5", " " and "\"" fail, as does any byte from 0x80 up.
  const bool ok = c != '\0' && static_cast<unsigned char>(c) < 0x80 && !(c >= '0' && c <= '9') &&
                  !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != ' ' && c != '"';
  if (ok) return errs::Error();
  return errs::Errorf(errs::Kind::kInvalidArgument,
                      "%s must be one ASCII character that is not a letter, digit, space or double quote: \"%s\"",
                      what, sep.c_str());
}

std::string OpeningSegment(const Map& m) {
  const std::string set_id = m.EnvelopeConstant("ST", 1);
  // A known set with segments decides alone; the map's own field order is then not consulted.
  if (const TransactionSet* set = FindTransactionSet(set_id); set != nullptr && !set->Segments.empty()) {
    return std::string(set->Segments.front().SegmID);
  }
  // Walks only the first element of each segment, in map order: after ST01 the next Index-1 field
  // is the opener, so ST01 then BEG01 gives "BEG".
  bool after_st = false;
  for (const TransGroup& g : m.Groups) {
    for (const TransField& f : g.Fields) {
      if (f.Index != 1) continue;
      if (after_st) return f.SegmID;
      after_st = f.SegmID == "ST";
    }
  }
  return std::string();
}

errs::Error CheckDocumentStart(const Map& m) {
  if (!m.IsCsvToEdi() || !m.RowsMakeDocuments) return errs::Error();
  const std::string opener = OpeningSegment(m);
  for (const TransGroup& g : m.Groups) {
    for (const TransField& f : g.Fields) {
      // Any mapped element of the opener counts, not only its first, as does a mapped ST01.
      if (f.Mapped && (f.SegmID == opener || (f.SegmID == "ST" && f.Index == 1))) return errs::Error();
    }
  }
  return errs::Errorf(errs::Kind::kInvalidArgument,
                      "the rows make documents, but no column tells where a transaction set begins: map a "
                      "field of %s (or ST01)",
                      opener.empty() ? "the segment after ST" : opener.c_str());
}

errs::Error CheckFolderExists(fs::FileSystem* fs, const std::string& path) {
  // The empty text is refused before any Stat call is made on it.
  if (path.empty()) return errs::InvalidArgument("no folder given");
  fs::FileInfo info;
  // A file standing where a parent folder should be is kNotFound too:
  // nothing exists at the path.
  return fs->Stat(path, &info);
}

namespace {

// Whether a and b name one existing folder by identity: "in", "in/", a
// symbolic link to it or a bind mount of it are the same folder.
bool SameFolder(fs::FileSystem* fs, const std::string& a, const std::string& b) {
  fs::FileInfo ia, ib;
  // Both must stat without error: a missing folder matches nothing, not even itself.
  return !fs->Stat(a, &ia) && !fs->Stat(b, &ib) && ia.id == ib.id;
}

// Whether a and b are one folder: equal texts, or one existing folder.
bool OneFolder(fs::FileSystem* fs, const std::string& a, const std::string& b) {
  // Equal texts count even when the folder does not exist yet.
  return a == b || SameFolder(fs, a, b);
}

// kInvalidArgument, "<what> folder is the input or output folder: <folder>",
// when folder is one of the map's two.
errs::Error CheckDiffersFromInputAndOutput(fs::FileSystem* fs, const Map& m, const char* what,
                                           const std::string& folder) {
  if (OneFolder(fs, folder, m.InputDir) || OneFolder(fs, folder, m.OutputDir)) {
    return errs::InvalidArgument(std::string(what) + " folder is the input or output folder: " + folder);
  }
  return errs::Error();
}

}  // namespace

errs::Error CheckFoldersDiffer(fs::FileSystem* fs, const std::string& input_dir, const std::string& output_dir) {
  if (OneFolder(fs, input_dir, output_dir)) {
    return errs::InvalidArgument("input and output folder are the same folder: " + output_dir);
  }
  return errs::Error();
}

errs::Error CheckErrorFolderDiffers(fs::FileSystem* fs, const Map& m) {
  return CheckDiffersFromInputAndOutput(fs, m, "error", m.ErrorFolder());
}

errs::Error CheckArchiveFolderDiffers(fs::FileSystem* fs, const Map& m) {
  // No archive folder means inputs are deleted, so there is nothing to compare.
  if (m.ArchiveDir.empty()) return errs::Error();
  return CheckDiffersFromInputAndOutput(fs, m, "archive", m.ArchiveDir);
}

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits (insertions, deletions, substitutions) between a and b, letter case
// ignored.
size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the edit table, reused for every letter of a: row[j] holds the previous row's value
  // until overwritten, and diagonal keeps the old row[j-1].
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      const size_t above = row[j];
      // Cheapest of a deletion, an insertion, or a substitution that costs nothing when the
      // letters match ignoring case.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The macro that the word after a "$" most likely meant ("$input",
// "$Datetime", "$Nanosecs"), or empty when none is close.
std::string_view NearestMacro(std::string_view word) {
  // Only macros at most two edits away are offered; ties go to the first in kOutputMacros because
  // the test is strict.
  constexpr size_t kMostEdits = 2;
  std::string_view best;
  size_t best_edits = kMostEdits + 1;
  for (std::string_view macro : kOutputMacros) {
    // substr(1) drops the macro's "$": "Datetime" is 0 edits from "DateTime" but 4 from "Date", so
    // "$DateTime" is suggested.
    const size_t edits = EditDistance(word, macro.substr(1));
    if (edits < best_edits) {
      best = macro;
      best_edits = edits;
    }
  }
  return best;
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr char kMacroList[] = "the macros are $Input, $Date, $DateTime and $Nanosec.";

// The refusal of the "$" at pattern[at], which starts no macro.
errs::Error UnknownMacro(std::string_view pattern, size_t at) {
  // The word runs over letters and digits only: "$_x" gives an empty word and the macro list.
  size_t end = at + 1;
  while (end < pattern.size() && IsWordChar(pattern[end])) end++;
  const std::string_view word = pattern.substr(at + 1, end - at - 1);
  if (word.empty()) {
    return errs::InvalidArgument(std::string("Output file name holds a $ that starts no macro; ") + kMacroList);
  }
  const std::string held = "Output file name holds $" + std::string(word) + ", which is not a macro";
  if (std::string_view near = NearestMacro(word); !near.empty()) {
    return errs::InvalidArgument(held + ": did you mean " + std::string(near) + "?");
  }
  return errs::InvalidArgument(held + "; " + kMacroList);
}

}  // namespace

errs::Error CheckOutputFileName(const std::string& pattern) {
  if (pattern.empty()) return errs::InvalidArgument("Output file name is empty.");
  if (pattern == "." || pattern == "..") {
    return errs::InvalidArgument("Output file name can not be \"" + pattern + "\": it names a folder.");
  }
  if (pattern.find('/') != std::string::npos) return errs::InvalidArgument("Output file name can not contain /.");
  // Each "$" is tested where it stands; a macro is matched as a prefix, so "$Inputs" passes on
  // "$Input".
  for (size_t at = pattern.find('$'); at != std::string::npos; at = pattern.find('$', at + 1)) {
    const std::string_view rest = std::string_view(pattern).substr(at);
    const bool macro = std::any_of(std::begin(kOutputMacros), std::end(kOutputMacros),
                                   [&](std::string_view m) { return rest.starts_with(m); });
    // The first "$" that starts no macro is the one reported.
    if (!macro) return UnknownMacro(pattern, at);
  }
  return errs::Error();
}

std::string Map::ExampleCSV() const {
  std::string names;
  std::string values;
  // Names and values go into two parallel lines, so a cell's comma is added to both or neither.
  for (const TransField* f : GetMappedFields()) {
    if (!names.empty()) {
      names.push_back(',');
      values.push_back(',');
    }
    csv::AppendQuoted(&names, f->GivenName);
    csv::AppendQuoted(&values, f->Val);
  }
  return names + "\n" + values;
}

// ---- stored JSON form ----

namespace {

// A record that is null decodes to nothing; any other value that is not an
// object is refused.
bool startRecord(const nlohmann::json& j, const char* what) {
  // A null record leaves the target as it was, so its defaults stay.
  if (j.is_null()) return false;
  if (!j.is_object()) {
    // Thrown as nlohmann's own type_error 302, so callers catch it like the library's decode
    // errors.
    throw nlohmann::json::type_error::create(
        302, std::string("cannot decode ") + j.type_name() + " into " + what, &j);
  }
  return true;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const SampleSegment& s) {
  // Each value adds two array entries, GivenIndex then text, which from_json reads back in pairs.
  j = nlohmann::ordered_json::array();
  for (const SampleValue& v : s.Values) {
    j.push_back(v.Field);
    j.push_back(v.Val);
  }
}
void to_json(nlohmann::ordered_json& j, const Task& t) { store::WriteFields(t, &j); }
void to_json(nlohmann::ordered_json& j, const TransField& f) { store::WriteFields(f, &j); }
void to_json(nlohmann::ordered_json& j, const TransGroup& g) { store::WriteFields(g, &j); }
void to_json(nlohmann::ordered_json& j, const Map& m) { store::WriteFields(m, &j); }

void from_json(const nlohmann::json& j, SampleSegment& s) {
  // An odd length would leave a GivenIndex without its value, so it is refused before anything is
  // cleared.
  if (!j.is_array() || j.size() % 2 != 0) {
    throw nlohmann::json::type_error::create(302, "a sample segment must be [GivenIndex,\"value\",...]", &j);
  }
  // Any values the target held are replaced, not appended to.
  s.Values.clear();
  for (size_t i = 0; i < j.size(); i += 2) {
    if (!j[i].is_number() || !j[i + 1].is_string()) {
      throw nlohmann::json::type_error::create(302, "a sample segment must be [GivenIndex,\"value\",...]", &j);
    }
    s.Values.push_back({store::ReadInteger<int32_t>(j[i]), j[i + 1].get<std::string>()});
  }
}
void from_json(const nlohmann::json& j, Task& t) {
  if (startRecord(j, "Task")) store::ReadFields(j, &t);
}
void from_json(const nlohmann::json& j, TransField& f) {
  if (startRecord(j, "TransField")) store::ReadFields(j, &f);
}
void from_json(const nlohmann::json& j, TransGroup& g) {
  if (startRecord(j, "TransGroup")) store::ReadFields(j, &g);
}
void from_json(const nlohmann::json& j, Map& m) {
  if (startRecord(j, "Map")) store::ReadFields(j, &m);
}

}  // namespace translate
