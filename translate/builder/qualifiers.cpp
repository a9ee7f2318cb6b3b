#include "translate/builder/qualifiers.h"

#include <algorithm>

namespace translate {

namespace {

// Element IDs: 98 entity identifier, 128 reference identification
// qualifier, 374 date/time qualifier, 432 date qualifier, 735 hierarchical
// level code, 366 contact function, 522 amount qualifier, 673 quantity
// qualifier, 738 measurement qualifier, 363 note reference, 88 marks and
// numbers qualifier, 1270 code list qualifier, 1033 claim adjustment group;
// and 143, the transaction set identifier, which keeps the ST of an invoice
// apart from that of an order in a sample holding both (a map admits the
// transaction sets its ST groups name). Keep sorted by segment ID.
constexpr IdentifyingQualifier kTable[] = {
    {"AMT", 1, "522"},  {"CAS", 1, "1033"}, {"CID", 1, "738"}, {"CUR", 1, "98"},  {"DTM", 1, "374"},
    {"DTP", 1, "374"},  {"ENT", 2, "98"},   {"G61", 1, "366"}, {"G62", 1, "432"}, {"HL", 3, "735"},
    {"III", 1, "1270"}, {"L11", 2, "128"},  {"LQ", 1, "1270"}, {"MAN", 1, "88"},  {"MEA", 2, "738"},
    {"MTX", 1, "363"},  {"N1", 1, "98"},    {"N9", 1, "128"},  {"NM1", 1, "98"},  {"NTE", 1, "363"},
    {"NX1", 1, "98"},   {"PAM", 1, "673"},  {"PER", 1, "366"}, {"QTY", 1, "673"}, {"REF", 1, "128"},
    {"RMR", 1, "128"},  {"ST", 1, "143"},
};

constexpr bool IsSorted() {
  for (size_t i = 1; i < std::size(kTable); i++) {
    if (!(kTable[i - 1].segment < kTable[i].segment)) return false;
  }
  return true;
}
static_assert(IsSorted(), "the table is searched by halves");

}  // namespace

std::span<const IdentifyingQualifier> IdentifyingQualifiers() { return kTable; }

int IdentifyingPosition(std::string_view segm_id) {
  const auto* it = std::lower_bound(std::begin(kTable), std::end(kTable), segm_id,
                                    [](const IdentifyingQualifier& q, std::string_view s) { return q.segment < s; });
  return it != std::end(kTable) && it->segment == segm_id ? it->position : 0;
}

}  // namespace translate
