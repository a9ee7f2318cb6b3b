#include "api/v1/kvo/csv.h"

namespace kvo {
namespace {

class CSVParser {
 public:
  explicit CSVParser(std::string_view text) : text_(text) {}

  errs::Error ReadAll(std::vector<std::vector<std::string>>* rows) {
    std::vector<std::string> row;
    while (SkipEmptyLines()) {
      const int row_line = line_;
      row.clear();
      if (errs::Error err = ReadRow(&row)) return err;
      if (!rows->empty() && row.size() != rows->front().size()) {
        return errs::Errorf("record on line %d: wrong number of fields", row_line);
      }
      rows->push_back(row);
    }
    return errs::Error();
  }

 private:
  bool AtEnd() const { return i_ >= text_.size(); }

  // Consumes a line break at the current position.
  bool TakeLineBreak() {
    if (!AtEnd() && text_[i_] == '\n') {
      i_++;
    } else if (text_.substr(i_, 2) == "\r\n") {
      i_ += 2;
    } else {
      return false;
    }
    line_++;
    return true;
  }

  bool SkipEmptyLines() {
    while (TakeLineBreak()) {
    }
    return !AtEnd();
  }

  errs::Error ReadRow(std::vector<std::string>* row) {
    while (true) {
      std::string field;
      const bool quoted = !AtEnd() && text_[i_] == '"';
      errs::Error err = quoted ? ReadQuoted(&field) : ReadPlain(&field);
      if (err) return err;
      row->push_back(std::move(field));
      if (AtEnd() || TakeLineBreak()) return errs::Error();
      i_++;  // the comma
    }
  }

  errs::Error ReadPlain(std::string* field) {
    size_t start = i_;
    while (!AtEnd() && text_[i_] != ',' && text_[i_] != '\n') i_++;
    size_t end = i_;
    if (!AtEnd() && text_[i_] == '\n' && end > start && text_[end - 1] == '\r') {
      end--;
      i_--;  // leave the CRLF to TakeLineBreak
    }
    std::string_view s = text_.substr(start, end - start);
    size_t quote = s.find('"');
    if (quote != std::string_view::npos) {
      return errs::Errorf("parse error on line %d, column %d: bare \" in non-quoted field", line_,
                          static_cast<int>(Column(start + quote)));
    }
    field->assign(s);
    return errs::Error();
  }

  errs::Error ReadQuoted(std::string* field) {
    const int start_line = line_;
    const size_t quote_pos = i_;
    i_++;  // the opening quote
    while (!AtEnd()) {
      char c = text_[i_];
      if (c == '"') {
        if (text_.substr(i_, 2) == "\"\"") {
          field->push_back('"');
          i_ += 2;
          continue;
        }
        i_++;
        if (AtEnd() || text_[i_] == ',' || text_[i_] == '\n' || text_.substr(i_, 2) == "\r\n") return errs::Error();
        break;
      }
      if (text_.substr(i_, 2) == "\r\n") {
        field->push_back('\n');
        i_ += 2;
        line_++;
        continue;
      }
      if (c == '\n') line_++;
      field->push_back(c);
      i_++;
    }
    // A field still open at the end of the text is reported where it began.
    const bool open_at_end = AtEnd();
    return errs::Errorf("parse error on line %d, column %d: extraneous or missing \" in quoted-field",
                        open_at_end ? start_line : line_, static_cast<int>(Column(open_at_end ? quote_pos : i_)));
  }

  size_t Column(size_t pos) const {
    size_t nl = text_.rfind('\n', pos == 0 ? 0 : pos - 1);
    size_t line_start = (nl == std::string_view::npos || nl >= pos) ? 0 : nl + 1;
    return pos - line_start + 1;
  }

  std::string_view text_;
  size_t i_ = 0;
  int line_ = 1;
};

}  // namespace

errs::Error ReadCSV(std::string_view text, std::vector<std::vector<std::string>>* rows) {
  rows->clear();
  return CSVParser(text).ReadAll(rows);
}

}  // namespace kvo
