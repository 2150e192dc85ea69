// Shared inside the codec only.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include <pugixml.hpp>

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

// Decodes one UTF-8 character at p (p < end) into c and steps past it; false (p unchanged)
// for a malformed, overlong or cut-off sequence, a surrogate or a value above U+10FFFF.
inline bool nextUtf8(const unsigned char*& p, const unsigned char* end, uint32_t& c) {
    c = *p;
    if (c < 0x80) {
        ++p;
        return true;
    }
    int extra;
    uint32_t min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, min = 0x80, c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, min = 0x800, c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, min = 0x10000, c &= 0x07;
    } else {
        return false;
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return false;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    p += extra + 1;
    return true;
}

// Writes the UTF-8 form of the scalar value c at out; returns its length (1 to 4).
inline int encodeUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

inline void appendUtf8(std::string& out, uint32_t c) {
    char buf[4];
    out.append(buf, static_cast<size_t>(encodeUtf8(c, buf)));
}

// Whether n bytes are valid UTF-8 (ASCII runs are skipped eight bytes at a time).
inline bool validUtf8(const char* text, size_t n) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + n;
    while (p < end) {
        while (end - p >= 8) {
            uint64_t word;
            __builtin_memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        uint32_t c;
        if (!nextUtf8(p, end, c)) return false;
    }
    return true;
}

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
enum class Held { Dictionary, String, LongLong, Bool, Date, ByteArray, Double, Array, Int, Long, Short, Float, Other };

// The accepted types, in the order of Held.
inline constexpr const std::type_info* kHeldTypes[] = {
    &typeid(PlistDictionary), &typeid(std::string), &typeid(long long), &typeid(bool),
    &typeid(Date),            &typeid(PlistByteArray), &typeid(double), &typeid(PlistArray),
    &typeid(int),             &typeid(long),        &typeid(short),     &typeid(float)};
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

[[noreturn]] inline void throwTooDeep() { throw Error("Plist Error: tree nested too deeply to serialize"); }

[[noreturn]] inline void throwCantSerialize(const std::type_info& type) {
    throw Error(std::string("Plist Error: Can't serialize type ") + type.name());
}

}  // namespace detail
}  // namespace Plist
