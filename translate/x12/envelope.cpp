#include "translate/x12/envelope.h"

#include <charconv>
#include <chrono>
#include <climits>
#include <ctime>

#include "common/errs.h"

namespace translate {

namespace {

// The placeholders of AllFuncs, built once.
const std::array<std::string, 9>& Placeholders() {
  static const std::array<std::string, 9> kPlaceholders = [] {
    std::array<std::string, 9> out;
    for (size_t i = 0; i < AllFuncs.size(); i++) out[i] = FuncPlaceholder(AllFuncs[i].Name);
    return out;
  }();
  return kPlaceholders;
}

// Replaces every occurrence of from at or after pos with to; the search goes
// on behind each inserted text, so to is never rescanned.
void ReplaceFrom(std::string* text, size_t pos, std::string_view from, std::string_view to) {
  while ((pos = text->find(from, pos)) != std::string::npos) {
    text->replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

namespace {

// "%0*d" without printf's parsing: these run for every envelope segment.
std::string Padded(int32_t n, int width) {
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  (void)ec;  // 16 bytes hold every int32
  std::string_view d(digits, static_cast<size_t>(end - digits));
  std::string s;
  if (n < 0) {
    s.push_back('-');
    d.remove_prefix(1);
    width--;
  }
  if (static_cast<int>(d.size()) < width) s.append(static_cast<size_t>(width) - d.size(), '0');
  s.append(d);
  return s;
}

}  // namespace

std::string InterchangeCtrl(const FnParams& p) { return Padded(p.Numbers.interchange, 9); }
std::string GroupCtrl(const FnParams& p) { return Padded(p.Numbers.group, 9); }
std::string TransCtrl(const FnParams& p) { return Padded(p.Numbers.transaction_set, 9); }
std::string TransSegmCount(const FnParams& p) { return Padded(p.SegmCount, 0); }
std::string TransSetCount(const FnParams& p) { return Padded(p.TransCount, 0); }
std::string GroupCount(const FnParams& p) { return Padded(p.GroupCount, 0); }

// The year modulo 100, so that a date before 2000 still has six digits
// (the formatter's D6 form counts years from 2000).
std::string CurrShortDateAt(datetime::TimePoint t) {
  const datetime::Formatter f(t);
  const std::tm& l = f.Local();
  int year = (l.tm_year + 1900) % 100;
  if (year < 0) year += 100;
  return errs::Sprintf("%02d%02d%02d", year, l.tm_mon + 1, l.tm_mday);
}

std::string CurrShortTimeAt(datetime::TimePoint t) { return datetime::Formatter(t).CurrentEDITime(datetime::T4); }

std::string CurrDateAt(datetime::TimePoint t) { return datetime::Formatter(t).CurrentEDIDate(datetime::D8); }

namespace {

// The date and time texts of the current second. Every interchange written
// asks for them, and formatting the local time costs more than the rest of
// its envelope, so they are made once a second (per thread).
struct ClockTexts {
  int64_t second = INT64_MIN;
  std::string short_date, short_time, date;
};

const ClockTexts& CurrentClockTexts() {
  thread_local ClockTexts texts;
  const datetime::TimePoint now = datetime::Now();
  const int64_t second = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  if (second != texts.second) {
    texts.second = second;
    texts.short_date = CurrShortDateAt(now);
    texts.short_time = CurrShortTimeAt(now);
    texts.date = CurrDateAt(now);
  }
  return texts;
}

}  // namespace

std::string CurrShortDate(const FnParams&) { return CurrentClockTexts().short_date; }
std::string CurrShortTime(const FnParams&) { return CurrentClockTexts().short_time; }
std::string CurrDate(const FnParams&) { return CurrentClockTexts().date; }

const std::array<FnName, 9> AllFuncs = {{
    {"Interchange_Control_Number", InterchangeCtrl},
    {"Group_Control_Number", GroupCtrl},
    {"Transaction_Control_Number", TransCtrl},
    {"Transaction_Segment_Count", TransSegmCount},
    {"Transaction_Set_Count", TransSetCount},
    {"Functional_Group_Count", GroupCount},
    {"Current_Short_Date", CurrShortDate},
    {"Current_Time", CurrShortTime},
    {"Current_Date", CurrDate},
}};

const std::array<FixedWidth, 16> kIsaWidths = {{
    {2, false}, {10, false}, {2, false}, {10, false}, {2, false}, {15, false}, {2, false}, {15, false},
    {6, false}, {4, false}, {1, false}, {5, false}, {9, true}, {1, false}, {1, false}, {1, false},
}};

bool IsEnvelopeSegment(std::string_view segm_id) {
  return EnvelopeOpenedBy(segm_id) != nullptr || EnvelopeClosedBy(segm_id) != nullptr;
}

const EnvelopeElement* FindEnvelopeElement(std::string_view segm_id, int position) {
  for (const EnvelopeElement& e : kEnvelopeElements) {
    if (e.Position == position && e.SegmID == segm_id) return &e;
  }
  return nullptr;
}

bool IsEnvelopeFunction(std::string_view segm_id, int position, std::string* fn_name) {
  const EnvelopeElement* e = FindEnvelopeElement(segm_id, position);
  if (e == nullptr || e->FnName.empty()) {
    fn_name->clear();
    return false;
  }
  fn_name->assign(e->FnName);
  return true;
}

std::string FuncPlaceholder(std::string_view name) {
  std::string s;
  s.reserve(name.size() + 4);
  s.append("{{").append(name).append("}}");
  return s;
}

void FillFuncs(const FnParams& p, std::string* text) {
  if (text->find("{{") == std::string::npos) return;
  const auto& placeholders = Placeholders();
  for (size_t i = 0; i < AllFuncs.size(); i++) {
    size_t pos = text->find(placeholders[i]);
    if (pos == std::string::npos) continue;
    ReplaceFrom(text, pos, placeholders[i], AllFuncs[i].Produce(p));
  }
}

void FillFuncsWith(std::span<const FnName> funcs, const FnParams& p, std::string* text) {
  for (const FnName& f : funcs) {
    std::string placeholder = FuncPlaceholder(f.Name);
    size_t pos = text->find(placeholder);
    if (pos == std::string::npos) continue;
    ReplaceFrom(text, pos, placeholder, f.Produce(p));
  }
}

}  // namespace translate
