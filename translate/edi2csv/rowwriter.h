// The CSV row writer of EDI to CSV: turns a stream of (column, value) pairs
// into rows, one per repetition of a loop in the document, built straight
// in the sink's buffer.
//
//   OutFile out(fs);
//   if (errs::Error err = out.Create(path)) return err;
//   CsvRowWriter csv(&out);
//   csv.SetField(3, "BEG_PONumber", true, false);   // every column first
//   ...
//   if (errs::Error err = csv.SetValue(3, "P1", ":")) return err;
//   ...
//   errs::Error err = csv.Flush();                  // the last row
//   errs::Error close_err = out.Close();
//
// A value for a column that is already filled, or that stands before the
// column filled last, writes out the current row first, unless the column
// combines its values. "Before" is the order in which the columns were
// declared (the map's order); the index only names a column, so a field
// added to a map later, with a number above all others, still cuts rows
// where it stands. Every cell is quoted (an inner double quote doubled),
// cells are separated by commas and every line ends with CR LF.
#ifndef TOVI_TRANSLATE_EDI2CSV_ROWWRITER_H_
#define TOVI_TRANSLATE_EDI2CSV_ROWWRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/errs.h"
#include "translate/io/sink.h"
#include "translate/maps/map.h"

namespace translate {

// One column of the row writer.
struct CsvColumn {
  std::string name;  // header text
  std::string val;   // value in the current row
  std::string prev;  // last non-empty value written in an earlier row
  bool usePrev = false;
  bool combineVal = false;
  // The occurrences of its segment that val stands for, one part each, once
  // an occurrence in the current row had a value (SetOccurrence).
  int32_t parts = 0;
};

class CsvRowWriter {
 public:
  explicit CsvRowWriter(Sink* w) : w(w) {}
  CsvRowWriter(const CsvRowWriter&) = delete;
  CsvRowWriter& operator=(const CsvRowWriter&) = delete;

  // Declares a column with the field's GivenIndex; columns are written and
  // ordered as declared. Declaring an index again renames that column and
  // writes it once more, keeping its first place in the order.
  void SetField(int32_t index, const std::string& name, bool use_prev, bool combine);
  // Places a value in the current row, writing the row first when the
  // column is taken (or stands before the column of the value placed last)
  // and does not combine. Throws std::logic_error for an index never
  // declared.
  errs::Error SetValue(int32_t index, std::string_view value, std::string_view sep);
  // Places the values of one occurrence of a segment whose columns all
  // combine: indices[k] takes values[k], empty where the occurrence has
  // none. Part j of each cell comes from occurrence j of the segment in the
  // current row: a cell's first value follows one empty part for each
  // occurrence before it, and an occurrence without a value adds an empty
  // part to the cells that have one. So every filled cell holds one part
  // per occurrence and splits back into them; a cell no occurrence filled
  // stays empty, and an occurrence without any value counts for none.
  // Never writes the row. Throws std::logic_error for an index
  // never declared.
  errs::Error SetOccurrence(const std::vector<int32_t>& indices, const std::vector<std::string_view>& values,
                            std::string_view sep);
  // Writes the header line if it is not written yet, then the current row,
  // and offers both to the sink.
  errs::Error Flush();

 private:
  void writeHeader();
  // The column of a declared index; throws std::logic_error for another.
  CsvColumn& column(int32_t index, int64_t* pos);
  // Position in fields of a declared index; -1 when none.
  int64_t slot(int32_t index) const {
    if (index >= 0 && index < kDenseLimit) {
      return static_cast<size_t>(index) < dense_.size() ? static_cast<int64_t>(dense_[index]) - 1 : -1;
    }
    auto it = sparse_.find(index);
    return it == sparse_.end() ? -1 : static_cast<int64_t>(it->second);
  }

  Sink* w;  // not owned
  bool namesDone = false;
  std::vector<CsvColumn> fields;  // one per declared index, in the order declared
  // Position in fields of the value placed last; kept across rows. -1
  // before the first value, so that no column stands before it.
  int64_t lastPos_ = -1;
  // Column index -> position in fields + 1 (0: none). Indices are running
  // numbers, so a vector finds a column in one step; an index beyond it (a
  // hand-edited map) goes to the map instead.
  static constexpr int32_t kDenseLimit = 1 << 16;
  std::vector<uint32_t> dense_;
  std::unordered_map<int32_t, size_t> sparse_;
  // Output order, as positions in fields: a declared column always exists,
  // so writing a row needs no lookup.
  std::vector<size_t> seq;
};

// Declares the columns of m's CSV: one per mapped field, in map order, with
// the field's GivenName, Use Previous and Combine Values.
void DeclareMappedColumns(const Map& m, CsvRowWriter* csv);

}  // namespace translate

#endif  // TOVI_TRANSLATE_EDI2CSV_ROWWRITER_H_
