#include "translate/maps/mapupdate.h"

#include <stdexcept>
#include <utility>

#include "store/json.h"

namespace translate {

namespace {

const std::string& GroupKeyOf(const Map& m, const TransGroup& g) {
  return m.KeyRule >= kFirstKeyRule ? g.Key : g.MetaID;
}

// Stores fresh (read under the lock) when change altered it. Every stored
// member takes part in the comparison, so that a change which happens to
// leave the map as it was (a flag set to what it held) appends nothing.
errs::Error StoreChanged(const MapStore& maps, const std::string& stored_name, const std::string& stored_text,
                         Map* fresh) {
  if (store::MarshalRecord(*fresh) == stored_text) return errs::Error();
  return fresh->MapName == stored_name ? maps.SaveMap(fresh) : maps.SaveMapUnderFreeName(fresh);
}

}  // namespace

std::string FieldRef::String() const {
  return errs::Sprintf("%s %02d in group \"%s\"", segment.c_str(), position, group.c_str());
}

FieldRef MakeFieldRef(const Map& m, const TransGroup& g, const TransField& f) {
  return FieldRef{GroupKeyOf(m, g), f.SegmID, f.Index};
}

// Group keys are unique within a map, and so are the positions of one
// segment within a group.
errs::Error FindField(Map* m, const FieldRef& ref, TransField** field) {
  for (TransGroup& g : m->Groups) {
    if (GroupKeyOf(*m, g) != ref.group) continue;
    for (TransField& f : g.Fields) {
      if (f.SegmID == ref.segment && f.Index == ref.position) {
        *field = &f;
        return errs::Error();
      }
    }
    break;
  }
  return errs::NotFound("map " + m->MapName + " has no field " + ref.String());
}

errs::Error ChangeFields(Map* m, const std::vector<FieldRef>& refs, const std::function<void(TransField* f)>& set) {
  std::vector<TransField*> fields;
  for (const FieldRef& ref : refs) {
    TransField* f = nullptr;
    if (errs::Error err = FindField(m, ref, &f)) return err;
    fields.push_back(f);
  }
  for (TransField* f : fields) set(f);
  return errs::Error();
}

errs::Error MapStore::UpdateMap(const std::string& map_id, const std::function<errs::Error(Map* m)>& change,
                                Map* saved) const {
  Map fresh;
  errs::Error err = WithLock([&] {
    if (errs::Error err = LoadMap(map_id, &fresh)) return err;
    const std::string stored_name = fresh.MapName;
    const std::string stored_text = store::MarshalRecord(fresh);
    if (errs::Error err = change(&fresh)) return err;
    if (fresh.MapID != map_id) throw std::logic_error("a change of map " + map_id + " changed its MapID");
    return StoreChanged(*this, stored_name, stored_text, &fresh);
  });
  if (!err && saved != nullptr) *saved = std::move(fresh);
  return err;
}

errs::Error MapStore::UpdateMapPrepared(const std::string& map_id, const std::function<errs::Error(Map* m)>& change,
                                        Map* saved) const {
  Map prepared;
  if (errs::Error err = LoadMap(map_id, &prepared)) return err;
  const int64_t read_at = prepared.Revision;
  if (errs::Error err = change(&prepared)) return err;
  return UpdateMap(
      map_id,
      [&](Map* fresh) {
        if (fresh->Revision != read_at) return change(fresh);
        prepared.Numbers = fresh->Numbers;  // runs number on meanwhile; the map itself is as read
        *fresh = std::move(prepared);
        return errs::Error();
      },
      saved);
}

}  // namespace translate
