// EDI to CSV: one X12 interchange into one CSV file, a row per repetition of
// the document's loops, with the map's mapped fields as columns.
//
//   std::unique_ptr<EdiParser> in;
//   if (errs::Error err = NewEdiParser(path, &in)) return err;
//   OutFile out;
//   if (errs::Error err = out.Create(out_path)) return err;
//   errs::Error err = TranslateEdiToCsv(map, dictionary, in.get(), &out, stop);
//   errs::Error close_err = out.Close();
#ifndef TOVI_TRANSP_EDI2CSV_EDI2CSV_H_
#define TOVI_TRANSP_EDI2CSV_EDI2CSV_H_

#include "common/errs.h"
#include "transp/dictionary/dictionary.h"
#include "transp/io/outfile.h"
#include "transp/io/stop.h"
#include "transp/maps/map.h"
#include "transp/x12/ediparser.h"

namespace transp {

// Reads every segment of input, sorts it into a fresh transaction structure
// (the dictionary names its group) and writes the values of the map's
// mapped fields as rows to out. Asks stop every 50 values and then returns
// errForceStop. Rows written before a failure stay in out; closing out is
// the caller's.
errs::Error TranslateEdiToCsv(const Map& m, Dictionary* dictionary, EdiParser* input, OutFile* out,
                              const StopCheck& stop);

}  // namespace transp

#endif  // TOVI_TRANSP_EDI2CSV_EDI2CSV_H_
