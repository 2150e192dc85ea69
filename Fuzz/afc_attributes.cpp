// AFC information values on arbitrary device texts: the input is split at NUL bytes into
// values. A digit-only value must come back as its number (written back in decimal it is the
// same digits without leading zeros) or, past the 64-bit range, as the largest number; every
// other value as the same text. A count read as a time is a date of its whole seconds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "AFCAttributes.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckValue(const std::string& text) {
  PlistValue value = tethrix::AfcAttributeValue(text.c_str());
  bool digits = text.find_first_not_of("0123456789") == std::string::npos;
  const auto* number = boost::any_cast<long long>(&value);
  if (!digits) {
    const auto* kept = boost::any_cast<std::string>(&value);
    Check(kept && *kept == text);
    Check(!tethrix::AfcDateFromNanoseconds(value));
    return;
  }
  Check(number && *number >= 0);
  std::string significant = text.substr(std::min(text.size(), text.find_first_not_of('0')));
  const std::string largest = std::to_string(INT64_MAX);
  bool fits = significant.size() < largest.size() ||
              (significant.size() == largest.size() && significant <= largest);
  if (fits)
    Check(std::to_string(*number) == (significant.empty() ? "0" : significant));
  else
    Check(*number == INT64_MAX);
  auto date = tethrix::AfcDateFromNanoseconds(value);
  Check(date && date->epochSeconds == *number / 1000000000LL);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (;;) {
    size_t end = all.find('\0', start);
    CheckValue(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}
