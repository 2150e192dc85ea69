// Descriptions of property-list values for console lines and last errors.
#include "ValueDescription.h"

#include <cstdio>

#include "DeviceValue.h"

namespace tethrix {
namespace {

void Describe(const PlistValue& value, int indent, std::string* out) {
  const std::string pad(static_cast<size_t>(indent) * 4, ' ');
  const std::string inner(static_cast<size_t>(indent + 1) * 4, ' ');
  char number[64];
  if (const auto* text = ValueAs<std::string>(value)) {
    out->append(*text);
  } else if (const auto* b = ValueAs<bool>(value)) {
    out->append(*b ? "1" : "0");
  } else if (const auto* real = ValueAs<double>(value)) {
    snprintf(number, sizeof number, "%.17g", *real);
    out->append(number);
  } else if (auto integer = NumberValue(value)) {
    out->append(std::to_string(*integer));
  } else if (const auto* date = ValueAs<Plist::Date>(value)) {
    out->append(date->timeAsXMLConvention());
  } else if (const auto* data = ValueAs<PlistByteArray>(value)) {
    out->push_back('<');
    for (size_t i = 0; i < data->size(); ++i) {
      if (i > 0 && i % 4 == 0) out->push_back(' ');
      snprintf(number, sizeof number, "%02x", static_cast<unsigned char>((*data)[i]));
      out->append(number);
    }
    out->push_back('>');
  } else if (const auto* dict = ValueAs<PlistDictionary>(value)) {
    out->append("{\n");
    for (const auto& [key, item] : *dict) {
      out->append(inner).append(key).append(" = ");
      Describe(item, indent + 1, out);
      out->append(";\n");
    }
    out->append(pad).append("}");
  } else if (const auto* array = ValueAs<PlistArray>(value)) {
    out->append("(\n");
    for (size_t i = 0; i < array->size(); ++i) {
      out->append(inner);
      Describe((*array)[i], indent + 1, out);
      out->append(i + 1 < array->size() ? ",\n" : "\n");
    }
    out->append(pad).append(")");
  } else {
    out->append("(null)");
  }
}

}  // namespace

std::string DescribeValue(const PlistValue& value) {
  std::string out;
  try {
    Describe(value, 0, &out);
  } catch (...) {  // a date outside the calendar, an exhausted allocation
    out.append("(null)");
  }
  return out;
}

std::string DescribeValue(const std::optional<PlistValue>& value) {
  return value ? DescribeValue(*value) : std::string("(null)");
}

}  // namespace tethrix
