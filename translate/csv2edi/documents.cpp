// The EDI writer's second way to read rows: rows that make documents, the
// inverse of the rows EDI to CSV writes (a row per loop repetition, a
// document's header values on its first row).
#include <algorithm>
#include <climits>

#include "translate/csv2edi/ediwriter.h"
#include "translate/transactions/transactions.h"

namespace translate {

namespace {

// The sets whose CTT the writer counts when the rows leave it empty, as the
// standard's notes for the sets say: CTT01 is the number of `counted`
// segments, CTT02 (the hash total) the sum of element `element` of the
// `hashed` segments.
struct LineCountRule {
  std::string_view set;
  std::string_view counted;
  std::string_view hashed;
  size_t element;  // from 1
};
constexpr LineCountRule kLineCountRules[] = {
    {"810", "IT1", "IT1", 2},  // quantity invoiced
    {"850", "PO1", "PO1", 2},  // quantity ordered
    {"855", "PO1", "PO1", 2},
    {"856", "HL", "SN1", 2},  // number of units shipped
};

const LineCountRule* LineCountRuleFor(std::string_view set_id) {
  for (const LineCountRule& r : kLineCountRules) {
    if (r.set == set_id) return &r;
  }
  return nullptr;
}

// A decimal quantity ("12", "-2.5", ".5") as units of 10^-scale; false for
// any other text, which leaves the hash total to the CSV.
bool ParseQuantity(std::string_view text, int64_t* units, int* scale) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int64_t value = 0;
  int digits = 0, decimals = -1;
  for (char c : text) {
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9' || digits >= 17) return false;
    value = value * 10 + (c - '0');
    digits++;
    if (decimals >= 0) decimals++;
  }
  if (digits == 0) return false;
  *units = negative ? -value : value;
  *scale = decimals < 0 ? 0 : decimals;
  return true;
}

int64_t Pow10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// units / 10^scale in plain decimal, without trailing zeros after the point.
std::string FormatUnits(int64_t units, int scale) {
  const bool negative = units < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::string digits = std::to_string(magnitude);
  if (scale > 0) {
    if (digits.size() <= static_cast<size_t>(scale)) digits.insert(0, scale + 1 - digits.size(), '0');
    digits.insert(digits.size() - scale, 1, '.');
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.back() == '.') digits.pop_back();
  }
  return negative ? "-" + digits : digits;
}

size_t PartCount(std::string_view value, std::string_view sep) {
  size_t n = 1;
  for (size_t at = value.find(sep); at != std::string_view::npos; at = value.find(sep, at + sep.size())) n++;
  return n;
}

// The part j (from 0) of value cut at sep.
std::string_view PartAt(std::string_view value, std::string_view sep, size_t j) {
  size_t begin = 0;
  for (; j > 0; j--) begin = value.find(sep, begin) + sep.size();
  const size_t end = value.find(sep, begin);
  return value.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

}  // namespace

errs::Error EdiWriter::prepareDocuments(const Map& m) {
  documents_ = true;
  if (errs::Error err = CheckDocumentStart(m)) return err;
  const std::vector<const TransField*> fields = m.GetMappedFields();
  const bool any_combine =
      std::any_of(fields.begin(), fields.end(), [](const TransField* f) { return f->CombineValues; });
  if (any_combine) {
    if (errs::Error err = m.CheckCombineSeparator()) return err;
  }
  combineSep_ = m.CombineSep;
  for (const TransField* f : fields) {
    usePrev_.push_back(f->UsePrevIfNull);
    combines_.push_back(f->CombineValues && !combineSep_.empty());
  }
  prev_.assign(fields.size(), std::string());
  cells_.assign(fields.size(), std::string_view());
  noCells_.assign(fields.size(), std::string_view());
  anchored_.assign(segms_.size(), {});
  pending_.assign(segms_.size(), 0);
  begun_.assign(segms_.size(), 0);

  size_t st = SIZE_MAX;
  int sets = 0;
  for (size_t i = 0; i < segms_.size(); i++) {
    SegmentTemplate& s = segms_[i];
    s.starts = s.opens;
    if (s.closes != nullptr) {
      size_t& trailer = trailers_[static_cast<size_t>(s.closes->Level)];
      if (trailer == SIZE_MAX) trailer = i;
    }
    if (s.opens == nullptr || s.opens->Level != EnvelopeLevel::TransactionSet) continue;
    if (sets++ == 0) st = i;
  }
  if (sets > 1) {
    return errs::Errorf(errs::Kind::kInvalidArgument,
                        "map %s holds %d transaction sets; rows that make documents write one kind of set",
                        m.MapName.c_str(), sets);
  }
  if (st != SIZE_MAX) {
    const std::string opener = OpeningSegment(m);
    for (size_t i = st + 1; i < segms_.size() && segms_[i].closes == nullptr; i++) {
      if (segms_[i].segmID != opener) continue;
      segms_[i].starts = &EnvelopeAt(EnvelopeLevel::TransactionSet);
      break;
    }
    findDueSegments(st);
  }
  for (const TransGroup& g : m.Groups) {
    for (const TransField& f : g.Fields) {
      if (f.SegmID == "CTT" && f.Index == 2 && !f.Val.empty()) sampleHash_ = true;
    }
  }
  for (size_t i = 0; i < segms_.size(); i++) {
    if (segms_[i].starts != nullptr) startSegms_.push_back(i);
  }
  return errs::Error();
}

void EdiWriter::findDueSegments(size_t st) {
  anchorConstants();  // again, now that a mapped ST01 names the set too
  if (const LineCountRule* rule = LineCountRuleFor(setID(segms_[st]))) {
    for (size_t i = st + 1; i < segms_.size() && segms_[i].closes == nullptr; i++) {
      if (segms_[i].segmID != "CTT") continue;
      ctt_ = i;
      countedID_ = rule->counted;
      hashID_ = rule->hashed;
      hashElement_ = rule->element;
      SegmentTemplate& ctt = segms_[i];
      if (ctt.anchor == SIZE_MAX) {
        ctt.anchor = st;
        ctt.repFrom = 0;
        ctt.repEnd = INT_MAX;
      }
      break;
    }
  }
  for (size_t i = 0; i < segms_.size(); i++) {
    SegmentTemplate& s = segms_[i];
    if (s.anchor == SIZE_MAX || s.anchor >= i) continue;
    anchored_[s.anchor].push_back(i);
    const bool envelope = s.opens != nullptr || s.closes != nullptr;
    // A segment with a column is written where the rows hold its values,
    // and only there: the CSV tells where it was.
    s.due = !envelope && ((s.givenIndices.empty() && (s.constant || s.mandatory)) || i == ctt_);
    if (s.due) dueSegms_.push_back(i);
  }
}

// ---- One row

void EdiWriter::carry(const std::vector<std::string>& row) {
  for (size_t k = 0; k < row.size(); k++) {
    const bool carried = !firstRow_ && usePrev_[k] && !row[k].empty() && row[k] == prev_[k];
    cells_[k] = carried ? std::string_view() : std::string_view(row[k]);
  }
}

bool EdiWriter::filledInDocument(const SegmentTemplate& segm) const {
  // Any value counts, a qualifier's too: EDI to CSV wrote it in the row of
  // the loop repetition where it met the segment.
  for (int i : segm.givenIndices) {
    if (!cells_[static_cast<size_t>(i)].empty()) return true;
  }
  return false;
}

const Envelope* EdiWriter::opened() const {
  if (firstRow_) return &EnvelopeAt(EnvelopeLevel::Interchange);
  const Envelope* outermost = nullptr;
  for (size_t at : startSegms_) {
    const SegmentTemplate& s = segms_[at];
    if (outermost != nullptr && outermost->Level <= s.starts->Level) continue;
    for (int i : s.givenIndices) {
      if (cells_[static_cast<size_t>(i)].empty()) continue;
      outermost = s.starts;
      break;
    }
  }
  return outermost;
}

errs::Error EdiWriter::checkCombined(int64_t line) const {
  for (const SegmentTemplate& s : segms_) {
    int split = -1;  // a combining column whose cell holds the separator
    for (int i : s.givenIndices) {
      const size_t k = static_cast<size_t>(i);
      if (combines_[k] && cells_[k].find(combineSep_) != std::string_view::npos) {
        split = i;
        break;
      }
    }
    if (split < 0) continue;
    const size_t parts = PartCount(cells_[static_cast<size_t>(split)], combineSep_);
    for (int i : s.givenIndices) {
      const std::string_view cell = cells_[static_cast<size_t>(i)];
      if (cell.empty()) continue;
      if (!combines_[static_cast<size_t>(i)]) {
        return errs::Errorf(errs::Kind::kInvalidData,
                            "value in %s of line %lld holds the combine separator \"%s\", but %s of the same %s "
                            "segment does not combine values: the segment can not be repeated",
                            columnText(split).c_str(), static_cast<long long>(line), combineSep_.c_str(),
                            columnText(i).c_str(), s.segmID.c_str());
      }
      if (PartCount(cell, combineSep_) != parts) {
        return errs::Errorf(errs::Kind::kInvalidData,
                            "values in %s and %s of line %lld hold %d and %d parts at the combine separator "
                            "\"%s\": the %s segment repeats once per part, so they must hold as many",
                            columnText(split).c_str(), columnText(i).c_str(), static_cast<long long>(line),
                            static_cast<int>(parts), static_cast<int>(PartCount(cell, combineSep_)),
                            combineSep_.c_str(), s.segmID.c_str());
      }
    }
  }
  return errs::Error();
}

bool EdiWriter::writesInDocument(size_t at, const Envelope* opened) const {
  const SegmentTemplate& segm = segms_[at];
  if (segm.opens != nullptr) return opened != nullptr && opened->Level <= segm.opens->Level;
  if (segm.closes != nullptr) return false;  // written when its envelope closes
  if (filledInDocument(segm)) return true;
  if (begun_[at]) return false;  // a later segment of the group goes on with it
  return std::any_of(segm.nested.begin(), segm.nested.end(),
                     [&](size_t k) { return filledInDocument(segms_[k]); });
}

errs::Error EdiWriter::WriteDocumentRow(const std::vector<std::string>& row, int64_t line) {
  if (errs::Error err = checkRow(row, line)) return err;
  carry(row);
  const Envelope* level = opened();
  // At the start of a document every value counts.
  if (level != nullptr) std::copy(row.begin(), row.end(), cells_.begin());
  if (errs::Error err = checkCombined(line)) return err;
  if (level != nullptr && open_) {
    if (errs::Error err = closeTo(level->Level)) return err;
  }
  open_ = open_ || level != nullptr;
  for (size_t at = 0; at < segms_.size(); at++) {
    if (writesInDocument(at, level)) writeDocumentSegment(at);
  }
  for (size_t k = 0; k < row.size(); k++) {
    if (usePrev_[k]) prev_[k].assign(row[k]);
  }
  std::fill(cells_.begin(), cells_.end(), std::string_view());  // the row's cells die with the call
  firstRow_ = false;
  used_ = fnParams_.Numbers;
  return errs::Error();
}

errs::Error EdiWriter::Finish() {
  if (!documents_ || !open_) return errs::Error();
  errs::Error err = closeTo(EnvelopeLevel::Interchange);
  used_ = fnParams_.Numbers;
  return err;
}

// ---- Segments

void EdiWriter::writeDocumentSegment(size_t at) {
  const SegmentTemplate& segm = segms_[at];
  size_t parts = 1;
  for (int i : segm.givenIndices) {
    const std::string_view cell = cells_[static_cast<size_t>(i)];
    if (combines_[static_cast<size_t>(i)] && !cell.empty()) parts = std::max(parts, PartCount(cell, combineSep_));
  }
  if (parts == 1) {
    writePendingBefore(at);
    writeSegmentOnce(at, cells_);
    return;
  }
  // checkCombined made sure that every filled cell combines into as many
  // parts; a repetition whose parts are all empty had no segment.
  const std::vector<std::string_view> whole = cells_;
  for (size_t j = 0; j < parts; j++) {
    bool any = false;
    for (int i : segm.givenIndices) {
      const std::string_view cell = whole[static_cast<size_t>(i)];
      cells_[static_cast<size_t>(i)] = cell.empty() ? cell : PartAt(cell, combineSep_, j);
      any = any || !cells_[static_cast<size_t>(i)].empty();
    }
    if (!any) continue;
    writePendingBefore(at);
    writeSegmentOnce(at, cells_);
  }
  cells_ = whole;
}

void EdiWriter::writePendingBefore(size_t at) {
  const SegmentTemplate& next = segms_[at];
  for (size_t c : dueSegms_) {
    if (!pending_[c] || c == at) continue;
    const SegmentTemplate& due = segms_[c];
    const bool in_range = next.tablePos < 0 || (next.tablePos >= due.repFrom && next.tablePos < due.repEnd);
    const bool inside = at != due.anchor && in_range;
    if (at > c || !inside) writeSegmentOnce(c, noCells_);
  }
}

void EdiWriter::writePendingAll() {
  for (size_t c : dueSegms_) {
    if (pending_[c]) writeSegmentOnce(c, noCells_);
  }
}

errs::Error EdiWriter::closeTo(EnvelopeLevel level) {
  writePendingAll();
  for (int l = static_cast<int>(EnvelopeLevel::TransactionSet); l >= static_cast<int>(level); l--) {
    const size_t trailer = trailers_[static_cast<size_t>(l)];
    if (trailer != SIZE_MAX) writeSegmentOnce(trailer, noCells_);
  }
  std::fill(begun_.begin(), begun_.end(), 0);
  open_ = false;
  return out_->Push();
}

const std::string* EdiWriter::computedCount(const ElementPart& p, std::string_view cell, size_t index) {
  if (p.kind == ElementPart::Kind::Column && !cell.empty()) return nullptr;  // the CSV's value stands
  if (p.kind == ElementPart::Kind::Function) return nullptr;
  if (index == 0) {
    computed_[0] = std::to_string(lines_);
    return &computed_[0];
  }
  // A hash total the sample did not have stays out.
  if (!sampleHash_ || !hashValid_ || !hashSeen_) return nullptr;
  computed_[1] = FormatUnits(hashUnits_, hashScale_);
  return &computed_[1];
}

void EdiWriter::addToHash(std::string_view value) {
  int64_t units = 0;
  int scale = 0;
  if (value.empty()) return;
  if (!ParseQuantity(value, &units, &scale)) {
    hashValid_ = false;
    return;
  }
  if (scale > hashScale_) {
    hashUnits_ *= Pow10(scale - hashScale_);
    hashScale_ = scale;
  }
  hashUnits_ += units * Pow10(hashScale_ - scale);
  hashSeen_ = true;
}

void EdiWriter::writeSegmentOnce(size_t at, const std::vector<std::string_view>& cells) {
  const SegmentTemplate& segm = segms_[at];
  fnParams_.SegmID = segm.segmID;
  advanceCounters(segm.opens);
  if (segm.opens != nullptr && segm.opens->Level == EnvelopeLevel::TransactionSet) {
    lines_ = hashUnits_ = 0;
    hashScale_ = 0;
    hashValid_ = true;
    hashSeen_ = false;
  }
  produceFuncs(segm.funcMask);
  std::string& out = out_->buf();
  const size_t start = out.size();
  out.append(segm.segmID);
  const bool hashed = segm.segmID == hashID_;
  const bool envelope = segm.opens != nullptr || segm.closes != nullptr;
  for (size_t e = 0; e < segm.elements.size(); e++) {
    const ElementPart& p = segm.elements[e];
    out.append(elemSep_);
    const std::string_view cell =
        p.kind == ElementPart::Kind::Column ? cells[static_cast<size_t>(p.index)] : std::string_view();
    if (at == ctt_ && e < 2) {
      if (const std::string* count = computedCount(p, cell, e)) {
        out.append(*count);
        continue;
      }
    }
    const size_t from = out.size();
    // An empty cell is an empty element: EDI to CSV leaves a cell empty only
    // where the segment had no value. Envelope headers and trailers still
    // take the sample's values, which the rows rarely repeat.
    if (p.kind != ElementPart::Kind::Column || !cell.empty() || envelope) appendElement(p, cell, &out);
    if (hashed && e + 1 == hashElement_) addToHash(std::string_view(out).substr(from));
  }
  if (segm.segmID == countedID_) lines_++;
  endSegment(&out, start);

  pending_[at] = 0;
  begun_[at] = 1;
  for (size_t d : anchored_[at]) {  // a new repetition of the loop it opens
    begun_[d] = 0;
    pending_[d] = segms_[d].due;
  }
}

}  // namespace translate
