// Date and time texts of one instant in local time: for people (log lines,
// the last-modified stamp of a map), for output file names, and the
// fixed-width date and time forms of X12.
//
// The local time zone is the platform's (TZ, else the system zone), read
// through localtime_r when the Formatter is made.
#ifndef TOVI_DATETIME_DATETIME_H_
#define TOVI_DATETIME_DATETIME_H_

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace datetime {

// An instant with nanosecond resolution.
using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

// The current instant.
TimePoint Now();

// Selector of a fixed X12 form. Value 0 and values above D8 select no form.
enum FixedMacro : uint32_t {
  T4 = 1,    // time: hour and minute
  T6 = 2,    // time: hour, minute and second
  T6_4 = 3,  // time with seconds and the nanoseconds
  D6 = 4,    // date with a two-digit year
  D8 = 5,    // date with a four-digit year
};

// Formats one instant. Immutable once made; any number of threads may use
// one at once.
class Formatter {
 public:
  // The instant t, broken down in the local time zone in force now.
  explicit Formatter(TimePoint t);

  TimePoint Time() const { return time_; }

  // "03/07 Tuesday"
  std::string DateUS() const;
  // "03/07/2017 4:05pm (EST)"; a zone without an abbreviation shows its
  // offset from UTC ("-0500").
  std::string DateTimeUSTz() const;
  // "03/07/2017 4:05pm"
  std::string DateTimeUS() const;
  // "2017-03-07"
  std::string DateDashed() const;
  // 20170307160509 for 2017-03-07 4:05:09 pm.
  int64_t DateTimeCompact() const;

  // How long before this instant past lies: "0 sec" .. "60 sec",
  // "1 min" .. "60 min", "1 hour %d min", "2 hours %d min". Throws
  // std::range_error when past lies after this instant (a clock set back).
  std::string Ago(TimePoint past) const;

  // pattern with "$Input", "$DateTime", "$Nanosec" and "$Date" replaced, in
  // that order, then "." and ext appended unless ext is empty.
  std::string Substitute(std::string_view pattern, std::string_view input,
                         std::string_view ext) const;

  // X12 date for D6 ("170307") or D8 ("20170307"); any other macro throws
  // std::invalid_argument.
  std::string CurrentEDIDate(FixedMacro macro) const;
  // X12 time for T4 ("1605"), T6 ("160509") or T6_4 ("160509-0123", the
  // whole nanosecond count); any other macro throws std::invalid_argument.
  std::string CurrentEDITime(FixedMacro macro) const;

  // The instant broken down in local time.
  const std::tm& Local() const { return local_; }
  // The hour on the 12-hour clock, 1 to 12.
  int Hour12() const;
  // The nanoseconds within the second, 0 to 999999999.
  int32_t Nanos() const { return nanos_; }

 private:
  const char* AmPm() const;

  TimePoint time_;
  int64_t unix_seconds_;  // whole seconds since 1970-01-01 UTC, floored
  int32_t nanos_;         // 0 .. 999999999 within that second
  std::tm local_;
  std::string zone_;  // abbreviation, else the numeric offset
};

// A Formatter of the current instant.
Formatter FormatterNow();

}  // namespace datetime

#endif  // TOVI_DATETIME_DATETIME_H_
