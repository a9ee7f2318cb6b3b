#include "transp/meta.h"

#include <algorithm>
#include <stdexcept>

namespace transp {

const errs::Error NoSuchElement = errs::Error::New("no such element");
const errs::Error NoSuchSubelement = errs::Error::New("no such subelement");

void to_json(nlohmann::ordered_json& j, const EdiSegm& v) {
  j = nlohmann::ordered_json::object();
  j["SegmID"] = v.SegmID;
  j["SegmName"] = v.SegmName;
}
void from_json(const nlohmann::json& j, EdiSegm& v) {
  kvo::ReadField(j, "SegmID", &v.SegmID);
  kvo::ReadField(j, "SegmName", &v.SegmName);
}

void to_json(nlohmann::ordered_json& j, const EdiElem& v) {
  j = nlohmann::ordered_json::object();
  j["CountID"] = v.CountID;
  j["ElemID"] = v.ElemID;
  j["SegmID"] = v.SegmID;
  j["ElemName"] = v.ElemName;
}
void from_json(const nlohmann::json& j, EdiElem& v) {
  kvo::ReadField(j, "CountID", &v.CountID);
  kvo::ReadField(j, "ElemID", &v.ElemID);
  kvo::ReadField(j, "SegmID", &v.SegmID);
  kvo::ReadField(j, "ElemName", &v.ElemName);
}

void to_json(nlohmann::ordered_json& j, const EdiDef& v) {
  j = nlohmann::ordered_json::object();
  j["DefID"] = v.DefID;
  j["ElemID"] = v.ElemID;
  j["Code"] = v.Code;
  j["Definition"] = v.Definition;
}
void from_json(const nlohmann::json& j, EdiDef& v) {
  kvo::ReadField(j, "DefID", &v.DefID);
  kvo::ReadField(j, "ElemID", &v.ElemID);
  kvo::ReadField(j, "Code", &v.Code);
  kvo::ReadField(j, "Definition", &v.Definition);
}

void to_json(nlohmann::ordered_json& j, const EdiSubelem& v) {
  j = nlohmann::ordered_json::object();
  j["CountID"] = v.CountID;
  j["SubelemID"] = v.SubelemID;
  j["ElemID"] = v.ElemID;
  j["SubelemName"] = v.SubelemName;
}
void from_json(const nlohmann::json& j, EdiSubelem& v) {
  kvo::ReadField(j, "CountID", &v.CountID);
  kvo::ReadField(j, "SubelemID", &v.SubelemID);
  kvo::ReadField(j, "ElemID", &v.ElemID);
  kvo::ReadField(j, "SubelemName", &v.SubelemName);
}

// ---- SegmMeta

std::string SegmMeta::DefName(std::string_view elem_id, std::string_view code) const {
  for (const EdiDef& d : defs) {
    if (d.ElemID == elem_id && d.Code == code) return d.Definition;
  }
  return std::string();
}

errs::Error SegmMeta::Elem(int n, std::string* elem_id, std::string* elem_name) const {
  for (const EdiElem& e : elems) {
    if (e.CountID == n) {
      *elem_id = e.ElemID;
      *elem_name = e.ElemName;
      return errs::Error();
    }
  }
  return NoSuchElement;
}

errs::Error SegmMeta::Subelem(std::string_view elem_id, int n, std::string* subelem_id,
                              std::string* subelem_name) const {
  for (const EdiSubelem& s : subelems) {
    if (s.CountID == n && s.ElemID == elem_id) {
      *subelem_id = s.SubelemID;
      *subelem_name = s.SubelemName;
      return errs::Error();
    }
  }
  return NoSuchSubelement;
}

bool SegmMeta::HasDefs(std::string_view elem_id) const {
  if (!defsFlags) throw std::logic_error("DefsFlags is not initialized");
  return defsFlags->find(elem_id) != defsFlags->end();
}

bool SegmMeta::HasSubelems(std::string_view elem_id) const {
  if (!subelemsFlags) throw std::logic_error("SubelemsFlags is not initialized");
  return subelemsFlags->find(elem_id) != subelemsFlags->end();
}

namespace {

struct EnvelopeFunc {
  std::string_view segm_id;
  int position;
  std::string_view name;
};

// Envelope elements that the writer of EDI fills in itself.
constexpr EnvelopeFunc kEnvelopeFuncs[] = {
    {"ISA", 9, "Current_Short_Date"},
    {"ISA", 10, "Current_Time"},
    {"ISA", 13, "Interchange_Control_Number"},
    {"GS", 4, "Current_Date"},
    {"GS", 5, "Current_Time"},
    {"GS", 6, "Group_Control_Number"},
    {"ST", 2, "Transaction_Control_Number"},
    {"SE", 1, "Transaction_Segment_Count"},
    {"SE", 2, "Transaction_Control_Number"},
    {"GE", 1, "Transaction_Set_Count"},
    {"GE", 2, "Group_Control_Number"},
    {"IEA", 1, "Functional_Group_Count"},
    {"IEA", 2, "Interchange_Control_Number"},
};

}  // namespace

bool SegmMeta::IsFunc(std::string_view segm_id, int position, std::string* fn_name) {
  for (const EnvelopeFunc& f : kEnvelopeFuncs) {
    if (f.position == position && f.segm_id == segm_id) {
      fn_name->assign(f.name);
      return true;
    }
  }
  fn_name->clear();
  return false;
}

std::string SegmMeta::String() const {
  std::string out = "{" + segm.SegmID + " " + segm.SegmName + "}\n";
  for (const EdiElem& e : elems) {
    out += "{" + std::to_string(e.CountID) + " " + e.ElemID + " " + e.SegmID + " " + e.ElemName + "}\n";
    for (const EdiDef& d : defs) {
      if (d.ElemID != e.ElemID) continue;
      out += " value {" + d.DefID + " " + d.ElemID + " " + d.Code + " " + d.Definition + "}\n";
    }
    for (const EdiSubelem& s : subelems) {
      if (s.ElemID != e.ElemID) continue;
      out += " :: {" + std::to_string(s.CountID) + " " + s.SubelemID + " " + s.ElemID + " " +
             s.SubelemName + "}\n";
    }
  }
  return out;
}

// ---- EdiMeta

EdiMeta::EdiMeta(std::unique_ptr<kvo::Store> kv, std::string label)
    : kv_(std::move(kv)), transNum_(std::move(label)) {}

EdiMeta::~EdiMeta() { Close(); }

void EdiMeta::Close() {
  if (kv_ && open_) kv_->Close();
  open_ = false;
}

const transp::SegmMeta* EdiMeta::Get(std::string_view segm_id) {
  auto it = segms_.find(segm_id);
  if (it != segms_.end()) return it->second.get();
  auto entry = std::make_unique<transp::SegmMeta>();
  if (SegmMeta(segm_id, entry.get())) return nullptr;
  return segms_.emplace(std::string(segm_id), std::move(entry)).first->second.get();
}

errs::Error EdiMeta::SegmMeta(std::string_view segm_id, transp::SegmMeta* out) {
  *out = transp::SegmMeta();
  out->defsFlags.emplace();
  out->subelemsFlags.emplace();
  const std::string id(segm_id);
  if (errs::Error err = kv_->Get("s#" + id, &out->segm)) return err;
  const std::string elem_prefix = "e#" + id + "_";
  for (int n = 1;; n++) {
    EdiElem elem;
    // A missing or unreadable record ends the element list.
    if (kv_->Get(elem_prefix + std::to_string(n), &elem)) break;
    out->elems.push_back(elem);
    loadElement(elem, out);
  }
  return errs::Error();
}

// Appends the codes and the components of one element position.
void EdiMeta::loadElement(const EdiElem& elem, transp::SegmMeta* out) {
  std::vector<std::string> keys = kv_->GetKeys("d#" + elem.ElemID + "_", -1);
  // The store lists keys in no defined order; sorting makes the order of
  // codes (and so the first match of DefName) the same in every run.
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) {
    EdiDef def;
    if (kv_->Get(key, &def)) continue;  // unreadable codes are left out
    out->defs.push_back(std::move(def));
    out->defsFlags->insert(elem.ElemID);
  }
  const std::string sub_prefix = "u#" + elem.ElemID + "_";
  for (int m = 1;; m++) {
    EdiSubelem sub;
    if (kv_->Get(sub_prefix + std::to_string(m), &sub)) break;
    out->subelems.push_back(std::move(sub));
    out->subelemsFlags->insert(elem.ElemID);
  }
}

errs::Error NewEdiMeta(const std::string& path, const std::string& label,
                       std::unique_ptr<EdiMeta>* out) {
  out->reset();
  std::unique_ptr<kvo::Store> kv;
  errs::Error err = kvo::Store::New(path, &kv);
  if (err) {
    if (kv) kv->Close();
    return err;
  }
  *out = std::make_unique<EdiMeta>(std::move(kv), label);
  return errs::Error();
}

}  // namespace transp
