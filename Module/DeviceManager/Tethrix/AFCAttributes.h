// The values of AFC information pairs (device and file information), as the directory-access
// object stores them. Device texts are outside input: every conversion is total.
#pragma once

#include <optional>

#include "plistCpp/PlistDate.hpp"
#include "plistCpp/PlistValue.hpp"

namespace tethrix {

// Digits only (the empty value too) becomes a signed 64-bit number (long long), saturated
// when it has more digits than the range holds; anything else (a sign, a space, a point)
// stays the text.
PlistValue AfcAttributeValue(const char* value);

// A time pair's value (a count of nanoseconds since 1970) as a date in whole seconds, cut
// toward zero by integer division; nullopt for a value that is no count.
std::optional<Plist::Date> AfcDateFromNanoseconds(const PlistValue& value);

}  // namespace tethrix
