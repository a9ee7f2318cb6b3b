#include "translate/dictionary/dictionary.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace translate {

const errs::Error NoSuchElement = errs::Error(errs::Kind::kNotFound, "no such element");
const errs::Error NoSuchSubelement = errs::Error(errs::Kind::kNotFound, "no such subelement");

// ---- SegmentEntry

std::string SegmentEntry::DefName(std::string_view elem_id, std::string_view code) const {
  const std::string* def = Definition(elem_id, code);
  return def == nullptr ? std::string() : *def;
}

const std::string* SegmentEntry::Definition(std::string_view elem_id, std::string_view code) const {
  for (const EdiDef& d : defs) {
    if (d.ElemID == elem_id && d.Code == code) return &d.Definition;
  }
  return nullptr;
}

errs::Error SegmentEntry::Elem(int n, std::string* elem_id, std::string* elem_name) const {
  for (const EdiElem& e : elems) {
    if (e.CountID == n) {
      *elem_id = e.ElemID;
      *elem_name = e.ElemName;
      return errs::Error();
    }
  }
  return NoSuchElement;
}

errs::Error SegmentEntry::Subelem(std::string_view elem_id, int n, std::string* subelem_id,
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

bool SegmentEntry::HasDefs(std::string_view elem_id) const {
  if (!defsFlags) throw std::logic_error("DefsFlags is not initialized");
  return defsFlags->find(elem_id) != defsFlags->end();
}

bool SegmentEntry::HasSubelems(std::string_view elem_id) const {
  if (!subelemsFlags) throw std::logic_error("SubelemsFlags is not initialized");
  return subelemsFlags->find(elem_id) != subelemsFlags->end();
}

std::string SegmentEntry::String() const {
  std::string out = "{" + segm.SegmID + " " + segm.SegmName + "}\n";
  for (const EdiElem& e : elems) {
    out.append("{").append(std::to_string(e.CountID)).append(" ").append(e.ElemID).append(" ");
    out.append(e.SegmID).append(" ").append(e.ElemName).append("}\n");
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

// ---- Dictionary

Dictionary::Dictionary(std::unique_ptr<store::Store> kv, std::string label)
    : kv_(std::move(kv)), transNum_(std::move(label)) {}

Dictionary::~Dictionary() { Close(); }

void Dictionary::Close() {
  if (kv_ && open_) kv_->Close();
  open_ = false;
}

const translate::SegmentEntry* Dictionary::Get(std::string_view segm_id) {
  auto it = segms_.find(segm_id);
  if (it != segms_.end()) return it->second.get();
  auto entry = std::make_unique<translate::SegmentEntry>();
  if (LoadEntry(segm_id, entry.get())) return nullptr;
  return segms_.emplace(std::string(segm_id), std::move(entry)).first->second.get();
}

errs::Error Dictionary::LoadEntry(std::string_view segm_id, translate::SegmentEntry* out) {
  *out = translate::SegmentEntry();
  out->defsFlags.emplace();
  out->subelemsFlags.emplace();
  const std::string id(segm_id);
  if (errs::Error err = kv_->Get(SegmentKey(id), &out->segm)) return err;
  for (int n = 1;; n++) {
    EdiElem elem;
    // A missing or unreadable record ends the element list.
    if (kv_->Get(ElementKey(id, n), &elem)) break;
    out->elems.push_back(elem);
    loadElement(elem, out);
  }
  return errs::Error();
}

// Appends the codes and the components of one element position.
void Dictionary::loadElement(const EdiElem& elem, translate::SegmentEntry* out) {
  for (const EdiDef& def : codesOf(elem.ElemID)) {
    out->defs.push_back(def);
    out->defsFlags->insert(elem.ElemID);
  }
  for (int m = 1;; m++) {
    EdiSubelem sub;
    if (kv_->Get(ComponentKey(elem.ElemID, m), &sub)) break;
    out->subelems.push_back(std::move(sub));
    out->subelemsFlags->insert(elem.ElemID);
  }
}

// An element's codes are read once per accessor: many segments, and many
// positions of one segment, share an element and so its list.
const std::vector<EdiDef>& Dictionary::codesOf(const std::string& elem_id) {
  auto it = codes_.find(elem_id);
  if (it != codes_.end()) return it->second;
  std::vector<EdiDef>& defs = codes_[elem_id];
  if (codeKeys_.empty()) {
    // One listing of every code key, sorted: an element's keys are then one
    // range, found without scanning the whole directory again. The sorted
    // order also makes the order of codes (and so the first match of
    // DefName) the same in every run.
    codeKeys_ = kv_->GetKeys(CodePrefix(""), -1);
    std::sort(codeKeys_.begin(), codeKeys_.end());
  }
  const std::string prefix = CodePrefix(elem_id);
  for (auto k = std::lower_bound(codeKeys_.begin(), codeKeys_.end(), prefix);
       k != codeKeys_.end() && k->compare(0, prefix.size(), prefix) == 0; ++k) {
    EdiDef def;
    if (kv_->Get(*k, &def)) continue;  // unreadable codes are left out
    defs.push_back(std::move(def));
  }
  return defs;
}

errs::Error OpenDictionary(fs::FileSystem* fs, const std::string& path, const std::string& label,
                           std::unique_ptr<Dictionary>* out) {
  out->reset();
  // Opening a store creates a missing file; an empty dictionary in the data
  // folder would hide the missing one.
  fs::FileInfo info;
  if (fs->Stat(path, &info).Is(errs::Kind::kNotFound)) return errs::PathError("open", path, ENOENT);
  // Read-only, so that an installed copy owned by another user serves too.
  std::unique_ptr<store::Store> kv;
  errs::Error err = store::Store::NewReadOnly(fs, path, &kv);
  // Installed data that does not check is refused whole: a dictionary that
  // lacks some definitions would take their segments for unknown ones.
  if (!err && !kv->Damaged().empty()) {
    const store::DamagedRecord d = kv->Damaged().front();
    err = errs::Errorf(errs::Kind::kCorruption, "kvo: damaged record at offset %lld: %s",
                       static_cast<long long>(d.offset), d.reason.c_str())
              .Context(path);
  }
  if (err) {
    if (kv) kv->Close();
    return err;
  }
  *out = std::make_unique<Dictionary>(std::move(kv), label);
  return errs::Error();
}

errs::Error DictionaryNotOpen(const std::string& path, const errs::Error& cause) {
  // The cause names the file already.
  if (cause) return cause.Context("standards dictionary is not open");
  return errs::Errorf("standards dictionary is not open: %s", path.c_str());
}

}  // namespace translate
