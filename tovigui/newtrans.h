// What the translation setup dialog edits, and its values for "New" and
// for "Edit Selected".
#ifndef TOVI_TOVIGUI_NEWTRANS_H_
#define TOVI_TOVIGUI_NEWTRANS_H_

#include <cstdint>

#include <QString>

#include "tovigui/engineadapter.h"

namespace tovigui {

// The entered values reach it only when OK submits them.
struct NewTrans {
  QString title;  // the dialog's
  QString mapId;  // edit mode: the map edited; new mode: set to the new map's
  QString name;
  int32_t transType = 0;  // 0 EDI to CSV, 1 CSV to EDI
  QString inputDir;
  QString outputDir;
  QString outputFile;  // the output file name pattern, with macros
  QString sampleFile;
  // How CSV to EDI finds the CSV's columns: the stored value of ColumnMatch
  // (1 by header name, 0 by position).
  int32_t matchColumns = 1;
  // EDI to CSV: what data the map has no place for does, as stored in the
  // map (translate::UnexpectedData).
  int32_t onUnexpected = 0;
  // Where files that fail go and where translated inputs go instead of being
  // deleted; empty: the defaults (Map::ErrorDir, Map::ArchiveDir).
  QString errorDir;
  QString archiveDir;
  // Shown only: whether the map deletes its inputs (Map::AutoDelete), which
  // tovimap sets. A map that keeps them archives nothing.
  bool deletesInputs = true;
  // CSV to EDI: whether the rows make documents (Map::RowsMakeDocuments).
  bool rowsMakeDocuments = translate::kNewMapRowsMakeDocuments;
};

// The choices of the "Unexpected data" box, in the order shown.
struct UnexpectedChoice {
  const char* text;
  translate::UnexpectedData value;
};
inline constexpr UnexpectedChoice kUnexpectedChoices[] = {
    {"Fail the file", translate::UnexpectedData::Fail},
    {"Warn and translate", translate::UnexpectedData::Warn},
};

// The choices of the CSV columns box, in its order.
struct ColumnChoice {
  const char* text;
  int32_t value;  // NewTrans::matchColumns
};
inline constexpr ColumnChoice kColumnChoices[] = {{"By header name", 1}, {"By position", 0}};

// Whether the CSV columns box applies to a direction: only CSV to EDI reads
// CSV.
inline bool ReadsColumns(int32_t trans_type) { return trans_type != 0; }

// What a map built from the record's sample must be before it is saved:
// its separators (those the sample brings among them) pass
// Map::CheckSeparators, and a CSV to EDI map's sample holds one kind of
// transaction set. The sample is read through fs.
errs::Error CheckBuiltMap(fs::FileSystem* fs, const NewTrans& record, const Map& m);

// What a map needs before it is saved where CSV to EDI rows make documents:
// a combine separator that is not the component separator, and a mapped
// field that tells where a transaction set begins
// (translate::CheckDocumentStart). The message says how to get there.
errs::Error CheckRowsSetting(const Map& m);

// The title of the box that shows CheckRowsSetting's refusal.
inline constexpr char kRowsRefusedTitle[] = "Rows Can Not Make Documents";

// The record of "New": the defaults of a new map, no folders, no sample.
NewTrans NewTransForNew();
// The record of "Edit Selected": the map's settings; the sample field, which
// edit mode disables, holds a blank so that it is not in error.
NewTrans NewTransForEdit(const Map& m);

// Sets in *m, a new map just built from the record's sample, the settings
// entered (folders stored from the root; whether rows make documents only
// where CSV to EDI reads them) and a combine separator that none of the
// sample's separators is (translate::ChooseCombineSeparator).
void ApplyNewSettings(const NewTrans& record, Map* m);

// Sets in *m the settings that the user changed in the dialog: those in
// which edited differs from opened, the record the dialog opened with. The
// others stay as m has them, so that what was changed elsewhere meanwhile
// (in the stored map) stays. Folders are stored from the root.
void ApplyEdits(const NewTrans& opened, const NewTrans& edited, Map* m);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_NEWTRANS_H_
