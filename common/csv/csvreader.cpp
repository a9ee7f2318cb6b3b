/*
 * Reads comma-separated rows from a sequential file or from text in memory through one buffered
 * reader, and quotes cells for writing. Read skips empty lines, notes the line where the record
 * starts, and hands that line to parseRecord. parseRecord splits the fields and, for a quoted
 * field holding line breaks, pulls further lines through readLine itself. readLine hands out views
 * into the buffer that die at its next call, so each piece is copied into the row's strings before
 * the next line is asked for. The first error is kept in sticky_, and Explain rewords content
 * errors using the saved first line.
 */
#include "common/csv/csvreader.h"

#include <cstring>
#include <utility>

#include "common/path.h"

namespace csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
const char kBareQuote[] = "bare \" in non-quoted field";
const char kQuote[] = "extraneous or missing \" in quoted-field";
// As much of the first line as is kept to tell what kind of file it is.
constexpr size_t kKeptFirstLine = 4096;

// 1 when the line ends with its line feed.
size_t LengthNL(std::string_view line) { return !line.empty() && line.back() == '\n' ? 1 : 0; }

// The next field of *row, emptied, reusing the string that stood there.
std::string& NextField(std::vector<std::string>* row, size_t* n) {
  // Strings left from the previous row are reused and keep their capacity; past them a new string
  // is appended. *n counts the fields of the current row, and Read later trims the row to that
  // count.
  if (*n < row->size()) {
    std::string& s = (*row)[(*n)++];
    s.clear();
    return s;
  }
  (*n)++;
  return row->emplace_back();
}

}  // namespace

CsvReader::CsvReader(std::unique_ptr<fs::SequentialFile> file, size_t buffer_size)
    : in_(std::move(file), buffer_size) {}

CsvReader::~CsvReader() = default;

errs::Error CsvReader::Open(fs::FileSystem* fs, const std::string& path, std::unique_ptr<CsvReader>* out,
                            size_t buffer_size) {
  out->reset();
  std::unique_ptr<fs::SequentialFile> file;
  if (errs::Error err = fs->NewSequentialFile(path, &file)) return err;
  out->reset(new CsvReader(std::move(file), buffer_size));
  (*out)->name_ = paths::BaseName(path);
  return errs::Error();
}

std::unique_ptr<CsvReader> CsvReader::FromString(std::string_view text, size_t buffer_size) {
  return std::unique_ptr<CsvReader>(new CsvReader(fs::NewStringFile(text), buffer_size));
}

errs::Error CsvReader::readLine(std::string_view* line, bool* eof) {
  size_t scanned = 0;  // unread bytes known to hold no line feed
  for (;;) {
    // Each pass searches the unread bytes from offset scanned for a line feed, so after a refill
    // the search goes on where it stopped instead of from the start.
    char* start = in_.data();
    size_t avail = in_.size();
    auto* nl = static_cast<char*>(std::memchr(start + scanned, '\n', avail - scanned));
    size_t n;
    if (nl != nullptr) {
      n = static_cast<size_t>(nl - start) + 1;
      // CR LF becomes LF in place: for "a,b\r\n" n is 5, start[3] is overwritten with LF and n
      // drops to 4, giving the view "a,b\n".
      in_.Consume(n);
      if (n >= 2 && start[n - 2] == '\r') {
        start[n - 2] = '\n';
        n--;
      }
    } else if (eof_) {
      // With no line feed left at the end of the input, the rest is the last line. Nothing left
      // means end of input, with eof set and numLine_ unchanged.
      n = avail;
      in_.Consume(n);
      if (n == 0) {
        *eof = true;
        *line = std::string_view();
        return errs::Error();
      }
      if (start[n - 1] == '\r') n--;  // a CR before the end of the input is dropped
    } else {
      // Everything unread has been searched without finding a line feed, so refill and search only
      // the bytes that arrive.
      scanned = avail;
      if (errs::Error err = in_.Fill(&eof_)) return err;
      continue;
    }
    // Counts physical lines, including empty lines that Read skips and lines inside a quoted
    // field.
    numLine_++;
    *eof = false;
    *line = std::string_view(start, n);
    // Spreadsheets start their CSV files with a UTF-8 byte-order mark; it is
    // no part of the first field.
    if (numLine_ == 1 && line->starts_with(kByteOrderMark)) line->remove_prefix(kByteOrderMark.size());
    // Copied because the view dies at the next readLine. It is taken after the mark is removed,
    // even when the first line is empty.
    if (numLine_ == 1) firstLine_.assign(line->substr(0, kKeptFirstLine));
    return errs::Error();
  }
}

errs::Error CsvReader::parseError(int64_t line, int64_t col, const char* what) const {
  if (line != recLine_) {
    return errs::Errorf(errs::Kind::kInvalidData, "record on line %lld; parse error on line %lld, column %lld: %s",
                        static_cast<long long>(recLine_), static_cast<long long>(line),
                        static_cast<long long>(col), what);
  }
  return errs::Errorf(errs::Kind::kInvalidData, "parse error on line %lld, column %lld: %s",
                      static_cast<long long>(line), static_cast<long long>(col), what);
}

errs::Error CsvReader::parseRecord(std::string_view line, std::vector<std::string>* row,
                                   size_t* nfields) {
  // n counts the fields filled so far; col is the 1-based byte column, within the current physical
  // line, of the first byte of line.
  size_t n = 0;
  int64_t col = 1;
  for (;;) {
    if (line.empty() || line[0] != '"') {
      size_t comma = line.find(',');
      // An unquoted field runs to the next comma, or to the end of the line less its line feed; a
      // CR left inside it is data.
      std::string_view field = comma == std::string_view::npos
                                   ? line.substr(0, line.size() - LengthNL(line))
                                   : line.substr(0, comma);
      size_t quote = field.find('"');
      if (quote != std::string_view::npos) {
        // For "xy,ab\"c" the second field starts at col 4 and its quote lies at offset 2, so the
        // error names column 6.
        return parseError(numLine_, col + static_cast<int64_t>(quote), kBareQuote);
      }
      NextField(row, &n).assign(field);
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
      col += static_cast<int64_t>(comma) + 1;
      continue;
    }

    // A quoted field, perhaps over several lines.
    std::string& field = NextField(row, &n);
    // Skips the opening quote; the text is then gathered piece by piece until a closing quote is
    // followed by a comma or by the end of the line.
    line.remove_prefix(1);
    col++;
    bool more_fields = false;
    for (;;) {
      size_t quote = line.find('"');
      if (quote != std::string_view::npos) {
        field.append(line.substr(0, quote));
        line.remove_prefix(quote + 1);
        col += static_cast<int64_t>(quote) + 1;
        if (!line.empty() && line[0] == '"') {  // "" stands for one quote
          field.push_back('"');
          line.remove_prefix(1);
          col++;
        } else if (!line.empty() && line[0] == ',') {
          line.remove_prefix(1);
          col++;
          more_fields = true;
          break;
        } else if (LengthNL(line) == line.size()) {  // end of the record
          break;
        } else {
          // col - 1 is the column of the closing quote: in "\"abc\"x,1" that quote stands at
          // column 5.
          return parseError(numLine_, col - 1, kQuote);
        }
      } else if (!line.empty()) {
        // The line break belongs to the field; go on with the next line.
        field.append(line);
        col += static_cast<int64_t>(line.size());
        bool eof;
        if (errs::Error err = readLine(&line, &eof)) return err;
        if (!line.empty()) col = 1;
      } else {
        return parseError(numLine_, col, kQuote);  // the input ends inside quotes
      }
    }
    // A closing quote followed by a comma goes round again for the next field, which may be quoted
    // or not.
    if (!more_fields) break;
  }
  *nfields = n;
  return errs::Error();
}

errs::Error CsvReader::Read(std::vector<std::string>* row) {
  // Once set, sticky_ answers every later call, end of input included.
  if (sticky_) return sticky_;
  std::string_view line;
  for (;;) {
    bool eof;
    if (errs::Error err = readLine(&line, &eof)) return sticky_ = err;
    if (eof) return sticky_ = errs::EndOfInput();
    // A line holding only its line feed is skipped, and that includes "\r\n" once CR LF has been
    // folded. A line holding " \n" is a one-field row.
    if (line.size() != LengthNL(line)) break;  // empty lines are skipped
  }
  recLine_ = numLine_;
  size_t n = 0;
  if (errs::Error err = parseRecord(line, row, &n)) return sticky_ = err;
  // Drops strings that a longer earlier row left behind.
  row->resize(n);
  // The first row read fixes the field count. A later row that differs fails, though its fields
  // are already in *row.
  if (fieldsPerRecord_ < 0) {
    fieldsPerRecord_ = static_cast<int64_t>(n);
  } else if (static_cast<int64_t>(n) != fieldsPerRecord_) {
    return sticky_ = errs::Errorf(errs::Kind::kInvalidData, "record on line %lld: wrong number of fields",
                                  static_cast<long long>(recLine_));
  }
  return errs::Error();
}

std::string LayoutProblem(std::string_view first_line) {
  // The line feed readLine may have kept is dropped before the checks.
  if (!first_line.empty() && first_line.back() == '\n') first_line.remove_suffix(1);
  // The reader has turned CR LF into LF and dropped a CR at the end of the
  // input: a CR left inside the first line ended a line for its writer.
  if (first_line.find('\r') != std::string_view::npos) {
    return "the file's lines end in a carriage return alone; save it with CR LF or LF line ends";
  }
  // Any comma means no advice, so "PO;x,Date" gives none. The CR check runs first because a file
  // whose lines end in CR alone reads as one long first line, commas included.
  if (first_line.find(',') != std::string_view::npos) return "";
  if (first_line.find(';') != std::string_view::npos) {
    return "the file looks semicolon-separated: its first line holds ';' and no comma; save it with commas";
  }
  if (first_line.find('\t') != std::string_view::npos) {
    return "the file looks tab-separated: its first line holds tabs and no comma; save it with commas";
  }
  return "";
}

errs::Error CsvReader::Explain(const errs::Error& err) const {
  // Read, write and other errors say nothing about the layout and pass unchanged.
  if (!err.Is(errs::Kind::kInvalidData)) return err;
  const std::string what = LayoutProblem(firstLine_);
  if (what.empty()) return err;
  return name_.empty() ? errs::Error(errs::Kind::kInvalidData, what) : errs::InvalidData(name_, 0, what);
}

void AppendQuoted(std::string* out, std::string_view text) {
  // An empty cell is written as two quotes.
  if (text.empty()) {
    out->append("\"\"", 2);
    return;
  }
  out->push_back('"');
  for (;;) {
    // Each run up to and including a quote is copied, then one more quote doubles it: a"b becomes
    // "a""b".
    const void* q = std::memchr(text.data(), '"', text.size());
    if (q == nullptr) break;
    const size_t n = static_cast<size_t>(static_cast<const char*>(q) - text.data()) + 1;
    out->append(text.data(), n);
    out->push_back('"');
    text.remove_prefix(n);
  }
  out->append(text);
  out->push_back('"');
}

errs::Error ReadAll(std::string_view text, std::vector<std::vector<std::string>>* rows) {
  rows->clear();
  std::unique_ptr<CsvReader> reader = CsvReader::FromString(text);
  std::vector<std::string> row;
  errs::Error err;
  while (!(err = reader->Read(&row))) rows->push_back(row);
  // End of input counts as success; any other error comes back with the rows read before it.
  return errs::IsEndOfInput(err) ? errs::Error() : err;
}

}  // namespace csv
