// Property-list files and values through the library's own codec.
#include "qxp/property_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <vector>

#include "plistCpp/Plist.hpp"

namespace qxp {
namespace {

// The whole content of a regular file; nullopt when it cannot be opened or read, or is not a
// regular file (a FIFO or a device would never end).
std::optional<std::vector<char>> ReadRegularFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<char>> result;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::vector<char> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;  // the file shrank while it was read
      done += static_cast<size_t>(n);
    }
    if (!failed) {
      bytes.resize(done);
      result = std::move(bytes);
    }
  }
  close(fd);
  return result;
}

// Calendar date of a day count since 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shifted = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  month = shifted < 10 ? shifted + 3 : shifted - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

std::string DateDescription(const Plist::Date& date) {
  const int64_t seconds = date.timeAsEpoch();
  // Floor division, so instants before 1970 fall on the right day.
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  char text[64];
  std::snprintf(text, sizeof text, "%04" PRId64 "-%02u-%02u %02d:%02d:%02d +0000", year, month, day,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return text;
}

bool TextIsTrue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i == text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

std::optional<PlistDictionary> DictionaryWithContentsOfFile(const std::string& path) {
  std::optional<std::vector<char>> bytes = ReadRegularFile(path);
  if (!bytes || bytes->empty()) return std::nullopt;
  try {
    PlistValue top;
    Plist::readPlist(bytes->data(), static_cast<int64_t>(bytes->size()), top);
    if (PlistDictionary* dictionary = boost::any_cast<PlistDictionary>(&top)) {
      return std::move(*dictionary);
    }
  } catch (const std::exception&) {
    // A file that does not parse counts as missing.
  }
  return std::nullopt;
}

std::optional<std::string> TextValue(const PlistValue& value) {
  if (const std::string* text = boost::any_cast<std::string>(&value)) return *text;
  return std::nullopt;
}

std::optional<std::string> DescriptionText(const PlistValue& value) {
  if (const std::string* text = boost::any_cast<std::string>(&value)) return *text;
  if (const Plist::Date* date = boost::any_cast<Plist::Date>(&value)) return DateDescription(*date);
  return std::nullopt;
}

std::optional<bool> BoolValue(const PlistValue& value) {
  if (const bool* flag = boost::any_cast<bool>(&value)) return *flag;
  if (const long long* number = boost::any_cast<long long>(&value)) return *number != 0;
  if (const double* real = boost::any_cast<double>(&value)) return *real != 0.0;
  if (const std::string* text = boost::any_cast<std::string>(&value)) return TextIsTrue(*text);
  return std::nullopt;
}

}  // namespace qxp
