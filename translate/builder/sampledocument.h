// The sample document a map keeps: the segments of the first transaction
// set of the sample it was built from, each with the values it gives the
// map's fields, so that EDI to CSV can write that document again with the
// fields mapped at any later time (translate/edi2csv/example.h).
#ifndef TOVI_TRANSLATE_BUILDER_SAMPLEDOCUMENT_H_
#define TOVI_TRANSLATE_BUILDER_SAMPLEDOCUMENT_H_

#include <cstddef>

#include "common/errs.h"
#include "translate/dictionary/dictionary.h"
#include "translate/maps/map.h"
#include "translate/x12/ediparser.h"

namespace translate {

// How much of a document a map keeps: the map record holds it, and a
// document of thousands of lines shows its layout in its first ones.
inline constexpr size_t kSampleValuesMax = 4000;
inline constexpr size_t kSampleTextMax = 128 * 1024;  // bytes of the values' text

// Reads input from its start through its first SE (or its end) into a fresh
// structure under m's KeyRule, as EDI to CSV does, and sets
// m->SampleSegments to one entry per segment placed in a group the map has
// (Map::FindGroupFor): the values the segment set there that are not empty,
// each under the GivenIndex of the map group's field for its element.
// Segments the dictionary or the map lack, and segments without a value,
// give no entry. Stops before the first segment whose values would take the
// document past kSampleValuesMax values or kSampleTextMax bytes, so that a
// longer document keeps its beginning. On a read error *m is left as it
// was.
errs::Error RecordSampleDocument(Dictionary* dictionary, EdiParser* input, Map* m);

}  // namespace translate

#endif  // TOVI_TRANSLATE_BUILDER_SAMPLEDOCUMENT_H_
