// The map database: one record store file, key MapID, value the map record.
// Every operation opens its own store and closes it on every way out, so a
// run and the desktop window may use the same file through separate calls.
#ifndef TOVI_TRANSLATE_MAPS_MAPSTORE_H_
#define TOVI_TRANSLATE_MAPS_MAPSTORE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/errs.h"
#include "store/fields.h"
#include "translate/maps/map.h"

namespace translate {

// The control numbers a map's next interchange continues from. They are
// kept in a small record of their own beside the map ("ctrl#" + MapID), so
// that saving the map (a flag change, an edit) never rolls them back and a
// translated file costs a small append, not a rewrite of the map.
struct ControlNumbers {
  int32_t ISACtrl = 0;
  int32_t GSCtrl = 0;
  int32_t STCtrl = 0;

  static constexpr auto StoredFields() {
    return std::tuple{store::Field{"ISACtrl", &ControlNumbers::ISACtrl},
                      store::Field{"GSCtrl", &ControlNumbers::GSCtrl},
                      store::Field{"STCtrl", &ControlNumbers::STCtrl}};
  }
};

// The record's JSON form; a value that is not an object reads as nothing.
void to_json(nlohmann::ordered_json& j, const ControlNumbers& n);
void from_json(const nlohmann::json& j, ControlNumbers& n);

// The control numbers held in the map's own fields, and setting them there.
ControlNumbers NumbersOf(const Map& m);
void SetNumbers(const ControlNumbers& n, Map* m);

// The path of the map database file. Every operation opens the store, works
// and closes it again; nothing is held between calls.
//
// Errors keep their cause behind the sentence that says what failed: a file
// that does not open or load gives "can not open database file <path>:
// <the store's error>", of the store error's kind; a map that is not stored
// gives "current translation map not found <id>" of kind kNotFound, and one
// whose record does not read back gives the reason after that sentence.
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
  // Like SaveMap, but refuses with an error of kind kAlreadyExists when a
  // stored map with another MapID has map->MapName. The check and the save happen under the
  // map database's lock, so two saves of one new name can not both succeed.
  errs::Error SaveMapUnderFreeName(Map* map) const;
  // Stores a map read from another map database (ReadExportedMap). A stored
  // map with its MapID is refused (kAlreadyExists) unless replace, which
  // replaces it and keeps the control numbers stored for it; a stored map
  // with its name and another MapID is always refused (kAlreadyExists too),
  // so a name keeps naming one map.
  errs::Error ImportMap(Map* map, bool replace) const;

  // The MapID that id_or_name stands for: a stored MapID itself, else the ID
  // of the one stored map with that name. An error when no map, or more than
  // one, answers to it.
  errs::Error ResolveMapID(const std::string& id_or_name, std::string* map_id) const;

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

// The map that Map::ExportMap wrote into the file at path; the file is only
// read.
errs::Error ReadExportedMap(const std::string& path, Map* map);

}  // namespace translate

#endif  // TOVI_TRANSLATE_MAPS_MAPSTORE_H_
