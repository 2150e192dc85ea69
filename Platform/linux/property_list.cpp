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

std::string DateDescription(const Plist::Date& date) {
  const Plist::UtcFields f = Plist::utcFields(date.timeAsEpoch());
  char text[64];
  std::snprintf(text, sizeof text, "%04" PRId64 "-%02d-%02d %02d:%02d:%02d +0000", f.year, f.month,
                f.day, f.hour, f.minute, f.second);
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
