// The map database: one record store file, key MapID, value the map record.
// Every operation opens its own store and closes it on every way out, so a
// run and the desktop window may use the same file through separate calls.
#include "transp/maps/mapstore.h"

#include <filesystem>
#include <memory>

#include "api/v1/editime/editime.h"
#include "api/v1/kvo/json.h"
#include "api/v1/kvo/store.h"
#include "transp/maps/map.h"

namespace transp {

namespace {

const char kOpenFailed[] = "can not open database file";
const char kExportKey[] = "map";
const char kNumbersPrefix[] = "ctrl#";

bool IsNumbersKey(const std::string& key) { return key.rfind(kNumbersPrefix, 0) == 0; }
std::string NumbersKey(const std::string& map_id) { return kNumbersPrefix + map_id; }

// The map's stored control numbers: its own record when it has one, else
// the numbers saved with the map.
ControlNumbers StoredNumbers(kvo::Store* store, const Map& m) {
  ControlNumbers n{m.ISACtrl, m.GSCtrl, m.STCtrl};
  nlohmann::json j;
  if (store->Get(NumbersKey(m.MapID), &j) || !j.is_object()) return n;
  kvo::ReadField(j, "ISACtrl", &n.ISACtrl);
  kvo::ReadField(j, "GSCtrl", &n.GSCtrl);
  kvo::ReadField(j, "STCtrl", &n.STCtrl);
  return n;
}

void MergeNumbers(kvo::Store* store, Map* m) {
  const ControlNumbers n = StoredNumbers(store, *m);
  m->ISACtrl = n.ISACtrl;
  m->GSCtrl = n.GSCtrl;
  m->STCtrl = n.STCtrl;
}

// An open store that is closed when it goes out of scope.
class OpenStore {
 public:
  OpenStore() = default;
  ~OpenStore() {
    if (store_) store_->Close();
  }
  OpenStore(const OpenStore&) = delete;
  OpenStore& operator=(const OpenStore&) = delete;

  // The store's own error is not passed on: callers see one sentence for
  // every way the file can fail to open or load.
  errs::Error Open(const std::string& path) {
    errs::Error err = kvo::Store::New(path, &store_);
    if (err) return errs::Error::New(kOpenFailed);
    return errs::Error();
  }

  kvo::Store* operator->() const { return store_.get(); }
  kvo::Store* get() const { return store_.get(); }

 private:
  std::unique_ptr<kvo::Store> store_;
};

// Decodes every record of the store in key order; stops at the first record
// that does not read back as a map.
errs::Error readAllMaps(OpenStore& store, std::vector<Map>* maps) {
  for (const std::string& key : store->GetKeys("", -1)) {
    if (IsNumbersKey(key)) continue;
    Map m;
    if (errs::Error err = store->Get(key, &m)) return err;
    MergeNumbers(store.get(), &m);
    maps->push_back(std::move(m));
  }
  return errs::Error();
}

}  // namespace

errs::Error MapStore::LoadMaps(std::vector<Map>* maps) const {
  maps->clear();
  OpenStore store;
  if (errs::Error err = store.Open(path_)) return err;
  std::vector<Map> loaded;
  if (readAllMaps(store, &loaded)) return errs::Error::New("current translation map not found");
  *maps = std::move(loaded);
  return errs::Error();
}

errs::Error MapStore::LoadMap(const std::string& map_id, Map* map) const {
  OpenStore store;
  if (errs::Error err = store.Open(path_)) return err;
  Map m;
  if (store->Get(map_id, &m)) return errs::Errorf("current translation map not found %s", map_id.c_str());
  MergeNumbers(store.get(), &m);
  *map = std::move(m);
  return errs::Error();
}

errs::Error MapStore::SaveMap(Map* map) const {
  OpenStore store;
  if (errs::Error err = store.Open(path_)) return err;
  map->LastModified = editime::New().DateTimeUSTz();
  if (store->Put(map->MapID, *map)) return errs::Error::New("can not save translation map into database");
  return errs::Error();
}

errs::Error MapStore::DeleteMap(const std::string& map_id) const {
  OpenStore store;
  if (errs::Error err = store.Open(path_)) return err;
  if (store->Delete(map_id)) return errs::Error::New("can not delete translation map from database");
  store->Delete(NumbersKey(map_id));  // a map that never ran has none
  return errs::Error();
}

// Stops at the first record that does not decode, as LoadMaps does, even
// when a later record would carry the name.
bool MapStore::MapNameExist(const std::string& name) const {
  OpenStore store;
  if (store.Open(path_)) return false;
  for (const std::string& key : store->GetKeys("", -1)) {
    if (IsNumbersKey(key)) continue;
    Map m;
    if (store->Get(key, &m)) return false;
    if (m.MapName == name) return true;
  }
  return false;
}

errs::Error MapStore::UpdateControlNumbers(
    const std::string& map_id, const std::function<errs::Error(ControlNumbers* numbers)>& number_file) const {
  OpenStore store;
  if (errs::Error err = store.Open(path_)) return err;
  kvo::UpdateLock lock;
  if (errs::Error err = store->LockForUpdate(&lock)) return err;
  Map m;
  if (store->Get(map_id, &m)) return errs::Errorf("current translation map not found %s", map_id.c_str());
  ControlNumbers n = StoredNumbers(store.get(), m);
  if (errs::Error err = number_file(&n)) return err;
  nlohmann::ordered_json j = {{"ISACtrl", n.ISACtrl}, {"GSCtrl", n.GSCtrl}, {"STCtrl", n.STCtrl}};
  if (errs::Error err = store->Put(NumbersKey(map_id), j)) {
    return errs::Errorf("can not store the control numbers of map %s: %s", m.MapName.c_str(), err.Message().c_str());
  }
  // A year of runs appends a record per file: the file is compacted once
  // most of it is dead.
  store->CompactIfWasteful();
  return errs::Error();
}

errs::Error Map::ExportMap(const std::string& path) const {
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec) {
    return errs::Error::New("can not export because file with this name exists");
  }
  OpenStore store;
  if (errs::Error err = store.Open(path)) return err;
  return store->Put(kExportKey, *this);
}

}  // namespace transp
