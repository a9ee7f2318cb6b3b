// The envelopes of an X12 interchange: the table of what each element of
// the six envelope segments holds, and the functions that produce the
// values no CSV column holds (control numbers, counts, the date and time of
// the envelope). A map field that is a function stands in a segment template as the
// placeholder "{{Name}}"; the EDI writer replaces it with what the function
// produces from the writer's counters.
#ifndef TOVI_TRANSLATE_X12_ENVELOPE_H_
#define TOVI_TRANSLATE_X12_ENVELOPE_H_

#include <array>
#include <cstddef>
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

// ---- The envelope table: what each element of the six envelope segments
// holds. The EDI to CSV checks, the map builder and the EDI writer all read
// their envelope knowledge from here.

// The three envelopes of an interchange, outermost first.
enum class EnvelopeLevel : uint8_t { Interchange, Group, TransactionSet };

// One envelope: the header segment that opens it and the trailer that
// closes it.
struct Envelope {
  EnvelopeLevel Level;
  std::string_view Header;   // ISA, GS, ST
  std::string_view Trailer;  // IEA, GE, SE
  std::string_view What;     // "interchange", as messages name it
};

// Indexed by EnvelopeLevel.
inline constexpr std::array<Envelope, 3> kEnvelopes = {{
    {EnvelopeLevel::Interchange, "ISA", "IEA", "interchange"},
    {EnvelopeLevel::Group, "GS", "GE", "group"},
    {EnvelopeLevel::TransactionSet, "ST", "SE", "transaction set"},
}};

// The envelope of a level: EnvelopeAt(EnvelopeLevel::Group).Header is "GS".
constexpr const Envelope& EnvelopeAt(EnvelopeLevel level) { return kEnvelopes[static_cast<size_t>(level)]; }

// What an element of an envelope segment holds.
enum class EnvelopeRole : uint8_t {
  ControlNumber,  // the envelope's number: in its header, and again in its trailer
  Count,          // a trailer's count of what its envelope encloses
  Date,
  Time,
  SetIdentifier,  // ST01: which transaction set (850, 810...)
  // ISA11 (repetition separator, or standards identifier) and ISA16
  // (component separator): no code list, yet written back as read.
  Separator,
};

// An element of an envelope segment. The writer produces the elements that
// name a function (one of AllFuncs) from its counters instead of taking
// them from CSV; the others come from the map.
struct EnvelopeElement {
  std::string_view SegmID;
  int Position;  // from 1
  EnvelopeRole Role;
  std::string_view FnName;  // empty when no function produces it
};

inline constexpr std::array<EnvelopeElement, 16> kEnvelopeElements = {{
    {"ISA", 9, EnvelopeRole::Date, "Current_Short_Date"},
    {"ISA", 10, EnvelopeRole::Time, "Current_Time"},
    {"ISA", 11, EnvelopeRole::Separator, ""},
    {"ISA", 13, EnvelopeRole::ControlNumber, "Interchange_Control_Number"},
    {"ISA", 16, EnvelopeRole::Separator, ""},
    {"GS", 4, EnvelopeRole::Date, "Current_Date"},
    {"GS", 5, EnvelopeRole::Time, "Current_Time"},
    {"GS", 6, EnvelopeRole::ControlNumber, "Group_Control_Number"},
    {"ST", 1, EnvelopeRole::SetIdentifier, ""},
    {"ST", 2, EnvelopeRole::ControlNumber, "Transaction_Control_Number"},
    {"SE", 1, EnvelopeRole::Count, "Transaction_Segment_Count"},
    {"SE", 2, EnvelopeRole::ControlNumber, "Transaction_Control_Number"},
    {"GE", 1, EnvelopeRole::Count, "Transaction_Set_Count"},
    {"GE", 2, EnvelopeRole::ControlNumber, "Group_Control_Number"},
    {"IEA", 1, EnvelopeRole::Count, "Functional_Group_Count"},
    {"IEA", 2, EnvelopeRole::ControlNumber, "Interchange_Control_Number"},
}};

// The envelope that segm_id opens (is the header of); null for every other
// segment. Inline: the EDI to CSV checks ask for every segment read.
constexpr const Envelope* EnvelopeOpenedBy(std::string_view segm_id) {
  for (const Envelope& e : kEnvelopes) {
    if (e.Header == segm_id) return &e;
  }
  return nullptr;
}
// The envelope that segm_id closes (is the trailer of); null for every
// other segment.
constexpr const Envelope* EnvelopeClosedBy(std::string_view segm_id) {
  for (const Envelope& e : kEnvelopes) {
    if (e.Trailer == segm_id) return &e;
  }
  return nullptr;
}
// True for the six envelope segments ISA, GS, ST, SE, GE and IEA, whose
// groups a map marks mandatory.
bool IsEnvelopeSegment(std::string_view segm_id);

// The element at that position of an envelope segment; null when the table
// has none.
const EnvelopeElement* FindEnvelopeElement(std::string_view segm_id, int position);

// The position of the element of segm_id with that role (the first, should
// it have two); 0 when it has none. PositionOf("GS", ControlNumber) is 6.
constexpr int PositionOf(std::string_view segm_id, EnvelopeRole role) {
  for (const EnvelopeElement& e : kEnvelopeElements) {
    if (e.Role == role && e.SegmID == segm_id) return e.Position;
  }
  return 0;
}

// Whether the element at that position of an envelope segment is produced
// by a function, and the function's name (cleared when not).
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
