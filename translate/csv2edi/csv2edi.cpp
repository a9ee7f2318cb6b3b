#include "translate/csv2edi/csv2edi.h"

#include <memory>
#include <string>
#include <vector>

#include "translate/csv2edi/ediwriter.h"

namespace translate {

namespace {

// Data rows between two looks at the stop hand-off.
constexpr int64_t kStopCheckRows = 50;

// One interchange per data row, after the header row.
errs::Error WriteRows(EdiWriter* writer, csv::CsvReader* input, const StopCheck& stop) {
  CheckPoints check_points(stop, kStopCheckRows);
  std::vector<std::string> row;
  errs::Error err = input->Read(&row);  // the header
  while (!err) {
    err = input->Read(&row);
    if (err) break;
    if (errs::Error write_err = writer->Flush(row, input->Line())) return write_err;
    if (check_points.Passed()) return errs::Stopped();
  }
  return errs::IsEndOfInput(err) ? errs::Error() : err;
}

}  // namespace

errs::Error TranslateCsvToEdi(const Map& m, const ControlNumbers& from, csv::CsvReader* input, Sink* out,
                              const StopCheck& stop, ControlNumbers* used) {
  *used = from;
  std::unique_ptr<EdiWriter> writer;
  if (errs::Error err = NewEdiWriter(out, m, from, &writer)) return err;
  errs::Error err = WriteRows(writer.get(), input, stop);
  *used = writer->numbers();
  return err;
}

}  // namespace translate
