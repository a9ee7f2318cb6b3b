// The CSV reader of CSV to EDI on arbitrary text: reading from memory with
// the normal buffer, from memory with the smallest buffer and from a file
// must give the same rows, lines and error.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "common/csv/csvreader.h"
#include "translate/x12/ediparser.h"

namespace {

// Rows as one text: line, fields and the final error.
std::string ReadAll(csv::CsvReader* r) {
  std::string out;
  std::vector<std::string> row;
  errs::Error err;
  size_t width = 0;
  int64_t line = 0;
  while (!(err = r->Read(&row))) {
    if (width == 0) width = row.size();
    if (row.size() != width) fuzz::Fail("rows of different widths", out);
    if (r->Line() <= line) fuzz::Fail("line numbers do not grow", out);
    line = r->Line();
    out += std::to_string(line) + ":";
    for (const std::string& f : row) out += std::to_string(f.size()) + "=" + f + ";";
    out += "\n";
  }
  out += errs::IsEndOfInput(err) ? std::string("EOF") : "error " + err.Message();
  // The reader stays at its error.
  if (r->Read(&row).Message() != err.Message()) fuzz::Fail("error not kept", out);
  return out;
}

}  // namespace

TOVI_FUZZ_TARGET(csvreader) {
  std::string_view text = fuzz::AsText(data, size);
  std::string big = ReadAll(csv::CsvReader::FromString(text).get());
  std::string small = ReadAll(csv::CsvReader::FromString(text, 1).get());
  if (big != small) fuzz::Fail("buffer size changes the rows", big + "\n--- small buffer:\n" + small);
  std::string path = fuzz::WriteScratch("in.csv", text);
  std::unique_ptr<csv::CsvReader> r;
  if (errs::Error err = csv::CsvReader::Open(::fs::PosixFileSystem(), path, &r, 1)) fuzz::Fail("open", err.Message());
  std::string file = ReadAll(r.get());
  if (file != big) fuzz::Fail("file and memory differ", big + "\n--- file:\n" + file);
  return 0;
}
