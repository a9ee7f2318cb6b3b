// CSV to EDI: one CSV file in, one X12 file out, one complete interchange
// per data row.
//
//   std::unique_ptr<csv::CsvReader> in;
//   if (errs::Error err = csv::CsvReader::Open(fs, path, &in)) return err;
//   OutFile out(fs);
//   if (errs::Error err = out.Create(out_path)) return err;
//   CsvEdiResult result;
//   errs::Error err = TranslateCsvToEdi(map, stored_numbers, in.get(), &out, stop, &result);
//   errs::Error close_err = out.Close();
//   ... result.rows == 0: nothing was written, and nothing need be published
#ifndef TOVI_TRANSLATE_CSV2EDI_CSV2EDI_H_
#define TOVI_TRANSLATE_CSV2EDI_CSV2EDI_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/csv/csvreader.h"
#include "common/errs.h"
#include "translate/io/sink.h"
#include "translate/io/stop.h"
#include "translate/maps/map.h"
#include "translate/x12/controlnumbers.h"

namespace translate {

// What one file gave.
struct CsvEdiResult {
  // The last control numbers of the rows written whole (the numbers the
  // translation started from, when there were none); storing them is the
  // caller's business.
  ControlNumbers used;
  int64_t rows = 0;  // data rows written, one interchange each
};

// Writes one interchange per data row of input to out, with map m, numbered
// on from the control numbers from; *result is set on every way out.
//
// The first row is the header. When m matches columns by name, each mapped
// field's column is the header cell holding its GivenName (surrounding
// blanks trimmed; empty cells at the end of the header stand for no column,
// and their columns must stay empty; a name the map holds more than once is
// matched by its place among its namesakes): a mapped field the header
// lacks, or a header cell naming no column of the map, fails the file, and a
// first row that names no column at all is "the first row is not the header
// of map <name>". By position, the header is skipped and the k-th mapped
// field takes column k. Either way a row whose cells are all empty or
// blank is skipped.
//
// Asks stop every 50 data rows and then returns errs::Stopped(). What was
// written before a failure stays in out; closing out is the caller's.
errs::Error TranslateCsvToEdi(const Map& m, const ControlNumbers& from, csv::CsvReader* input, Sink* out,
                              const StopCheck& stop, CsvEdiResult* result);

// Where the header row holds each of m's mapped fields by name: (*from)[k]
// is the column, from 0, of the k-th mapped field. The rules and errors are
// TranslateCsvToEdi's.
errs::Error MatchHeader(const Map& m, const std::vector<std::string>& header, std::vector<int>* from);

}  // namespace translate

#endif  // TOVI_TRANSLATE_CSV2EDI_CSV2EDI_H_
