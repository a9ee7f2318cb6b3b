// The map database: one record store file, key MapID, value the map record.
// Every operation opens its own store and closes it on every way out, so a
// run and the desktop window may use the same file through separate calls.
#ifndef TOVI_TRANSP_MAPS_MAPSTORE_H_
#define TOVI_TRANSP_MAPS_MAPSTORE_H_

#include <string>
#include <vector>

#include "common/errs.h"
#include "transp/maps/map.h"

namespace transp {

// The path of the map database file. Every operation opens the store, works
// and closes it again; nothing is held between calls.
class MapStore {
 public:
  MapStore() = default;
  explicit MapStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // All stored maps, in the order the store lists its keys. On an error
  // *maps is left empty.
  errs::Error LoadMaps(std::vector<Map>* maps) const;
  // The map stored under map_id. On an error *map is left as it was.
  errs::Error LoadMap(const std::string& map_id, Map* map) const;
  // Stamps map->LastModified with the current local time and stores the map
  // under its MapID, replacing an earlier version.
  errs::Error SaveMap(Map* map) const;
  // Deleting an ID that is not stored succeeds.
  errs::Error DeleteMap(const std::string& map_id) const;
  // True when a stored map has exactly this MapName (letter case counts).
  bool MapNameExist(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace transp

#endif  // TOVI_TRANSP_MAPS_MAPSTORE_H_
