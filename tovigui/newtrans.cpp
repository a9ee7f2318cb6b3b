#include "tovigui/newtrans.h"

#include <string>
#include <vector>

#include "translate/x12/samplesets.h"

namespace tovigui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

NewTrans NewTransForNew() {
  NewTrans r;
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
  return r;
}

errs::Error CheckBuiltMap(fs::FileSystem* fs, const NewTrans& record, const Map& m) {
  if (errs::Error err = m.CheckSeparators()) return err;
  if (!ReadsColumns(record.transType)) return errs::Error();
  std::vector<std::string> sets;
  if (errs::Error err = translate::SampleTransactionSets(fs, record.sampleFile.toStdString(), &sets)) return err;
  return translate::CheckOneKindOfSet(sets);
}

}  // namespace tovigui
