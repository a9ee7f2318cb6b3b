#include "datetime/datetime.h"

#include "common/text.h"

#include <stdexcept>

#include "common/errs.h"

namespace datetime {

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;

const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// Whole seconds since 1970-01-01 UTC, floored, so instants before 1970 keep
// a fraction in 0 .. 999999999.
int64_t FloorSeconds(TimePoint t, int32_t* nanos) {
  int64_t ns = t.time_since_epoch().count();
  int64_t secs = ns / kNanosPerSecond;
  int64_t rest = ns % kNanosPerSecond;
  if (rest < 0) {
    rest += kNanosPerSecond;
    secs -= 1;
  }
  *nanos = static_cast<int32_t>(rest);
  return secs;
}

// "-0500" for five hours west of UTC.
std::string NumericOffset(long gmtoff) {
  char sign = gmtoff < 0 ? '-' : '+';
  long minutes = (gmtoff < 0 ? -gmtoff : gmtoff) / 60;
  return errs::Sprintf("%c%02ld%02ld", sign, minutes / 60, minutes % 60);
}

}  // namespace

TimePoint Now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

Formatter::Formatter(TimePoint t) : time_(t) {
  unix_seconds_ = FloorSeconds(t, &nanos_);
  std::time_t secs = static_cast<std::time_t>(unix_seconds_);
  local_ = std::tm{};
  if (localtime_r(&secs, &local_) == nullptr) {
    // Beyond what the platform can break down: fall back to UTC fields.
    gmtime_r(&secs, &local_);
  }
  if (local_.tm_zone != nullptr && local_.tm_zone[0] != '\0') {
    zone_ = local_.tm_zone;
  } else {
    zone_ = NumericOffset(local_.tm_gmtoff);
  }
  local_.tm_zone = nullptr;  // zone_ holds the text; keep no borrowed pointer
}

Formatter FormatterNow() { return Formatter(Now()); }

int Formatter::Hour12() const {
  int h = local_.tm_hour % 12;
  return h == 0 ? 12 : h;
}

const char* Formatter::AmPm() const { return local_.tm_hour < 12 ? "am" : "pm"; }

std::string Formatter::DateUS() const {
  return errs::Sprintf("%02d/%02d %s", local_.tm_mon + 1, local_.tm_mday,
                       kWeekdays[local_.tm_wday % 7]);
}

std::string Formatter::DateTimeUSTz() const {
  return DateTimeUS() + " (" + zone_ + ")";
}

std::string Formatter::DateTimeUS() const {
  return errs::Sprintf("%02d/%02d/%04d %d:%02d%s", local_.tm_mon + 1, local_.tm_mday,
                       local_.tm_year + 1900, Hour12(), local_.tm_min, AmPm());
}

std::string Formatter::DateDashed() const {
  return errs::Sprintf("%04d-%02d-%02d", local_.tm_year + 1900, local_.tm_mon + 1,
                       local_.tm_mday);
}

int64_t Formatter::DateTimeCompact() const {
  int64_t v = local_.tm_year + 1900;
  v = v * 100 + local_.tm_mon + 1;
  v = v * 100 + local_.tm_mday;
  v = v * 100 + local_.tm_hour;
  v = v * 100 + local_.tm_min;
  v = v * 100 + local_.tm_sec;
  return v;
}

std::string Formatter::Ago(TimePoint past) const {
  if (time_ < past) {
    throw std::range_error("formatter:Ago 'past' parameter greater than current time");
  }
  int32_t unused_nanos;
  int64_t d = unix_seconds_ - FloorSeconds(past, &unused_nanos);
  if (d > 7200) return errs::Sprintf("2 hours %lld min", static_cast<long long>((d - 7200) / 60));
  if (d > 3600) return errs::Sprintf("1 hour %lld min", static_cast<long long>((d - 3600) / 60));
  if (d > 60) return errs::Sprintf("%lld min", static_cast<long long>(d / 60));
  return errs::Sprintf("%lld sec", static_cast<long long>(d));
}

std::string Formatter::Substitute(std::string_view pattern, std::string_view input,
                                  std::string_view ext) const {
  int year = local_.tm_year + 1900;
  int month = local_.tm_mon + 1;
  std::string out(pattern);
  text::ReplaceAll(&out, "$Input", input);
  // $DateTime uses the 12-hour clock without an am/pm marker.
  text::ReplaceAll(&out, "$DateTime",
             errs::Sprintf("%04d%02d%02d_%02d%02d%02d", year, month, local_.tm_mday, Hour12(),
                           local_.tm_min, local_.tm_sec));
  text::ReplaceAll(&out, "$Nanosec", errs::Sprintf("%d", nanos_));
  // After $DateTime, so "$Date" can no longer eat the front of it.
  text::ReplaceAll(&out, "$Date", errs::Sprintf("%04d%02d%02d", year, month, local_.tm_mday));
  if (ext.empty()) return out;
  out.append(".").append(ext);
  return out;
}

std::string Formatter::CurrentEDIDate(FixedMacro macro) const {
  int year = local_.tm_year + 1900;
  switch (macro) {
    case D6:
      year -= 2000;  // not modulo 100: 1999 gives -1
      break;
    case D8:
      break;
    default:
      throw std::invalid_argument("formatter:CurrentEDIDate invalid macro, must be D6 or D8");
  }
  return errs::Sprintf("%02d%02d%02d", year, local_.tm_mon + 1, local_.tm_mday);
}

std::string Formatter::CurrentEDITime(FixedMacro macro) const {
  switch (macro) {
    case T4:
      return errs::Sprintf("%02d%02d", local_.tm_hour, local_.tm_min);
    case T6:
      return errs::Sprintf("%02d%02d%02d", local_.tm_hour, local_.tm_min, local_.tm_sec);
    case T6_4:
      // The whole count, padded to at least four digits, never cut.
      return errs::Sprintf("%02d%02d%02d-%04d", local_.tm_hour, local_.tm_min, local_.tm_sec,
                           nanos_);
    default:
      throw std::invalid_argument("formatter:CurrentEDITime invalid macro must be T6, T4 or T6_4");
  }
}

}  // namespace datetime
