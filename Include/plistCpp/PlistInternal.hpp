// Shared inside the codec only.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include <pugixml.hpp>

#include "plistCpp/PlistUtf8.hpp"
#include "plistCpp/PlistValue.hpp"

namespace Plist {
namespace detail {

// Deepest nesting of containers that the readers accept and the writers write (so that
// neither recursion can exhaust the stack, and whatever is written reads back).
constexpr int kMaxDepth = 512;

// Largest object area (the offset table's start) and largest offset table of a binary image:
// the reader refuses larger ones, and the writer refuses to produce them.
constexpr int64_t kMaxObjectArea = 50LL << 20;
constexpr int64_t kMaxOffsetTable = 50LL << 20;

[[noreturn]] inline void throwNotUtf8(const char* where) {
  throw Error(std::string("Plist: ") + where + " is not valid UTF-8");
}

// The 20 characters "YYYY-MM-DDTHH:MM:SSZ" of a UTC instant; false outside the years 0-9999.
bool formatXMLDate(int64_t epochSeconds, char* buf);

// The instants both forms hold: 0000-01-01T00:00:00Z up to the end of the year 9999.
constexpr int64_t kFirstDate = -62167219200LL, kEndDate = 253402300800LL;
[[noreturn]] inline void throwDateRange() {
  throw Error("Plist Error: Can't serialize a date outside the years 0 to 9999");
}

// Reads a binary image (the caller checked the "bplist00" header).
PlistValue readBinary(const char* bytes, int64_t length);

// The value of the plist element's first child in a document that readPlist parsed: references
// were left in its text, and are expanded here (strictly).
PlistValue parseDocument(pugi::xml_node& node);

// The saved XML text of value, byte for byte what saving the document that writePlistXML
// builds gives (one tab per level), without building the document.
void writeXMLText(std::vector<char>& out, const PlistValue& value);

// The held types the writers accept, found by exact type identity. Addresses of the type_info
// objects are compared first: the values this library builds, and nearly all others, carry
// the very objects named here, whereas type_info's equality compares names with strcmp for
// every type tried that does not match. The names are compared only when no address matches
// (a type_info object that another module emitted for the same type).
enum class Held {
  Dictionary,
  String,
  LongLong,
  Bool,
  Date,
  ByteArray,
  Double,
  Array,
  Int,
  Long,
  Short,
  Float,
  Other
};

// The accepted types, in the order of Held.
inline constexpr const std::type_info* kHeldTypes[] = {&typeid(PlistDictionary),
                                                       &typeid(std::string),
                                                       &typeid(long long),
                                                       &typeid(bool),
                                                       &typeid(Date),
                                                       &typeid(PlistByteArray),
                                                       &typeid(double),
                                                       &typeid(PlistArray),
                                                       &typeid(int),
                                                       &typeid(long),
                                                       &typeid(short),
                                                       &typeid(float)};
constexpr int kHeldCount = static_cast<int>(Held::Other);
static_assert(sizeof kHeldTypes / sizeof kHeldTypes[0] == kHeldCount, "one type per kind");

Held heldKindByName(const std::type_info& type);

inline Held heldKind(const std::type_info& type) {
  for (int i = 0; i < kHeldCount; ++i)
    if (&type == kHeldTypes[i]) return static_cast<Held>(i);
  return heldKindByName(type);
}

// The held value once heldKind has named its type.
template <typename T>
const T& held(const PlistValue& value) {
  return *boost::unsafe_any_cast<T>(&value);
}

[[noreturn]] inline void throwTooDeep() {
  throw Error("Plist Error: tree nested too deeply to serialize");
}

[[noreturn]] inline void throwCantSerialize(const std::type_info& type) {
  throw Error(std::string("Plist Error: Can't serialize type ") + type.name());
}

}  // namespace detail
}  // namespace Plist
