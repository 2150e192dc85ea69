// Type-checked access to values that come from a device. A device may answer any key with a
// value of any type, so every value is tested before use; nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/any.hpp>

#include "plistCpp/PlistValue.hpp"

namespace tethrix {

// The held value when it is exactly of type T, else null.
template <class T>
const T* ValueAs(const PlistValue& value) {
  return boost::any_cast<T>(&value);
}
template <class T>
const T* ValueAs(const std::optional<PlistValue>& value) {
  return value ? boost::any_cast<T>(&*value) : nullptr;
}

// The value under `key` when it is there and exactly of type T, else null.
template <class T>
const T* ValueFor(const PlistDictionary& dict, const std::string& key) {
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : boost::any_cast<T>(&it->second);
}

// A property list of the texts, in order.
template <size_t N>
PlistArray TextList(const char* const (&names)[N]) {
  PlistArray list;
  for (const char* name : names) list.emplace_back(std::string(name));
  return list;
}

// The text held by the value, or nullopt for any other type.
inline std::optional<std::string> TextValue(const std::optional<PlistValue>& value) {
  if (const auto* text = ValueAs<std::string>(value)) return *text;
  return std::nullopt;
}

// The number held by the value as a signed 64-bit integer, as the platform's number
// conversion reads it: integers as they are, reals cut toward zero (saturated), booleans as
// 0 or 1; nullopt for values that are no number (texts, containers, dates, data).
inline std::optional<int64_t> NumberValue(const PlistValue& value) {
  if (const auto* v = ValueAs<long long>(value)) return *v;
  if (const auto* v = ValueAs<bool>(value)) return *v ? 1 : 0;
  if (const auto* v = ValueAs<int>(value)) return *v;
  if (const auto* v = ValueAs<long>(value)) return *v;
  if (const auto* v = ValueAs<short>(value)) return *v;
  double real;
  if (const auto* d = ValueAs<double>(value)) {
    real = *d;
  } else if (const auto* f = ValueAs<float>(value)) {
    real = *f;
  } else {
    return std::nullopt;
  }
  if (real != real) return 0;
  if (real >= 9223372036854775807.0) return INT64_MAX;
  if (real <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(real);
}

}  // namespace tethrix
