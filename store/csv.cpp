/*
 * Parses CSV text into rows of fields through csv::ReadAll.
 */
#include "store/csv.h"

#include "common/csv/csvreader.h"

namespace store {

errs::Error ReadCSV(std::string_view text, std::vector<std::vector<std::string>>* rows) {
  return csv::ReadAll(text, rows);
}

}  // namespace store
