// The example CSV of a map: the layout that CSV to EDI reads with it, for a
// user to edit into real input.
#ifndef TOVI_TRANSLATE_EDI2CSV_EXAMPLE_H_
#define TOVI_TRANSLATE_EDI2CSV_EXAMPLE_H_

#include <string>

#include "translate/maps/map.h"

namespace translate {

// A map that keeps its sample's document (Map::SampleSegments) gives that
// document as EDI to CSV writes it with the map's mapped fields and their
// Use Previous and Combine Values (WriteSampleDocument): a header line,
// then one row per loop repetition, header values on the first row, every
// line ended by CR LF.
// Other maps (stored before maps kept their sample) give Map::ExampleCSV,
// the header and one row of sample values, without a final line feed.
std::string ExampleCsvFor(const Map& m);

}  // namespace translate

#endif  // TOVI_TRANSLATE_EDI2CSV_EXAMPLE_H_
