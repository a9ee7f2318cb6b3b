// The identifying qualifiers: for a segment that repeats with different
// meanings (N1 for the ship-to and the bill-to party, REF for each kind of
// reference, HL for each level of a shipment), the element whose code says
// which meaning an occurrence has. Its value becomes part of the group's key
// ("N1 ST", "HL S"), so each meaning gets its own group and columns.
//
// Only qualifier elements belong here. Elements that describe the data
// rather than name it (units of measure, product ID qualifiers, status,
// purpose and action codes, identification code qualifiers) must never split
// a segment: a partner may send EA on one PO1 line and CA on the next, and
// both lines belong in the same columns. A segment absent from the table is
// identified by its ID alone.
#ifndef TOVI_TRANSLATE_BUILDER_QUALIFIERS_H_
#define TOVI_TRANSLATE_BUILDER_QUALIFIERS_H_

#include <span>
#include <string_view>

namespace translate {

struct IdentifyingQualifier {
  std::string_view segment;
  int position;                // from 1
  std::string_view elementID;  // the dictionary's element at that position
};

// The whole table, sorted by segment ID.
std::span<const IdentifyingQualifier> IdentifyingQualifiers();

// The position of the segment's identifying qualifier; 0 when it has none.
int IdentifyingPosition(std::string_view segm_id);

}  // namespace translate

#endif  // TOVI_TRANSLATE_BUILDER_QUALIFIERS_H_
