#include "translate/builder/structure.h"

#include <algorithm>
#include <utility>

#include "translate/builder/qualifiers.h"
#include "translate/x12/ediparser.h"
#include "translate/x12/envelope.h"

namespace translate {

namespace {

bool IsOneOf(std::string_view s, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

bool IsParentSegment(std::string_view s) { return IsOneOf(s, {"NM1", "N1"}); }
bool IsAttachedSegment(std::string_view s) { return IsOneOf(s, {"N2", "N3", "N4", "PER", "DMG"}); }
// Segments whose group name never uses a code definition.
bool IsExcludedDefs(std::string_view s) { return IsOneOf(s, {"ISA", "DMG", "HD", "INS", "CLM", "HI"}); }

// An envelope separator carries no code list but must be written back as
// read.
bool ForcedConst(std::string_view s, int j) {
  const EnvelopeElement* e = FindEnvelopeElement(s, j);
  return e != nullptr && e->Role == EnvelopeRole::Separator;
}

}  // namespace

std::string EncodeFieldName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case ' ': case '"': case '\'': case ':': case '\\': case '/':
      case '%': case '$': case '#': case '@': case '~': case '*': case '&':
        break;
      case '-': case '(': case ')': case ',': case ';': case '.': case '<': case '>':
        out.push_back('_');
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string FirstFreeName(const std::string& name, std::string_view value,
                          const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  const std::string with_value = value.empty() ? name : name + " " + std::string(value);
  std::string out = with_value;
  for (int n = 2; taken(out); n++) out = with_value + " " + std::to_string(n);
  return out;
}

size_t FieldPosition(const TransGroup& g, const TransField& f) {
  for (size_t i = 0; i < g.Fields.size(); i++) {
    if (g.Fields[i].Index == f.Index && g.Fields[i].SegmID == f.SegmID) return i;
  }
  return g.Fields.size();
}

// ---- BuiltGroup

TransField* BuiltGroup::AddField(const std::string& segm_id, int32_t index, const std::string& name,
                                 const std::string& value, bool is_const, bool is_func,
                                 const std::string& fn_name) {
  int highest = -1;  // the segment's field with the highest position so far
  for (size_t i = 0; i < Fields.size(); i++) {
    TransField& f = Fields[i];
    if (f.SegmID != segm_id) continue;
    if (f.Index == index) {
      values[i].assign(value);
      return &f;
    }
    if (highest < 0 || f.Index > Fields[highest].Index) highest = static_cast<int>(i);
  }
  TransField f;
  f.SegmID = segm_id;
  f.Index = index;
  f.Name = name;
  f.Val = value;
  f.IsConst = is_const;
  f.IsFunc = is_func;
  f.FnName = fn_name;
  const size_t at = highest < 0 ? Fields.size() : static_cast<size_t>(highest) + 1;
  values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), value);
  return &*Fields.insert(Fields.begin() + static_cast<std::ptrdiff_t>(at), std::move(f));
}

// ---- StructureBuilder

BuiltGroup* StructureBuilder::GetTransGroup(std::string_view segm_id, const EdiParser& parser, SegmPlan* plan) {
  if (IsAttachedSegment(segm_id) && parentGroup != nullptr) return parentGroup;
  if (keyRule_ >= kDocumentRule && segm_id == EnvelopeAt(EnvelopeLevel::TransactionSet).Header) {
    parentGroup = nullptr;  // no NM1/N1 reaches into the next transaction set
  }
  if (segm_id == EnvelopeAt(EnvelopeLevel::TransactionSet).Trailer) insertMode = true;
  if (plan == nullptr) return nullptr;
  BuiltGroup* g = nameAndFind(segm_id, parser, plan);
  if (IsParentSegment(segm_id)) parentGroup = g;
  lastGroup = g;
  return g;
}

// Finds the segment's group by the value at the plan's key position,
// creating the group when it is new. The group a value leads to never
// changes, so each plan remembers it.
BuiltGroup* StructureBuilder::nameAndFind(std::string_view segm_id, const EdiParser& parser, SegmPlan* plan) {
  const int last = static_cast<int>(parser.Elements.size()) - 1;
  // An empty value names nothing: such a segment joins those without one.
  const std::string_view value =
      plan->keyPosition > 0 && plan->keyPosition <= last ? parser.Elements[plan->keyPosition] : std::string_view();
  const bool by_value = !value.empty();
  if (by_value) {
    auto it = plan->codeGroups.find(value);
    if (it != plan->codeGroups.end()) return it->second;
  } else if (plan->plainGroup != nullptr) {
    return plan->plainGroup;
  }
  BuiltGroup* g = keyRule_ >= kFirstKeyRule ? newGroupByKey(segm_id, value, *plan)
                                            : newGroupByName(segm_id, value, *plan);
  if (by_value) {
    plan->codeGroups.emplace(value, g);
  } else {
    plan->plainGroup = g;
  }
  return g;
}

// Rule 0: the name is the identity, so an unknown code shares the group of
// the segment name.
BuiltGroup* StructureBuilder::newGroupByName(std::string_view segm_id, std::string_view code, const SegmPlan& plan) {
  const std::string* def = plan.keyPosition > 0 ? plan.entry->Definition(plan.keyElement, code) : nullptr;
  const std::string& name = (def != nullptr && !def->empty()) ? *def : plan.entry->SegmName();
  std::string meta_id = std::string(segm_id) + " - " + name;
  bool found = false;
  BuiltGroup* g = FindGroup(meta_id, &found);
  if (found) return g;
  g = addGroup(segm_id, std::move(meta_id));
  // The segment ID as key says that no qualifier tells this segment's
  // occurrences apart, so a stored map may take it into the first group of
  // the segment (Map::FindGroupFor).
  if (IdentifyingPosition(segm_id) == 0) g->Key = std::string(segm_id);
  return g;
}

// Rule 1: the key is the identity; every key met for the first time is a
// new group, whose name only has to be unique.
BuiltGroup* StructureBuilder::newGroupByKey(std::string_view segm_id, std::string_view value, const SegmPlan& plan) {
  const std::string* def = value.empty() ? nullptr : plan.entry->Definition(plan.keyElement, value);
  const std::string& name = (def != nullptr && !def->empty()) ? *def : plan.entry->SegmName();
  std::string meta_id = FirstFreeName(std::string(segm_id) + " - " + name, value,
                                      [this](const std::string& id) { return HasMetaID(id); });
  BuiltGroup* g = addGroup(segm_id, std::move(meta_id));
  g->Key = value.empty() ? std::string(segm_id) : std::string(segm_id) + " " + std::string(value);
  return g;
}

BuiltGroup* StructureBuilder::addGroup(std::string_view segm_id, std::string meta_id) {
  auto g = std::make_unique<BuiltGroup>();
  g->MetaID = std::move(meta_id);
  g->SegmID = segm_id;
  BuiltGroup* raw = g.get();
  const int after = LastGroupIndex();
  if (insertMode && EnvelopeClosedBy(segm_id) == nullptr && after > 0) {
    // lastGroup may be absent from groups only in theory; insertion then
    // clamps to the end.
    const size_t at = std::min(groups.size(), static_cast<size_t>(after) + 1);
    groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(at), std::move(g));
  } else {
    groups.push_back(std::move(g));
  }
  return raw;
}

BuiltGroup* StructureBuilder::FindGroup(std::string_view meta_id, bool* found) {
  for (const std::unique_ptr<BuiltGroup>& g : groups) {
    if (g->MetaID == meta_id) {
      *found = true;
      return g.get();
    }
  }
  *found = false;
  return nullptr;
}

int StructureBuilder::LastGroupIndex() const {
  for (size_t i = 0; i < groups.size(); i++) {
    if (groups[i].get() == lastGroup) return static_cast<int>(i);
  }
  return static_cast<int>(groups.size());
}

SegmPlan* StructureBuilder::Plan(std::string_view segm_id) {
  auto it = plans_.find(segm_id);
  if (it != plans_.end()) return &it->second;
  const SegmentEntry* entry = dictionary_->Get(segm_id);
  if (entry == nullptr) return nullptr;
  SegmPlan plan;
  plan.entry = entry;
  const bool named_without_codes = IsExcludedDefs(segm_id);
  const int identifying = IdentifyingPosition(segm_id);
  plan.elems.emplace_back();  // position 0 is the segment ID
  std::string elem_id;
  for (int j = 1;; j++) {
    ElemPlan e;
    if (entry->Elem(j, &elem_id, &e.name)) break;  // positions have no gaps
    e.known = true;
    e.isConst = entry->HasDefs(elem_id) || ForcedConst(segm_id, j);
    e.isFunc = IsEnvelopeFunction(segm_id, j, &e.fnName);
    e.isComposite = entry->HasSubelems(elem_id);
    const bool key_here = keyRule_ >= kFirstKeyRule
                              ? j == identifying
                              : plan.keyPosition == 0 && !named_without_codes && entry->HasDefs(elem_id);
    if (key_here) {
      plan.keyPosition = j;
      plan.keyElement = elem_id;
    }
    plan.elems.push_back(std::move(e));
  }
  return &plans_.emplace(std::string(segm_id), std::move(plan)).first->second;
}

// The same as AddField for every position in turn, in one pass over the
// group: known positions take their value in place, and the new ones are
// then added in ascending order, where AddField would have put them.
void StructureBuilder::SetValues(BuiltGroup* g, std::string_view segm_id, const EdiParser& parser,
                          const SegmPlan& plan) {
  const std::vector<std::string_view>& elems = parser.Elements;
  const size_t last = std::min(elems.size(), plan.elems.size());
  seen_.assign(last, 0);
  for (size_t i = 0; i < g->Fields.size(); i++) {
    const TransField& f = g->Fields[i];
    if (f.Index <= 0 || static_cast<size_t>(f.Index) >= last || f.SegmID != segm_id) continue;
    g->values[i].assign(elems[f.Index]);
    seen_[f.Index] = 1;
  }
  for (size_t j = 1; j < last; j++) {
    if (seen_[j]) continue;
    const ElemPlan& e = plan.elems[j];
    segmID_.assign(segm_id);
    value_.assign(elems[j]);
    g->AddField(segmID_, static_cast<int32_t>(j), e.name, value_, e.isConst, e.isFunc, e.fnName)->Composite =
        e.isComposite;
  }
}

std::vector<TransGroup> StructureBuilder::Groups() const {
  std::vector<TransGroup> out;
  out.reserve(groups.size());
  for (const std::unique_ptr<BuiltGroup>& g : groups) out.push_back(static_cast<const TransGroup&>(*g));
  return out;
}

errs::Error StructureBuilder::PlaceSegment(const EdiParser& parser, BuiltGroup** group) {
  *group = nullptr;
  const std::vector<std::string_view>& elems = parser.Elements;
  if (elems.empty()) return errs::Error::New("segment without elements");
  const std::string_view s = elems[0];
  SegmPlan* plan = Plan(s);
  BuiltGroup* g = GetTransGroup(s, parser, plan);
  if (g == nullptr || plan == nullptr) return errs::Error();
  if (s == "GS" && elems.size() > 8 && plan->elems.size() > 8) releaseNr_.assign(elems[8]);
  if (s == "ST" && elems.size() > 1 && plan->elems.size() > 1) transNr_.assign(elems[1]);
  SetValues(g, s, parser, *plan);
  *group = g;
  return errs::Error();
}

}  // namespace translate

