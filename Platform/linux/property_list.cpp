// Property-list files and values through the library's own codec.
#include "qxp/property_list.h"

#include <cinttypes>
#include <cstdio>
#include <exception>

#include "plistCpp/Plist.hpp"
#include "qxp/files.h"

namespace qxp {
namespace {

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
  // A FIFO or a device in the file's place would never end: only a regular file is read.
  std::optional<FileBytes> bytes = ReadRegularFile(path);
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
