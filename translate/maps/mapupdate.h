// Changes of a stored map that lose no change made elsewhere. A program
// holding a copy of a map (the desktop window, a tovimap command) does not
// store its copy: it names what the user changed and applies just that to
// the map as stored now (MapStore::UpdateMap, defined in mapupdate.cpp).
// Fields are named by FieldRef, which finds the same field in another copy
// of the map; a GivenIndex is only a running number, which a rebuilt or
// extended map gives to other fields.
#ifndef TOVI_TRANSLATE_MAPS_MAPUPDATE_H_
#define TOVI_TRANSLATE_MAPS_MAPUPDATE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/errs.h"
#include "translate/maps/map.h"
#include "translate/maps/mapstore.h"

namespace translate {

// A field of a map, named by what it stands for: its group's identity, its
// segment and its position in the segment, unique within a map.
struct FieldRef {
  // The group's Key in a map with a KeyRule (from kFirstKeyRule on), else
  // its MetaID (maps stored before the rule had a number).
  std::string group;
  std::string segment;   // TransField::SegmID
  int32_t position = 0;  // TransField::Index

  // "N1 04 in group \"N1 ST\"", for messages.
  std::string String() const;
  friend bool operator==(const FieldRef&, const FieldRef&) = default;
};

// The name of field f of group g of map m.
FieldRef MakeFieldRef(const Map& m, const TransGroup& g, const TransField& f);

// The field of m that ref names; kNotFound, naming the field and the map,
// when m has none (the map was rebuilt or changed elsewhere).
errs::Error FindField(Map* m, const FieldRef& ref, TransField** field);

// Calls set on each field of m that refs name, once every one of them has
// been found: a field that is missing changes nothing (FindField's error).
errs::Error ChangeFields(Map* m, const std::vector<FieldRef>& refs, const std::function<void(TransField* f)>& set);

}  // namespace translate

#endif  // TOVI_TRANSLATE_MAPS_MAPUPDATE_H_
