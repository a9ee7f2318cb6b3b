// A small reader of CSV tables for ImportCSV.
#ifndef TOVI_STORE_CSV_H_
#define TOVI_STORE_CSV_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/errs.h"

namespace store {

// Reads a whole table: fields separated by commas, rows by LF or CRLF,
// empty lines skipped. A field in double quotes may hold commas, line breaks
// and doubled quotes (""). Every row must have as many fields as the first.
errs::Error ReadCSV(std::string_view text, std::vector<std::vector<std::string>>* rows);

}  // namespace store

#endif  // TOVI_STORE_CSV_H_
