#include "tovigui/engineadapter.h"

#include <utility>

#include "translate/builder/build.h"
#include "translate/dictionary/location.h"
#include "translate/engine/engine.h"
#include "translate/maps/mapstore.h"
#include "translate/x12/ediparser.h"
#include "usertexts/usertexts.h"

namespace tovigui {
namespace {

// The advice shown under the sample file field.
const char* AdviceOn(translate::SampleFinding finding) {
  using translate::SampleFinding;
  switch (finding) {
    case SampleFinding::kFine: return "";
    case SampleFinding::kNoAccess: return "Can not access sample EDI file.";
    case SampleFinding::kVeryBig: return "File is very big. It may work but do you have smaller sample file?";
    case SampleFinding::kBig: return "File is big. It will work but maybe you have smaller sample file?";
    case SampleFinding::kNotEdi: return "Failed to parse sample EDI file. Is it valid EDI?";
  }
  return "";
}

// The engine's listener, handing each record on as its log text. The
// engine's dictionary line goes first, inside the run, so that a stop the
// sink hands over on the first record finds the run to take it.
class Bridge : public translate::RunListener {
 public:
  Bridge(RunSink* sink, std::string first_line) : sink_(sink), first_(std::move(first_line)) {}
  void Update(translate::LogRecord r) override {
    if (!first_.empty()) {
      translate::LogRecord info;
      info.Status = translate::InfoLine;
      info.Message = std::move(first_);
      first_.clear();
      sink_->Record(info.String());
    }
    sink_->Record(r.String());
  }
  void UpdateDone() override { sink_->Done(); }

 private:
  RunSink* sink_;
  std::string first_;
};

}  // namespace

Map NewMap() { return translate::NewMap(); }

MapDb::MapDb(std::string path) : path_(std::move(path)) {}

errs::Error MapDb::LoadMaps(std::vector<Map>* maps) const { return translate::MapStore(path_).LoadMaps(maps); }
errs::Error MapDb::LoadMap(const std::string& map_id, Map* map) const {
  return translate::MapStore(path_).LoadMap(map_id, map);
}
errs::Error MapDb::SaveMap(Map* map) const { return translate::MapStore(path_).SaveMap(map); }
errs::Error MapDb::DeleteMap(const std::string& map_id) const { return translate::MapStore(path_).DeleteMap(map_id); }

std::string DictionaryPath(const std::string& app_dir) { return translate::LocateDictionary(app_dir).path; }

errs::Error BuildMapFromSample(const std::string& app_dir, const std::string& sample, Map* m,
                               std::vector<std::string>* left_out) {
  return translate::BuildMapForDataFolder(app_dir, sample, m, left_out);
}

std::string SampleAdvice(const std::string& app_dir, const std::string& sample) {
  if (const char* advice = AdviceOn(translate::CheckEdi(sample)); advice[0] != '\0') return advice;
  // A build that fails says why when the map is made; no advice here.
  Map scratch;
  std::vector<std::string> left_out;
  if (BuildMapFromSample(app_dir, sample, &scratch, &left_out)) return "";
  return usertexts::LeftOutText(left_out);
}

RunEngine::RunEngine(const std::string& app_dir, int32_t exec_mode, int32_t interval)
    : engine_(translate::NewEngine(app_dir, exec_mode, interval)) {}

RunEngine::~RunEngine() = default;

void RunEngine::RunMaps(const std::string& map_db, const std::string& map_id, RunSink* sink) {
  Bridge bridge(sink, engine_->DictionaryLine());
  engine_->Listener = &bridge;
  engine_->RunMaps(translate::MapStore(map_db), map_id);
  static translate::NullListener nobody;  // stateless; the bridge dies here
  engine_->Listener = &nobody;
}

void RunEngine::Stop() { engine_->Stop(); }

void RunEngine::Close() { engine_->Close(); }

}  // namespace tovigui
