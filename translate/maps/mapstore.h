// The map database: one record store file, key MapID, value the map record.
// Every operation opens its own store and closes it on every way out, so a
// run and the desktop window may use the same file through separate calls.
#ifndef TOVI_TRANSLATE_MAPS_MAPSTORE_H_
#define TOVI_TRANSLATE_MAPS_MAPSTORE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "translate/maps/map.h"
#include "translate/x12/controlnumbers.h"

namespace translate {

// A map's control numbers are kept in a small record of their own beside
// the map ("ctrl#" + MapID, the members of ControlNumberFields), so that
// saving the map (a flag change, an edit) never rolls them back and a
// translated file costs a small append, not a rewrite of the map. A map
// without that record numbers on from the numbers saved with it.

// A record of the map database that failed its check (store::DamagedRecord)
// and that held a map, or whose map can not be told.
struct DamagedMap {
  std::string map_id;  // empty when the record's key can not be read
  int64_t offset = 0;  // where the damaged record begins in the file
  std::string reason;  // "checksum mismatch", ...
};

// The path of the map database file. Every operation opens the store, works
// and closes it again; nothing is held between calls.
//
// Errors keep their cause behind the sentence that says what failed: a file
// that does not open or load gives "can not open database file <path>:
// <the store's error>", of the store error's kind; a map that is not stored
// gives "current translation map not found <id>" of kind kNotFound, and one
// whose record does not read back gives the reason after that sentence.
//
// A damaged record (one whose checksum fails) spoils only its own map: the
// others load, the damaged map is listed as damaged, reads of it give
// kCorruption naming it, and DeleteMap removes it. A damaged record of a
// map's control numbers stops the numbering of that map until they are set
// again (SetControlNumbers); it never numbers from older numbers. Writers
// compact the file once most of it is dead, but not while a damaged record
// names a map or its numbers, since compaction would drop the only sign of
// that damage.
//
// Control numbers run from 0 to kMaxControlNumber; the numbers of a deleted
// map stay stored, so that importing it again never gives out a number
// twice.
class MapStore {
 public:
  // The map database at path, reached through fs, which must outlive every
  // call.
  MapStore(fs::FileSystem* fs, std::string path) : fs_(fs), path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  fs::FileSystem* file_system() const { return fs_; }

  // All stored maps whose records are sound, in the order the store lists
  // its keys; damaged records are no error. On an error *maps is left empty.
  errs::Error LoadMaps(std::vector<Map>* maps) const;
  // The same, and in *damaged every damaged record of a map, or of a map
  // that can not be told, in file order.
  errs::Error LoadMaps(std::vector<Map>* maps, std::vector<DamagedMap>* damaged) const;
  // The map stored under map_id. On an error *map is left as it was; a map
  // whose record is damaged gives kCorruption, naming it.
  errs::Error LoadMap(const std::string& map_id, Map* map) const;
  // Stamps map->LastModified with the current local time, sets
  // map->Revision to one more than the record it replaces has (1 for a new
  // map) and stores the map under its MapID, replacing an earlier version.
  // Every save of a map counts here, so a copy whose Revision differs from
  // the stored one was read before a save made elsewhere.
  errs::Error SaveMap(Map* map) const;
  // Deleting an ID that is not stored succeeds; a damaged map is deleted
  // too. The map's control numbers stay stored.
  errs::Error DeleteMap(const std::string& map_id) const;
  // True when a stored map has exactly this MapName (letter case counts).
  bool MapNameExist(const std::string& name) const;
  // Like SaveMap, but refuses with an error of kind kAlreadyExists when a
  // stored map with another MapID has map->MapName. The check and the save happen under the
  // map database's lock, so two saves of one new name can not both succeed.
  errs::Error SaveMapUnderFreeName(Map* map) const;
  // Stores a map read from another map database (ReadExportedMap). A stored
  // map with its MapID is refused (kAlreadyExists) unless replace, which
  // replaces it; a stored map with its name and another MapID is always
  // refused (kAlreadyExists too), so a name keeps naming one map. Each
  // control number becomes the larger of the imported one and the one kept
  // here for the MapID (of the replaced map, or of a deleted one), so that
  // no number is given out twice; a damaged record of kept numbers stays as
  // it is. Numbers outside 0 to kMaxControlNumber are refused
  // (kInvalidData).
  errs::Error ImportMap(Map* map, bool replace) const;

  // A change of one stored map that loses no change made elsewhere
  // (mapupdate.cpp). Under the map database's lock: reads the map as
  // stored now, calls change on it and, when change succeeds and left the
  // map different, saves it as SaveMap does (a new name is checked as
  // SaveMapUnderFreeName does). On success *saved (optional) receives the
  // map as stored afterwards, changed or not. A map that is not stored (deleted
  // elsewhere) fails with LoadMap's error, of kind kNotFound, and is never
  // stored again; an error of change is returned as it is, and nothing is
  // stored. change must leave MapID alone (misuse: throws).
  errs::Error UpdateMap(const std::string& map_id, const std::function<errs::Error(Map* m)>& change,
                        Map* saved = nullptr) const;
  // UpdateMap for a change that takes long (extending the map from a
  // sample), during which the map database's lock must not be held (runs
  // store their control numbers under it): change is made first on a copy
  // read without the lock; under the lock, that copy
  // is stored when the map is still at the copy's Revision, and otherwise
  // change is made again on the map as stored now. change may thus run
  // twice and must set all its results each time.
  errs::Error UpdateMapPrepared(const std::string& map_id, const std::function<errs::Error(Map* m)>& change,
                                Map* saved = nullptr) const;

  // The MapID that id_or_name stands for: a stored MapID itself, else the ID
  // of the one stored map with that name. An error when no map, or more than
  // one, answers to it.
  errs::Error ResolveMapID(const std::string& id_or_name, std::string* map_id) const;

  // Numbers one file of map m. With the map's numbers lock held (a lock
  // file of its own, see NumbersLockPath), reads the map's stored control
  // numbers into *numbers, calls number_file, and when it succeeds stores
  // what it left in *numbers, synced, before the lock goes. Runs of one map
  // in any number of threads and processes take turns, so they never number
  // from the same values; a crash may skip numbers but never reuses one.
  // Runs of other maps do not wait, and neither do saves of maps: the map
  // database's own lock is taken only for the read and for the store. The
  // wait for the numbers lock is bounded (SetNumbersLockWait); after it the
  // call fails with kBusy, naming the map. Fails without numbering when the
  // numbers' record is damaged (kCorruption, saying how to set them again).
  // Fails when the map is deleted meanwhile (after storing the numbers,
  // which stay with the deleted map), or when the numbers can not be stored
  // (a read-only map database).
  errs::Error UpdateControlNumbers(const Map& m,
                                   const std::function<errs::Error(ControlNumbers* numbers)>& number_file) const;

  // The control numbers that the map's next numbering starts from: its
  // numbers' record, or the numbers saved with the map. A damaged record
  // gives kCorruption, as UpdateControlNumbers does.
  errs::Error LoadControlNumbers(const std::string& map_id, ControlNumbers* numbers) const;
  // Stores the map's control numbers, synced, with its numbers lock held,
  // whatever was stored before (also a damaged record). Numbers outside 0
  // to kMaxControlNumber are refused (kInvalidArgument).
  errs::Error SetControlNumbers(const std::string& map_id, const ControlNumbers& numbers) const;

  // The lock file of a map's control numbers, beside the map database:
  // "maps.kv.control-numbers.<MapID>.lock", with the bytes of the ID that
  // could not stand in a file name written as %XX. It is made when the map
  // first runs and removed with the map; one left behind is harmless.
  std::string NumbersLockPath(const std::string& map_id) const;

  // How long UpdateControlNumbers waits while another run of the same map
  // holds its numbers (one minute).
  void SetNumbersLockWait(std::chrono::milliseconds wait) { numbers_wait_ = wait; }

 private:
  // Calls fn holding the map database's lock: the operations of this
  // thread on the map database run under it.
  errs::Error WithLock(const std::function<errs::Error()>& fn) const;

  fs::FileSystem* fs_;  // the map database and the numbers' lock files
  std::string path_;
  std::chrono::milliseconds numbers_wait_ = std::chrono::minutes(1);
};

// The map that Map::ExportMap wrote into the file at path; the file is only
// read. Control numbers outside 0 to kMaxControlNumber are refused
// (kInvalidData, naming the member).
errs::Error ReadExportedMap(fs::FileSystem* fs, const std::string& path, Map* map);

}  // namespace translate

#endif  // TOVI_TRANSLATE_MAPS_MAPSTORE_H_
