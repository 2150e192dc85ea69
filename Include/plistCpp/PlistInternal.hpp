// Shared inside the codec only.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "plistCpp/PlistValue.hpp"

namespace Plist {
namespace detail {

// Deepest nesting of containers that the readers accept and the writers write (so that
// neither recursion can exhaust the stack, and whatever is written reads back).
constexpr int kMaxDepth = 512;

// The 20 characters "YYYY-MM-DDTHH:MM:SSZ" of a UTC instant; false outside the years 0-9999.
bool formatXMLDate(int64_t epochSeconds, char* buf);

// Reads a binary image (the caller checked the "bplist00" header).
PlistValue readBinary(const char* bytes, int64_t length);

// The saved XML text of value, byte for byte what saving the document that writePlistXML
// builds gives (one tab per level), without building the document.
void writeXMLText(std::vector<char>& out, const PlistValue& value);

[[noreturn]] inline void throwTooDeep() { throw Error("Plist Error: tree nested too deeply to serialize"); }

[[noreturn]] inline void throwCantSerialize(const std::type_info& type) {
    throw Error(std::string("Plist Error: Can't serialize type ") + type.name());
}

}  // namespace detail
}  // namespace Plist
