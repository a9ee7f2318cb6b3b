#include "api/v1/kvo/csv.h"

#include "common/csv/csvreader.h"

namespace kvo {

errs::Error ReadCSV(std::string_view text, std::vector<std::vector<std::string>>* rows) {
  return csv::ReadAll(text, rows);
}

}  // namespace kvo
