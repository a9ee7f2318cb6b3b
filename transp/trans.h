// The transaction structure builder: sorts the segments of an interchange
// into named groups that follow the structure of the transaction, one field
// per element position. Map building keeps the groups as a map's structure;
// EDI to CSV builds a fresh structure per input file and moves each
// segment's values through it into the map's columns.
//
// Grouping rules:
//  - a group is named "SEG - name", the name being the definition of the
//    code in the segment's first coded element, else the segment's name;
//    segments with the same name share one group;
//  - N2, N3, N4, PER and DMG after an NM1 or N1 join that NM1/N1 group;
//  - from the first SE on, a new group goes right after the group used last
//    (inside the transaction body), except SE, GE and IEA, which are always
//    appended.
#ifndef TOVI_TRANSP_TRANS_H_
#define TOVI_TRANSP_TRANS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "transp/map.h"
#include "transp/meta.h"

namespace transp {

class EdiParser;

// The column-name form of a text: blanks, quotes, colons, slashes and
// %$#@~*& dropped; - ( ) , ; . < > turned into underscores.
std::string EncodeFieldName(std::string_view text);

// Hashes std::string and std::string_view alike, so lookups need no copy.
struct IdHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// What the dictionary says about one element position of a segment: the
// inputs of AddField apart from the value.
struct ElemPlan {
  bool known = false;  // the dictionary has the position
  std::string name;
  bool isConst = false;
  bool isFunc = false;
  std::string fnName;
};

// The dictionary facts of one segment that every occurrence needs, worked
// out once per structure, and the groups its occurrences were given.
struct SegmPlan {
  const SegmMeta* entry = nullptr;
  std::vector<ElemPlan> elems;   // by position; [0] unused
  int firstCoded = 0;            // first position with a code list; 0: none
  std::string elemAtFirstCoded;  // that position's element ID

  // The group of an occurrence named by the segment name, and by each code
  // met at firstCoded: a repeated segment costs no dictionary search.
  TransGroup* plainGroup = nullptr;
  std::unordered_map<std::string, TransGroup*, IdHash, std::equal_to<>> codeGroups;
};

class TransMeta {
 public:
  TransMeta() = default;
  TransMeta(const TransMeta&) = delete;
  TransMeta& operator=(const TransMeta&) = delete;

  // The group of the segment the parser stands on (segm_id is its element
  // 0), found or created; null when the dictionary lacks the segment. An
  // attached segment after an NM1/N1 gets that group without a lookup.
  TransGroup* GetTransGroup(const std::string& segm_id, const EdiParser& parser, EdiMeta* meta);
  // The same with the segment's plan already looked up (null: the
  // dictionary lacks the segment).
  TransGroup* GetTransGroup(std::string_view segm_id, const EdiParser& parser, SegmPlan* plan);

  // The first group with this MetaID; *found tells whether there is one.
  TransGroup* FindGroup(std::string_view meta_id, bool* found);
  // Position of lastGroup in groups; groups.size() when it is not there.
  int LastGroupIndex() const;

  // The plan of a segment, worked out on first use; null when the
  // dictionary lacks the segment (it is asked again next time).
  SegmPlan* Plan(std::string_view segm_id, EdiMeta* meta);

  // Sets the values of the parser's segment (ID segm_id) in g: the fields
  // at positions the plan knows, created when new (AddField's placement).
  void SetValues(TransGroup* g, std::string_view segm_id, const EdiParser& parser, const SegmPlan& plan);

  // Copies of the groups in order, for a map.
  std::vector<TransGroup> Groups() const;

  // The groups in transaction order. Each group keeps its address for the
  // structure's life.
  std::vector<std::unique_ptr<TransGroup>> groups;
  TransGroup* parentGroup = nullptr;  // most recent NM1/N1 group; never cleared
  TransGroup* lastGroup = nullptr;    // last group given for a segment of its own
  bool insertMode = false;            // on from the first SE

  // A buffer reused for every segment, so reading allocates nothing once
  // it has grown.
  std::string segmID;

 private:
  TransGroup* nameAndFind(std::string_view segm_id, const EdiParser& parser, SegmPlan* plan);
  TransGroup* addGroup(std::string_view segm_id, std::string meta_id);

  std::unordered_map<std::string, SegmPlan, IdHash, std::equal_to<>> plans_;
  std::vector<uint8_t> seen_;  // SetValues: positions already present
  std::string value_;
};

}  // namespace transp

#endif  // TOVI_TRANSP_TRANS_H_
