#include "transp/csv2edi/ediwriter.h"

#include <cstring>

#include "transp/csv2edi/htmlunescape.h"

namespace transp {

namespace {

// The largest control number that fits the nine digits of ISA13, GS06 and
// ST02. The number after it is 1, so the envelope never grows a tenth digit.
constexpr int32_t kMaxControlNumber = 999999999;

int32_t NextControlNumber(int32_t n) { return n >= kMaxControlNumber ? 1 : n + 1; }

// Replaces every occurrence of from with to; the search goes on behind each
// inserted text, so to is never rescanned.
void ReplaceAll(std::string* text, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = text->find(from, pos)) != std::string::npos) {
    text->replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

// ---- BufferedWriter

errs::Error BufferedWriter::Write(std::string_view data) {
  if (err_) return err_;
  if (data.size() > kSize - len_) {
    if (errs::Error err = Flush()) return err;
    if (data.size() >= kSize) return err_ = w_->Write(data);
  }
  std::memcpy(buf_.get() + len_, data.data(), data.size());
  len_ += data.size();
  return errs::Error();
}

errs::Error BufferedWriter::Flush() {
  if (err_) return err_;
  if (len_ == 0) return errs::Error();
  err_ = w_->Write(std::string_view(buf_.get(), len_));
  len_ = 0;
  return err_;
}

// ---- Building the templates

std::string ValPlaceholder(int column) { return errs::Sprintf("{{val%d}}", column); }

errs::Error NewEdiWriter(Writer* w, const Map& m, std::unique_ptr<EdiWriter>* out) {
  out->reset();
  std::unique_ptr<EdiWriter> b(new EdiWriter(w));
  b->fnParams_.ISACtrl = m.ISACtrl;
  b->fnParams_.GSCtrl = m.GSCtrl;
  b->fnParams_.STCtrl = m.STCtrl;
  b->elemSep_ = m.ElemSep;
  b->terminator_ = m.SegmSep;
  b->segmSep_ = m.SegmSep + (m.UseCRLF ? "\r\n" : "");

  int n = -1;  // the last CSV column given out
  for (const TransGroup& g : m.Groups) {
    size_t parent = SIZE_MAX;  // the group's first segment, once begun
    for (const TransField& f : g.Fields) {
      std::string text;
      if (f.Mapped) {
        text = ValPlaceholder(++n);
      } else if (f.IsFunc) {
        text = FuncPlaceholder(f.FnName);
      } else {
        text = HtmlUnescape(f.Val);
      }
      if (f.Index == 1) {
        SegmentTemplate s;
        s.segmID = f.SegmID;
        s.mandatory = g.Mandatory;
        s.templateText = f.SegmID + m.ElemSep + text;
        b->segms_.push_back(std::move(s));
        size_t at = b->segms_.size() - 1;
        if (parent == SIZE_MAX) {
          parent = at;
        } else {
          b->segms_[parent].nested.push_back(at);
        }
      } else if (b->segms_.empty()) {
        return errs::Errorf("map field %s %d comes before the first element of its segment",
                            f.SegmID.c_str(), f.Index);
      } else {
        // Belongs to the segment begun last, even one of an earlier group.
        b->segms_.back().templateText.append(m.ElemSep).append(text);
      }
      if (f.Mapped) b->segms_.back().givenIndices.push_back(n);
    }
  }
  for (SegmentTemplate& s : b->segms_) s.funcMask = FuncsIn(s.templateText);
  b->expFieldCount_ = n + 1;
  b->valPlaceholders_.reserve(static_cast<size_t>(n + 1));
  for (int i = 0; i <= n; i++) b->valPlaceholders_.push_back(ValPlaceholder(i));
  *out = std::move(b);
  return errs::Error();
}

// ---- Writing rows

std::string EdiWriter::CallFuncs(std::string text) const {
  FillFuncs(fnParams_, &text);
  return text;
}

void EdiWriter::trimInPlace(std::string* text) const {
  if (elemSep_.empty()) return;  // nothing to trim, and no end to the loop
  while (text->size() >= elemSep_.size() &&
         text->compare(text->size() - elemSep_.size(), elemSep_.size(), elemSep_) == 0) {
    text->resize(text->size() - elemSep_.size());
  }
}

std::string EdiWriter::TrimRightBlanks(std::string text) const {
  trimInPlace(&text);
  return text;
}

bool EdiWriter::filled(const SegmentTemplate& segm, const std::vector<std::string>& row) const {
  for (int i : segm.givenIndices) {
    if (!row[static_cast<size_t>(i)].empty()) return true;
  }
  return false;
}

bool EdiWriter::nestedHasData(const SegmentTemplate& segm, const std::vector<std::string>& row) const {
  for (size_t k : segm.nested) {
    if (filled(segms_[k], row)) return true;
  }
  return false;
}

errs::Error EdiWriter::checkRow(const std::vector<std::string>& row, int64_t line) const {
  if (row.size() != static_cast<size_t>(expFieldCount_)) {
    return errs::Errorf("There are %d mapped fields but %d fields in input CSV file", expFieldCount_,
                        static_cast<int>(row.size()));
  }
  // A separator inside a value would split its element, or its segment, in
  // the interchange sent on. Component separators are allowed: composite
  // values travel whole.
  for (size_t i = 0; i < row.size(); i++) {
    const std::string& v = row[i];
    if ((!elemSep_.empty() && v.find(elemSep_) != std::string::npos) ||
        (!terminator_.empty() && v.find(terminator_) != std::string::npos)) {
      return errs::Errorf("value in column %d of line %lld contains a separator", static_cast<int>(i + 1),
                          static_cast<long long>(line));
    }
  }
  return errs::Error();
}

void EdiWriter::advanceCounters(const std::string& segm_id) {
  if (segm_id == "ISA") {
    fnParams_.ISACtrl = NextControlNumber(fnParams_.ISACtrl);
    fnParams_.GroupCount = 0;
  } else if (segm_id == "GS") {
    fnParams_.GSCtrl = NextControlNumber(fnParams_.GSCtrl);
    fnParams_.GroupCount++;
    fnParams_.TransCount = 0;
  } else if (segm_id == "ST") {
    fnParams_.STCtrl = NextControlNumber(fnParams_.STCtrl);
    fnParams_.TransCount++;
    fnParams_.SegmCount = 1;
  }
}

errs::Error EdiWriter::Flush(const std::vector<std::string>& row, Map* m, int64_t line) {
  if (errs::Error err = checkRow(row, line)) return err;
  for (const SegmentTemplate& segm : segms_) {
    fnParams_.SegmID = segm.segmID;
    if (!filled(segm, row) && !segm.mandatory && !nestedHasData(segm, row)) continue;
    advanceCounters(segm.segmID);
    text_.assign(segm.templateText);
    // Only the functions of the template: a value can not bring one in,
    // as function placeholders are filled before the values.
    FillFuncsMasked(fnParams_, segm.funcMask, &text_);
    for (int i : segm.givenIndices) {
      ReplaceAll(&text_, valPlaceholders_[static_cast<size_t>(i)], row[static_cast<size_t>(i)]);
    }
    fnParams_.SegmCount++;
    trimInPlace(&text_);
    text_.append(segmSep_);
    if (errs::Error err = w_.Write(text_)) return err;
  }
  if (errs::Error err = w_.Flush()) return err;
  m->ISACtrl = fnParams_.ISACtrl;
  m->GSCtrl = fnParams_.GSCtrl;
  m->STCtrl = fnParams_.STCtrl;
  return errs::Error();
}

}  // namespace transp
