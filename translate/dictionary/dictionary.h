// The standards dictionary accessor: segment names, the elements of each
// segment by position, the code lists of coded elements and the components of
// composite elements, read from a record store file and cached per segment.

// The records and their keys are in records.h.
#ifndef TOVI_TRANSLATE_DICTIONARY_DICTIONARY_H_
#define TOVI_TRANSLATE_DICTIONARY_DICTIONARY_H_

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

#include "store/store.h"
#include "translate/dictionary/records.h"
#include "common/errs.h"
#include "common/fs/fs.h"

namespace translate {

// Shared errors, compared by identity.
extern const errs::Error NoSuchElement;     // "no such element"
extern const errs::Error NoSuchSubelement;  // "no such subelement"

// Hashes std::string and std::string_view alike, so that maps keyed by IDs
// are searched with a view, without a copy.
struct IdHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// One segment's dictionary entry. Read-only once loaded.
class SegmentEntry {
 public:
  using IdSet = std::set<std::string, std::less<>>;

  const std::string& SegmName() const { return segm.SegmName; }

  // The definition of the code in the element's list; empty when the element
  // is not coded or its list lacks the code.
  std::string DefName(std::string_view elem_id, std::string_view code) const;
  // The same without the copy: null when there is no such code.
  const std::string* Definition(std::string_view elem_id, std::string_view code) const;

  // The element at position n (from 1); NoSuchElement when there is none.
  errs::Error Elem(int n, std::string* elem_id, std::string* elem_name) const;

  // Component n (from 1) of a composite element; NoSuchSubelement when none.
  errs::Error Subelem(std::string_view elem_id, int n, std::string* subelem_id,
                      std::string* subelem_name) const;

  // Whether the element is coded / composite. An entry not built by
  // Dictionary::LoadEntry has no flag sets: asking it throws std::logic_error.
  bool HasDefs(std::string_view elem_id) const;
  bool HasSubelems(std::string_view elem_id) const;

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
class Dictionary {
 public:
  Dictionary(std::unique_ptr<store::Store> kv, std::string label);
  ~Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  // Closes the store when it is open. Cached entries stay usable.
  void Close();

  // The cached entry of the segment, else the one loaded now (and cached);
  // null when it can not be loaded (the next call tries again). The entry
  // lives as long as this accessor.
  const translate::SegmentEntry* Get(std::string_view segm_id);

  // Loads an entry from the file, bypassing the cache. The error is that of
  // reading the segment's record, e.g. store::ErrKeyNotFound.
  errs::Error LoadEntry(std::string_view segm_id, translate::SegmentEntry* out);

  const std::string& transNum() const { return transNum_; }

 private:
  void loadElement(const EdiElem& elem, translate::SegmentEntry* out);
  const std::vector<EdiDef>& codesOf(const std::string& elem_id);

  std::unique_ptr<store::Store> kv_;
  bool open_ = true;
  std::string transNum_;
  std::unordered_map<std::string, std::unique_ptr<translate::SegmentEntry>, IdHash, std::equal_to<>> segms_;
  std::unordered_map<std::string, std::vector<EdiDef>> codes_;  // by element ID
  std::vector<std::string> codeKeys_;                           // every "d#" key, sorted
};

// Opens the dictionary store at path through fs (which must outlive the
// accessor); its error comes back unchanged (and no accessor) when that
// fails, and a missing file is "open <path>: no such file or directory" of
// kind kNotFound (it is never created). A file holding a damaged record is
// refused, kCorruption "<path>: kvo: damaged record at offset <N>: <reason>"
// naming the first. The label is kept for the accessor's life.
errs::Error OpenDictionary(fs::FileSystem* fs, const std::string& path, const std::string& label,
                           std::unique_ptr<Dictionary>* out);

// The failure of a translation or a map build that needs the dictionary at
// path and has none: "standards dictionary is not open: <cause>" with the
// error that opening it gave (its kind too), or "standards dictionary is not
// open: <path>" when there is no such error.
errs::Error DictionaryNotOpen(const std::string& path, const errs::Error& cause = errs::Error());

}  // namespace translate

#endif  // TOVI_TRANSLATE_DICTIONARY_DICTIONARY_H_
