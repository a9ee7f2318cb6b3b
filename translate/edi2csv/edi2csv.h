// EDI to CSV: one X12 interchange into one CSV file, a row per repetition of
// the document's loops, with the map's mapped fields as columns.
//
//   std::unique_ptr<EdiParser> in;
//   if (errs::Error err = NewEdiParser(fs, path, &in)) return err;
//   OutFile out(fs);
//   if (errs::Error err = out.Create(out_path)) return err;
//   std::vector<std::string> warnings;
//   errs::Error err = TranslateEdiToCsv(map, dictionary, in.get(), &out, stop, &warnings);
//   errs::Error close_err = out.Close();
#ifndef TOVI_TRANSLATE_EDI2CSV_EDI2CSV_H_
#define TOVI_TRANSLATE_EDI2CSV_EDI2CSV_H_

#include <string>
#include <vector>

#include "common/errs.h"
#include "translate/dictionary/dictionary.h"
#include "translate/io/sink.h"
#include "translate/io/stop.h"
#include "translate/maps/map.h"
#include "translate/x12/ediparser.h"

namespace translate {

// Reads every segment of input, sorts it into a fresh transaction structure
// (the dictionary names its group) and writes the values of the map's
// mapped fields as rows to out. Asks stop every 50 values and then returns
// errs::Stopped(). Rows written before a failure stay in out; closing out is
// the caller's.
//
// Fails when an envelope is cut short (a header not closed by its trailer
// before the next header or the end) or a transaction set is not one the
// map admits (the ST01 values of its ST groups; any set when it has none).
//
// Data the map has no place for is unexpected: a segment whose group the
// map lacks (Map::FindGroupFor) or that the dictionary lacks, a value at a
// position the dictionary or the map's group has no field for or that the
// map has not decided on yet (TransField::Undecided), and a value that
// differs from an unmapped constant outside the envelope. A field the user
// unmapped drops its values by choice. When the map's OnUnexpected is Fail,
// the first unexpected value fails the file (kInvalidData), naming the
// file, the segment's number and line, the element, the value and how to
// take it; otherwise it is left out and counted.
//
// *warnings (when not null) gets a text, without file name, for trailers
// that disagree with their headers or counts and one listing the
// unexpected data left out, also when the translation fails.
errs::Error TranslateEdiToCsv(const Map& m, Dictionary* dictionary, EdiParser* input, Sink* out,
                              const StopCheck& stop, std::vector<std::string>* warnings);

// Writes to out what TranslateEdiToCsv writes for the document m keeps
// from its sample (Map::SampleSegments, translate/builder/sampledocument.h):
// each segment's values go through the same route to the row writer, with
// m's mapped fields as columns and their Use Previous and Combine Values as
// they are now. Fails only as out fails.
errs::Error WriteSampleDocument(const Map& m, Sink* out);

}  // namespace translate

#endif  // TOVI_TRANSLATE_EDI2CSV_EDI2CSV_H_
