// Plist::Date under several time zones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "plist_test_util.hpp"

using Plist::Date;
using plisttest::errorOf;

namespace {

// A default-constructed Date already holds the current time, so the setter has to overwrite it. A
// parse error leaves as an exception, which errorOf turns into text for the refusal test.
Date fromText(const std::string& text) {
  Date d;
  d.setTimeFromXMLConvention(text);
  return d;
}

// Sets the field directly, with no parsing or range check, so tests can reach values such as the
// int64_t minimum.
Date at(int64_t epoch) {
  Date d;
  d.epochSeconds = epoch;
  return d;
}

// Runs each TEST_P once per zone in the list below. TZ belongs to the whole process, so it is
// cleared again after each run.
class InZone : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    setenv("TZ", GetParam(), 1);
    // The C library may keep the old zone until tzset() reads TZ again, so the call must follow
    // every change of the variable.
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

// The expected values are the same for all zones. A conversion that went through local time would
// pass under UTC and fail under the others.
TEST_P(InZone, XmlTextIsUtcEverywhere) {
  // The text is parsed to epoch and then printed as back. The two texts differ where a fraction is
  // dropped, an offset is left unapplied or missing fields take their lowest value, as "2011"
  // becomes 1 January at midnight.
  struct Case {
    const char* text;
    int64_t epoch;
    const char* back;
  } cases[] = {
      {"2011-03-04T05:06:07Z", 1299215167, "2011-03-04T05:06:07Z"},
      {"2011-03-04T05:06:07.5Z", 1299215167, "2011-03-04T05:06:07Z"},
      {"2011-03-04T05:06:07+02:00", 1299215167, "2011-03-04T05:06:07Z"},
      {"1970-01-01T00:00:00Z", 0, "1970-01-01T00:00:00Z"},
      {"1969-12-31T23:59:59Z", -1, "1969-12-31T23:59:59Z"},
      {"1969-12-31T23:59:58Z", -2, "1969-12-31T23:59:58Z"},
      {"1900-01-01T00:00:00Z", -2208988800, "1900-01-01T00:00:00Z"},
      {"0001-01-01T00:00:00Z", -62135596800, "0001-01-01T00:00:00Z"},
      {"0999-01-01T00:00:00Z", -30641760000, "0999-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59Z", 253402300799, "9999-12-31T23:59:59Z"},
      {"2024-02-29T12:00:00Z", 1709208000, "2024-02-29T12:00:00Z"},
      // Fields after the year may be missing.
      {"2011-03-04", 1299196800, "2011-03-04T00:00:00Z"},
      {"2011", 1293840000, "2011-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    const Date d = fromText(c.text);
    EXPECT_EQ(d.timeAsEpoch(), c.epoch) << c.text;
    EXPECT_EQ(d.timeAsXMLConvention(), c.back) << c.text;
  }
}

// The arguments are month, day, year, hour, minute, second and a UTC flag. Fields outside their
// range carry into the next larger one: month 13 of 2011 is January 2012, and 30 February 2011 is
// 2 March.
TEST_P(InZone, UtcFieldsAreNormalised) {
  EXPECT_EQ(Date(13, 1, 2011, 0, 0, 0, true).timeAsEpoch(), 1325376000);
  EXPECT_EQ(Date(2, 30, 2011, 0, 0, 0, true).timeAsEpoch(), 1299024000);
  EXPECT_EQ(Date(2, 30, 2012, 0, 0, 0, true).timeAsXMLConvention(), "2012-03-01T00:00:00Z");
  EXPECT_EQ(Date(1, 1, 1970, 0, 0, -1, true).timeAsEpoch(), -1);
  // Month 0 of 2011 is December 2010. 24 hours move day 1 to day 2, 60 minutes give 01:00 and 60
  // seconds give 01:01:00.
  EXPECT_EQ(Date(0, 1, 2011, 24, 60, 60, true).timeAsXMLConvention(), "2010-12-02T01:01:00Z");
}

TEST_P(InZone, NotADateIsRefused) {
  EXPECT_EQ(errorOf([] { fromText("not a date"); }), "Plist::Date::set() date invalid");
  EXPECT_EQ(errorOf([] { fromText(""); }), "Plist::Date::set() date invalid");
}

// The zones cover no offset, one east of UTC, one west with daylight saving and one with a
// half-hour offset.
INSTANTIATE_TEST_SUITE_P(Zones, InZone,
                         ::testing::Values("UTC", "Asia/Tokyo", "America/New_York", "Asia/Kolkata"),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "Asia/Tokyo" becomes "Asia_Tokyo".
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '/') c = '_';
                           return n;
                         });

// Local wall-clock fields use the daylight-saving state of the date itself.
TEST(DateLocal, WallClockFieldsOfTheZone) {
  struct Case {
    const char* zone;
    int month, day, year, hour, minute;
    int64_t epoch;
  } cases[] = {
      {"America/New_York", 1, 1, 2011, 12, 0, 1293901200},  // EST, UTC-5
      {"America/New_York", 7, 1, 2011, 12, 0, 1309536000},  // EDT, UTC-4
      {"Asia/Tokyo", 1, 1, 2011, 9, 0, 1293840000},
      {"Asia/Kolkata", 1, 1, 2011, 5, 30, 1293840000},
      {"Asia/Tokyo", 1, 1, 1970, 0, 0, -32400},  // before the epoch in UTC
      {"UTC", 12, 31, 1969, 23, 59, -60},
  };
  for (const auto& c : cases) {
    // The zone changes from row to row, so this test sets TZ itself instead of using the fixture.
    setenv("TZ", c.zone, 1);
    tzset();
    // The false flag reads the fields as local time. Noon in New York is 17:00 UTC in January but
    // 16:00 UTC in July, and midnight in Tokyo on 1 January 1970 is nine hours before the epoch,
    // -32400.
    EXPECT_EQ(Date(c.month, c.day, c.year, c.hour, c.minute, 0, false).timeAsEpoch(), c.epoch)
        << c.zone << " " << c.year << "-" << c.month;
  }
  unsetenv("TZ");
  tzset();
}

TEST(DateLocal, GetTimeZoneInWholeHours) {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  EXPECT_EQ(Date::GetTimeZone(), 9);
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(Date::GetTimeZone(), 0);
  // POSIX zone strings count hours west of UTC as positive, hence the minus sign. The expected -11
  // is 13 - 24.
  setenv("TZ", "<+13>-13", 1);  // 13 hours ahead
  tzset();
  EXPECT_EQ(Date::GetTimeZone(), -11);
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  Date d = at(0);
  // The call changes the date as well as printing it. Each call adds the zone's nine hours, so the
  // second prints 18:00 and the epoch ends at 64800.
  EXPECT_EQ(d.timeAsXMLConventionWithTimeZone(), "1970-01-01T09:00:00Z");
  EXPECT_EQ(d.timeAsXMLConventionWithTimeZone(), "1970-01-01T18:00:00Z");
  EXPECT_EQ(d.timeAsEpoch(), 18 * 3600);
  unsetenv("TZ");
  tzset();
}

// The Apple epoch starts at 2001-01-01T00:00:00Z, which is 978307200 in Unix seconds.
TEST(Date, AppleEpochConversions) {
  EXPECT_EQ(at(978307200).timeAsAppleEpoch(), 0.0);
  EXPECT_EQ(at(0).timeAsAppleEpoch(), -978307200.0);
  // The offset is added before the fraction is cut toward zero: -0.5 gives 978307199.5 and then
  // 978307199, while -978307200.5 gives -0.5 and then 0. NaN, infinities and values beyond 64 bits
  // all give the int64_t minimum.
  struct Case {
    double seconds;
    int64_t epoch;
  } cases[] = {
      {0.0, 978307200},
      {-0.5, 978307199},
      {1.9, 978307201},
      {-978307200.5, 0},
      {NAN, std::numeric_limits<int64_t>::min()},
      {INFINITY, std::numeric_limits<int64_t>::min()},
      {-INFINITY, std::numeric_limits<int64_t>::min()},
      {1e19, std::numeric_limits<int64_t>::min()},
      {-1e19, std::numeric_limits<int64_t>::min()},
  };
  for (const auto& c : cases) {
    // Starts from 5, which no row expects, so a setter that left the date unchanged would fail.
    Date d = at(5);
    d.setTimeFromAppleEpoch(c.seconds);
    EXPECT_EQ(d.timeAsEpoch(), c.epoch) << c.seconds;
  }
}

TEST(Date, ComparisonsAndOffsets) {
  const Date early = at(100), late = at(200);
  EXPECT_EQ(Date::compare(early, late), -1);
  EXPECT_EQ(Date::compare(late, early), 1);
  EXPECT_EQ(Date::compare(early, at(100)), 0);
  EXPECT_TRUE(early < late);
  EXPECT_TRUE(late > early);
  EXPECT_TRUE(early == at(100));
  EXPECT_EQ(early.secondsSinceDate(late), -100);
  // Subtracting 1 from the minimum would overflow, so the result stays at the minimum.
  EXPECT_EQ(at(std::numeric_limits<int64_t>::min()).secondsSinceDate(at(1)),
            std::numeric_limits<int64_t>::min());
  Date d = at(0);
  // The hours are added to the stored time, not set in its place, so the second call starts from
  // -10800.
  d.setTimeFromZone(-3);
  EXPECT_EQ(d.timeAsEpoch(), -10800);
  d.setTimeFromZone(1000000);  // beyond a 32-bit product of hours and 3600
  EXPECT_EQ(d.timeAsEpoch(), 3600000000LL - 10800);
}

// Outside years 0 to 9999 the text is empty and nothing is thrown. The limits are tested on both
// sides, one second apart.
TEST(Date, TextOnlyForFourDigitYears) {
  EXPECT_EQ(at(std::numeric_limits<int64_t>::min()).timeAsXMLConvention(), "");
  EXPECT_EQ(at(253402300800).timeAsXMLConvention(), "");  // year 10000
  EXPECT_EQ(at(-62167219201).timeAsXMLConvention(), "");  // before year 0
  EXPECT_EQ(at(-62167219200).timeAsXMLConvention(), "0000-01-01T00:00:00Z");
}

// The library's one days-to-civil-date conversion (XML text, the platform's date description)
// against the C library's, over the years 0 to 9999 and beyond, before 1970 included.
TEST(Date, UtcFieldsAgreeWithTheCLibrary) {
  // The range runs 400 days past both ends. Each step is about 1170 days and 6 hours, so the date
  // and the time of day both vary over some 3100 samples.
  for (int64_t t = -62167219200LL - 86400 * 400; t < 253402300800LL + 86400 * 400;
       t += 7777777LL * 13 + 1) {
    const time_t seconds = static_cast<time_t>(t);
    struct tm expected = {};
    // ASSERT stops at the first mismatch, since one wrong rule could otherwise report thousands.
    ASSERT_NE(gmtime_r(&seconds, &expected), nullptr) << t;
    const Plist::UtcFields f = Plist::utcFields(t);
    ASSERT_EQ(f.year, expected.tm_year + 1900LL) << t;
    ASSERT_EQ(f.month, expected.tm_mon + 1) << t;
    ASSERT_EQ(f.day, expected.tm_mday) << t;
    ASSERT_EQ(f.hour * 3600 + f.minute * 60 + f.second,
              expected.tm_hour * 3600 + expected.tm_min * 60 + expected.tm_sec)
        << t;
  }
  // One second before the epoch must fall on the previous day, at 23:59:59, rather than give
  // negative fields.
  const Plist::UtcFields last = Plist::utcFields(-1);
  EXPECT_EQ(last.year * 10000 + last.month * 100 + last.day, 19691231);
  EXPECT_EQ(last.hour * 3600 + last.minute * 60 + last.second, 86399);
}

TEST(Date, CurrentTime) {
  const int64_t before = static_cast<int64_t>(time(nullptr));
  Date d;
  // The clock is read before the Date is built, so the date can't be earlier. Five seconds allow
  // for a slow machine.
  EXPECT_GE(d.timeAsEpoch(), before);
  EXPECT_LE(d.timeAsEpoch(), before + 5);
}

}  // namespace
