// The map database: one record store file, key MapID, value the map record.
// Every operation opens its own store and closes it on every way out, so a
// run and the desktop window may use the same file through separate calls.
#ifndef TOVI_TRANSP_MAPS_MAPSTORE_H_
#define TOVI_TRANSP_MAPS_MAPSTORE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/errs.h"
#include "transp/maps/map.h"

namespace transp {

// The path of the map database file. Every operation opens the store, works
// and closes it again; nothing is held between calls.
// The control numbers a map's next interchange continues from. They are
// kept in a small record of their own beside the map ("ctrl#" + MapID), so
// that saving the map (a flag change, an edit) never rolls them back and a
// translated file costs a small append, not a rewrite of the map.
struct ControlNumbers {
  int32_t ISACtrl = 0;
  int32_t GSCtrl = 0;
  int32_t STCtrl = 0;
};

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

  // Holds the map database's lock while number_file numbers interchanges
  // from the map's stored control numbers (*numbers on entry) and, when it
  // succeeds, stores what it left in *numbers before the lock is released:
  // two runs never number from the same values, and a crash may skip
  // numbers but never reuse one. When the numbers can not be stored (a
  // read-only map database) the whole call fails.
  errs::Error UpdateControlNumbers(const std::string& map_id,
                                   const std::function<errs::Error(ControlNumbers* numbers)>& number_file) const;

 private:
  std::string path_;
};

}  // namespace transp

#endif  // TOVI_TRANSP_MAPS_MAPSTORE_H_
