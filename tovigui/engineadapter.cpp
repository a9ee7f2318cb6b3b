#include "tovigui/engineadapter.h"

#include <utility>

#include "common/path.h"
#include "translate/builder/build.h"
#include "translate/dictionary/location.h"
#include "translate/maps/mapstore.h"
#include "translate/x12/ediparser.h"
#include "usertexts/usertexts.h"

namespace tovigui {
namespace {

constexpr char kMapDb[] = "maps.kv";

// The advice shown under the sample file field.
const char* AdviceOn(translate::SampleFinding finding) {
  using translate::SampleFinding;
  switch (finding) {
    case SampleFinding::kFine: return "";
    case SampleFinding::kNoAccess: return "Can not access sample EDI file.";
    case SampleFinding::kNotAFile: return "Sample EDI file is not a file: choose a file, not a folder or a device.";
    case SampleFinding::kVeryBig: return "File is very big. It may work but do you have smaller sample file?";
    case SampleFinding::kBig: return "File is big. It will work but maybe you have smaller sample file?";
    case SampleFinding::kNotEdi: return "Failed to parse sample EDI file. Is it valid EDI?";
  }
  return "";
}

}  // namespace

std::string ChangeFailureText(const errs::Error& err, const std::string& map_name, bool deleted) {
  if (deleted) return "Translation \"" + map_name + "\" no longer exists: it was deleted outside this window.";
  if (err.Is(errs::Kind::kNotFound)) {
    return "Translation \"" + map_name + "\" changed outside this window and is shown again as stored.\nError: " +
           err.Message();
  }
  return usertexts::kSaveFailed;
}

EngineAdapter::EngineAdapter(fs::FileSystem* fs, std::string data_dir) : fs_(fs) { setDataDir(std::move(data_dir)); }

void EngineAdapter::setDataDir(std::string data_dir) {
  dataDir_ = std::move(data_dir);
  mapDbPath_ = paths::JoinPath(dataDir_, kMapDb);
}

Map EngineAdapter::newMap() { return translate::NewMap(); }

errs::Error EngineAdapter::loadMaps(std::vector<Map>* maps) const {
  return translate::MapStore(fs_, mapDbPath_).LoadMaps(maps);
}

errs::Error EngineAdapter::loadMap(const std::string& map_id, Map* map) const {
  return translate::MapStore(fs_, mapDbPath_).LoadMap(map_id, map);
}

errs::Error EngineAdapter::saveMap(Map* map) const { return translate::MapStore(fs_, mapDbPath_).SaveMap(map); }

errs::Error EngineAdapter::updateMap(const std::string& map_id, const std::function<errs::Error(Map* m)>& change,
                                     Map* saved) const {
  return translate::MapStore(fs_, mapDbPath_).UpdateMap(map_id, change, saved);
}

errs::Error EngineAdapter::updateMapPrepared(const std::string& map_id,
                                             const std::function<errs::Error(Map* m)>& change, Map* saved) const {
  return translate::MapStore(fs_, mapDbPath_).UpdateMapPrepared(map_id, change, saved);
}

errs::Error EngineAdapter::deleteMap(const std::string& map_id) const {
  return translate::MapStore(fs_, mapDbPath_).DeleteMap(map_id);
}

std::string EngineAdapter::dictionaryPath() const { return translate::LocateDictionary(fs_, dataDir_).path; }

errs::Error EngineAdapter::buildMapFromSample(const std::string& sample, Map* m,
                                              std::vector<std::string>* left_out) const {
  return translate::BuildMapForDataFolder(fs_, dataDir_, sample, m, left_out);
}

errs::Error EngineAdapter::extendMapFromSample(const std::string& sample, Map* m, translate::Extension* ext) const {
  return translate::ExtendMapForDataFolder(fs_, dataDir_, sample, m, ext);
}

std::string EngineAdapter::sampleAdvice(const std::string& sample) const {
  if (const char* advice = AdviceOn(translate::CheckEdi(fs_, sample)); advice[0] != '\0') return advice;
  // A build that fails says why when the map is made; no advice here.
  Map scratch;
  std::vector<std::string> left_out;
  if (buildMapFromSample(sample, &scratch, &left_out)) return "";
  return usertexts::LeftOutText(left_out);
}

errs::Error EngineAdapter::checkFolderExists(const std::string& path) const {
  return translate::CheckFolderExists(fs_, path);
}

errs::Error EngineAdapter::checkFoldersDiffer(const std::string& input_dir, const std::string& output_dir) const {
  return translate::CheckFoldersDiffer(fs_, input_dir, output_dir);
}

errs::Error EngineAdapter::checkErrorFolderDiffers(const Map& m) const {
  return translate::CheckErrorFolderDiffers(fs_, m);
}

errs::Error EngineAdapter::checkArchiveFolderDiffers(const Map& m) const {
  return translate::CheckArchiveFolderDiffers(fs_, m);
}

errs::Error EngineAdapter::checkOutputFileName(const std::string& pattern) {
  return translate::CheckOutputFileName(pattern);
}

}  // namespace tovigui
