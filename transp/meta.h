// The standards dictionary accessor: segment names, the elements of each
// segment by position, the code lists of coded elements and the components of
// composite elements, read from a record store file and cached per segment.
//
// Key scheme of the dictionary file:
//   "s#" + SegmID                 EdiSegm
//   "e#" + SegmID + "_" + n       EdiElem, n = 1, 2, 3... without gaps
//   "d#" + ElemID + "_" + suffix  EdiDef, one code of the element's list
//   "u#" + ElemID + "_" + m       EdiSubelem, m = 1, 2, 3... without gaps
#ifndef TOVI_TRANSP_META_H_
#define TOVI_TRANSP_META_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/v1/kvo/store.h"
#include "common/errs.h"

namespace transp {

// Shared errors, compared by identity.
extern const errs::Error NoSuchElement;     // "no such element"
extern const errs::Error NoSuchSubelement;  // "no such subelement"

struct EdiSegm {
  std::string SegmID;
  std::string SegmName;
};

struct EdiElem {
  int32_t CountID = 0;  // position in the segment, from 1
  std::string ElemID;
  std::string SegmID;
  std::string ElemName;
};

struct EdiDef {
  std::string DefID;
  std::string ElemID;  // the coded element
  std::string Code;
  std::string Definition;
};

struct EdiSubelem {
  int32_t CountID = 0;  // position within the composite, from 1
  std::string SubelemID;
  std::string ElemID;  // the composite element
  std::string SubelemName;
};

void to_json(nlohmann::ordered_json& j, const EdiSegm& v);
void from_json(const nlohmann::json& j, EdiSegm& v);
void to_json(nlohmann::ordered_json& j, const EdiElem& v);
void from_json(const nlohmann::json& j, EdiElem& v);
void to_json(nlohmann::ordered_json& j, const EdiDef& v);
void from_json(const nlohmann::json& j, EdiDef& v);
void to_json(nlohmann::ordered_json& j, const EdiSubelem& v);
void from_json(const nlohmann::json& j, EdiSubelem& v);

// One segment's dictionary entry. Read-only once loaded.
class SegmMeta {
 public:
  using IdSet = std::set<std::string, std::less<>>;

  const std::string& SegmName() const { return segm.SegmName; }

  // The definition of the code in the element's list; empty when the element
  // is not coded or its list lacks the code.
  std::string DefName(std::string_view elem_id, std::string_view code) const;

  // The element at position n (from 1); NoSuchElement when there is none.
  errs::Error Elem(int n, std::string* elem_id, std::string* elem_name) const;

  // Component n (from 1) of a composite element; NoSuchSubelement when none.
  errs::Error Subelem(std::string_view elem_id, int n, std::string* subelem_id,
                      std::string* subelem_name) const;

  // Whether the element is coded / composite. An entry not built by
  // EdiMeta::SegmMeta has no flag sets: asking it throws std::logic_error.
  bool HasDefs(std::string_view elem_id) const;
  bool HasSubelems(std::string_view elem_id) const;

  // Whether the element at that position of an envelope segment is produced
  // by a function when EDI is written, and the function's name.
  static bool IsFunc(std::string_view segm_id, int position, std::string* fn_name);

  // Debug text: one line per record, codes prefixed " value ", components
  // prefixed " :: ".
  std::string String() const;

  EdiSegm segm;
  std::vector<EdiElem> elems;          // position order
  std::vector<EdiDef> defs;            // per element position, its codes
  std::vector<EdiSubelem> subelems;    // per element position, its components
  std::optional<IdSet> defsFlags;      // element IDs with at least one code
  std::optional<IdSet> subelemsFlags;  // element IDs with at least one component
};

// The accessor over an open dictionary file. Used by one thread at a time.
class EdiMeta {
 public:
  EdiMeta(std::unique_ptr<kvo::Store> kv, std::string label);
  ~EdiMeta();
  EdiMeta(const EdiMeta&) = delete;
  EdiMeta& operator=(const EdiMeta&) = delete;

  // Closes the store when it is open. Cached entries stay usable.
  void Close();

  // The cached entry of the segment, else the one loaded now (and cached);
  // null when it can not be loaded (the next call tries again). The entry
  // lives as long as this accessor.
  const transp::SegmMeta* Get(std::string_view segm_id);

  // Loads an entry from the file, bypassing the cache. The error is that of
  // reading the segment's record, e.g. kvo::ErrKeyNotFound.
  errs::Error SegmMeta(std::string_view segm_id, transp::SegmMeta* out);

  const std::string& transNum() const { return transNum_; }

 private:
  // Lets the cache be searched with a string_view, without a copy.
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  void loadElement(const EdiElem& elem, transp::SegmMeta* out);

  std::unique_ptr<kvo::Store> kv_;
  bool open_ = true;
  std::string transNum_;
  std::unordered_map<std::string, std::unique_ptr<transp::SegmMeta>, IdHash, std::equal_to<>> segms_;
};

// Opens the dictionary store at path; its error comes back unchanged (and no
// accessor) when that fails. The label is kept for the accessor's life.
errs::Error NewEdiMeta(const std::string& path, const std::string& label,
                       std::unique_ptr<EdiMeta>* out);

}  // namespace transp

#endif  // TOVI_TRANSP_META_H_
