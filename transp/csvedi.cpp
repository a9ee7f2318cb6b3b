// The CSV to EDI direction of the engine: one CSV file in, one X12 file out,
// one interchange per data row.
#include <filesystem>
#include <memory>
#include <vector>

#include "settingsfile/appdata.h"
#include "transp/csvreader.h"
#include "transp/edibuffer.h"
#include "transp/ediparser.h"
#include "transp/engine.h"

namespace transp {

namespace {

// Data rows between two looks at the stop hand-off.
constexpr int64_t kStopCheckRows = 50;

}  // namespace

errs::Error Engine::execCsvEdi(Map& m, const std::string& input, const std::string& out_dir, Proc* p) {
  std::unique_ptr<CsvReader> reader;
  if (errs::Error err = CsvReader::Open(input, &reader)) return err;

  std::string name = p->MacroOutput(m.OutputFile);
  const std::string out_path = settingsfile::joinPath(out_dir, name);
  OutFile out;
  if (errs::Error err = out.Create(out_path)) return err;
  std::unique_ptr<EdiBuffer> buf;
  if (errs::Error err = NewEdiBuffer(&out, m, &buf)) return err;

  // The first row is the header; its names are not compared with the map.
  std::vector<std::string> row;
  errs::Error err = reader->Read(&row);
  for (int64_t rows = 0; !err; ) {
    err = reader->Read(&row);
    if (err) break;
    if (errs::Error flush_err = buf->Flush(row, &m, reader->Line())) return flush_err;
    if (++rows % kStopCheckRows == 0 && stopRequested()) return errForceStop;
  }
  if (err != ErrEndOfInput) return err;

  // Every row reached the file when it was flushed; a failing close still
  // means the output may be incomplete. An input about to be deleted needs
  // its output on stable storage first.
  if (errs::Error close_err = out.Close(m.AutoDelete)) return close_err;
  p->Output = std::filesystem::path(out_path).filename().string();
  return errs::Error();
}

}  // namespace transp
