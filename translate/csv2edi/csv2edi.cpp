#include "translate/csv2edi/csv2edi.h"

#include <memory>
#include <string>
#include <vector>

#include "translate/csv2edi/ediwriter.h"

namespace translate {

namespace {

// Data rows between two looks at the stop hand-off.
constexpr int64_t kStopCheckRows = 50;

}  // namespace

errs::Error TranslateCsvToEdi(Map* m, csv::CsvReader* input, Sink* out, const StopCheck& stop) {
  std::unique_ptr<EdiWriter> writer;
  if (errs::Error err = NewEdiWriter(out, *m, &writer)) return err;
  CheckPoints check_points(stop, kStopCheckRows);
  std::vector<std::string> row;
  errs::Error err = input->Read(&row);  // the header
  while (!err) {
    err = input->Read(&row);
    if (err) break;
    if (errs::Error write_err = writer->Flush(row, m, input->Line())) return write_err;
    if (check_points.Passed()) return errs::Stopped();
  }
  return errs::IsEndOfInput(err) ? errs::Error() : err;
}

}  // namespace translate
