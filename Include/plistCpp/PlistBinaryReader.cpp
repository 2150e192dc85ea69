// Binary property-list reader. Every input is treated as hostile: each read is bounds-checked
// against the object area, references against the offset table, nesting depth and the number
// of values and bytes produced are bounded by the input's size, text must be valid UTF-8 (or
// UTF-16), and nothing is reserved before it has been counted against those bounds.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include <boost/locale/encoding_errors.hpp>

#include "plistCpp/Plist.hpp"
#include "plistCpp/PlistInternal.hpp"

namespace Plist {
namespace detail {
namespace {

// Values one read may produce: one per byte of object area (every value but the root needs a
// reference of at least one byte there, so an image whose containers share no sub-containers
// stays within it), plus a floor for small images.
constexpr uint64_t kValueFloor = 1u << 16;
// Bytes of text and data one read may produce: eight per byte of object area plus a floor.
// Writers share equal texts, so a text referenced many times is copied many times: without
// this bound a small image can name one large text millions of times.
constexpr uint64_t kByteFloor = 1u << 20;
constexpr uint64_t kBytesPerAreaByte = 8;

[[noreturn]] void outOfBounds() { throw Error("Out of bounds getRange"); }

inline uint64_t readBig(const unsigned char* p, int width) {
  // The widths references, offsets and counts use, without the byte loop.
  switch (width) {
    case 1:
      return p[0];
    case 2:
      return (uint64_t{p[0]} << 8) | p[1];
    case 3:
      return (uint64_t{p[0]} << 16) | (uint64_t{p[1]} << 8) | p[2];
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return __builtin_bswap32(v);
    }
    case 8: {
      uint64_t v;
      std::memcpy(&v, p, 8);
      return __builtin_bswap64(v);
    }
    default: {
      uint64_t v = 0;
      for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
      return v;
    }
  }
}

inline double bitsToDouble(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// The offset table as it stands in the image: entries of 1 to 8 big-endian bytes.
struct RawTable {
  const unsigned char* bytes;
  int width;
  uint64_t at(uint64_t number) const { return readBig(bytes + number * width, width); }
};

// The offset table already decoded into a working record's objectOffsets.
struct DecodedTable {
  const int32_t* offsets;
  uint64_t at(uint64_t number) const { return static_cast<uint32_t>(offsets[number]); }
};

template <typename Table>
class Reader {
 public:
  Reader(const unsigned char* bytes, int64_t area, Table table, int64_t entries, int refWidth)
      : bytes_(bytes),
        area_(area),
        table_(table),
        entries_(entries),
        refWidth_(refWidth),
        valueBound_(kValueFloor + static_cast<uint64_t>(area)),
        byteBound_(kByteFloor + kBytesPerAreaByte * static_cast<uint64_t>(area)) {}

  // The object and its subtree; the object itself is not counted (its container counted it).
  PlistValue parse(uint64_t number) {
    const int64_t offset = offsetOf(number);
    const unsigned char marker = bytes_[offset];
    switch (marker >> 4) {
      case 0x0:
        return PlistValue(parseBool(marker));
      case 0x1: {
        int width;
        return PlistValue(static_cast<long long>(parseInt(offset, width)));
      }
      case 0x2:
        return PlistValue(parseReal(offset, marker));
      case 0x3:
        return PlistValue(parseDate(offset, marker));
      case 0x4: {
        size_t n;
        const char* p = byteContent(offset, marker, n);
        return PlistValue(PlistByteArray(p, p + n));
      }
      case 0x5:
      case 0x6: {
        std::string text;
        parseText(offset, marker, text);
        return PlistValue(std::move(text));
      }
      case 0xA:
        return PlistValue(parseArray(offset, marker));
      case 0xD:
        return PlistValue(parseDictionary(offset, marker));
      default:
        throw Error("This type is not supported");
    }
  }

  // The root: counted here, as a container counts its children.
  PlistValue parseRoot(uint64_t number) {
    countValues(1);
    return parse(number);
  }

  int64_t offsetOf(uint64_t number) const {
    if (number >= static_cast<uint64_t>(entries_))
      throw Error("Plist: object reference out of range");
    const uint64_t offset = table_.at(number);
    // Objects start after the 8-byte header and inside the object area.
    if (offset < 8 || offset >= static_cast<uint64_t>(area_))
      throw Error("Plist: object offset out of range");
    return static_cast<int64_t>(offset);
  }

  static bool parseBool(unsigned char marker) {
    switch (marker) {
      case 0x08:
        return false;
      case 0x09:
        return true;
      case 0x00:
        throw Error("Plist: null byte encountered, unsure how to parse");
      case 0x0F:
        throw Error("Plist: fill byte encountered, unsure how to parse");
      default:
        throw Error(std::string("Plist: unknown header ") + static_cast<char>(marker));
    }
  }

  // An integer of 2^n bytes (n = low nibble, up to 32768 bytes): 1, 2 and 4 bytes are
  // unsigned, 8 signed; wider ones give their low 8 bytes, and an unsigned value of 2^63 or
  // more in them (other writers' form for 2^63 to 2^64 - 1) is refused: it has no signed
  // 64-bit value.
  int64_t parseInt(int64_t offset, int& width) const {
    width = 1 << (bytes_[offset] & 0x0F);
    need(offset + 1, width);
    if (width <= 8) return static_cast<int64_t>(readBig(bytes_ + offset + 1, width));
    const unsigned char* p = bytes_ + offset + 1;
    const uint64_t low = readBig(p + width - 8, 8);
    if ((low >> 63) != 0 && std::all_of(p, p + width - 8, [](unsigned char b) { return b == 0; }))
      throw Error("Plist: integer outside the signed 64-bit range");
    return static_cast<int64_t>(low);
  }

  double parseReal(int64_t offset, unsigned char marker) const {
    switch (marker & 0x0F) {
      case 2: {  // IEEE single, widened
        need(offset + 1, 4);
        const uint32_t bits = static_cast<uint32_t>(readBig(bytes_ + offset + 1, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        return static_cast<double>(f);
      }
      case 3:
        need(offset + 1, 8);
        return bitsToDouble(readBig(bytes_ + offset + 1, 8));
      default:
        throw Error("Plist: unsupported real width");
    }
  }

  // Seconds since 2001 as an 8-byte double; only instants that the date type holds and that
  // both writers can write back (the years 0 to 9999) are taken.
  Date parseDate(int64_t offset, unsigned char marker) const {
    if (marker != 0x33) throw Error("Plist: date record is not 8 bytes");
    need(offset + 1, 8);
    const double seconds = bitsToDouble(readBig(bytes_ + offset + 1, 8));
    constexpr double kFirst = static_cast<double>(kFirstDate) - 978307200.0;
    constexpr double kEnd = static_cast<double>(kEndDate) - 978307200.0;
    if (!(seconds >= kFirst && seconds < kEnd)) throw Error("Plist: date out of range");
    Date date;
    date.setTimeFromAppleEpoch(seconds);
    return date;
  }

  // The count in the low nibble, or with 0xF in the integer record that follows.
  int64_t getCount(int64_t offset, unsigned char marker, int64_t& content) const {
    if ((marker & 0x0F) != 0x0F) {
      content = offset + 1;
      return marker & 0x0F;
    }
    need(offset + 1, 1);
    int width;
    const int64_t count = parseInt(offset + 1, width);
    content = offset + 2 + width;
    if (count < 0) outOfBounds();
    return count;
  }

  // The content of a data or one-byte text record: n bytes, inside the object area and
  // counted against the byte bound.
  const char* byteContent(int64_t offset, unsigned char marker, size_t& n) {
    int64_t content;
    const int64_t count = getCount(offset, marker, content);
    need(content, count);
    countBytes(static_cast<uint64_t>(count));
    n = static_cast<size_t>(count);
    return reinterpret_cast<const char*>(bytes_ + content);
  }

  // A text record: one-byte text must be valid UTF-8; UTF-16 big-endian is converted to UTF-8
  // straight into text (an unpaired surrogate raises the conversion error "Conversion failed").
  void parseText(int64_t offset, unsigned char marker, std::string& text) {
    if ((marker >> 4) == 0x5) {
      size_t n;
      const char* p = byteContent(offset, marker, n);
      if (!validUtf8(p, n)) throwNotUtf8("text");
      text.assign(p, n);
      return;
    }
    int64_t content;
    const int64_t count = getCount(offset, marker, content);
    if (count > area_) outOfBounds();
    need(content, 2 * count);
    const unsigned char* units = bytes_ + content;
    const size_t length = utf8Length(units, static_cast<size_t>(count));
    countBytes(length);
    text.resize(length);
    putUtf8(units, static_cast<size_t>(count), &text[0]);
  }

  // References of a container: count (or twice the count) references of refWidth bytes.
  const unsigned char* refs(int64_t offset, unsigned char marker, int64_t& count, int perEntry) {
    int64_t content;
    count = getCount(offset, marker, content);
    if (refWidth_ < 1) throw Error("Plist: invalid reference width");
    if (count > (area_ - std::min(content, area_)) / (refWidth_ * perEntry)) outOfBounds();
    need(content, count * refWidth_ * perEntry);
    if (depth_ >= kMaxDepth) throw Error("Plist: binary plist nested too deeply");
    // Every reference becomes a value: counted now, before anything is reserved for them,
    // so that nested containers cannot reserve more together than the bound allows.
    countValues(static_cast<uint64_t>(count) * perEntry);
    return bytes_ + content;
  }

  uint64_t refAt(const unsigned char* refs, int64_t i) const {
    const unsigned char* p = refs + i * refWidth_;
    switch (refWidth_) {
      case 1:
        return p[0];
      case 2:
        return (uint64_t{p[0]} << 8) | p[1];
      default:
        return readBig(p, refWidth_);
    }
  }

  PlistArray parseArray(int64_t offset, unsigned char marker) {
    int64_t count;
    const unsigned char* r = refs(offset, marker, count, 1);
    PlistArray array;
    array.reserve(static_cast<size_t>(count));
    ++depth_;
    for (int64_t i = 0; i < count; ++i) array.push_back(parse(refAt(r, i)));
    --depth_;
    return array;
  }

  PlistDictionary parseDictionary(int64_t offset, unsigned char marker) {
    int64_t count;
    const unsigned char* r = refs(offset, marker, count, 2);
    PlistDictionary dict;
    ++depth_;
    std::string wide;
    for (int64_t i = 0; i < count; ++i) {
      const int64_t keyOffset = offsetOf(refAt(r, i));
      const unsigned char keyMarker = bytes_[keyOffset];
      if ((keyMarker >> 4) != 0x5 && (keyMarker >> 4) != 0x6)
        throw Error("Error parsing dictionary.  Key can't be parsed as a string");
      // The entry is made before its value is read: the map node then lies in front of
      // the value's subtree in memory, in the order a walk of the tree visits them.
      // Writers sort keys, so the hint at end() costs one comparison; a later duplicate
      // key finds the earlier entry and replaces its value.
      PlistDictionary::iterator entry;
      if ((keyMarker >> 4) == 0x5) {
        size_t n;
        const char* p = byteContent(keyOffset, keyMarker, n);
        if (!validUtf8(p, n)) throwNotUtf8("dictionary key");
        entry = dict.emplace_hint(dict.end(), std::piecewise_construct, std::forward_as_tuple(p, n),
                                  std::forward_as_tuple());
      } else {
        parseText(keyOffset, keyMarker, wide);
        entry = dict.try_emplace(dict.end(), std::move(wide));
      }
      entry->second = parse(refAt(r, count + i));
    }
    --depth_;
    return dict;
  }

  std::vector<int32_t> references(int64_t offset, unsigned char marker) {
    int64_t count;
    const int perEntry = (marker >> 4) == 0xD ? 2 : 1;
    const unsigned char* r = refs(offset, marker, count, perEntry);
    std::vector<int32_t> out(static_cast<size_t>(count * perEntry));
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<int32_t>(refAt(r, static_cast<int64_t>(i)));
    return out;
  }

  // Fails unless [start, start + length) lies inside the object area.
  void need(int64_t start, int64_t length) const {
    if (start < 0 || length < 0 || start > area_ || length > area_ - start) outOfBounds();
  }

  const unsigned char* bytes() const { return bytes_; }

 private:
  void countBytes(uint64_t n) {
    bytesProduced_ += n;
    if (bytesProduced_ > byteBound_) throw Error("Plist: binary plist expands too much");
  }

  void countValues(uint64_t n) {
    values_ += n;
    if (values_ > valueBound_) throw Error("Plist: too many values in binary plist");
  }

  static uint32_t unitAt(const unsigned char* p, size_t i) {
    return (uint32_t{p[2 * i]} << 8) | p[2 * i + 1];
  }

  // Bytes of the UTF-8 form of count UTF-16 units; throws at an unpaired surrogate.
  static size_t utf8Length(const unsigned char* p, size_t count) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t u = unitAt(p, i);
      if (u < 0x80) {
        n += 1;
      } else if (u < 0x800) {
        n += 2;
      } else if (u < 0xD800 || u > 0xDFFF) {
        n += 3;
      } else {
        if (u > 0xDBFF || i + 1 == count) throw boost::locale::conv::conversion_error();
        const uint32_t low = unitAt(p, ++i);
        if (low < 0xDC00 || low > 0xDFFF) throw boost::locale::conv::conversion_error();
        n += 4;
      }
    }
    return n;
  }

  // Writes the UTF-8 form of units that utf8Length has checked.
  static void putUtf8(const unsigned char* p, size_t count, char* out) {
    for (size_t i = 0; i < count; ++i) {
      uint32_t c = unitAt(p, i);
      if (c < 0x80) {
        *out++ = static_cast<char>(c);
        continue;
      }
      if (c >= 0xD800 && c <= 0xDBFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(p, ++i) - 0xDC00);
      out += encodeUtf8(c, out);
    }
  }

  const unsigned char* bytes_;
  int64_t area_;
  Table table_;
  int64_t entries_;
  int refWidth_;
  uint64_t valueBound_;
  uint64_t values_ = 0;
  uint64_t byteBound_;
  uint64_t bytesProduced_ = 0;
  int depth_ = 0;
};

// A reader over a filled working record (objectBytes and objectOffsets), for the operations
// that take one.
Reader<DecodedTable> recordReader(const PlistHelperData& data) {
  if (data.refWidth < 0 || data.refWidth > 8) throw Error("Plist: invalid reference width");
  return Reader<DecodedTable>(reinterpret_cast<const unsigned char*>(data.objectBytes.data()),
                              static_cast<int64_t>(data.objectBytes.size()),
                              DecodedTable{data.objectOffsets.data()},
                              static_cast<int64_t>(data.objectOffsets.size()), data.refWidth);
}

// The record of the object at offset: its marker, after the offset has been checked.
unsigned char markerAt(const PlistHelperData& data, int64_t offset) {
  if (offset < 0 || offset >= static_cast<int64_t>(data.objectBytes.size())) outOfBounds();
  return static_cast<unsigned char>(data.objectBytes[static_cast<size_t>(offset)]);
}

}  // namespace

PlistValue readBinary(const char* data, int64_t length) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  if (length < 8 + 32) throw Error("Plist: binary plist too short");
  const unsigned char* trailer = bytes + length - 32;
  const int offsetWidth = trailer[6];
  const int refWidth = trailer[7];
  const uint64_t objects = readBig(trailer + 8, 8);
  const uint64_t top = readBig(trailer + 16, 8);
  const int64_t tableStart = static_cast<int64_t>(readBig(trailer + 24, 8));
  if (tableStart < 9 || tableStart > kMaxObjectArea || tableStart > length - 32)
    throw Error("Plist: offset table start out of range");
  const int64_t tableLength = length - 32 - tableStart;
  if (tableLength > kMaxOffsetTable) throw Error("Plist: offset table too large");
  if (offsetWidth < 1 || offsetWidth > 8) throw Error("Plist: invalid offset width");
  if (refWidth < 1 || refWidth > 8) throw Error("Plist: invalid reference width");
  if (tableLength % offsetWidth != 0) outOfBounds();
  const int64_t entries = tableLength / offsetWidth;
  if (objects == 0) throw Error("Plist: binary plist holds no objects");
  if (objects > static_cast<uint64_t>(entries))
    throw Error("Plist: object count larger than the offset table");
  if (top >= objects) throw Error("Plist: top object out of range");
  Reader<RawTable> reader(bytes, tableStart, RawTable{bytes + tableStart, offsetWidth},
                          static_cast<int64_t>(objects), refWidth);
  return reader.parseRoot(top);
}

}  // namespace detail

// The operations on a working record, over the reader above.

void parseTrailer(PlistHelperData& data, const std::vector<unsigned char>& trailer) {
  if (trailer.size() != 32) detail::outOfBounds();
  data.offsetWidth = trailer[6];
  data.refWidth = trailer[7];
  data.refCursor = static_cast<int32_t>(detail::readBig(trailer.data() + 12, 4));
  data.offsetTableStart = static_cast<int64_t>(detail::readBig(trailer.data() + 24, 8));
}

void parseOffsetTable(PlistHelperData& data, const std::vector<unsigned char>& table) {
  const uint32_t width = data.offsetWidth;
  if (width == 0 || table.empty()) return;
  if (width > 8 || table.size() % width != 0) detail::outOfBounds();
  data.objectOffsets.reserve(data.objectOffsets.size() + table.size() / width);
  for (size_t i = 0; i < table.size(); i += width)
    data.objectOffsets.push_back(
        static_cast<int32_t>(detail::readBig(table.data() + i, static_cast<int>(width))));
}

PlistValue parseBinary(const PlistHelperData& data, int objRef) {
  if (objRef < 0) throw Error("Plist: object reference out of range");
  return detail::recordReader(data).parseRoot(static_cast<uint64_t>(objRef));
}

bool parseBinaryBool(const PlistHelperData& data, int headerPosition) {
  return detail::Reader<detail::DecodedTable>::parseBool(detail::markerAt(data, headerPosition));
}

int64_t parseBinaryInt(const PlistHelperData& data, int headerPosition, int& intByteCount) {
  detail::markerAt(data, headerPosition);
  return detail::recordReader(data).parseInt(headerPosition, intByteCount);
}

double parseBinaryReal(const PlistHelperData& data, int headerPosition) {
  return detail::recordReader(data).parseReal(headerPosition,
                                              detail::markerAt(data, headerPosition));
}

Date parseBinaryDate(const PlistHelperData& data, int headerPosition) {
  return detail::recordReader(data).parseDate(headerPosition,
                                              detail::markerAt(data, headerPosition));
}

PlistByteArray parseBinaryByteArray(const PlistHelperData& data, int headerPosition) {
  const unsigned char marker = detail::markerAt(data, headerPosition);
  size_t n;
  const char* p = detail::recordReader(data).byteContent(headerPosition, marker, n);
  return PlistByteArray(p, p + n);
}

std::string parseBinaryString(const PlistHelperData& data, int headerPosition) {
  const unsigned char marker = detail::markerAt(data, headerPosition);
  std::string text;
  detail::recordReader(data).parseText(headerPosition,
                                       static_cast<unsigned char>(0x50 | (marker & 0x0F)), text);
  return text;
}

std::string parseBinaryUnicode(const PlistHelperData& data, int headerPosition) {
  const unsigned char marker = detail::markerAt(data, headerPosition);
  std::string text;
  detail::recordReader(data).parseText(headerPosition,
                                       static_cast<unsigned char>(0x60 | (marker & 0x0F)), text);
  return text;
}

PlistArray parseBinaryArray(const PlistHelperData& data, int objRef) {
  auto reader = detail::recordReader(data);
  const int64_t offset = reader.offsetOf(static_cast<uint64_t>(objRef));
  return reader.parseArray(offset, reader.bytes()[offset]);
}

PlistDictionary parseBinaryDictionary(const PlistHelperData& data, int objRef) {
  auto reader = detail::recordReader(data);
  const int64_t offset = reader.offsetOf(static_cast<uint64_t>(objRef));
  return reader.parseDictionary(offset, reader.bytes()[offset]);
}

std::vector<int32_t> getRefsForContainers(const PlistHelperData& data, int objRef) {
  if (data.refWidth <= 0) return {};
  auto reader = detail::recordReader(data);
  const int64_t offset = reader.offsetOf(static_cast<uint64_t>(objRef));
  return reader.references(offset, reader.bytes()[offset]);
}

int32_t getCount(const PlistHelperData& data, int bytePosition, unsigned char headerByte,
                 int& startOffset) {
  detail::markerAt(data, bytePosition);
  int64_t content;
  const int64_t count = detail::recordReader(data).getCount(bytePosition, headerByte, content);
  if (count > INT32_MAX) detail::outOfBounds();
  startOffset = static_cast<int>(content - bytePosition);
  return static_cast<int32_t>(count);
}

namespace {

constexpr int64_t kMaxRange = 3 << 20;
constexpr int64_t kMaxDataRange = 50 << 20;

}  // namespace

std::vector<unsigned char> getRange(const std::vector<unsigned char>& origBytes, int64_t index,
                                    int64_t size) {
  const int64_t n = static_cast<int64_t>(origBytes.size());
  if (index < 0 || size < 0 || index > n || size > n - index) detail::outOfBounds();
  if (size > kMaxRange) return {};
  return std::vector<unsigned char>(origBytes.begin() + index, origBytes.begin() + index + size);
}

std::vector<unsigned char> getRange(const unsigned char* origBytes, int64_t index, int64_t size) {
  if (size <= 0 || size > kMaxRange) return {};
  return std::vector<unsigned char>(origBytes + index, origBytes + index + size);
}

PlistByteArray getRange(const char* origBytes, int64_t index, int64_t size) {
  if (size <= 0 || size > kMaxDataRange) return {};
  return PlistByteArray(origBytes + index, origBytes + index + size);
}

double bytesToDouble(const std::vector<unsigned char>& bytes, bool littleEndian) {
  if (bytes.size() != 8) detail::outOfBounds();
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{bytes[littleEndian ? i : 7 - i]} << (8 * i);
  return detail::bitsToDouble(bits);
}

}  // namespace Plist
