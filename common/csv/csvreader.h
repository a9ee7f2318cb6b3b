// The CSV reader of CSV to EDI and of the store's table import, and the
// quoting of CSV cells. It is written by hand because
// the rules are narrow and exact, and no library reads CSV quite this way:
//
// - the separator is always a comma;
// - a field may be enclosed in double quotes, and then holds commas, line
//   breaks and doubled quotes (one quote each);
// - leading spaces belong to the field; there are no comment lines;
// - empty lines are skipped; CR LF ends a line like LF, a CR before the end
//   of the input is dropped, and a CR anywhere else is data;
// - a double quote inside an unquoted field is an error;
// - every row must have as many fields as the first;
// - a UTF-8 byte-order mark at the start of the input is skipped.
//
// Errors name the line: "parse error on line 2, column 5: bare \" in
// non-quoted field", "record on line 3: wrong number of fields". Lines and
// columns count from 1; columns count bytes.
//
// The file is read through one buffer (fs::BufferedReader), a row at a time.
// Read reuses the strings of the row it is given, so it allocates nothing
// once the buffer and the strings have grown to the longest line and fields
// seen.
#ifndef TOVI_COMMON_CSV_CSVREADER_H_
#define TOVI_COMMON_CSV_CSVREADER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "common/fs/reader.h"

namespace csv {

// Appends text as one quoted cell. An inner double quote is doubled: left
// single it would end the cell early for every CSV reader.
void AppendQuoted(std::string* out, std::string_view text);

// Why a CSV file whose first line is first_line is not comma-separated:
// "the file looks semicolon-separated: its first line holds ';' and no
// comma; save it with commas", the same for tabs, or "the file's lines end
// in a carriage return alone; ...". Empty when the line gives no such sign.
std::string LayoutProblem(std::string_view first_line);

// Reads a whole table held in memory, by the rules above.
errs::Error ReadAll(std::string_view text, std::vector<std::vector<std::string>>* rows);

class CsvReader {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  // Opens the file at path through fs. On failure *out is null and the
  // error is the file system's ("open <path>: no such file or directory").
  static errs::Error Open(fs::FileSystem* fs, const std::string& path, std::unique_ptr<CsvReader>* out,
                          size_t buffer_size = kBufferSize);
  // Reads text held in memory; the text must outlive the reader.
  static std::unique_ptr<CsvReader> FromString(std::string_view text,
                                               size_t buffer_size = kBufferSize);

  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Reads the next row into *row, reusing its strings. Returns errs::EndOfInput()
  // (common/errs.h) after the last row, or a syntax, field-count or read error;
  // once an error is returned the reader stays at it.
  errs::Error Read(std::vector<std::string>* row);

  // The line on which the row returned last began.
  int64_t Line() const { return recLine_; }

  // err, when the file's first line shows that it is not comma-separated at
  // all, replaced by what it looks like instead, naming the file: "in.csv:
  // the file looks semicolon-separated: its first line holds ';' and no
  // comma; save it with commas". A semicolon- or tab-separated file or one
  // whose lines end in CR alone fails somewhere (a quote in the wrong place,
  // a row that does not fit the map), and that failure's own words would
  // mislead. Other errors, and every error of kinds other than
  // kInvalidData, come back unchanged.
  errs::Error Explain(const errs::Error& err) const;

 private:
  CsvReader(std::unique_ptr<fs::SequentialFile> file, size_t buffer_size);

  // The next line, with its LF (CR LF turned into LF) when it has one; empty
  // at the end of the input. The view lives until the next readLine.
  errs::Error readLine(std::string_view* line, bool* eof);
  errs::Error parseRecord(std::string_view line, std::vector<std::string>* row, size_t* nfields);
  errs::Error parseError(int64_t line, int64_t col, const char* what) const;

  std::string name_;       // base name of the file; empty for text in memory
  std::string firstLine_;  // the start of the first line, for Explain
  fs::BufferedReader in_;
  bool eof_ = false;
  int64_t numLine_ = 0;  // lines read so far
  int64_t recLine_ = 0;
  int64_t fieldsPerRecord_ = -1;  // set by the first row
  errs::Error sticky_;
};

}  // namespace csv

#endif  // TOVI_COMMON_CSV_CSVREADER_H_
