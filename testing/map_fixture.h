// Hand-made CSV to EDI maps for tests, fuzzing and benchmarks: fields and
// groups written out as the map builder would make them, and the envelope
// of a purchase order interchange around a body of groups.
#ifndef TOVI_TESTING_MAP_FIXTURE_H_
#define TOVI_TESTING_MAP_FIXTURE_H_

#include <string>
#include <utility>
#include <vector>

#include "translate/maps/map.h"

namespace translate::fixture {

// A field of segment segm at position index: a constant (val), a mapped
// column, or a function when fn names one.
inline TransField Field(const char* segm, int index, const char* val, bool mapped = false, const char* fn = "") {
  TransField f;
  f.SegmID = segm;
  f.Index = index;
  f.Val = val;
  f.Mapped = mapped;
  f.IsFunc = *fn != '\0';
  f.FnName = fn;
  f.GivenName = std::string(segm) + "_" + std::to_string(index);
  return f;
}

inline TransGroup Group(const char* segm, bool mandatory, std::vector<TransField> fields) {
  TransGroup g;
  g.SegmID = g.MetaID = segm;
  g.Mandatory = mandatory;
  g.Fields = std::move(fields);
  return g;
}

// ISA, GS and ST of an 850 interchange, body, then SE, GE and IEA. With
// mapped_parties the sender and receiver IDs (ISA06, ISA08) come from the
// first two CSV columns instead of constants.
inline std::vector<TransGroup> OrderEnvelope(std::vector<TransGroup> body, bool mapped_parties = false) {
  std::vector<TransGroup> groups = {
      Group("ISA", true,
            {Field("ISA", 1, "00"), Field("ISA", 2, "          "), Field("ISA", 3, "00"),
             Field("ISA", 4, "          "), Field("ISA", 5, "ZZ"),
             mapped_parties ? Field("ISA", 6, "", true) : Field("ISA", 6, "SENDER         "),
             Field("ISA", 7, "ZZ"),
             mapped_parties ? Field("ISA", 8, "", true) : Field("ISA", 8, "RECEIVER       "),
             Field("ISA", 9, "", false, "Current_Short_Date"), Field("ISA", 10, "", false, "Current_Time"),
             Field("ISA", 11, "U"), Field("ISA", 12, "00401"),
             Field("ISA", 13, "", false, "Interchange_Control_Number"), Field("ISA", 14, "0"),
             Field("ISA", 15, "P"), Field("ISA", 16, "&gt;")}),
      Group("GS", true,
            {Field("GS", 1, "PO"), Field("GS", 2, "SENDER"), Field("GS", 3, "RECEIVER"),
             Field("GS", 4, "", false, "Current_Date"), Field("GS", 5, "", false, "Current_Time"),
             Field("GS", 6, "", false, "Group_Control_Number"), Field("GS", 7, "X"), Field("GS", 8, "004010")}),
      Group("ST", true, {Field("ST", 1, "850"), Field("ST", 2, "", false, "Transaction_Control_Number")}),
  };
  for (TransGroup& g : body) groups.push_back(std::move(g));
  groups.push_back(Group("SE", true,
                         {Field("SE", 1, "", false, "Transaction_Segment_Count"),
                          Field("SE", 2, "", false, "Transaction_Control_Number")}));
  groups.push_back(Group("GE", true,
                         {Field("GE", 1, "", false, "Transaction_Set_Count"),
                          Field("GE", 2, "", false, "Group_Control_Number")}));
  groups.push_back(Group("IEA", true,
                         {Field("IEA", 1, "", false, "Functional_Group_Count"),
                          Field("IEA", 2, "", false, "Interchange_Control_Number")}));
  return groups;
}

// The small body used by several tests: two BEG values, and an optional N1
// group with N3 attached; four CSV columns in all.
inline std::vector<TransGroup> OrderGroups() {
  return OrderEnvelope({
      Group("BEG", false,
            {Field("BEG", 1, "00"), Field("BEG", 2, "SA"), Field("BEG", 3, "", true), Field("BEG", 4, ""),
             Field("BEG", 5, "", true)}),
      Group("N1", false, {Field("N1", 1, "ST"), Field("N1", 2, "", true), Field("N3", 1, "", true)}),
  });
}

}  // namespace translate::fixture

#endif  // TOVI_TESTING_MAP_FIXTURE_H_
