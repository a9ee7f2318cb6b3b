#include "translate/dictionary/records.h"

#include "store/json.h"

namespace translate {

void to_json(nlohmann::ordered_json& j, const EdiSegm& v) {
  j = nlohmann::ordered_json::object();
  j["SegmID"] = v.SegmID;
  j["SegmName"] = v.SegmName;
}
void from_json(const nlohmann::json& j, EdiSegm& v) {
  store::ReadField(j, "SegmID", &v.SegmID);
  store::ReadField(j, "SegmName", &v.SegmName);
}

void to_json(nlohmann::ordered_json& j, const EdiElem& v) {
  j = nlohmann::ordered_json::object();
  j["CountID"] = v.CountID;
  j["ElemID"] = v.ElemID;
  j["SegmID"] = v.SegmID;
  j["ElemName"] = v.ElemName;
}
void from_json(const nlohmann::json& j, EdiElem& v) {
  store::ReadField(j, "CountID", &v.CountID);
  store::ReadField(j, "ElemID", &v.ElemID);
  store::ReadField(j, "SegmID", &v.SegmID);
  store::ReadField(j, "ElemName", &v.ElemName);
}

void to_json(nlohmann::ordered_json& j, const EdiDef& v) {
  j = nlohmann::ordered_json::object();
  j["DefID"] = v.DefID;
  j["ElemID"] = v.ElemID;
  j["Code"] = v.Code;
  j["Definition"] = v.Definition;
}
void from_json(const nlohmann::json& j, EdiDef& v) {
  store::ReadField(j, "DefID", &v.DefID);
  store::ReadField(j, "ElemID", &v.ElemID);
  store::ReadField(j, "Code", &v.Code);
  store::ReadField(j, "Definition", &v.Definition);
}

void to_json(nlohmann::ordered_json& j, const EdiSubelem& v) {
  j = nlohmann::ordered_json::object();
  j["CountID"] = v.CountID;
  j["SubelemID"] = v.SubelemID;
  j["ElemID"] = v.ElemID;
  j["SubelemName"] = v.SubelemName;
}
void from_json(const nlohmann::json& j, EdiSubelem& v) {
  store::ReadField(j, "CountID", &v.CountID);
  store::ReadField(j, "SubelemID", &v.SubelemID);
  store::ReadField(j, "ElemID", &v.ElemID);
  store::ReadField(j, "SubelemName", &v.SubelemName);
}

std::string SegmentKey(std::string_view segm_id) { return "s#" + std::string(segm_id); }

std::string ElementKey(std::string_view segm_id, int position) {
  return "e#" + std::string(segm_id) + "_" + std::to_string(position);
}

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
