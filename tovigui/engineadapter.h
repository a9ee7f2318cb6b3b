// Everything the desktop program uses of the translation engine, in one
// place: the map record and its store, building a map from a sample, and one
// run with its listener and stop request.
#ifndef TOVI_TOVIGUI_ENGINEADAPTER_H_
#define TOVI_TOVIGUI_ENGINEADAPTER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "translate/maps/map.h"

namespace translate {
class Engine;
}

namespace tovigui {

using Map = translate::Map;
using TransGroup = translate::TransGroup;
using TransField = translate::TransField;
using Direction = translate::Direction;

// A new map with a fresh MapID and the defaults of a new translation.
Map NewMap();

// The map database at a path of fs. Every operation opens the store, works
// and closes it again.
class MapDb {
 public:
  MapDb(fs::FileSystem* fs, std::string path);

  // All maps, in the store's key order; empty on failure.
  errs::Error LoadMaps(std::vector<Map>* maps) const;
  errs::Error LoadMap(const std::string& map_id, Map* map) const;
  errs::Error SaveMap(Map* map) const;
  errs::Error DeleteMap(const std::string& map_id) const;

 private:
  fs::FileSystem* fs_;
  std::string path_;
};

// Every function and class below works through the file system it is
// handed.

// The standards dictionary for a data folder: its own copy, else the one
// installed with the programs; the data folder's path when neither exists.
std::string DictionaryPath(fs::FileSystem* fs, const std::string& app_dir);

// Builds the groups and fields of *m from a sample interchange with the
// standards dictionary of the data folder (its own, else the one installed
// with the programs); *left_out (when not null) names the segments the
// dictionary lacks, which the map leaves out.
errs::Error BuildMapFromSample(fs::FileSystem* fs, const std::string& app_dir, const std::string& sample, Map* m,
                               std::vector<std::string>* left_out = nullptr);

// What a user is told about a sample file: the reader's advice (a file that
// can not be read, is big, or is no X12), or, for one that reads as X12, the
// segments a map built from it leaves out. Empty when all is well.
std::string SampleAdvice(fs::FileSystem* fs, const std::string& app_dir, const std::string& sample);

// Receives a run's records on the run's thread.
class RunSink {
 public:
  virtual ~RunSink() = default;
  // One record as log text; every line of it ends in CR LF.
  virtual void Record(std::string text) = 0;
  // The run has ended; nothing comes after it.
  virtual void Done() = 0;
};

// An engine for one run. RunMaps runs on the calling thread; Stop may be
// called from any other thread meanwhile, and from the listener too.
class RunEngine {
 public:
  // exec_mode is settings.ini's number: 0 one pass, else repeated passes.
  RunEngine(fs::FileSystem* fs, const std::string& app_dir, int32_t exec_mode, int32_t interval);
  ~RunEngine();

  // One run over the maps of map_db (map_id empty: all of them). The first
  // record says which standards dictionary the run uses; every failure is
  // already among the records; the sink's Done comes last.
  void RunMaps(const std::string& map_db, const std::string& map_id, RunSink* sink);
  // Asks the run to stop. From another thread: returns once the run has
  // taken the request, or at once when no run is in progress. From the run's
  // own thread (the sink): leaves the request for the run's next check
  // point and returns.
  void Stop();
  // Closes the dictionary.
  void Close();

 private:
  fs::FileSystem* fs_;
  std::unique_ptr<translate::Engine> engine_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_ENGINEADAPTER_H_
