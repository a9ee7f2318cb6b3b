// CSV to EDI: one CSV file in, one X12 file out, one complete interchange
// per data row.
//
//   std::unique_ptr<csv::CsvReader> in;
//   if (errs::Error err = csv::CsvReader::Open(fs, path, &in)) return err;
//   OutFile out(fs);
//   if (errs::Error err = out.Create(out_path)) return err;
//   ControlNumbers used;
//   errs::Error err = TranslateCsvToEdi(map, stored_numbers, in.get(), &out, stop, &used);
//   errs::Error close_err = out.Close();
#ifndef TOVI_TRANSLATE_CSV2EDI_CSV2EDI_H_
#define TOVI_TRANSLATE_CSV2EDI_CSV2EDI_H_

#include "common/csv/csvreader.h"
#include "common/errs.h"
#include "translate/io/sink.h"
#include "translate/io/stop.h"
#include "translate/maps/map.h"
#include "translate/x12/controlnumbers.h"

namespace translate {

// Skips the header row of input (its names are not compared with the map),
// then writes one interchange per data row of map m to out, numbered on
// from the control numbers from. *used is set on every way out to the last
// numbers of the rows written whole (from, when there were none); storing
// them is the caller's business. Asks stop every 50 data rows and then
// returns errs::Stopped(). What was written before a failure stays in out;
// closing out is the caller's.
errs::Error TranslateCsvToEdi(const Map& m, const ControlNumbers& from, csv::CsvReader* input, Sink* out,
                              const StopCheck& stop, ControlNumbers* used);

}  // namespace translate

#endif  // TOVI_TRANSLATE_CSV2EDI_CSV2EDI_H_
