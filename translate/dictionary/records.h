// The records of the standards dictionary file and their keys. The
// dictionary compiler writes them and the accessor reads them, so both take
// the key spelling from here:
//   "s#" + SegmID                 EdiSegm
//   "e#" + SegmID + "_" + n       EdiElem, n = 1, 2, 3... without gaps
//   "d#" + ElemID + "_" + Code    EdiDef, one code of the element's list
//   "u#" + ElemID + "_" + m       EdiSubelem, m = 1, 2, 3... without gaps
#ifndef TOVI_TRANSLATE_DICTIONARY_RECORDS_H_
#define TOVI_TRANSLATE_DICTIONARY_RECORDS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "store/fields.h"

namespace translate {

struct EdiSegm {
  std::string SegmID;
  std::string SegmName;

  static constexpr auto StoredFields() {
    return std::tuple{store::Field{"SegmID", &EdiSegm::SegmID},
                      store::Field{"SegmName", &EdiSegm::SegmName}};
  }
};

struct EdiElem {
  int32_t CountID = 0;  // position in the segment, from 1
  std::string ElemID;
  std::string SegmID;
  std::string ElemName;

  static constexpr auto StoredFields() {
    return std::tuple{store::Field{"CountID", &EdiElem::CountID},
                      store::Field{"ElemID", &EdiElem::ElemID},
                      store::Field{"SegmID", &EdiElem::SegmID},
                      store::Field{"ElemName", &EdiElem::ElemName}};
  }
};

struct EdiDef {
  std::string DefID;
  std::string ElemID;  // the coded element
  std::string Code;
  std::string Definition;

  static constexpr auto StoredFields() {
    return std::tuple{store::Field{"DefID", &EdiDef::DefID},
                      store::Field{"ElemID", &EdiDef::ElemID},
                      store::Field{"Code", &EdiDef::Code},
                      store::Field{"Definition", &EdiDef::Definition}};
  }
};

struct EdiSubelem {
  int32_t CountID = 0;  // position within the composite, from 1
  std::string SubelemID;
  std::string ElemID;  // the composite element
  std::string SubelemName;

  static constexpr auto StoredFields() {
    return std::tuple{store::Field{"CountID", &EdiSubelem::CountID},
                      store::Field{"SubelemID", &EdiSubelem::SubelemID},
                      store::Field{"ElemID", &EdiSubelem::ElemID},
                      store::Field{"SubelemName", &EdiSubelem::SubelemName}};
  }
};

// The JSON form of each record, through its StoredFields (store/fields.h);
// a value that is not an object reads as nothing.
void to_json(nlohmann::ordered_json& j, const EdiSegm& v);
void from_json(const nlohmann::json& j, EdiSegm& v);
void to_json(nlohmann::ordered_json& j, const EdiElem& v);
void from_json(const nlohmann::json& j, EdiElem& v);
void to_json(nlohmann::ordered_json& j, const EdiDef& v);
void from_json(const nlohmann::json& j, EdiDef& v);
void to_json(nlohmann::ordered_json& j, const EdiSubelem& v);
void from_json(const nlohmann::json& j, EdiSubelem& v);

std::string SegmentKey(std::string_view segm_id);
std::string ElementKey(std::string_view segm_id, int position);
// The keys of an element's codes all start with this; CodePrefix of no
// element is "d#", the start of every code key.
std::string CodePrefix(std::string_view elem_id);
std::string CodeKey(std::string_view elem_id, std::string_view code);
std::string ComponentKey(std::string_view composite_id, int position);

}  // namespace translate

#endif  // TOVI_TRANSLATE_DICTIONARY_RECORDS_H_
