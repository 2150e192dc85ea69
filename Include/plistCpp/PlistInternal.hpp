// Shared inside the codec only.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "plistCpp/PlistValue.hpp"

namespace Plist {
namespace detail {

// Deepest nesting of containers that the readers accept.
constexpr int kMaxDepth = 512;

// Reads a binary image (the caller checked the "bplist00" header).
PlistValue readBinary(const char* bytes, int64_t length);

[[noreturn]] inline void throwCantSerialize(const std::type_info& type) {
    throw Error(std::string("Plist Error: Can't serialize type ") + type.name());
}

}  // namespace detail
}  // namespace Plist
