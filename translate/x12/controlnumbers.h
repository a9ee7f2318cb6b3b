// The control numbers of a map's interchanges. One value travels from the
// map database to the EDI writer, which numbers a file's interchanges on
// from it, and back to the map database, which keeps what the writer used.
#ifndef TOVI_TRANSLATE_X12_CONTROLNUMBERS_H_
#define TOVI_TRANSLATE_X12_CONTROLNUMBERS_H_

#include <cstdint>

namespace translate {

// The largest control number that fits the nine digits of ISA13, GS06 and
// ST02. The number after it is 1, so the envelope never grows a tenth digit.
inline constexpr int32_t kMaxControlNumber = 999999999;

// The number that follows n.
constexpr int32_t NextControlNumber(int32_t n) { return n >= kMaxControlNumber ? 1 : n + 1; }

// The last number of each kind that a map gave out; 0 before the first.
// Its next interchange, group or transaction set takes the number after.
struct ControlNumbers {
  int32_t interchange = 0;      // ISA13
  int32_t group = 0;            // GS06
  int32_t transaction_set = 0;  // ST02
  // The numbers of the functional acknowledgments (997) that a map sends
  // back for the interchanges it receives. The CSV to EDI writer never
  // changes it.
  int32_t acknowledgment = 0;

  friend bool operator==(const ControlNumbers&, const ControlNumbers&) = default;
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_X12_CONTROLNUMBERS_H_
