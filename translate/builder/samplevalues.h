// The sample document a map keeps: the values of the first transaction set
// of the sample it was built from, as EDI to CSV would hand them to its row
// writer were every field of the map mapped. An example CSV made from them
// (translate/edi2csv/example.h) with the fields mapped at that time is
// then what EDI to CSV writes for that document.
#ifndef TOVI_TRANSLATE_BUILDER_SAMPLEVALUES_H_
#define TOVI_TRANSLATE_BUILDER_SAMPLEVALUES_H_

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
// structure under m's KeyRule, and sets m->SampleValues to the values of
// each segment in turn that EDI to CSV routes to the fields of m
// (ValueRoute), every field of the map taken as mapped: not empty, in the
// order of the map group's fields. Segments that the dictionary or the map
// lack give nothing, as they give EDI to CSV no column. Stops before the
// first segment whose values would take the list past kSampleValuesMax
// values or kSampleTextMax bytes, so that a longer document keeps its
// beginning. On a read error *m is left as it was.
errs::Error RecordSampleValues(Dictionary* dictionary, EdiParser* input, Map* m);

}  // namespace translate

#endif  // TOVI_TRANSLATE_BUILDER_SAMPLEVALUES_H_
