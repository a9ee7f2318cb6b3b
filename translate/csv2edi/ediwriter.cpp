#include "translate/csv2edi/ediwriter.h"

#include <algorithm>
#include <optional>

#include "translate/maps/htmlunescape.h"
#include "translate/transactions/transactions.h"

namespace translate {

namespace {

// What a map field gives its segment, for telling the segments whose
// elements are all constants.
enum class Role { kEmpty, kConstant, kData, kDropped };

Role RoleOf(const TransField& f) {
  if (f.QualifierColumn() || f.IsFunc) return Role::kConstant;
  if (f.Mapped) return Role::kData;
  if (f.Val.empty()) return Role::kEmpty;
  // An unmapped value that is not a constant of the sample was dropped by
  // the user: the segment is no constant one.
  return f.IsConst ? Role::kConstant : Role::kDropped;
}

// The element of a map field: the next CSV column when it is mapped, a
// function when it names one of AllFuncs, else its constant. A function
// name that is not in AllFuncs stays as its placeholder.
ElementPart PartOf(const TransField& f, int* last_column) {
  ElementPart p;
  if (f.Mapped) {
    p.kind = ElementPart::Kind::Column;
    p.index = ++*last_column;
    if (f.QualifierColumn()) p.text = HtmlUnescape(f.Val);
    return p;
  }
  if (f.IsFunc) {
    for (size_t i = 0; i < AllFuncs.size(); i++) {
      if (AllFuncs[i].Name != f.FnName) continue;
      p.kind = ElementPart::Kind::Function;
      p.index = static_cast<int>(i);
      return p;
    }
    p.text = FuncPlaceholder(f.FnName);
    return p;
  }
  p.text = HtmlUnescape(f.Val);
  return p;
}

// How the element reads in SegmentTemplate::templateText.
std::string ShownText(const ElementPart& p) {
  switch (p.kind) {
    case ElementPart::Kind::Column:
      return ValPlaceholder(p.index);
    case ElementPart::Kind::Function:
      return FuncPlaceholder(AllFuncs[static_cast<size_t>(p.index)].Name);
    case ElementPart::Kind::Text:
      break;
  }
  return p.text;
}

// value padded to the element's fixed width, if it has one.
void AppendPadded(std::string* out, const ElementPart& p, std::string_view value) {
  if (p.width == 0) {  // every element but the ISA's
    out->append(value);
    return;
  }
  const size_t pad = value.size() < static_cast<size_t>(p.width) ? p.width - value.size() : 0;
  if (p.digits) out->append(pad, '0');
  out->append(value);
  if (!p.digits) out->append(pad, ' ');
}

}  // namespace

// ---- Building the templates

std::string ValPlaceholder(int column) { return errs::Sprintf("{{val%d}}", column); }

errs::Error NewEdiWriter(Sink* out, const Map& m, const ControlNumbers& from, std::unique_ptr<EdiWriter>* writer) {
  writer->reset();
  if (errs::Error err = m.CheckSeparatorsDiffer()) return err;
  std::unique_ptr<EdiWriter> b(new EdiWriter(out));
  b->fnParams_.Numbers = from;
  b->used_ = from;
  b->elemSep_ = m.ElemSep;
  b->terminator_ = m.SegmSep;
  b->segmSep_ = m.SegmSep + (m.UseCRLF ? "\r\n" : "");

  int n = -1;  // the last CSV column given out
  std::vector<uint8_t> roles;  // per segment, the Role bits of its fields
  for (const TransGroup& g : m.Groups) {
    size_t parent = SIZE_MAX;  // the group's first segment, once begun
    for (const TransField& f : g.Fields) {
      ElementPart part = PartOf(f, &n);
      if (f.Mapped) b->columnNames_.push_back(f.GivenName);
      if (f.Index == 1) {
        SegmentTemplate s;
        s.segmID = f.SegmID;
        s.opens = EnvelopeOpenedBy(f.SegmID);
        s.closes = EnvelopeClosedBy(f.SegmID);
        s.mandatory = g.Mandatory;
        s.templateText = f.SegmID;
        b->segms_.push_back(std::move(s));
        roles.push_back(0);
        size_t at = b->segms_.size() - 1;
        if (parent == SIZE_MAX) {
          parent = at;
        } else {
          b->segms_[parent].nested.push_back(at);
        }
      } else if (b->segms_.empty()) {
        return errs::Errorf("map field %s %d comes before the first element of its segment",
                            f.SegmID.c_str(), f.Index);
      }
      // A later element belongs to the segment begun last, even one of an
      // earlier group.
      SegmentTemplate& segm = b->segms_.back();
      roles.back() |= 1u << static_cast<int>(RoleOf(f));
      segm.templateText.append(m.ElemSep).append(ShownText(part));
      if (part.kind == ElementPart::Kind::Column) segm.givenIndices.push_back(part.index);
      if (part.kind == ElementPart::Kind::Column && !f.QualifierColumn()) segm.dataColumns.push_back(part.index);
      if (part.kind == ElementPart::Kind::Function) segm.funcMask |= 1u << part.index;
      segm.elements.push_back(std::move(part));
    }
  }
  for (SegmentTemplate& s : b->segms_) {
    if (s.opens == nullptr || s.opens->Level != EnvelopeLevel::Interchange) continue;
    if (errs::Error err = b->fixWidths(&s)) return err;
  }
  constexpr uint8_t kConstantOnly = 1u << static_cast<int>(Role::kConstant);
  for (size_t i = 0; i < roles.size(); i++) b->segms_[i].constant = (roles[i] & ~1u) == kConstantOnly;
  b->anchorConstants();
  b->written_.assign(b->segms_.size(), 0);
  b->expFieldCount_ = n + 1;
  b->refuseSeparators(m);
  if (m.RowsMakeDocuments) {
    if (errs::Error err = b->prepareDocuments(m)) return err;
  }
  *writer = std::move(b);
  return errs::Error();
}

errs::Error EdiWriter::fixWidths(SegmentTemplate* isa) {
  if (isa->elements.size() != kIsaWidths.size()) {
    return errs::Errorf("the map's ISA segment has %d elements; an interchange header has %d",
                        static_cast<int>(isa->elements.size()), static_cast<int>(kIsaWidths.size()));
  }
  produceFuncs(isa->funcMask);  // from the first numbers: the widths they print
  for (size_t i = 0; i < kIsaWidths.size(); i++) {
    ElementPart& p = isa->elements[i];
    p.width = kIsaWidths[i].Width;
    p.digits = kIsaWidths[i].Digits;
    const int position = static_cast<int>(i + 1);
    if (p.kind == ElementPart::Kind::Column) {
      fixedColumns_.push_back({p.index, p.width, position});
      continue;
    }
    const std::string& value =
        p.kind == ElementPart::Kind::Text ? p.text : funcValues_[static_cast<size_t>(p.index)];
    if (value.size() > static_cast<size_t>(p.width)) {
      return errs::Errorf("map value \"%s\" of ISA%02d is longer than its %d characters", value.c_str(),
                          position, p.width);
    }
  }
  return errs::Error();
}

void EdiWriter::refuseSeparators(const Map& m) {
  const std::string comp = m.ComponentSep();
  const std::string rep = m.RepetitionSep();
  // Maps built before composite elements were marked may hold composite
  // values in any column: they refuse neither of those separators.
  const bool marks = m.KeyRule >= kFirstKeyRule;
  const struct {
    uint8_t kind;
    const char* name;
    std::string text;
  } seps[] = {{kElementSep, "the element separator", elemSep_},
              {kTerminator, "the segment terminator", terminator_},
              {kComponentSep, "the component separator", marks ? comp : std::string()},
              {kRepetitionSep, "the repetition separator", marks ? rep : std::string()}};
  separatorNames_.assign(8, std::string());
  refusedBytes_['\r'] = refusedBytes_['\n'] = kLineBreak;
  for (const auto& sep : seps) {
    const size_t bit = static_cast<size_t>(__builtin_ctz(sep.kind));
    separatorNames_[bit] = errs::Sprintf("%s \"%s\"", sep.name, sep.text.c_str());
    if (sep.text.size() == 1) refusedBytes_[static_cast<unsigned char>(sep.text[0])] |= sep.kind;
    if (sep.text.size() > 1) refusedTexts_.push_back({sep.text, sep.kind});
  }
  refusedIn_.clear();
  for (const TransField* f : m.GetMappedFields()) {
    refusedIn_.push_back(f->Composite ? static_cast<uint8_t>(~kComponentSep) : static_cast<uint8_t>(~0u));
  }
}

void EdiWriter::anchorConstants() {
  const TransactionSet* set = nullptr;
  std::optional<TablePlacer> placer;
  size_t st = SIZE_MAX;
  std::vector<size_t> instances;  // per loop of the set, the segment that opened its latest repetition
  for (size_t i = 0; i < segms_.size(); i++) {
    SegmentTemplate& s = segms_[i];
    if (s.opens != nullptr || s.closes != nullptr) {
      // The set's table begins after its ST and ends at its SE; the map's
      // set is the one its ST01 names.
      set = nullptr;
      if (s.opens == nullptr || s.opens->Level != EnvelopeLevel::TransactionSet) continue;
      set = FindTransactionSet(setID(s));
      if (set != nullptr) placer.emplace(*set);
      if (set != nullptr) instances.assign(set->Loops.size(), SIZE_MAX);
      st = i;
      continue;
    }
    if (set == nullptr) continue;
    const int at = placer->Place(s.segmID);
    if (at < 0) continue;
    int loop = set->Segments[static_cast<size_t>(at)].Loop;
    if (set->Opens(static_cast<size_t>(at))) {
      instances[static_cast<size_t>(loop)] = i;
      loop = set->Loops[static_cast<size_t>(loop)].Parent;  // a loop's opener repeats with the loop around it
    }
    s.anchor = loop < 0 ? st : instances[static_cast<size_t>(loop)];
    s.tablePos = at;
    s.repFrom = loop < 0 ? 0 : static_cast<int>(set->Loops[static_cast<size_t>(loop)].Opener) + 1;
    s.repEnd = loop < 0 ? static_cast<int>(set->Segments.size())
                        : static_cast<int>(set->Loops[static_cast<size_t>(loop)].End);
  }
}

std::string_view EdiWriter::setID(const SegmentTemplate& st) const {
  if (st.elements.empty()) return {};
  const ElementPart& st01 = st.elements[0];
  // Rows that make documents read the set's table also when ST01 is a
  // column: its text is then the sample's set. Maps whose rows are
  // interchanges keep what they did.
  const bool named = st01.kind == ElementPart::Kind::Text || (documents_ && st01.kind == ElementPart::Kind::Column);
  return named ? std::string_view(st01.text) : std::string_view();
}

// ---- Writing rows

std::string EdiWriter::CallFuncs(std::string text) const {
  FillFuncs(fnParams_, &text);
  return text;
}

void EdiWriter::trimFrom(std::string* text, size_t from) const {
  if (elemSep_.size() == 1) {
    const size_t end = text->find_last_not_of(elemSep_[0]);
    text->resize(end == std::string::npos || end < from ? from : end + 1);
    return;
  }
  if (elemSep_.empty()) return;  // nothing to trim, and no end to the loop
  while (text->size() - from >= elemSep_.size() &&
         text->compare(text->size() - elemSep_.size(), elemSep_.size(), elemSep_) == 0) {
    text->resize(text->size() - elemSep_.size());
  }
}

std::string EdiWriter::TrimRightBlanks(std::string text) const {
  trimFrom(&text, 0);
  return text;
}

bool EdiWriter::filled(const SegmentTemplate& segm, const std::vector<std::string>& row) const {
  for (int i : segm.dataColumns) {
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

bool EdiWriter::toWrite(size_t at, const std::vector<std::string>& row) const {
  const SegmentTemplate& segm = segms_[at];
  if (filled(segm, row) || segm.mandatory || nestedHasData(segm, row)) return true;
  return segm.constant && segm.anchor < at && written_[segm.anchor];
}

std::string EdiWriter::columnText(int k) const {
  const size_t i = static_cast<size_t>(k);
  const int csv = i < csvColumns_.size() ? csvColumns_[i] : k;
  if (i >= columnNames_.size() || columnNames_[i].empty()) return errs::Sprintf("column %d", csv + 1);
  return errs::Sprintf("column %d (%s)", csv + 1, columnNames_[i].c_str());
}

errs::Error EdiWriter::checkRow(const std::vector<std::string>& row, int64_t line) const {
  if (row.size() != static_cast<size_t>(expFieldCount_)) {
    // The sentence users know comes first, the line after it.
    return errs::Errorf(errs::Kind::kInvalidData,
                        "There are %d mapped fields but %d fields in input CSV file: line %lld", expFieldCount_,
                        static_cast<int>(row.size()), static_cast<long long>(line));
  }
  // A separator inside a value would split its element, or its segment, in
  // the interchange sent on, and a line break would split it for partners
  // that read interchanges line by line. A composite value keeps its
  // component separators.
  for (size_t i = 0; i < row.size(); i++) {
    const std::string& v = row[i];
    uint8_t found = 0;
    for (unsigned char c : v) found |= refusedBytes_[c];
    for (const RefusedText& t : refusedTexts_) {
      if (v.find(t.text) != std::string::npos) found |= t.kind;
    }
    found &= refusedIn_[i];
    if (found == 0) continue;
    const int bit = __builtin_ctz(found);
    return errs::Errorf(errs::Kind::kInvalidData, "value in %s of line %lld contains %s",
                        columnText(static_cast<int>(i)).c_str(), static_cast<long long>(line),
                        (1u << bit) == kLineBreak ? "a line break" : separatorNames_[bit].c_str());
  }
  for (const FixedColumn& f : fixedColumns_) {
    if (row[static_cast<size_t>(f.column)].size() > static_cast<size_t>(f.width)) {
      return errs::Errorf(errs::Kind::kInvalidData,
                          "value in %s of line %lld is longer than the %d characters of ISA%02d",
                          columnText(f.column).c_str(), static_cast<long long>(line), f.width, f.position);
    }
  }
  return errs::Error();
}

void EdiWriter::advanceCounters(const Envelope* opens) {
  if (opens == nullptr) return;
  switch (opens->Level) {
    case EnvelopeLevel::Interchange:
      fnParams_.Numbers.interchange = NextControlNumber(fnParams_.Numbers.interchange);
      fnParams_.GroupCount = 0;
      break;
    case EnvelopeLevel::Group:
      fnParams_.Numbers.group = NextControlNumber(fnParams_.Numbers.group);
      fnParams_.GroupCount++;
      fnParams_.TransCount = 0;
      break;
    case EnvelopeLevel::TransactionSet:
      fnParams_.Numbers.transaction_set = NextControlNumber(fnParams_.Numbers.transaction_set);
      fnParams_.TransCount++;
      fnParams_.SegmCount = 1;
      break;
  }
}

void EdiWriter::produceFuncs(uint32_t mask) {
  for (size_t i = 0; mask != 0; i++, mask >>= 1) {
    if (mask & 1u) funcValues_[i] = AllFuncs[i].Produce(fnParams_);
  }
}

void EdiWriter::appendElement(const ElementPart& p, std::string_view cell, std::string* out) const {
  switch (p.kind) {
    case ElementPart::Kind::Text:
      AppendPadded(out, p, p.text);
      break;
    case ElementPart::Kind::Column:
      // A qualifier's cell left empty: the sample's value.
      AppendPadded(out, p, cell.empty() ? std::string_view(p.text) : cell);
      break;
    case ElementPart::Kind::Function:
      AppendPadded(out, p, funcValues_[static_cast<size_t>(p.index)]);
      break;
  }
}

void EdiWriter::appendSegment(const SegmentTemplate& segm, const std::vector<std::string>& row,
                              std::string* out) const {
  out->append(segm.segmID);
  for (const ElementPart& p : segm.elements) {
    out->append(elemSep_);
    const bool column = p.kind == ElementPart::Kind::Column;
    appendElement(p, column ? std::string_view(row[static_cast<size_t>(p.index)]) : std::string_view(), out);
  }
}

void EdiWriter::endSegment(std::string* out, size_t start) {
  fnParams_.SegmCount++;
  trimFrom(out, start);
  out->append(segmSep_);
}

errs::Error EdiWriter::Flush(const std::vector<std::string>& row, int64_t line) {
  if (errs::Error err = checkRow(row, line)) return err;
  std::string& out = out_->buf();
  std::fill(written_.begin(), written_.end(), 0);
  for (size_t i = 0; i < segms_.size(); i++) {
    const SegmentTemplate& segm = segms_[i];
    fnParams_.SegmID = segm.segmID;
    if (!toWrite(i, row)) continue;
    written_[i] = 1;
    advanceCounters(segm.opens);
    produceFuncs(segm.funcMask);
    const size_t start = out.size();
    appendSegment(segm, row, &out);
    endSegment(&out, start);
  }
  if (errs::Error err = out_->Push()) return err;
  used_ = fnParams_.Numbers;
  return errs::Error();
}

}  // namespace translate
