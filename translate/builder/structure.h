// The transaction structure builder: sorts the segments of an interchange
// into named groups that follow the structure of the transaction, one field
// per element position. Map building keeps the groups as a map's structure
// (build.h); EDI to CSV builds a fresh structure per input file and moves
// each segment's values through it into the map's columns.
//
// Grouping rules, by the key rule of the map (see kFirstKeyRule):
//  - rule 0 (maps stored before keys existed): a group is named "SEG - name",
//    the name being the definition of the code in the segment's first coded
//    element, else the segment's name; segments with the same name share one
//    group;
//  - rule 1: a group is keyed "SEG VALUE" by the value of the segment's
//    identifying qualifier (qualifiers.h), or "SEG" when it has none or the
//    value is empty; segments with the same key share one group. It is named
//    "SEG - definition of the value", else "SEG - segment name", with the
//    value appended when another key already gave that name;
//  - N2, N3, N4, PER and DMG after an NM1 or N1 join that NM1/N1 group
//    (from rule 2 on only within its transaction set, see kDocumentRule);
//  - from the first SE on, a new group goes right after the group used last
//    (inside the transaction body), except SE, GE and IEA, which are always
//    appended.
//
// A builder is used by one thread at a time and lives no longer than its
// dictionary.
#ifndef TOVI_TRANSLATE_BUILDER_STRUCTURE_H_
#define TOVI_TRANSLATE_BUILDER_STRUCTURE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/errs.h"
#include "translate/dictionary/dictionary.h"
#include "translate/maps/map.h"

namespace translate {

class EdiParser;

// The column-name form of a text: blanks, quotes, colons, slashes and
// %$#@~*& dropped; - ( ) , ; . < > turned into underscores.
std::string EncodeFieldName(std::string_view text);

// The first of name, "name value", "name value 2", "name value 3"... (the
// value left out when empty) that taken() does not refuse: names stay
// unique when two keys give one name.
std::string FirstFreeName(const std::string& name, std::string_view value,
                          const std::function<bool(const std::string&)>& taken);

// A group of the structure being built: a map group, and for each of its
// fields the value read for it most recently from the input (values[i]
// belongs to Fields[i]). The values are scratch: a map never stores them.
struct BuiltGroup : TransGroup {
  std::vector<std::string> values;

  // Sets the value of the field (segm_id, index), creating the field when
  // the group has none yet (after the segment's field with the highest
  // position), and returns that field.
  TransField* AddField(const std::string& segm_id, int32_t index, const std::string& name,
                       const std::string& value, bool is_const, bool is_func, const std::string& fn_name);
};

// The position in g.Fields of the field for f's element (the same segment
// and position); g.Fields.size() when g has none.
size_t FieldPosition(const TransGroup& g, const TransField& f);

// What the dictionary says about one element position of a segment: the
// inputs of AddField apart from the value.
struct ElemPlan {
  bool known = false;  // the dictionary has the position
  std::string name;
  bool isConst = false;
  bool isFunc = false;
  std::string fnName;
  bool isComposite = false;
};

// The dictionary facts of one segment that every occurrence needs, worked
// out once per structure, and the groups its occurrences were given.
struct SegmPlan {
  const SegmentEntry* entry = nullptr;
  std::vector<ElemPlan> elems;  // by position; [0] unused
  // The position whose value tells the segment's groups apart: under rule 0
  // the first position with a code list, under rule 1 the identifying
  // qualifier; 0: none.
  int keyPosition = 0;
  std::string keyElement;  // that position's element ID

  // The group of an occurrence without a value at keyPosition, and the group
  // of each value met there: a repeated segment costs no dictionary search.
  BuiltGroup* plainGroup = nullptr;
  std::unordered_map<std::string, BuiltGroup*, IdHash, std::equal_to<>> codeGroups;
};

class StructureBuilder {
 public:
  // key_rule is the map's KeyRule: 0 for maps stored before keys existed.
  explicit StructureBuilder(Dictionary* dictionary, int32_t key_rule = 0)
      : dictionary_(dictionary), keyRule_(key_rule) {}
  StructureBuilder(const StructureBuilder&) = delete;
  StructureBuilder& operator=(const StructureBuilder&) = delete;

  // Places the segment the parser stands on: finds or creates its group and
  // sets the values of its elements there; *group is that group. A segment
  // the dictionary lacks has no group: *group is null and nothing changes.
  // Fails, leaving *group null, when the segment has no elements.
  errs::Error PlaceSegment(const EdiParser& parser, BuiltGroup** group);

  // "ST01-GS08" of the last ST and GS segments placed.
  std::string TransRelease() const { return transNr_ + "-" + releaseNr_; }

  // The group of the segment the parser stands on (segm_id is its element
  // 0), found or created, with the segment's plan already looked up (null:
  // the dictionary lacks the segment, and so does the result). An attached
  // segment after an NM1/N1 gets that group without a lookup.
  BuiltGroup* GetTransGroup(std::string_view segm_id, const EdiParser& parser, SegmPlan* plan);

  // The first group with this MetaID; *found tells whether there is one.
  BuiltGroup* FindGroup(std::string_view meta_id, bool* found);
  bool HasMetaID(std::string_view meta_id) {
    bool found = false;
    FindGroup(meta_id, &found);
    return found;
  }
  // Position of lastGroup in groups; groups.size() when it is not there.
  int LastGroupIndex() const;

  // The plan of a segment, worked out on first use; null when the
  // dictionary lacks the segment (it is asked again next time).
  SegmPlan* Plan(std::string_view segm_id);

  // Sets the values of the parser's segment (ID segm_id) in g: the fields
  // at positions the plan knows, created when new (AddField's placement).
  void SetValues(BuiltGroup* g, std::string_view segm_id, const EdiParser& parser, const SegmPlan& plan);

  // Copies of the groups in order, for a map.
  std::vector<TransGroup> Groups() const;

  // The groups in transaction order. Each group keeps its address for the
  // structure's life.
  std::vector<std::unique_ptr<BuiltGroup>> groups;
  BuiltGroup* parentGroup = nullptr;  // the NM1/N1 group attached segments join; see kDocumentRule
  BuiltGroup* lastGroup = nullptr;    // last group given for a segment of its own
  bool insertMode = false;            // on from the first SE

 private:
  BuiltGroup* nameAndFind(std::string_view segm_id, const EdiParser& parser, SegmPlan* plan);
  BuiltGroup* newGroupByName(std::string_view segm_id, std::string_view value, const SegmPlan& plan);
  BuiltGroup* newGroupByKey(std::string_view segm_id, std::string_view value, const SegmPlan& plan);
  BuiltGroup* addGroup(std::string_view segm_id, std::string meta_id);

  Dictionary* dictionary_;  // not owned
  int32_t keyRule_;
  std::unordered_map<std::string, SegmPlan, IdHash, std::equal_to<>> plans_;
  std::vector<uint8_t> seen_;  // SetValues: positions already present
  std::string segmID_;         // buffers reused for every segment, so that
  std::string value_;          // reading allocates nothing once grown
  std::string transNr_;        // ST01 of the last ST segment placed
  std::string releaseNr_;      // GS08 of the last GS segment placed
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_BUILDER_STRUCTURE_H_
