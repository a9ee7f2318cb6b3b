// The envelope functions: the values of an X12 interchange that no CSV
// column holds (control numbers, counts, the date and time of the envelope).
// A map field that is a function stands in a segment template as the
// placeholder "{{Name}}"; the EDI writer replaces it with what the function
// produces from the writer's counters.
#ifndef TOVI_TRANSLATE_X12_ENVELOPE_H_
#define TOVI_TRANSLATE_X12_ENVELOPE_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "datetime/datetime.h"
#include "translate/x12/controlnumbers.h"

namespace translate {

// The counters and control numbers that the functions read. The EDI writer
// owns one and advances it segment by segment.
struct FnParams {
  std::string SegmID;      // segment being written; no function reads it
  int32_t SegmCount = 0;   // segments written so far in the transaction set
  int32_t TransCount = 0;  // transaction sets written in the functional group
  int32_t GroupCount = 0;  // functional groups written in the interchange
  ControlNumbers Numbers;  // of the interchange, group and set being written
};

using Producer = std::string (*)(const FnParams& p);

// One named function.
struct FnName {
  std::string_view Name;  // case-sensitive, as used in placeholders
  Producer Produce;
};

// The producers. The control numbers print with at least nine digits ("%09d"),
// the counts in plain decimal.
std::string InterchangeCtrl(const FnParams& p);
std::string GroupCtrl(const FnParams& p);
std::string TransCtrl(const FnParams& p);
std::string TransSegmCount(const FnParams& p);
std::string TransSetCount(const FnParams& p);
std::string GroupCount(const FnParams& p);
// The date and time producers ignore p and read the clock, in local time.
std::string CurrShortDate(const FnParams& p);  // YYMMDD, year modulo 100
std::string CurrShortTime(const FnParams& p);  // HHMM, 24-hour clock
std::string CurrDate(const FnParams& p);       // YYYYMMDD

// The same date and time texts for a given instant; tests use them.
std::string CurrShortDateAt(datetime::TimePoint t);
std::string CurrShortTimeAt(datetime::TimePoint t);
std::string CurrDateAt(datetime::TimePoint t);

// All nine functions in their fixed order: placeholders are filled in this
// order, and the standards dictionary names functions by their place in it.
extern const std::array<FnName, 9> AllFuncs;

// An element of an envelope segment whose value the EDI writer produces
// with the function FnName (one of AllFuncs) instead of taking it from CSV.
struct EnvelopeElement {
  std::string_view SegmID;
  int Position;  // from 1
  std::string_view FnName;
};
extern const std::array<EnvelopeElement, 13> kEnvelopeElements;

// Whether the element at that position of an envelope segment is one of
// kEnvelopeElements, and its function's name (cleared when not).
bool IsEnvelopeFunction(std::string_view segm_id, int position, std::string* fn_name);

// The fixed width of ISA01 to ISA16. Padded to them, the header is always
// 106 characters with its terminator, as readers find the separators at
// fixed offsets: ISA13 (digits) with leading zeros, the others with trailing
// spaces.
struct FixedWidth {
  int Width;
  bool Digits;
};
extern const std::array<FixedWidth, 16> kIsaWidths;

// "{{name}}".
std::string FuncPlaceholder(std::string_view name);

// Replaces, in AllFuncs order, every placeholder of a function with what the
// function produces from p. Each function whose placeholder occurs is called
// once, so all its occurrences get the same value; the others are not called.
// Unknown placeholders stay as they are.
void FillFuncs(const FnParams& p, std::string* text);

// The same over another table of functions; tests use it to watch the calls.
void FillFuncsWith(std::span<const FnName> funcs, const FnParams& p, std::string* text);

}  // namespace translate

#endif  // TOVI_TRANSLATE_X12_ENVELOPE_H_
