#include "transp/csvbuffer.h"

#include <cstring>
#include <stdexcept>

namespace transp {

namespace {

// Appends text as one quoted cell. An inner double quote is doubled: left
// single it would end the cell early for every CSV reader.
void AppendCell(std::string* out, std::string_view text) {
  if (text.empty()) {
    out->append("\"\"", 2);
    return;
  }
  out->push_back('"');
  for (;;) {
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

constexpr std::string_view kLineEnding = "\r\n";

}  // namespace

// ---- CsvBuffer

void CsvBuffer::SetField(int32_t index, const std::string& name, bool use_prev, bool combine) {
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
  CsvFieldBuffer& c = fields[pos];
  c.name = name;
  c.usePrev = use_prev;
  c.combineVal = combine;
  seq.push_back(static_cast<size_t>(pos));
}

errs::Error CsvBuffer::SetValue(int32_t index, std::string_view value, std::string_view sep) {
  const int64_t pos = slot(index);
  if (pos < 0) throw std::logic_error(errs::Sprintf("SetValue index missing in the buff.fields: %d", index));
  CsvFieldBuffer& c = fields[pos];
  if (!c.val.empty() || index < lastIndex) {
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

void CsvBuffer::writeHeader() {
  std::string& out = w->buf();
  for (size_t i = 0; i < seq.size(); i++) {
    if (i > 0) out.push_back(',');
    AppendCell(&out, fields[seq[i]].name);
  }
  out.append(kLineEnding);
}

errs::Error CsvBuffer::Flush() {
  if (!namesDone) {
    writeHeader();
    if (errs::Error err = w->Push()) return err;
    namesDone = true;
  }
  std::string& out = w->buf();
  for (size_t i = 0; i < seq.size(); i++) {
    if (i > 0) out.push_back(',');
    CsvFieldBuffer& c = fields[seq[i]];
    AppendCell(&out, c.val.empty() && c.usePrev ? c.prev : c.val);
  }
  // Values move to prev only after the whole row is out, so a column
  // declared twice writes the same text in both places.
  for (size_t pos : seq) {
    CsvFieldBuffer& c = fields[pos];
    if (!c.val.empty()) {
      c.prev.swap(c.val);  // keeps both buffers: no allocation per row
      c.val.clear();
    }
  }
  out.append(kLineEnding);
  return w->Push();
}

}  // namespace transp
