// The texts that list and show print about maps.
#ifndef TOVI_TOVIMAP_DESCRIBE_H_
#define TOVI_TOVIMAP_DESCRIBE_H_

#include <string>

#include "translate/maps/map.h"
#include "translate/maps/mapstore.h"

namespace tovimap {

// "EDI to CSV" or "CSV to EDI"; any TransType other than 0 runs as CSV to EDI.
const char* DirectionText(translate::Direction trans_type);

// One line for list: ID, name, direction, input folder, output folder,
// separated by tabs, with a final line feed.
std::string ListLine(const translate::Map& m);

// The line of list for a damaged map: its ID, a tab and "(damaged record at
// offset N: reason)", with a final line feed.
std::string DamagedLine(const translate::DamagedMap& d);

// The map's settings, one "Key: value" line each (the error folder is the one
// in use, "/in/failed (default)" when the map names none; "Rows:", how a CSV
// to EDI map reads its rows, only for such maps), an empty line, then a
// table of every group and field: GivenIndex, mapped, use previous, combine
// (x or -; ? for a position not decided yet), segment, position, element
// name and the quoted sample value. A group's line holds its GivenIndex and
// MetaID. Control numbers that are damaged show as such, not as numbers.
std::string ShowText(const translate::Map& m, bool numbers_damaged = false);

}  // namespace tovimap

#endif  // TOVI_TOVIMAP_DESCRIBE_H_
