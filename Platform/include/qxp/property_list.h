// Property-list files as the original platform's dictionary and value objects read them:
// a dictionary made from a file's contents, a value's description text and its boolean
// reading. Backed by the library's own codec; every function keeps no state and may be called
// from any thread.
#pragma once

#include <optional>
#include <string>

#include "plistCpp/PlistValue.hpp"

namespace qxp {

// The dictionary that the file at `path` (taken as given) holds, as an XML or a binary
// property list; nullopt when the file cannot be read, does not parse, or its top value is
// not a dictionary. Never throws.
std::optional<PlistDictionary> DictionaryWithContentsOfFile(const std::string& path);

// The value's text when it is a text; nullopt for every other kind.
std::optional<std::string> TextValue(const PlistValue& value);

// The description text of a text (the text itself) or a date ("YYYY-MM-DD HH:MM:SS +0000",
// in UTC); nullopt for every other kind.
std::optional<std::string> DescriptionText(const PlistValue& value);

// The boolean reading of a value: a boolean is itself; a number is true when it is not 0; a
// text is true when, after leading blanks, an optional sign and any zeros, it begins with
// 'Y', 'y', 'T', 't' or a digit 1 to 9. nullopt for every other kind (dates, data,
// containers, an empty value).
std::optional<bool> BoolValue(const PlistValue& value);

}  // namespace qxp
