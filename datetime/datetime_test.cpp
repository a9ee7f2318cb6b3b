#include "datetime/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace datetime {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// US Eastern time with its daylight-saving rules, spelled out so the tests
// need no zone database and never see the machine's own zone.
constexpr const char* kEastern = "EST5EDT,M3.2.0,M11.1.0";

class EditimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_tz_ = old != nullptr;
    if (had_tz_) old_tz_ = old;
    UseZone(kEastern);
  }
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", old_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  static void UseZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

  // The instant of a local wall-clock time in the zone in force.
  static TimePoint Local(int year, int month, int day, int hour, int min, int sec,
                         int64_t nanos = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    tm.tm_isdst = -1;
    std::time_t t = mktime(&tm);
    return TimePoint(seconds(t)) + nanoseconds(nanos);
  }

 private:
  bool had_tz_ = false;
  std::string old_tz_;
};

TEST_F(EditimeTest, FormsOfOneAfternoon) {
  // Tuesday 2017-03-07 16:05:09 and 123 nanoseconds, winter time.
  Formatter f(Local(2017, 3, 7, 16, 5, 9, 123));
  EXPECT_EQ(f.DateUS(), "03/07 Tuesday");
  EXPECT_EQ(f.DateTimeUS(), "03/07/2017 4:05pm");
  EXPECT_EQ(f.DateTimeUSTz(), "03/07/2017 4:05pm (EST)");
  EXPECT_EQ(f.DateDashed(), "2017-03-07");
  EXPECT_EQ(f.DateTimeCompact(), 20170307160509);
  EXPECT_EQ(f.CurrentEDIDate(D6), "170307");
  EXPECT_EQ(f.CurrentEDIDate(D8), "20170307");
  EXPECT_EQ(f.CurrentEDITime(T4), "1605");
  EXPECT_EQ(f.CurrentEDITime(T6), "160509");
  EXPECT_EQ(f.CurrentEDITime(T6_4), "160509-0123");
}

TEST_F(EditimeTest, HalfPastMidnightOnTheTwelveHourClock) {
  Formatter f(Local(2017, 3, 7, 0, 30, 0));
  EXPECT_EQ(f.DateTimeUS(), "03/07/2017 12:30am");
  EXPECT_EQ(f.Substitute("$DateTime", "", ""), "20170307_123000");
  EXPECT_EQ(f.CurrentEDITime(T4), "0030");
  EXPECT_EQ(f.DateTimeCompact(), 20170307003000);
}

TEST_F(EditimeTest, NoonIsPm) {
  Formatter f(Local(2017, 3, 7, 12, 0, 0));
  EXPECT_EQ(f.DateTimeUS(), "03/07/2017 12:00pm");
  EXPECT_EQ(f.Substitute("$DateTime", "", ""), "20170307_120000");
}

TEST_F(EditimeTest, ZoneFollowsDaylightSavingAndTzChanges) {
  EXPECT_EQ(Formatter(Local(2017, 7, 4, 9, 1, 0)).DateTimeUSTz(), "07/04/2017 9:01am (EDT)");
  UseZone("UTC0");
  Formatter utc(Local(2017, 3, 7, 16, 5, 9));
  EXPECT_EQ(utc.DateTimeUSTz(), "03/07/2017 4:05pm (UTC)");
  // The same instant is told in the zone that was in force when the
  // formatter was made.
  UseZone(kEastern);
  EXPECT_EQ(utc.DateTimeUSTz(), "03/07/2017 4:05pm (UTC)");
  EXPECT_EQ(Formatter(utc.Time()).DateTimeUSTz(), "03/07/2017 11:05am (EST)");
}

TEST_F(EditimeTest, WholeNanosecondCountInT6_4) {
  Formatter f(Local(2017, 3, 7, 16, 5, 9, 123456789));
  EXPECT_EQ(f.CurrentEDITime(T6_4), "160509-123456789");
  EXPECT_EQ(Formatter(Local(2017, 3, 7, 16, 5, 9)).CurrentEDITime(T6_4), "160509-0000");
}

TEST_F(EditimeTest, D6SubtractsTwoThousandFromTheYear) {
  EXPECT_EQ(Formatter(Local(2000, 1, 2, 3, 4, 5)).CurrentEDIDate(D6), "000102");
  EXPECT_EQ(Formatter(Local(1999, 12, 31, 3, 4, 5)).CurrentEDIDate(D6), "-11231");
  EXPECT_EQ(Formatter(Local(2100, 1, 2, 3, 4, 5)).CurrentEDIDate(D6), "1000102");
}

TEST_F(EditimeTest, InstantsBefore1970KeepAPositiveFraction) {
  UseZone("UTC0");
  Formatter f(TimePoint(nanoseconds(-1)));
  EXPECT_EQ(f.DateDashed(), "1969-12-31");
  EXPECT_EQ(f.CurrentEDITime(T6_4), "235959-999999999");
}

TEST_F(EditimeTest, Substitute) {
  Formatter f(Local(2017, 3, 7, 16, 5, 9, 123));
  struct Case {
    const char* pattern;
    const char* input;
    const char* ext;
    const char* want;
  } cases[] = {
      {"out_$Date_$Input", "po.edi", "csv", "out_20170307_po.edi.csv"},
      {"out_$Date_$Input", "po.edi", "", "out_20170307_po.edi"},
      {"$DateTime.$Nanosec", "", "", "20170307_040509.123"},
      {"$Date$DateTime$Date", "", "", "2017030720170307_04050920170307"},
      // Macro text that arrives with the input name is replaced too.
      {"$Input", "a_$Date", "x", "a_20170307.x"},
      {"$Input$Input", "$Input", "", "$Input$Input"},
      {"$Other $ $Dat $input", "", "", "$Other $ $Dat $input"},
      {"", "", "csv", ".csv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.Substitute(c.pattern, c.input, c.ext), c.want) << c.pattern << " / " << c.input;
  }
}

TEST_F(EditimeTest, Ago) {
  TimePoint now = Local(2017, 3, 7, 16, 5, 9, 500);
  Formatter f(now);
  struct Case {
    int64_t seconds_before;
    const char* want;
  } cases[] = {
      {0, "0 sec"},          {60, "60 sec"},           {61, "1 min"},
      {119, "1 min"},        {3600, "60 min"},         {3601, "1 hour 0 min"},
      {7200, "1 hour 60 min"}, {7201, "2 hours 0 min"}, {7900, "2 hours 11 min"},
      {86400, "2 hours 1320 min"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.Ago(now - seconds(c.seconds_before)), c.want) << c.seconds_before;
  }
  // Both instants are cut to whole seconds before subtracting.
  Formatter late(Local(2017, 3, 7, 16, 5, 10, 100));
  EXPECT_EQ(late.Ago(Local(2017, 3, 7, 16, 5, 9, 900'000'000)), "1 sec");
  EXPECT_EQ(f.Ago(now - nanoseconds(400)), "0 sec");
}

TEST_F(EditimeTest, AgoRefusesAPastAfterTheFormattersTime) {
  TimePoint now = Local(2017, 3, 7, 16, 5, 9, 500);
  try {
    Formatter(now).Ago(now + nanoseconds(1));
    FAIL() << "no exception";
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "formatter:Ago 'past' parameter greater than current time");
  }
}

TEST_F(EditimeTest, MacrosOfTheWrongKindAreRefused) {
  Formatter f(Local(2017, 3, 7, 16, 5, 9));
  for (uint32_t m : {0u, 1u, 2u, 3u, 6u, 0xffffffffu}) {
    try {
      f.CurrentEDIDate(static_cast<FixedMacro>(m));
      ADD_FAILURE() << "date macro " << m;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "formatter:CurrentEDIDate invalid macro, must be D6 or D8");
    }
  }
  for (uint32_t m : {0u, 4u, 5u, 6u, 0xffffffffu}) {
    try {
      f.CurrentEDITime(static_cast<FixedMacro>(m));
      ADD_FAILURE() << "time macro " << m;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "formatter:CurrentEDITime invalid macro must be T6, T4 or T6_4");
    }
  }
}

TEST_F(EditimeTest, NewHoldsTheCurrentInstant) {
  TimePoint before = Now();
  Formatter f = FormatterNow();
  TimePoint after = Now();
  EXPECT_LE(before, f.Time());
  EXPECT_LE(f.Time(), after);
}

}  // namespace
}  // namespace datetime
