// The value model of the property-list codec: dynamically typed values, their containers,
// the codec's one exception type and the working record of the binary reader and writer.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "plistCpp/PlistDate.hpp"

// One property-list value. The readers produce exactly these held types:
//   PlistDictionary, PlistArray, PlistByteArray, std::string (UTF-8), long long, double,
//   bool, Plist::Date.
// The writers also accept int, long, short (as integers) and float (as a real). Types are
// matched by exact identity: anything else, an empty value included, is refused.
typedef boost::any PlistValue;
// Keys ordered by ascending byte value.
typedef std::map<std::string, PlistValue> PlistDictionary;
typedef std::vector<PlistValue> PlistArray;
typedef std::vector<char> PlistByteArray;

namespace Plist {

// Every failure of the codec, except invalid UTF-16 text in a binary property list, which
// raises the text-conversion library's own error ("Conversion failed").
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Working record of one binary write (or read); create it value-initialised: PlistHelperData d{};
struct PlistHelperData {
  std::vector<int32_t> objectOffsets;  // absolute offset of each object, in reference order
  std::vector<char> objectBytes;       // the image
  uint32_t offsetWidth;                // bytes per offset-table entry
  int64_t offsetTableStart;            // where the offset table starts
  int32_t refWidth;                    // bytes per object reference
  int32_t refCursor;                   // 0 after a write
};

// Takes an unsigned little-endian number; drops zero bytes from the top while longer than
// minimum, then pads with zero bytes up to minimum. Never drops a non-zero byte.
std::vector<unsigned char> regulateNullBytes(const std::vector<unsigned char>& bytes,
                                             unsigned int minimum);

}  // namespace Plist
