#include "plistCpp/PlistDate.hpp"

#include <cctype>
#include <climits>
#include <cmath>
#include <ctime>

#include "plistCpp/PlistInternal.hpp"
#include "plistCpp/PlistValue.hpp"

namespace Plist {
namespace {

const double kAppleEpochOffset = 978307200.0;

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t floorMod(int64_t a, int64_t b) {
  const int64_t r = a % b;
  return (r != 0 && (r < 0) != (b < 0)) ? r + b : r;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

// One sscanf-style "%<width>d" field: blanks, an optional sign and digits, at most width
// characters after the blanks.
bool scanNumber(const char*& p, int width, int& value) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') {
    negative = *q == '-';
    ++q;
    --width;
  }
  int64_t v = 0;
  int digits = 0;
  while (digits < width && *q >= '0' && *q <= '9') {
    v = v * 10 + (*q - '0');
    ++q;
    ++digits;
  }
  if (digits == 0) return false;
  value = static_cast<int>(negative ? -v : v);
  p = q;
  return true;
}

void put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

UtcFields utcFields(int64_t epochSeconds) {
  UtcFields f;
  civilFromDays(floorDiv(epochSeconds, 86400), f.year, f.month, f.day);
  const int secs = static_cast<int>(floorMod(epochSeconds, 86400));
  f.hour = secs / 3600;
  f.minute = secs / 60 % 60;
  f.second = secs % 60;
  return f;
}

namespace detail {

bool formatXMLDate(int64_t epochSeconds, char* buf) {
  const UtcFields f = utcFields(epochSeconds);
  if (f.year < 0 || f.year > 9999) return false;
  const int y = static_cast<int>(f.year);
  buf[0] = static_cast<char>('0' + y / 1000);
  buf[1] = static_cast<char>('0' + y / 100 % 10);
  buf[2] = static_cast<char>('0' + y / 10 % 10);
  buf[3] = static_cast<char>('0' + y % 10);
  buf[4] = '-';
  put2(buf + 5, f.month);
  buf[7] = '-';
  put2(buf + 8, f.day);
  buf[10] = 'T';
  put2(buf + 11, f.hour);
  buf[13] = ':';
  put2(buf + 14, f.minute);
  buf[16] = ':';
  put2(buf + 17, f.second);
  buf[19] = 'Z';
  return true;
}

}  // namespace detail

Date::Date() { setToCurrentTime(); }

Date::Date(int month, int day, int year, int hour, int minute, int second, bool UTC)
    : epochSeconds(0) {
  set(month, day, year, hour, minute, second, UTC);
}

void Date::set(int month, int day, int year, int hour, int minute, int second, bool UTC) {
  // Fold the month into the year first so that no field overflows.
  const int64_t y = static_cast<int64_t>(year) + floorDiv(static_cast<int64_t>(month) - 1, 12);
  const int64_t m = floorMod(static_cast<int64_t>(month) - 1, 12) + 1;
  if (UTC) {
    // Civil-day arithmetic: every combination of 32-bit fields fits 64 bits.
    const int64_t days = daysFromCivil(y, m, 1) + (static_cast<int64_t>(day) - 1);
    epochSeconds = days * 86400 + static_cast<int64_t>(hour) * 3600 +
                   static_cast<int64_t>(minute) * 60 + second;
    return;
  }
  if (y - 1900 < INT_MIN || y - 1900 > INT_MAX) throw Error("Plist::Date::set() date invalid");
  struct tm fields = {};
  fields.tm_sec = second;
  fields.tm_min = minute;
  fields.tm_hour = hour;
  fields.tm_mday = day;
  fields.tm_mon = static_cast<int>(m - 1);
  fields.tm_year = static_cast<int>(y - 1900);
  fields.tm_isdst = -1;  // the daylight-saving state of that date, not of today
  fields.tm_wday = -1;   // stays -1 only when mktime fails (-1 is also a valid instant)
  const time_t t = mktime(&fields);
  if (t == static_cast<time_t>(-1) && fields.tm_wday == -1)
    throw Error("Plist::Date::set() date invalid");
  epochSeconds = static_cast<int64_t>(t);
}

void Date::setToCurrentTime() { epochSeconds = static_cast<int64_t>(time(nullptr)); }

int64_t Date::secondsSinceDate(const Date& other) const {
  int64_t r;
  if (__builtin_sub_overflow(epochSeconds, other.epochSeconds, &r))
    return epochSeconds < other.epochSeconds ? INT64_MIN : INT64_MAX;
  return r;
}

int Date::compare(const Date& a, const Date& b) {
  if (a.epochSeconds < b.epochSeconds) return -1;
  if (a.epochSeconds > b.epochSeconds) return 1;
  return 0;
}

std::string Date::timeAsXMLConvention() const {
  char buf[20];
  if (!detail::formatXMLDate(epochSeconds, buf)) return std::string();
  return std::string(buf, 20);
}

void Date::setTimeFromXMLConvention(const std::string& text) {
  // "%4d-%2d-%2dT%2d:%2d:%2dZ"; fields after the last one matched keep their defaults.
  int f[6] = {0, 1, 1, 0, 0, 0};
  static const int widths[6] = {4, 2, 2, 2, 2, 2};
  static const char separators[6] = {'-', '-', 'T', ':', ':', 0};
  const char* p = text.c_str();
  for (int i = 0; i < 6; ++i) {
    if (!scanNumber(p, widths[i], f[i])) {
      if (i == 0) throw Error("Plist::Date::set() date invalid");
      break;
    }
    if (separators[i] == 0) break;
    if (*p != separators[i]) break;
    ++p;
  }
  set(f[1], f[2], f[0], f[3], f[4], f[5], true);
}

void Date::setTimeFromAppleEpoch(double seconds) {
  const double sum = seconds + kAppleEpochOffset;
  // [-2^63, 2^63) is exactly the range whose truncation fits int64_t.
  if (std::isfinite(sum) && sum >= -9223372036854775808.0 && sum < 9223372036854775808.0)
    epochSeconds = static_cast<int64_t>(sum);
  else
    epochSeconds = INT64_MIN;
}

double Date::timeAsAppleEpoch() const {
  return static_cast<double>(epochSeconds) - kAppleEpochOffset;
}

void Date::setTimeFromZone(int hours) {
  epochSeconds = saturatingAdd(epochSeconds, static_cast<int64_t>(hours) * 3600);
}

std::string Date::timeAsXMLConventionWithTimeZone() {
  setTimeFromZone(GetTimeZone());
  return timeAsXMLConvention();
}

int Date::GetTimeZone() {
  const time_t now = time(nullptr);
  struct tm local = {}, utc = {};
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
  int d = local.tm_hour - utc.tm_hour;
  if (d <= -13)
    d += 24;
  else if (d > 12)
    d -= 24;
  return d;
}

}  // namespace Plist
