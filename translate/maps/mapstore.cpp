// The map database: one record store file, key MapID, value the map record.
// Every operation opens its own store and closes it on every way out, so a
// run and the desktop window may use the same file through separate calls.
#include "translate/maps/mapstore.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <tuple>

#include "datetime/datetime.h"
#include "store/fields.h"
#include "store/store.h"
#include "translate/maps/map.h"

namespace translate {


namespace {

const char kOpenFailed[] = "can not open database file";
const char kExportKey[] = "map";
const char kNumbersPrefix[] = "ctrl#";

bool IsNumbersKey(const std::string& key) { return key.rfind(kNumbersPrefix, 0) == 0; }
std::string NumbersKey(const std::string& map_id) { return kNumbersPrefix + map_id; }

// The "ctrl#" record.
struct NumbersRecord {
  ControlNumbers numbers;

  static constexpr auto StoredFields() { return store::Within(&NumbersRecord::numbers, ControlNumberFields()); }
};
void to_json(nlohmann::ordered_json& j, const NumbersRecord& r) { store::WriteFields(r, &j); }
void from_json(const nlohmann::json& j, NumbersRecord& r) { store::ReadFields(j, &r); }

// The map's stored control numbers: its own record when it has one, else
// the numbers saved with the map, which also stand in for the members the
// record lacks. A record that does not decode is an error: numbering on from
// the map's older numbers would repeat some.
errs::Error StoredNumbers(store::Store* store, const Map& m, ControlNumbers* n) {
  NumbersRecord record{m.Numbers};
  errs::Error err = store->Get(NumbersKey(m.MapID), &record);
  if (err.Is(errs::Kind::kCorruption)) {
    return err.Context("the control numbers of map " + m.MapName + " are damaged")
        .Note("it numbers nothing until they are set again, to the last numbers sent or higher: tovimap "
              "set-numbers " + m.MapID + " ISA GS ST");
  }
  if (err && !err.Is(errs::Kind::kNotFound)) return err.Context("control numbers of map " + m.MapName);
  *n = record.numbers;
  return errs::Error();
}

// The larger of each pair of numbers. Numbers only grow, so the larger one
// has been given out and the smaller one must not be given out again.
ControlNumbers LargerNumbers(const ControlNumbers& a, const ControlNumbers& b) {
  ControlNumbers n;
  std::apply([&](const auto&... f) { ((*f.In(&n) = std::max(f.Of(a), f.Of(b))), ...); }, ControlNumberFields());
  return n;
}

// Numbers that can not stand in the nine digits of ISA13, GS06 and ST02,
// of the given kind, naming the stored member.
errs::Error CheckNumbers(const ControlNumbers& n, errs::Kind kind) {
  errs::Error err;
  auto check = [&](const auto& f) {
    const int32_t v = f.Of(n);
    if (!err && (v < 0 || v > kMaxControlNumber)) {
      err = errs::Errorf(kind, "control number %s is %d: control numbers run from 0 to %d", f.name, v,
                         kMaxControlNumber);
    }
  };
  std::apply([&](const auto&... f) { (check(f), ...); }, ControlNumberFields());
  return err;
}

// A map as shown and edited keeps its own numbers when its record does not
// decode; only numbering needs the record.
void MergeNumbers(store::Store* store, Map* m) {
  ControlNumbers n;
  if (!StoredNumbers(store, *m, &n)) m->Numbers = n;
}

// The bytes of a map ID that stand in a file name as they are.
bool PlainNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// Takes the exclusive lock of the file at path, creating the file when it is
// missing, and waits up to wait while another holder has it. A file removed
// or replaced while this waited on it is taken anew, so that two holders
// never lock two different files of one path. kBusy when the wait ran out.
errs::Error LockFile(fs::FileSystem* fs, const std::string& path, std::chrono::milliseconds wait,
                     std::unique_ptr<fs::FileLock>* out) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  std::unique_ptr<fs::FileLock> lock;
  for (int pause_ms = 1;; pause_ms = std::min(pause_ms * 2, 32)) {
    if (lock == nullptr) {
      errs::Error err = fs->OpenFileLock(path, &lock);
      if (err.Is(errs::Kind::kNotFound)) {
        std::unique_ptr<fs::WritableFile> created;
        if ((err = fs->NewWritableFile(path, &created))) return err;
        if ((err = created->Close())) return err;
        err = fs->OpenFileLock(path, &lock);
      }
      if (err) return err;
    }
    bool taken = false;
    if (errs::Error err = lock->TryLock(&taken)) return err;
    if (taken) {
      bool same = false;
      int64_t size = 0;
      errs::Error err = lock->IsAt(path, &same, &size);
      if (!err && same) {
        *out = std::move(lock);
        return errs::Error();
      }
      lock->Unlock();
      if (err && !err.Is(errs::Kind::kNotFound)) return err;
      lock.reset();  // removed, or replaced: the next turn locks what the path names now
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return errs::Error(errs::Kind::kBusy, "timed out waiting for the lock on " + path);
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(pause_ms), deadline - now));
  }
}

// An open store that is closed when it goes out of scope.
class OpenStore {
 public:
  explicit OpenStore(fs::FileSystem* fs) : fs_(fs) {}
  ~OpenStore() {
    if (store_) store_->Close();
  }
  OpenStore(const OpenStore&) = delete;
  OpenStore& operator=(const OpenStore&) = delete;

  // Every way the file can fail to open or load starts with one sentence,
  // which the path and the store's own error follow.
  errs::Error Open(const std::string& path) {
    return OpenFailed(path, store::Store::New(fs_, path, &store_));
  }

  // For reading only: needs no write access and never creates the file.
  // *missing tells that there is no file, which holds no maps.
  errs::Error OpenToRead(const std::string& path, bool* missing) {
    errs::Error err = store::Store::NewReadOnly(fs_, path, &store_);
    *missing = err.Is(errs::Kind::kNotFound);
    return *missing ? errs::Error() : OpenFailed(path, err);
  }

  store::Store* operator->() const { return store_.get(); }
  store::Store* get() const { return store_.get(); }

 private:
  static errs::Error OpenFailed(const std::string& path, const errs::Error& err) {
    return err.Context(std::string(kOpenFailed) + " " + path);
  }

  fs::FileSystem* const fs_;
  std::unique_ptr<store::Store> store_;
};

// Decodes every record of the store in key order, passing over damaged
// ones; stops at the first record that does not read back as a map.
errs::Error readAllMaps(OpenStore& store, std::vector<Map>* maps) {
  for (const std::string& key : store->GetKeys("", -1)) {
    if (IsNumbersKey(key)) continue;
    Map m;
    errs::Error err = store->Get(key, &m);
    if (err.Is(errs::Kind::kCorruption)) continue;
    if (err) return err.Context("map " + key);
    MergeNumbers(store.get(), &m);
    maps->push_back(std::move(m));
  }
  return errs::Error();
}

// "current translation map not found <map_id>", of kind kNotFound; when the
// map's record is there but does not read back, that reason follows, of its
// own kind.
errs::Error MapNotFound(const std::string& map_id, const errs::Error& cause = errs::Error()) {
  const std::string text = "current translation map not found " + map_id;
  if (cause && !cause.Is(errs::Kind::kNotFound)) return cause.Context(text);
  return errs::NotFound(text);
}

// The damaged records that held maps or whose map can not be told; damaged
// numbers stop the numbering of their map, which names them.
std::vector<DamagedMap> DamagedMaps(store::Store* store) {
  std::vector<DamagedMap> out;
  for (const store::DamagedRecord& d : store->Damaged()) {
    if (!IsNumbersKey(d.key)) out.push_back(DamagedMap{d.key, d.offset, d.reason});
  }
  return out;
}

// A map whose record is damaged (kCorruption), or that is not stored.
errs::Error MapUnreadable(const std::string& map_id, const errs::Error& err) {
  if (err.Is(errs::Kind::kCorruption)) return err.Context("translation map " + map_id + " is damaged");
  return MapNotFound(map_id, err);
}

// Opens the map database at path for reading and reads the record of
// map_id, its stored control numbers not merged in.
errs::Error ReadMapRecord(OpenStore* store, const std::string& path, const std::string& map_id, Map* m) {
  bool missing = false;
  if (errs::Error err = store->OpenToRead(path, &missing)) return err;
  if (missing) return MapNotFound(map_id);
  if (errs::Error err = (*store)->Get(map_id, m)) return MapUnreadable(map_id, err);
  return errs::Error();
}

// Compacts the map database under its lock once most of it is dead (see
// Store::CompactIfWasteful), but not while a damaged record names a map or
// its numbers: compaction drops damaged records, and with them the only
// sign of that damage, so that the map would vanish from the list, or its
// numbering would start again from the older numbers saved with the map.
// The write before it has succeeded: a failure here changes nothing.
void CompactIfWasteful(store::Store* store) {
  store::UpdateLock lock;  // for the damage of every record, read in
  if (store->LockForUpdate(&lock)) return;
  for (const store::DamagedRecord& d : store->Damaged()) {
    if (!d.key.empty()) return;
  }
  store->CompactIfWasteful();
}

errs::Error NameTaken(const std::string& name) {
  return errs::AlreadyExists("another translation map is named " + name);
}

// The stored numbers of the map, read under the map database's lock.
errs::Error ReadNumbers(store::Store* store, const std::string& map_id, ControlNumbers* n) {
  store::UpdateLock lock;  // for a store brought up to date
  if (errs::Error err = store->LockForUpdate(&lock)) return err;
  Map stored;
  if (errs::Error err = store->Get(map_id, &stored)) return MapUnreadable(map_id, err);
  return StoredNumbers(store, stored, n);
}

// Stores the numbers of the map with this ID, synced, under the map
// database's lock. name names the map in errors.
errs::Error PutNumbers(store::Store* store, const std::string& map_id, const std::string& name,
                       const ControlNumbers& n) {
  NumbersRecord record{n};
  errs::Error err = store->Put(NumbersKey(map_id), record);
  if (!err) err = store->Flush();
  if (err) return err.Context("can not store the control numbers of map " + name);
  // A year of runs appends a record per file.
  CompactIfWasteful(store);
  return errs::Error();
}

// Stores the numbers a file of map m used. A map deleted meanwhile keeps
// them too, so that importing it again never gives them out twice, but the
// translation is told.
errs::Error StoreNumbers(store::Store* store, const Map& m, const ControlNumbers& n) {
  store::UpdateLock lock;
  if (errs::Error err = store->LockForUpdate(&lock)) return err;
  const bool deleted = !store->Exist(m.MapID);
  if (errs::Error err = PutNumbers(store, m.MapID, m.MapName, n)) return err;
  if (deleted) return errs::Errorf("map %s was deleted during the translation", m.MapName.c_str());
  return errs::Error();
}

// The IDs of the stored maps named name; passes over damaged records and
// stops at the first record that does not decode, as LoadMaps does.
std::vector<std::string> IDsNamed(store::Store* store, const std::string& name) {
  std::vector<std::string> ids;
  for (const std::string& key : store->GetKeys("", -1)) {
    if (IsNumbersKey(key)) continue;
    Map m;
    errs::Error err = store->Get(key, &m);
    if (err.Is(errs::Kind::kCorruption)) continue;
    if (err) break;
    if (m.MapName == name) ids.push_back(key);
  }
  return ids;
}

bool NamedByOther(store::Store* store, const Map& map) {
  for (const std::string& id : IDsNamed(store, map.MapName)) {
    if (id != map.MapID) return true;
  }
  return false;
}

// The Revision member of a stored map record, read without the rest.
struct RevisionRecord {
  int64_t Revision = 0;

  static constexpr auto StoredFields() { return std::tuple{store::Field{"Revision", &RevisionRecord::Revision}}; }
};
void from_json(const nlohmann::json& j, RevisionRecord& r) { store::ReadFields(j, &r); }

// Called under the map database's lock, so that the stored revisions of a
// map only ever grow. A record that does not read back counts as none.
errs::Error PutMap(store::Store* store, Map* map) {
  map->LastModified = datetime::FormatterNow().DateTimeUSTz();
  RevisionRecord stored;
  if (store->Get(map->MapID, &stored)) stored.Revision = 0;
  map->Revision = stored.Revision + 1;
  return store->Put(map->MapID, *map).Context("can not save translation map into database");
}

// Opens the map database for a read-modify-write and takes its lock.
errs::Error OpenLocked(const std::string& path, OpenStore* store, store::UpdateLock* lock) {
  if (errs::Error err = store->Open(path)) return err;
  return (*store)->LockForUpdate(lock);
}

}  // namespace

errs::Error MapStore::LoadMaps(std::vector<Map>* maps) const { return LoadMaps(maps, nullptr); }

errs::Error MapStore::LoadMaps(std::vector<Map>* maps, std::vector<DamagedMap>* damaged) const {
  maps->clear();
  if (damaged != nullptr) damaged->clear();
  OpenStore store(fs_);
  bool missing = false;
  if (errs::Error err = store.OpenToRead(path_, &missing)) return err;
  if (missing) return errs::Error();  // no maps yet
  std::vector<Map> loaded;
  if (errs::Error err = readAllMaps(store, &loaded)) return err.Context("current translation map not found");
  *maps = std::move(loaded);
  if (damaged != nullptr) *damaged = DamagedMaps(store.get());
  return errs::Error();
}

errs::Error MapStore::LoadMap(const std::string& map_id, Map* map) const {
  OpenStore store(fs_);
  Map m;
  if (errs::Error err = ReadMapRecord(&store, path_, map_id, &m)) return err;
  MergeNumbers(store.get(), &m);
  *map = std::move(m);
  return errs::Error();
}

errs::Error MapStore::SaveMap(Map* map) const {
  OpenStore store(fs_);
  store::UpdateLock lock;
  if (errs::Error err = OpenLocked(path_, &store, &lock)) return err;
  if (errs::Error err = PutMap(store.get(), map)) return err;
  CompactIfWasteful(store.get());
  return errs::Error();
}

errs::Error MapStore::WithLock(const std::function<errs::Error()>& fn) const {
  OpenStore store(fs_);
  store::UpdateLock lock;
  if (errs::Error err = OpenLocked(path_, &store, &lock)) return err;
  return fn();
}

errs::Error MapStore::SaveMapUnderFreeName(Map* map) const {
  OpenStore store(fs_);
  store::UpdateLock lock;
  if (errs::Error err = OpenLocked(path_, &store, &lock)) return err;
  if (NamedByOther(store.get(), *map)) return NameTaken(map->MapName);
  if (errs::Error err = PutMap(store.get(), map)) return err;
  CompactIfWasteful(store.get());
  return errs::Error();
}

errs::Error MapStore::ImportMap(Map* map, bool replace) const {
  if (errs::Error err = CheckNumbers(map->Numbers, errs::Kind::kInvalidData)) {
    return err.Context("can not import translation map " + map->MapID);
  }
  OpenStore store(fs_);
  store::UpdateLock lock;
  if (errs::Error err = OpenLocked(path_, &store, &lock)) return err;
  if (NamedByOther(store.get(), *map)) return NameTaken(map->MapName);
  if (store->Exist(map->MapID) && !replace) {
    return errs::AlreadyExists("a translation map with the ID " + map->MapID + " is stored already");
  }
  // The numbers kept here (of the replaced map, or of a deleted one) are
  // what partners last received; the imported copy may carry older ones.
  Map stored;
  stored.MapID = map->MapID;
  stored.MapName = map->MapName;
  if (store->Get(map->MapID, &stored)) stored.Numbers = ControlNumbers();  // damaged or never stored
  ControlNumbers kept;
  const bool kept_readable = !StoredNumbers(store.get(), stored, &kept);
  if (kept_readable) map->Numbers = LargerNumbers(map->Numbers, kept);
  // The numbers' own record wins over the map's numbers; a damaged one stays
  // and stops the numbering until the numbers are set again.
  if (kept_readable && store->Exist(NumbersKey(map->MapID))) {
    if (errs::Error err = PutNumbers(store.get(), map->MapID, map->MapName, map->Numbers)) return err;
  }
  if (errs::Error err = PutMap(store.get(), map)) return err;
  CompactIfWasteful(store.get());
  return errs::Error();
}

errs::Error MapStore::ResolveMapID(const std::string& id_or_name, std::string* map_id) const {
  OpenStore store(fs_);
  bool missing = false;
  if (errs::Error err = store.OpenToRead(path_, &missing)) return err;
  if (missing) return MapNotFound(id_or_name);
  Map m;
  // A damaged map is known by its ID alone.
  errs::Error err = IsNumbersKey(id_or_name) ? MapNotFound(id_or_name) : store->Get(id_or_name, &m);
  if (!err || err.Is(errs::Kind::kCorruption)) {
    *map_id = id_or_name;
    return errs::Error();
  }
  const std::vector<std::string> ids = IDsNamed(store.get(), id_or_name);
  if (ids.empty()) return MapNotFound(id_or_name);
  if (ids.size() > 1) {
    return errs::Errorf("%zu translation maps are named %s: give the map ID", ids.size(), id_or_name.c_str());
  }
  *map_id = ids[0];
  return errs::Error();
}

// The map's numbers stay: a map that never ran keeps those saved with it in
// a record of their own, written before the deletion, so that a crash
// between the two loses nothing.
errs::Error MapStore::DeleteMap(const std::string& map_id) const {
  OpenStore store(fs_);
  store::UpdateLock lock;
  if (errs::Error err = OpenLocked(path_, &store, &lock)) return err;
  Map m;
  if (!store->Get(map_id, &m) && !store->Exist(NumbersKey(map_id)) && m.Numbers != ControlNumbers()) {
    if (errs::Error err = PutNumbers(store.get(), map_id, m.MapName, m.Numbers)) return err;
  }
  if (errs::Error err = store->Delete(map_id)) return err.Context("can not delete translation map from database");
  fs_->Remove(NumbersLockPath(map_id));  // a map that never ran has none
  CompactIfWasteful(store.get());
  return errs::Error();
}

// Stops at the first record that does not decode, as LoadMaps does, even
// when a later record would carry the name.
bool MapStore::MapNameExist(const std::string& name) const {
  OpenStore store(fs_);
  bool missing = false;
  if (store.OpenToRead(path_, &missing) || missing) return false;
  return !IDsNamed(store.get(), name).empty();
}

std::string MapStore::NumbersLockPath(const std::string& map_id) const {
  std::string path = path_ + ".control-numbers.";
  for (char c : map_id) {
    if (PlainNameByte(c)) {
      path += c;
    } else {
      path += errs::Sprintf("%%%02X", static_cast<unsigned char>(c));
    }
  }
  return path + ".lock";
}

errs::Error MapStore::LoadControlNumbers(const std::string& map_id, ControlNumbers* numbers) const {
  OpenStore store(fs_);
  Map m;
  if (errs::Error err = ReadMapRecord(&store, path_, map_id, &m)) return err;
  return StoredNumbers(store.get(), m, numbers);
}

errs::Error MapStore::SetControlNumbers(const std::string& map_id, const ControlNumbers& numbers) const {
  if (errs::Error err = CheckNumbers(numbers, errs::Kind::kInvalidArgument)) return err;
  std::unique_ptr<fs::FileLock> numbers_lock;
  if (errs::Error err = LockFile(fs_, NumbersLockPath(map_id), numbers_wait_, &numbers_lock)) {
    return err.Context("control numbers of map " + map_id);
  }
  OpenStore store(fs_);
  store::UpdateLock lock;
  if (errs::Error err = OpenLocked(path_, &store, &lock)) return err;
  if (!store->Exist(map_id) || IsNumbersKey(map_id)) return MapNotFound(map_id);
  return PutNumbers(store.get(), map_id, map_id, numbers);
}

errs::Error MapStore::UpdateControlNumbers(
    const Map& m, const std::function<errs::Error(ControlNumbers* numbers)>& number_file) const {
  std::unique_ptr<fs::FileLock> numbers_lock;
  const std::string lock_path = NumbersLockPath(m.MapID);
  if (errs::Error err = LockFile(fs_, lock_path, numbers_wait_, &numbers_lock)) {
    if (err.Is(errs::Kind::kBusy)) return err.Context("map " + m.MapName + ": its control numbers are held by another run");
    return err.Context("control numbers of map " + m.MapName);
  }
  OpenStore store(fs_);
  if (errs::Error err = store.Open(path_)) return err;
  ControlNumbers n;
  if (errs::Error err = ReadNumbers(store.get(), m.MapID, &n)) return err;
  if (errs::Error err = number_file(&n)) return err;
  return StoreNumbers(store.get(), m, n);
}

errs::Error Map::ExportMap(fs::FileSystem* fs, const std::string& path) const {
  fs::FileInfo info;
  if (!fs->LinkStat(path, &info)) return errs::AlreadyExists("can not export because file with this name exists");
  OpenStore store(fs);
  if (errs::Error err = store.Open(path)) return err;
  return store->Put(kExportKey, *this);
}

errs::Error ReadExportedMap(fs::FileSystem* fs, const std::string& path, Map* map) {
  std::unique_ptr<store::Store> store;
  if (errs::Error err = store::Store::NewReadOnly(fs, path, &store)) {
    return err.Context("can not read exported map " + path);
  }
  Map m;
  errs::Error err = store->Get(kExportKey, &m);
  store->Close();
  if (err) return err.Context(path + " holds no exported map");
  if (m.MapID.empty()) return errs::Error(errs::Kind::kInvalidData, path + " holds a map without an ID");
  if ((err = CheckNumbers(m.Numbers, errs::Kind::kInvalidData))) return err.Context(path);
  *map = std::move(m);
  return errs::Error();
}

}  // namespace translate
