#include "translate/edi2csv/rowwriter.h"

#include "common/csv/csvreader.h"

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
      dense_[index] = static_cast<uint32_t>(pos + 1);
    } else {
      sparse_.emplace(index, static_cast<size_t>(pos));
    }
  }
  CsvColumn& c = fields[pos];
  c.name = name;
  c.usePrev = use_prev;
  c.combineVal = combine;
  seq.push_back(static_cast<size_t>(pos));
}

errs::Error CsvRowWriter::SetValue(int32_t index, std::string_view value, std::string_view sep) {
  const int64_t pos = slot(index);
  if (pos < 0) throw std::logic_error(errs::Sprintf("SetValue index missing in the buff.fields: %d", index));
  CsvColumn& c = fields[pos];
  const bool before_last = pos < lastPos_;
  lastPos_ = pos;
  if (!c.val.empty() || before_last) {
    if (c.combineVal) {
      c.val.append(sep);
      c.val.append(value);
      return errs::Error();
    }
    if (errs::Error err = Flush()) return err;
  }
  c.val.assign(value);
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
