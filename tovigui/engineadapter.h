// The desktop program's one door to the translation engine: the map
// database of a data folder, building a map from a sample and the advice on
// a sample, the checks of a map's settings. The window, the dialogs and the
// run's worker reach the engine through it alone.
#ifndef TOVI_TOVIGUI_ENGINEADAPTER_H_
#define TOVI_TOVIGUI_ENGINEADAPTER_H_

#include <functional>
#include <string>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "translate/builder/build.h"
#include "translate/maps/map.h"

namespace tovigui {

using Map = translate::Map;
using TransGroup = translate::TransGroup;
using TransField = translate::TransField;
using Direction = translate::Direction;

// Everything it does to files goes through the file system it is handed.
// What a user reads when a change of the stored map map_name failed
// (EngineAdapter::updateMap): that it was deleted outside this window when
// it is no longer stored (deleted), that it changed outside this window when
// it lacks a field the change named (err of kind kNotFound), else
// usertexts::kSaveFailed.
std::string ChangeFailureText(const errs::Error& err, const std::string& map_name, bool deleted);

class EngineAdapter {
 public:
  // No data folder yet; setDataDir gives it. fs must outlive the adapter.
  explicit EngineAdapter(fs::FileSystem* fs) : fs_(fs) {}
  EngineAdapter(fs::FileSystem* fs, std::string data_dir);

  fs::FileSystem* fileSystem() const { return fs_; }

  // The data folder, and the map database in it (maps.kv).
  void setDataDir(std::string data_dir);
  const std::string& dataDir() const { return dataDir_; }
  const std::string& mapDbPath() const { return mapDbPath_; }

  // A new map with a fresh MapID and the defaults of a new translation.
  static Map newMap();

  // The map database. Every operation opens the store, works and closes it
  // again. loadMaps gives the maps in the store's key order, none on failure.
  errs::Error loadMaps(std::vector<Map>* maps) const;
  errs::Error loadMap(const std::string& map_id, Map* map) const;
  // Stores a new map (a change of a stored one goes through updateMap).
  errs::Error saveMap(Map* map) const;
  errs::Error deleteMap(const std::string& map_id) const;
  // Applies change to the map map_id as stored now and stores it
  // (translate::MapStore::UpdateMap): a change made elsewhere since the
  // window read the map stays. *saved receives the map as stored. A map
  // deleted elsewhere fails with kNotFound and is not stored again; so
  // does a field (a FieldRef) the stored map lacks.
  errs::Error updateMap(const std::string& map_id, const std::function<errs::Error(Map* m)>& change,
                        Map* saved) const;
  // The same for a change that takes long, such as extending the map from
  // a sample (translate::MapStore::UpdateMapPrepared): change may run twice.
  errs::Error updateMapPrepared(const std::string& map_id, const std::function<errs::Error(Map* m)>& change,
                                Map* saved) const;

  // The standards dictionary for the data folder: its own copy, else the
  // one installed with the programs; the data folder's path when neither
  // exists.
  std::string dictionaryPath() const;

  // Builds the groups and fields of *m from a sample interchange with the
  // data folder's standards dictionary; *left_out (when not null) names the
  // segments the dictionary lacks, which the map leaves out.
  errs::Error buildMapFromSample(const std::string& sample, Map* m,
                                 std::vector<std::string>* left_out = nullptr) const;
  // Adds to *m the groups and positions the file at sample holds and *m
  // lacks (translate::ExtendMapFromSample), with the same dictionary.
  errs::Error extendMapFromSample(const std::string& sample, Map* m, translate::Extension* ext) const;
  // What a user is told about a sample file: the advice on what a first look
  // finds (a file that can not be read, is big, or is no X12), or, for one
  // that reads as X12, the segments a map built from it leaves out. Empty
  // when all is well.
  std::string sampleAdvice(const std::string& sample) const;

  // The checks of a map's settings, shared with tovimap: a folder that
  // exists, input and output folders that differ, an error folder in use and
  // an archive folder that are neither of them (of m only the folders are
  // looked at), an output file name pattern that can name a file. The folder
  // checks say what failed by the kind, and the texts users read for them
  // are in usertexts; the pattern's check gives its own sentence, which the
  // run shows too.
  errs::Error checkFolderExists(const std::string& path) const;
  errs::Error checkFoldersDiffer(const std::string& input_dir, const std::string& output_dir) const;
  errs::Error checkErrorFolderDiffers(const Map& m) const;
  errs::Error checkArchiveFolderDiffers(const Map& m) const;
  static errs::Error checkOutputFileName(const std::string& pattern);

 private:
  fs::FileSystem* fs_;
  std::string dataDir_;
  std::string mapDbPath_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_ENGINEADAPTER_H_
