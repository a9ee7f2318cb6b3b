// The translation map: one configured translation (folders, direction,
// separators, control numbers) and the segment groups and element fields of
// the transaction that take part in it, with its stored JSON form: each
// type's StoredFields lists its members, in the order they are written. The
// map database that holds the maps is mapstore.h.
#ifndef TOVI_TRANSLATE_MAPS_MAP_H_
#define TOVI_TRANSLATE_MAPS_MAP_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "store/fields.h"
#include "translate/x12/controlnumbers.h"

namespace translate {

// The direction of a map, stored as a number: 0 EDI to CSV, and any other
// value (kept as read) CSV to EDI.
enum class Direction : int32_t { EdiToCsv = 0, CsvToEdi = 1 };

// What a run does when a map fails, stored as a number: 0 ends the whole
// run; any other value (kept as read) goes on with the next map.
enum class OnErrorAction : int32_t { StopRun = 0, NextMap = 1 };

// What EDI to CSV does with data the map has no place for (a group the map
// lacks, a value at a position the sample did not have or the user has not
// chosen for yet, a value that contradicts an unmapped constant), stored as
// a number: 0 translates the rest and warns (what maps stored before the
// setting existed do), 1 fails the file, which then stays in its folder.
enum class UnexpectedData : int32_t { Warn = 0, Fail = 1 };

// How CSV to EDI finds a mapped field's column, stored as a number: 0 by
// its position among the mapped fields (maps stored before the setting
// existed), 1 by the header cell that holds its GivenName.
enum class ColumnMatch : int32_t { ByPosition = 0, ByName = 1 };

// The rule that gives a map's groups their identity, stored in the map as
// "KeyRule". Maps stored before the rule had a number hold none (0): their
// groups are found by MetaID, named after the first coded element of the
// segment, and failing that by segment ID. From rule 1 on, a group is found
// by its Key: the segment ID, with the value of the segment's identifying
// qualifier element when it has one ("N1 BT", "HL S", "PO1"). Rule 2 (maps
// built since CSV rows make documents) keeps the document whole in the rows
// EDI to CSV writes: an N2, N3, N4, PER or DMG joins the last NM1 or N1
// group of its own transaction set only (under rules 0 and 1 it joins the
// last NM1/N1 read, so that the PER in the heading of a file's second order
// lands in the last N1 group of the first), and the cells of a segment whose
// columns all combine hold one part per occurrence, empty parts included
// (under rules 0 and 1 a cell joins only the values it met).
inline constexpr int32_t kFirstKeyRule = 1;
inline constexpr int32_t kDocumentRule = 2;
inline constexpr int32_t kCurrentKeyRule = 2;

// The name of a map's error folder inside its input folder, when the map
// names none of its own.
inline constexpr char kDefaultErrorFolderName[] = "failed";

// A stored task of a map. Nothing creates, reads or runs tasks; they are kept
// so that a record read and written again loses nothing.
struct Task {
  int32_t TaskType = 0;
  uint8_t InFlag = 0;
  std::string Param1;

  static constexpr auto StoredFields() {
    return std::tuple{store::Field{"TaskType", &Task::TaskType},
                      store::Field{"InFlag", &Task::InFlag},
                      store::Field{"Param1", &Task::Param1}};
  }
};

// One element position of a segment.
struct TransField {
  int32_t GivenIndex = 0;  // running number, shared with the groups
  std::string GivenName;   // CSV column name
  bool Mapped = false;
  bool UsePrevIfNull = false;
  bool CombineValues = false;
  bool Mandatory = false;
  std::string SegmID;
  int32_t Index = 0;  // position in the segment, from 1
  std::string Name;   // element name from the dictionary
  std::string Val;    // value in the sample where the field was first met
  bool IsConst = false;
  bool IsFunc = false;
  std::string FnName;
  // The position was not in the sample and the user has not said yet whether
  // it is a column: a value met there is unexpected data. Setting Mapped
  // either way (tovimap set, the fields table) clears it. A field the user
  // unmapped is dropped by choice and never counts as unexpected.
  bool Undecided = false;
  // The dictionary defines the position as a composite element, whose value
  // may hold the component separator. Stored maps do not know (false): CSV to
  // EDI lets their values hold it, as before.
  bool Composite = false;

  // A coded element that had a value in the sample and is a column all the
  // same (new maps make qualifiers columns): in CSV to EDI an empty cell
  // takes the sample's value, and the value alone does not make its segment
  // worth writing.
  bool QualifierColumn() const { return Mapped && IsConst && !Val.empty(); }

  // The user's choice: the field is a column or not, and so decided.
  void SetMapped(bool mapped) {
    Mapped = mapped;
    Undecided = false;
  }

  // "SEG 3 Name", with " [Val]" for a constant and " /FnName/" for a
  // function field.
  std::string String() const;

  static constexpr auto StoredFields() {
    return std::tuple{store::Field{"GivenIndex", &TransField::GivenIndex},
                      store::Field{"GivenName", &TransField::GivenName},
                      store::Field{"Mapped", &TransField::Mapped},
                      store::Field{"UsePrevIfNull", &TransField::UsePrevIfNull},
                      store::Field{"CombineValues", &TransField::CombineValues},
                      store::Field{"Mandatory", &TransField::Mandatory},
                      store::Field{"SegmID", &TransField::SegmID},
                      store::Field{"Index", &TransField::Index},
                      store::Field{"Name", &TransField::Name},
                      store::Field{"Val", &TransField::Val},
                      store::Field{"IsConst", &TransField::IsConst},
                      store::Field{"IsFunc", &TransField::IsFunc},
                      store::Field{"FnName", &TransField::FnName},
                      store::Field{"Undecided", &TransField::Undecided, store::Presence::kUnlessZero},
                      store::Field{"Composite", &TransField::Composite, store::Presence::kUnlessZero}};
  }
};

// A segment group: the fields of one segment, and of the segments attached
// to it.
struct TransGroup {
  int32_t GivenIndex = 0;
  std::string MetaID;  // the group's name, unique within its map
  std::string SegmID;  // segment that opens the group
  bool Mandatory = false;
  std::vector<TransField> Fields;
  // The group's identity under the map's KeyRule (see kFirstKeyRule); empty
  // in maps stored before the rule had a number.
  std::string Key;

  // Two blanks, MetaID and a line feed, then one line per field.
  std::string String() const;

  static constexpr auto StoredFields() {
    return std::tuple{store::Field{"GivenIndex", &TransGroup::GivenIndex},
                      store::Field{"MetaID", &TransGroup::MetaID},
                      store::Field{"SegmID", &TransGroup::SegmID},
                      store::Field{"Mandatory", &TransGroup::Mandatory},
                      store::Field{"Fields", &TransGroup::Fields},
                      store::Field{"Key", &TransGroup::Key, store::Presence::kUnlessZero}};
  }
};

// One value of the document a map was built from: the field it belongs to
// (its GivenIndex) and the value.
struct SampleValue {
  int32_t Field = 0;
  std::string Val;

  bool operator==(const SampleValue&) const = default;
};

// One segment of the document a map was built from: the values it gave the
// fields of its map group, empty ones left out, stored flat as
// [GivenIndex,"value",GivenIndex,"value",...].
struct SampleSegment {
  std::vector<SampleValue> Values;

  bool operator==(const SampleSegment&) const = default;
};

// The stored members of control numbers, in a map and in the numbers' own
// record beside it (mapstore.h). The acknowledgment numbers came later: they
// are written only once they are not zero, so that the records of maps that
// never sent an acknowledgment stay as earlier versions wrote them.
constexpr auto ControlNumberFields() {
  return std::tuple{store::Field{"ISACtrl", &ControlNumbers::interchange},
                    store::Field{"GSCtrl", &ControlNumbers::group},
                    store::Field{"STCtrl", &ControlNumbers::transaction_set},
                    store::Field{"AckCtrl", &ControlNumbers::acknowledgment, store::Presence::kUnlessZero}};
}

// One configured translation. A default-constructed Map holds zero values
// (what a decoder starts from); NewMap gives the defaults of a new map.
struct Map {
  std::string MapID;
  std::string MapName;
  std::string TransRelease;
  std::string SampleFile;
  std::string InputDir;
  std::string OutputDir;
  Direction TransType = Direction::EdiToCsv;
  std::string OutputFile;
  std::vector<TransGroup> Groups;
  std::vector<Task> Pre;
  std::vector<Task> Post;
  std::string ElemSep;
  std::string SegmSep;
  bool UseCRLF = false;
  std::string FieldSep;
  std::string CombineSep;
  // The numbers the map was saved with (or exported with). The map database
  // keeps the numbers a run gives out in a record of their own, which wins
  // over these once the map has run.
  ControlNumbers Numbers;
  OnErrorAction OnError = OnErrorAction::StopRun;
  bool AutoDelete = false;
  std::string LastModified;
  // Members added later, each left out of the record while zero, so that
  // stored maps read back as they were and keep their old behaviour.
  int32_t KeyRule = 0;  // 0: groups found by MetaID, then segment ID
  UnexpectedData OnUnexpected = UnexpectedData::Warn;
  ColumnMatch MatchColumns = ColumnMatch::ByPosition;
  // Where a file whose content fails goes, with a text file of its errors
  // beside it; empty: the folder "failed" inside InputDir (ErrorFolder).
  std::string ErrorDir;
  // Where a translated input goes instead of being deleted (AutoDelete);
  // empty: it is deleted.
  std::string ArchiveDir;
  // Counts the saves of the map, so that a program holding a copy can tell
  // that the map changed elsewhere since it read it.
  int64_t Revision = 0;
  // CSV to EDI: the rows of a CSV file make whole documents (a transaction
  // set of many lines, its envelopes opened and closed where the rows'
  // values say), the layout EDI to CSV writes; false: every row is one
  // complete interchange, as maps stored before the setting did.
  bool RowsMakeDocuments = false;
  // The first transaction set of the sample the map was built from, segment
  // by segment in input order, each with the values it gives the map's
  // fields, mapped or not (translate/builder/sampledocument.h), so that an
  // example CSV can show that document with whatever fields are mapped
  // later. Empty in maps stored before maps kept them, which show
  // ExampleCSV's one row.
  std::vector<SampleSegment> SampleSegments;

  bool IsCsvToEdi() const { return TransType != Direction::EdiToCsv; }
  bool StopsRunOnError() const { return OnError == OnErrorAction::StopRun; }
  // The error folder in use: ErrorDir, else "<InputDir>/failed".
  std::string ErrorFolder() const;

  // The map's own mapped fields, in group order and field order within a
  // group. The pointers stay valid until Groups or a group's Fields change.
  std::vector<TransField*> GetMappedFields();
  std::vector<const TransField*> GetMappedFields() const;

  // The map's group that a group built from input (by a structure builder
  // with this map's KeyRule) stands for, or null. From rule 1 on, the group
  // with the same Key. Under rule 0, the group with the same MetaID, else,
  // for a segment without an identifying qualifier (the builder then gives
  // the built group its segment ID as Key), the first group opened by the
  // same segment: a stored "PO1 - Each" group takes a "PO1 - Case" line,
  // whose unit then contradicts the map's constant, which reports it. An
  // N1*BT never lands in a stored map's ship-to columns: another qualifier
  // is another group.
  TransGroup* FindGroupFor(const TransGroup& built);
  const TransGroup* FindGroupFor(const TransGroup& built) const;

  // Two lines, quoted GivenNames and quoted sample values of the mapped
  // fields, comma separated, without a final line feed. A double quote inside
  // a cell is doubled so the lines read back as CSV. The example of maps
  // that keep no SampleSegments; ExampleCsvFor (translate/edi2csv/example.h)
  // gives every map's.
  std::string ExampleCSV() const;

  // The decoded constant of element index of the map's first segm segment
  // (an envelope element such as ISA16), or empty when the map holds none
  // there: no such field, or one taken from CSV or from a function.
  std::string EnvelopeConstant(std::string_view segm, int32_t index) const;
  // The component separator: the constant of ISA16, or empty.
  std::string ComponentSep() const;
  // The repetition separator: the constant of ISA11 when ISA12 names
  // version 00402 or later; empty before (where ISA11 is the standards
  // identifier "U"), when a later version's ISA11 still holds a letter or
  // digit, or when the map holds no constant there.
  std::string RepetitionSep() const;
  // The element separator, the segment terminator, the component separator
  // and the repetition separator (the last two when the map has them) must
  // all differ: an interchange whose separators coincide can not be read
  // back, and its ISA16 vanishes as a trailing empty element. Names the
  // first pair that is equal.
  errs::Error CheckSeparatorsDiffer() const;
  // CheckSeparator for each separator the map has, then
  // CheckSeparatorsDiffer, then, for a CSV to EDI map whose rows make
  // documents, CheckCombineSeparator. Made before a map is saved; runs make
  // only CheckSeparatorsDiffer, so that stored maps keep running.
  errs::Error CheckSeparators() const;
  // kInvalidArgument when the combine separator is the component separator:
  // rows that make documents split a combined cell at it, and a composite
  // value keeps its component separators.
  errs::Error CheckCombineSeparator() const;

  // Writes the map into a new record store at path under the key "map".
  errs::Error ExportMap(fs::FileSystem* fs, const std::string& path) const;

  static constexpr auto StoredFields() {
    return std::tuple_cat(
        std::tuple{store::Field{"MapID", &Map::MapID},
                   store::Field{"MapName", &Map::MapName},
                   store::Field{"TransRelease", &Map::TransRelease},
                   store::Field{"SampleFile", &Map::SampleFile},
                   store::Field{"InputDir", &Map::InputDir},
                   store::Field{"OutputDir", &Map::OutputDir},
                   store::Field{"TransType", &Map::TransType},
                   store::Field{"OutputFile", &Map::OutputFile},
                   store::Field{"Groups", &Map::Groups},
                   store::Field{"Pre", &Map::Pre},
                   store::Field{"Post", &Map::Post},
                   store::Field{"ElemSep", &Map::ElemSep},
                   store::Field{"SegmSep", &Map::SegmSep},
                   store::Field{"UseCRLF", &Map::UseCRLF},
                   store::Field{"FieldSep", &Map::FieldSep},
                   store::Field{"CombineSep", &Map::CombineSep}},
        store::Within(&Map::Numbers, ControlNumberFields()),
        std::tuple{store::Field{"OnError", &Map::OnError},
                   store::Field{"AutoDelete", &Map::AutoDelete},
                   store::Field{"LastModified", &Map::LastModified},
                   store::Field{"KeyRule", &Map::KeyRule, store::Presence::kUnlessZero},
                   store::Field{"OnUnexpected", &Map::OnUnexpected, store::Presence::kUnlessZero},
                   store::Field{"MatchColumns", &Map::MatchColumns, store::Presence::kUnlessZero},
                   store::Field{"ErrorDir", &Map::ErrorDir, store::Presence::kUnlessZero},
                   store::Field{"ArchiveDir", &Map::ArchiveDir, store::Presence::kUnlessZero},
                   store::Field{"Revision", &Map::Revision, store::Presence::kUnlessZero},
                   store::Field{"RowsMakeDocuments", &Map::RowsMakeDocuments, store::Presence::kUnlessZero},
                   store::Field{"SampleSegments", &Map::SampleSegments, store::Presence::kUnlessZero}});
  }
};

// A new map with a fresh MapID and the defaults of a new translation.
Map NewMap();

// Whether the rows of a new CSV to EDI map make documents when the user does
// not say (Map::RowsMakeDocuments): they do, so that the CSV an EDI to CSV
// map writes can be written back. Stored maps keep what they hold.
inline constexpr bool kNewMapRowsMakeDocuments = true;

// Gives m, a new map built from its sample, a combine separator that is none
// of its separators (element separator, segment terminator, and the
// component and repetition separators its ISA brings): the first free of
// ":", ";", "|" and "!". A combined cell then splits only where its values
// meet, and a composite value keeps its components. When all four are taken
// m keeps its own.
void ChooseCombineSeparator(Map* m);

// The checks of a map's settings that both the desktop setup dialog and
// tovimap make before a map is saved. The programs show their own texts for
// them, chosen by the kind.

// Looks through fs: kInvalidArgument for an empty path, kNotFound when
// nothing exists at it (a file standing where a parent folder should be
// included), else the error of reading its status. Only existence is tested: the run reports a
// path that is not a folder when it lists it.
errs::Error CheckFolderExists(fs::FileSystem* fs, const std::string& path);

// kInvalidArgument, "input and output folder are the same folder: <output>",
// when the two texts are equal or name one existing folder by identity:
// "in" and "in/", a link or a bind mount of it are the same folder, and the
// outputs would land among the inputs.
errs::Error CheckFoldersDiffer(fs::FileSystem* fs, const std::string& input_dir, const std::string& output_dir);

// kInvalidArgument, "error folder is the input or output folder: <folder>",
// when the error folder in use (Map::ErrorFolder) is the map's input or
// output folder, told as CheckFoldersDiffer tells them: failed files would be
// taken again or mixed with the outputs. A folder inside the input folder,
// as the default one is, is another folder: the run takes only the files of
// the input folder itself.
errs::Error CheckErrorFolderDiffers(fs::FileSystem* fs, const Map& m);

// kInvalidArgument, "archive folder is the input or output folder:
// <folder>", when the map names an archive folder that is its input or
// output folder: archived inputs would be translated again or mixed with the
// outputs. No archive folder passes.
errs::Error CheckArchiveFolderDiffers(fs::FileSystem* fs, const Map& m);

// kInvalidArgument, "<what> must be one ASCII character that is not a
// letter, digit, space or double quote: \"<sep>\"", for a separator that
// is not so: the reader and writer of X12 treat separators as single
// bytes, and those characters are the data's own (a quote is the CSV's).
errs::Error CheckSeparator(const char* what, const std::string& sep);

// The segment that begins the body of m's transaction set, after its ST:
// the first segment of the set's table (BEG in an 850, BIG in an 810, BSN
// in an 856) when the map's ST01 names a set the tables know, else the
// map's first segment after its ST. Empty when the map has neither.
std::string OpeningSegment(const Map& m);

// For a CSV to EDI map whose rows make documents, kInvalidArgument when no
// mapped field of its opening segment (OpeningSegment) nor its ST01 is
// there to tell, row by row, where a transaction set begins; the message
// names the segment. Other maps pass.
errs::Error CheckDocumentStart(const Map& m);

// The macros of an output file name pattern, each replaced for every
// processed file (the engine's LogRecord::MacroOutput). They are found as
// substrings, so "$Input_$DateTime" and "$Inputs" hold macros.
inline constexpr std::string_view kOutputMacros[] = {"$Input", "$Date", "$DateTime", "$Nanosec"};

// Whether pattern can name an output inside its output folder; checked when
// a map is saved, and by the run for maps stored before. kInvalidArgument,
// with the sentence users read, for an empty pattern, "." or "..", a slash
// (an output is never put below or outside its folder), and a "$" that
// starts no macro, which would stay in every name: "Output file name holds
// $input, which is not a macro: did you mean $Input?".
errs::Error CheckOutputFileName(const std::string& pattern);

// The stored JSON form, written and read through each type's StoredFields
// (store/fields.h). A record that is neither an object nor null does not
// decode; null decodes to nothing.
void to_json(nlohmann::ordered_json& j, const SampleSegment& s);
void to_json(nlohmann::ordered_json& j, const Task& t);
void to_json(nlohmann::ordered_json& j, const TransField& f);
void to_json(nlohmann::ordered_json& j, const TransGroup& g);
void to_json(nlohmann::ordered_json& j, const Map& m);
// A sample segment that is not an array of whole numbers and texts taking
// turns throws type_error.
void from_json(const nlohmann::json& j, SampleSegment& s);
void from_json(const nlohmann::json& j, Task& t);
void from_json(const nlohmann::json& j, TransField& f);
void from_json(const nlohmann::json& j, TransGroup& g);
void from_json(const nlohmann::json& j, Map& m);

}  // namespace translate

#endif  // TOVI_TRANSLATE_MAPS_MAP_H_
