/*
 * Turns declared columns and incoming values into CSV rows in the sink's buffer. SetField declares
 * the columns, SetValue and SetOccurrence fill the current row, and Flush writes the header once
 * and then the row, pushing each line to the sink. SetValue cuts rows by comparing a column's
 * declared position with lastPos_, the position filled last, while SetOccurrence only appends.
 * Flush moves each non-empty value into prev for Use Previous.
 */
#include "translate/edi2csv/rowwriter.h"

#include "common/csv/csvreader.h"

#include <algorithm>
#include <stdexcept>

namespace translate {

namespace {

constexpr std::string_view kLineEnding = "\r\n";

}  // namespace

// ---- CsvRowWriter

void CsvRowWriter::SetField(int32_t index, const std::string& name, bool use_prev, bool combine) {
  int64_t pos = slot(index);
  if (pos < 0) {
    pos = static_cast<int64_t>(fields.size());
    fields.emplace_back();
    if (index >= 0 && index < kDenseLimit) {
      if (dense_.size() <= static_cast<size_t>(index)) dense_.resize(static_cast<size_t>(index) + 1);
      // Position plus one, so the zeros a resize adds mean no column.
      dense_[index] = static_cast<uint32_t>(pos + 1);
    } else {
      sparse_.emplace(index, static_cast<size_t>(pos));
    }
  }
  CsvColumn& c = fields[pos];
  c.name = name;
  c.usePrev = use_prev;
  c.combineVal = combine;
  // Pushed on every call, so a redeclared index is written twice per row.
  seq.push_back(static_cast<size_t>(pos));
}

CsvColumn& CsvRowWriter::column(int32_t index, int64_t* pos) {
  *pos = slot(index);
  if (*pos < 0) throw std::logic_error(errs::Sprintf("SetValue index missing in the buff.fields: %d", index));
  return fields[static_cast<size_t>(*pos)];
}

errs::Error CsvRowWriter::SetValue(int32_t index, std::string_view value, std::string_view sep) {
  int64_t pos;
  CsvColumn& c = column(index, &pos);
  // With positions c1=0 and c3=2, placing c3 then c1 sets before_last and writes the c3 row first.
  const bool before_last = pos < lastPos_;
  lastPos_ = pos;
  if (!c.val.empty() || before_last) {
    if (c.combineVal) {
      // Appends even to an empty cell, so a value placed after a later column begins with the
      // separator.
      c.val.append(sep);
      c.val.append(value);
      return errs::Error();
    }
    if (errs::Error err = Flush()) return err;
  }
  c.val.assign(value);
  return errs::Error();
}

errs::Error CsvRowWriter::SetOccurrence(const std::vector<int32_t>& indices,
                                        const std::vector<std::string_view>& values, std::string_view sep) {
  if (std::all_of(values.begin(), values.end(), [](std::string_view v) { return v.empty(); })) {
    return errs::Error();  // nothing of it comes back from the CSV
  }
  int64_t pos;
  int32_t before = 0;  // occurrences of the segment already in the row
  for (int32_t index : indices) before = std::max(before, column(index, &pos).parts);
  for (size_t k = 0; k < indices.size(); k++) {
    CsvColumn& c = column(indices[k], &pos);
    // A cell that no occurrence has filled stays empty instead of gaining separators.
    if (values[k].empty() && c.parts == 0) continue;
    // Pads with one empty part for each earlier occurrence the cell missed: with parts 0 and
    // before 2, two separators precede the value.
    for (int32_t n = std::max(c.parts, 1); n <= before; n++) c.val.append(sep);
    c.val.append(values[k]);
    c.parts = before + 1;
    if (!values[k].empty()) lastPos_ = pos;
  }
  return errs::Error();
}

void CsvRowWriter::writeHeader() {
  std::string& out = w->buf();
  for (size_t i = 0; i < seq.size(); i++) {
    if (i > 0) out.push_back(',');
    csv::AppendQuoted(&out, fields[seq[i]].name);
  }
  out.append(kLineEnding);
}

errs::Error CsvRowWriter::Flush() {
  if (!namesDone) {
    writeHeader();
    if (errs::Error err = w->Push()) return err;
    namesDone = true;
  }
  std::string& out = w->buf();
  for (size_t i = 0; i < seq.size(); i++) {
    if (i > 0) out.push_back(',');
    CsvColumn& c = fields[seq[i]];
    csv::AppendQuoted(&out, c.val.empty() && c.usePrev ? c.prev : c.val);
  }
  // Values move to prev only after the whole row is out, so a column
  // declared twice writes the same text in both places.
  for (size_t pos : seq) {
    CsvColumn& c = fields[pos];
    // Occurrence counts start again with each row.
    c.parts = 0;
    if (!c.val.empty()) {
      c.prev.swap(c.val);  // keeps both buffers: no allocation per row
      c.val.clear();
    }
  }
  out.append(kLineEnding);
  return w->Push();
}

void DeclareMappedColumns(const Map& m, CsvRowWriter* csv) {
  for (const TransField* f : m.GetMappedFields()) {
    csv->SetField(f->GivenIndex, f->GivenName, f->UsePrevIfNull, f->CombineValues);
  }
}

}  // namespace translate
