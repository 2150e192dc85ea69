// Plist::Date: one instant with whole-second resolution, the date value of property lists.
#pragma once

#include <cstdint>
#include <string>

namespace Plist {

class Date {
 public:
  // The current time.
  Date();
  // Same as set() with these arguments (month first, then day, then year).
  Date(int month, int day, int year, int hour, int minute, int second, bool UTC);

  // Sets the instant from calendar fields. Fields out of their range are normalised
  // (month 13 is January of the next year, 30 February is 2 or 1 March). With UTC the
  // fields are read as UTC; otherwise as local wall-clock time, with the daylight-saving
  // state that applies at that date. Throws Plist::Error "Plist::Date::set() date invalid"
  // when the local-time conversion cannot represent the fields; the instant is then unchanged.
  void set(int month, int day, int year, int hour, int minute, int second, bool UTC);
  void setToCurrentTime();

  int64_t timeAsEpoch() const { return epochSeconds; }
  // This instant minus other's, in seconds (saturated at the 64-bit range).
  int64_t secondsSinceDate(const Date& other) const;
  // -1 when a is earlier than b, 1 when later, 0 when equal.
  static int compare(const Date& a, const Date& b);
  bool operator>(const Date& other) const { return epochSeconds > other.epochSeconds; }
  bool operator<(const Date& other) const { return epochSeconds < other.epochSeconds; }
  bool operator==(const Date& other) const { return epochSeconds == other.epochSeconds; }

  // "YYYY-MM-DDTHH:MM:SSZ" in UTC; the empty text when the year lies outside 0..9999.
  std::string timeAsXMLConvention() const;
  // Reads "YYYY-MM-DDTHH:MM:SSZ" as UTC; anything after the seconds is ignored. Fields
  // after the year may be missing (month and day then 1, the time 0). Throws Plist::Error
  // "Plist::Date::set() date invalid" when not even the year can be read.
  void setTimeFromXMLConvention(const std::string& text);

  // Seconds since 2001-01-01T00:00:00Z; a count that is not finite or leaves the signed
  // 64-bit range stores INT64_MIN.
  void setTimeFromAppleEpoch(double seconds);
  double timeAsAppleEpoch() const;

  // Moves the instant by hours x 3600 seconds.
  void setTimeFromZone(int hours);
  // Moves the instant by the local zone's current whole-hour offset (on every call) and
  // returns the text form of the moved instant.
  std::string timeAsXMLConventionWithTimeZone();
  // The local zone's current offset from UTC in whole hours, -12..12.
  static int GetTimeZone();

  int64_t epochSeconds;  // seconds since 1970-01-01T00:00:00Z
};

// The UTC calendar fields of an instant in the proleptic Gregorian calendar, for every
// epochSeconds (instants before 1970 fall on the day they belong to): the one conversion of
// days to civil dates in the library.
struct UtcFields {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
  int hour, minute, second;
};
UtcFields utcFields(int64_t epochSeconds);

}  // namespace Plist
