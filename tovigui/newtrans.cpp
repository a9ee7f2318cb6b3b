/*
 * Converts between a stored Map and the NewTrans record the setup dialog edits, and checks a map
 * before it is saved. NewTransForNew and NewTransForEdit fill the record when the dialog opens.
 * ApplyNewSettings copies every entered setting onto a map freshly built from a sample, while
 * ApplyEdits copies only the fields that differ from the record as opened. The two checks return
 * the first failing check as an errs::Error, which is empty when all pass.
 */
#include "tovigui/newtrans.h"

#include <string>
#include <vector>

#include "common/path.h"
#include "translate/x12/samplesets.h"

namespace tovigui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

NewTrans NewTransForNew() {
  NewTrans r;
  // Starting from EngineAdapter::newMap makes the dialog show the same defaults a new map gets;
  // folders and sample stay empty.
  const Map defaults = EngineAdapter::newMap();
  r.title = "New Translation";
  r.name = Q(defaults.MapName);
  r.outputFile = Q(defaults.OutputFile);
  r.onUnexpected = static_cast<int32_t>(defaults.OnUnexpected);
  r.matchColumns = static_cast<int32_t>(defaults.MatchColumns);
  r.deletesInputs = defaults.AutoDelete;
  return r;
}

NewTrans NewTransForEdit(const Map& m) {
  NewTrans r;
  r.title = "Edit Translation";
  r.mapId = Q(m.MapID);
  r.name = Q(m.MapName);
  r.transType = m.IsCsvToEdi() ? 1 : 0;  // any direction but 0 reads CSV
  r.inputDir = Q(m.InputDir);
  r.outputDir = Q(m.OutputDir);
  r.outputFile = Q(m.OutputFile);
  r.onUnexpected = static_cast<int32_t>(m.OnUnexpected);
  r.sampleFile = " ";
  r.matchColumns = static_cast<int32_t>(m.MatchColumns);
  r.errorDir = Q(m.ErrorDir);
  r.archiveDir = Q(m.ArchiveDir);
  r.deletesInputs = m.AutoDelete;
  r.rowsMakeDocuments = m.RowsMakeDocuments;
  return r;
}

void ApplyNewSettings(const NewTrans& record, Map* m) {
  m->MapName = record.name.toStdString();
  // FromRoot is applied to every folder field but not to OutputFile, which is a file name pattern.
  m->InputDir = paths::FromRoot(record.inputDir.toStdString());
  m->OutputDir = paths::FromRoot(record.outputDir.toStdString());
  m->OutputFile = record.outputFile.toStdString();
  m->TransType = static_cast<Direction>(record.transType);
  m->OnUnexpected = static_cast<translate::UnexpectedData>(record.onUnexpected);
  m->MatchColumns = static_cast<translate::ColumnMatch>(record.matchColumns);
  m->ErrorDir = paths::FromRoot(record.errorDir.toStdString());
  m->ArchiveDir = paths::FromRoot(record.archiveDir.toStdString());
  // This must come after TransType is set above, so IsCsvToEdi sees the entered direction; an EDI
  // to CSV map gets false whatever the box held.
  m->RowsMakeDocuments = m->IsCsvToEdi() && record.rowsMakeDocuments;
  translate::ChooseCombineSeparator(m);
}

void ApplyEdits(const NewTrans& opened, const NewTrans& edited, Map* m) {
  // Each field is compared with opened, not with m: if the name was "A" when the dialog opened and
  // is still "A", a rename to "B" saved elsewhere meanwhile stays.
  if (edited.name != opened.name) m->MapName = edited.name.toStdString();
  if (edited.transType != opened.transType) m->TransType = static_cast<Direction>(edited.transType);
  if (edited.inputDir != opened.inputDir) m->InputDir = paths::FromRoot(edited.inputDir.toStdString());
  if (edited.outputDir != opened.outputDir) m->OutputDir = paths::FromRoot(edited.outputDir.toStdString());
  if (edited.outputFile != opened.outputFile) m->OutputFile = edited.outputFile.toStdString();
  if (edited.errorDir != opened.errorDir) m->ErrorDir = paths::FromRoot(edited.errorDir.toStdString());
  if (edited.archiveDir != opened.archiveDir) m->ArchiveDir = paths::FromRoot(edited.archiveDir.toStdString());
  if (edited.onUnexpected != opened.onUnexpected) {
    m->OnUnexpected = static_cast<translate::UnexpectedData>(edited.onUnexpected);
  }
  if (edited.matchColumns != opened.matchColumns) {
    m->MatchColumns = static_cast<translate::ColumnMatch>(edited.matchColumns);
  }
  if (edited.rowsMakeDocuments != opened.rowsMakeDocuments) m->RowsMakeDocuments = edited.rowsMakeDocuments;
}

errs::Error CheckBuiltMap(fs::FileSystem* fs, const NewTrans& record, const Map& m) {
  if (errs::Error err = m.CheckSeparators()) return err;
  // An EDI to CSV map stops after the separator check; only CSV to EDI reads the sample's
  // transaction sets.
  if (!ReadsColumns(record.transType)) return errs::Error();
  std::vector<std::string> sets;
  if (errs::Error err = translate::SampleTransactionSets(fs, record.sampleFile.toStdString(), &sets)) return err;
  return translate::CheckOneKindOfSet(sets);
}

errs::Error CheckRowsSetting(const Map& m) {
  // Without checking anything, this returns no error for an EDI to CSV map or one whose rows do
  // not make documents.
  if (!m.IsCsvToEdi() || !m.RowsMakeDocuments) return errs::Error();
  if (errs::Error err = m.CheckCombineSeparator()) {
    return err.Note("uncheck \"Rows make documents\", or give the translation another combine separator with "
                    "tovimap edit --combine-separator");
  }
  return translate::CheckDocumentStart(m).Note(
      "check one in the fields table, or uncheck \"Rows make documents\"");
}

}  // namespace tovigui
