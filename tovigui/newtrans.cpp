#include "tovigui/newtrans.h"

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
  return r;
}

}  // namespace tovigui
