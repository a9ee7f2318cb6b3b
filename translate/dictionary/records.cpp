/*
 * Gives each dictionary record a JSON form through its stored field list and builds the keys the
 * records are stored under. Each key is a one-letter tag and "#" followed by the IDs, so
 * ElementKey("N1", 2) gives "e#N1_2".
 */
#include "translate/dictionary/records.h"

#include "store/fields.h"

namespace translate {

void to_json(nlohmann::ordered_json& j, const EdiSegm& v) { store::WriteFields(v, &j); }
void from_json(const nlohmann::json& j, EdiSegm& v) { store::ReadFields(j, &v); }
void to_json(nlohmann::ordered_json& j, const EdiElem& v) { store::WriteFields(v, &j); }
void from_json(const nlohmann::json& j, EdiElem& v) { store::ReadFields(j, &v); }
void to_json(nlohmann::ordered_json& j, const EdiDef& v) { store::WriteFields(v, &j); }
void from_json(const nlohmann::json& j, EdiDef& v) { store::ReadFields(j, &v); }
void to_json(nlohmann::ordered_json& j, const EdiSubelem& v) { store::WriteFields(v, &j); }
void from_json(const nlohmann::json& j, EdiSubelem& v) { store::ReadFields(j, &v); }

std::string SegmentKey(std::string_view segm_id) { return "s#" + std::string(segm_id); }

std::string ElementKey(std::string_view segm_id, int position) {
  return "e#" + std::string(segm_id) + "_" + std::to_string(position);
}

// An empty elem_id gives just "d#", the start of every code key; otherwise the trailing "_" in
// "d#98_" keeps element 98's codes apart from element 980's.
std::string CodePrefix(std::string_view elem_id) {
  return elem_id.empty() ? "d#" : "d#" + std::string(elem_id) + "_";
}

std::string CodeKey(std::string_view elem_id, std::string_view code) {
  return CodePrefix(elem_id) + std::string(code);
}

std::string ComponentKey(std::string_view composite_id, int position) {
  return "u#" + std::string(composite_id) + "_" + std::to_string(position);
}

}  // namespace translate
