// Conversion of AFC information values.
#include "AFCAttributes.h"

#include <cstdint>
#include <string>

namespace tethrix {

PlistValue AfcAttributeValue(const char* value) {
  long long number = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return PlistValue(std::string(value));
    int digit = *p - '0';
    if (number > (INT64_MAX - digit) / 10)
      number = INT64_MAX;
    else
      number = number * 10 + digit;
  }
  return PlistValue(number);
}

std::optional<Plist::Date> AfcDateFromNanoseconds(const PlistValue& value) {
  const auto* nanoseconds = boost::any_cast<long long>(&value);
  if (!nanoseconds) return std::nullopt;
  Plist::Date date;
  // Through a double, 1700000000999999999 would round up to the next second.
  date.epochSeconds = *nanoseconds / 1000000000LL;
  return date;
}

}  // namespace tethrix
