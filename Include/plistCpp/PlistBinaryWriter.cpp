// Binary property-list writer. The image is built front to back in one pass: a first walk
// records each object's subtree size in pre-order, so a container's record can name its
// children's numbers before the children are written.
#include <algorithm>
#include <cstring>
#include <string>

#include "plistCpp/Plist.hpp"
#include "plistCpp/PlistInternal.hpp"

namespace Plist {
namespace {

// Images and object numbers are kept below 2^31 (offsets are signed 32-bit in the record).
constexpr uint64_t kMaxImage = 0x7FFFFFFF;

[[noreturn]] void throwTooLarge() { throw Error("Plist Error: binary image too large"); }

// What the reader takes, the writer writes: nothing larger.
void checkReadable(uint64_t objectArea, uint64_t offsetTable) {
  if (objectArea > static_cast<uint64_t>(detail::kMaxObjectArea) ||
      offsetTable > static_cast<uint64_t>(detail::kMaxOffsetTable))
    throw Error(
        "Plist Error: binary image too large: object area and offset table are limited to 50 MiB "
        "each");
}

// Pre-order subtree sizes, indexed by object number (dictionary keys included).
uint64_t integerRecord(long long v) {
  const uint64_t u = static_cast<uint64_t>(v);
  if (v < 0 || u > 0xFFFFFFFFu) return 9;
  return u > 0xFFFF ? 5 : u > 0xFF ? 3 : 2;
}

uint64_t lengthPrefix(uint64_t n) {
  return n < 15 ? 1 : 1 + integerRecord(static_cast<long long>(n));
}

// Pre-order subtree sizes, indexed by object number (dictionary keys included). Also adds to
// content the bytes of the records without their references (text counted as one byte per
// byte: exact for ASCII), to size the image before it is written.
uint64_t countInto(const PlistValue& value, std::vector<uint32_t>& sizes, int depth,
                   uint64_t& content) {
  const size_t index = sizes.size();
  sizes.push_back(1);
  uint64_t total = 1;
  switch (detail::heldKind(value.type())) {
    case detail::Held::Dictionary: {
      if (depth >= detail::kMaxDepth) detail::throwTooDeep();
      const auto& dict = detail::held<PlistDictionary>(value);
      content += lengthPrefix(dict.size());
      total += dict.size();
      sizes.insert(sizes.end(), dict.size(), 1);
      for (const auto& entry : dict) {
        content += lengthPrefix(entry.first.size()) + entry.first.size();
        total += countInto(entry.second, sizes, depth + 1, content);
      }
      break;
    }
    case detail::Held::Array: {
      if (depth >= detail::kMaxDepth) detail::throwTooDeep();
      const auto& array = detail::held<PlistArray>(value);
      content += lengthPrefix(array.size());
      for (const auto& element : array) total += countInto(element, sizes, depth + 1, content);
      break;
    }
    case detail::Held::String: {
      const size_t n = detail::held<std::string>(value).size();
      content += lengthPrefix(n) + n;
      break;
    }
    case detail::Held::LongLong:
      content += integerRecord(detail::held<long long>(value));
      break;
    case detail::Held::ByteArray: {
      const size_t n = detail::held<PlistByteArray>(value).size();
      content += lengthPrefix(n) + n;
      break;
    }
    default:
      content += 9;  // at most: 8-byte integer, real or date
  }
  if (total > kMaxImage) throwTooLarge();
  sizes[index] = static_cast<uint32_t>(total);
  return total;
}

int bytesFor(uint64_t v) {
  if (v <= 0xFF) return 1;
  if (v <= 0xFFFF) return 2;
  if (v <= 0xFFFFFF) return 3;
  return 4;
}

// A UTF-16 big-endian form of valid UTF-8 text; false when the text is not valid UTF-8.
bool utf8ToUtf16BE(const std::string& text, std::string& out, size_t& units) {
  out.clear();
  out.reserve(text.size() * 2);
  units = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  auto put = [&](uint32_t u) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
    ++units;
  };
  while (p < end) {
    uint32_t c;
    if (!nextUtf8(p, end, c)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      put(0xD800 | (c >> 10));
      put(0xDC00 | (c & 0x3FF));
    } else {
      put(c);
    }
  }
  return true;
}

// The record encoders, for any sink with byte(c) and put(bytes, n): the image being built
// front to back, or a record of its own.
template <typename Sink>
void putBig(Sink& sink, uint64_t v, int width) {
  char buf[8];
  for (int i = width - 1; i >= 0; --i) {
    buf[i] = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
  sink.put(buf, static_cast<size_t>(width));
}

// 1-, 2- and 4-byte forms hold unsigned values; negatives and larger values take 8 bytes.
template <typename Sink>
void putInteger(Sink& sink, long long v) {
  const uint64_t u = static_cast<uint64_t>(v);
  if (v < 0 || u > 0xFFFFFFFFu) {
    sink.byte(0x13);
    putBig(sink, u, 8);
  } else if (u > 0xFFFF) {
    sink.byte(0x12);
    putBig(sink, u, 4);
  } else if (u > 0xFF) {
    sink.byte(0x11);
    putBig(sink, u, 2);
  } else {
    sink.byte(0x10);
    putBig(sink, u, 1);
  }
}

template <typename Sink>
void putLength(Sink& sink, int marker, uint64_t length) {
  if (length < 15) {
    sink.byte(static_cast<char>(marker | static_cast<int>(length)));
  } else {
    sink.byte(static_cast<char>(marker | 0x0F));
    putInteger(sink, static_cast<long long>(length));
  }
}

uint64_t bitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return bits;
}

// +0.0 has the 4-byte form (a single-precision zero); every other real the 8-byte one.
template <typename Sink>
void putReal(Sink& sink, double d) {
  const uint64_t bits = bitsOf(d);
  if (bits == 0) {
    sink.byte(0x22);
    putBig(sink, 0, 4);
  } else {
    sink.byte(0x23);
    putBig(sink, bits, 8);
  }
}

// ASCII as one byte per character; other text as UTF-16 big-endian (count in 16-bit units).
// Text that is not valid UTF-8 is refused: readers (this one included) refuse it.
template <typename Sink>
void putString(Sink& sink, const std::string& s, std::string& utf16) {
  bool ascii = true;
  for (unsigned char c : s) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    putLength(sink, 0x50, s.size());
    sink.put(s.data(), s.size());
    return;
  }
  size_t units;
  if (!utf8ToUtf16BE(s, utf16, units))
    throw Error("Plist Error: Can't serialize text that is not valid UTF-8");
  putLength(sink, 0x60, units);
  sink.put(utf16.data(), utf16.size());
}

// Only the instants the reader takes (and the XML form holds).
template <typename Sink>
void putDate(Sink& sink, const Date& date) {
  if (date.epochSeconds < detail::kFirstDate || date.epochSeconds >= detail::kEndDate)
    detail::throwDateRange();
  sink.byte(0x33);
  putBig(sink, bitsOf(date.timeAsAppleEpoch()), 8);
}

class Writer {
 public:
  Writer(PlistHelperData& data, const std::vector<uint32_t>& sizes)
      : out_(data.objectBytes),
        offsets_(data.objectOffsets),
        sizes_(sizes),
        used_(8) {  // after the header
    refWidth_ = bytesFor(sizes.size() - 1);
    offsets_.assign(sizes.size(), 0);
  }

  int refWidth() const { return refWidth_; }

  void write(const PlistValue& value) {
    const uint32_t number = next_++;
    markOffset(number);
    const std::type_info& type = value.type();
    switch (detail::heldKind(type)) {
      case detail::Held::Dictionary:
        return writeDictionary(detail::held<PlistDictionary>(value), number);
      case detail::Held::String:
        return putString(detail::held<std::string>(value));
      case detail::Held::LongLong:
        return putInteger(detail::held<long long>(value));
      case detail::Held::Bool:
        return byte(detail::held<bool>(value) ? 0x09 : 0x08);
      case detail::Held::Date:
        return putDate(*this, detail::held<Date>(value));
      case detail::Held::ByteArray: {
        const auto& bytes = detail::held<PlistByteArray>(value);
        putLength(0x40, bytes.size());
        return put(bytes.data(), bytes.size());
      }
      case detail::Held::Double:
        return putReal(detail::held<double>(value));
      case detail::Held::Array:
        return writeArray(detail::held<PlistArray>(value), number);
      case detail::Held::Int:
        return putInteger(detail::held<int>(value));
      case detail::Held::Long:
        return putInteger(detail::held<long>(value));
      case detail::Held::Short:
        return putInteger(detail::held<short>(value));
      case detail::Held::Float:
        return putReal(detail::held<float>(value));
      case detail::Held::Other:
        break;
    }
    detail::throwCantSerialize(type);
  }

  void finish(PlistHelperData& data) {
    const uint64_t tableStart = used_;
    const int offsetWidth = bytesFor(static_cast<uint32_t>(offsets_.back()));
    const uint64_t count = offsets_.size();
    if (tableStart + count * offsetWidth + 32 > kMaxImage) throwTooLarge();
    checkReadable(tableStart, count * offsetWidth);
    for (int32_t offset : offsets_) putBig(static_cast<uint32_t>(offset), offsetWidth);
    put("\0\0\0\0\0\0", 6);
    byte(static_cast<char>(offsetWidth));
    byte(static_cast<char>(refWidth_));
    putBig(count, 8);
    putBig(0, 8);  // top object: the root
    putBig(tableStart, 8);
    data.offsetWidth = static_cast<uint32_t>(offsetWidth);
    data.refWidth = refWidth_;
    data.offsetTableStart = static_cast<int64_t>(tableStart);
    data.refCursor = 0;
    out_.resize(used_);
  }

  // The sink of the record encoders.
  void putInteger(long long v) { Plist::putInteger(*this, v); }
  void putLength(int marker, uint64_t length) { Plist::putLength(*this, marker, length); }
  void putReal(double d) { Plist::putReal(*this, d); }
  void putString(const std::string& s) { Plist::putString(*this, s, utf16_); }
  void putBig(uint64_t v, int width) { Plist::putBig(*this, v, width); }

  // Appends at used_; the vector is sized ahead (from the size estimate) and grows
  // geometrically if the estimate was short; finish() cuts it to the bytes written.
  char* room(size_t n) {
    if (used_ + n > out_.size()) out_.resize(std::max(out_.size() * 2, used_ + n + 4096));
    return out_.data() + used_;
  }
  void put(const char* p, size_t n) {
    if (n == 0) return;  // p may be null for empty data
    std::memcpy(room(n), p, n);
    used_ += n;
  }
  void byte(int c) {
    *room(1) = static_cast<char>(c);
    ++used_;
  }

 private:
  void markOffset(uint32_t number) {
    if (used_ > kMaxImage) throwTooLarge();
    offsets_[number] = static_cast<int32_t>(used_);
  }

  void writeArray(const PlistArray& array, uint32_t number) {
    putLength(0xA0, array.size());
    uint32_t child = number + 1;
    for (size_t i = 0; i < array.size(); ++i) {
      putBig(child, refWidth_);
      child += sizes_[child];
    }
    for (const auto& element : array) write(element);
  }

  // The keys' numbers in key order, then the values' numbers; then the keys' records,
  // then each value's subtree.
  void writeDictionary(const PlistDictionary& dict, uint32_t number) {
    putLength(0xD0, dict.size());
    const uint32_t firstKey = number + 1;
    for (size_t i = 0; i < dict.size(); ++i) putBig(firstKey + i, refWidth_);
    uint32_t child = firstKey + static_cast<uint32_t>(dict.size());
    for (size_t i = 0; i < dict.size(); ++i) {
      putBig(child, refWidth_);
      child += sizes_[child];
    }
    for (const auto& entry : dict) {
      markOffset(next_++);
      putString(entry.first);
    }
    for (const auto& entry : dict) write(entry.second);
  }

  std::vector<char>& out_;
  std::vector<int32_t>& offsets_;
  const std::vector<uint32_t>& sizes_;
  std::string utf16_;
  size_t used_;
  int refWidth_ = 1;
  uint32_t next_ = 0;
};

}  // namespace

void writePlistBinary(PlistHelperData& data, const PlistValue& value) {
  std::vector<uint32_t> sizes;
  uint64_t content = 0;
  countInto(value, sizes, 0, content);
  const uint64_t count = sizes.size();
  const uint64_t area = 8 + content + (count - 1) * bytesFor(count - 1);
  const uint64_t estimate = area + count * bytesFor(area) + 32;
  // The estimate never exceeds the image (non-ASCII text only grows as UTF-16): refuse an
  // image that will be too large before building it.
  checkReadable(area, count);
  static const char header[8] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  data.objectBytes.assign(header, header + 8);
  data.objectBytes.resize(static_cast<size_t>(std::min<uint64_t>(estimate, kMaxImage + 1)));
  Writer writer(data, sizes);
  writer.write(value);
  writer.finish(data);
}

// The record writers: the image built back to front, each record put in front of what is
// already there, numbers handed out downwards from refCursor. They produce the same bytes as
// the writer above (which builds front to back in one pass, in linear time).

namespace {

struct RecordSink {
  std::vector<char>& out;
  void byte(int c) { out.push_back(static_cast<char>(c)); }
  void put(const char* p, size_t n) { out.insert(out.end(), p, p + n); }
};

std::vector<char> inFront(PlistHelperData& data, std::vector<char> record) {
  data.objectBytes.insert(data.objectBytes.begin(), record.begin(), record.end());
  return record;
}

// Nesting of the containers being written on this thread, bounded like the writer above.
thread_local int recordDepth = 0;

struct DepthGuard {
  DepthGuard() {
    if (recordDepth >= detail::kMaxDepth) detail::throwTooDeep();
    ++recordDepth;
  }
  ~DepthGuard() { --recordDepth; }
};

// Encodes child, notes its distance from the end of the image and hands it its number.
int32_t writeChild(PlistHelperData& data, const PlistValue& child) {
  writeBinary(data, child);
  data.objectOffsets.push_back(static_cast<int32_t>(data.objectBytes.size()));
  return data.refCursor--;
}

int32_t writeKey(PlistHelperData& data, const std::string& key) {
  writeBinaryString(data, key, true);
  data.objectOffsets.push_back(static_cast<int32_t>(data.objectBytes.size()));
  return data.refCursor--;
}

void putRefs(RecordSink& sink, const std::vector<int32_t>& refs, int32_t refWidth) {
  for (int32_t ref : refs) putBig(sink, static_cast<uint32_t>(ref), refWidth);
}

}  // namespace

int32_t countDictionary(const PlistDictionary& dict) {
  int32_t total = 0;
  for (const auto& entry : dict) total += countAny(entry.second) + 1;
  return total;
}

int32_t countArray(const PlistArray& array) {
  int32_t total = 0;
  for (const auto& element : array) total += countAny(element);
  return total;
}

std::vector<char> writeBinary(PlistHelperData& data, const PlistValue& value) {
  const std::type_info& type = value.type();
  switch (detail::heldKind(type)) {
    case detail::Held::Int:
      return writeBinaryInteger(data, detail::held<int>(value), true);
    case detail::Held::LongLong:
      return writeBinaryInteger(data, detail::held<long long>(value), true);
    case detail::Held::Long:
      return writeBinaryInteger(data, detail::held<long>(value), true);
    case detail::Held::Short:
      return writeBinaryInteger(data, detail::held<short>(value), true);
    case detail::Held::Dictionary:
      return writeBinaryDictionary(data, detail::held<PlistDictionary>(value));
    case detail::Held::String:
      return writeBinaryString(data, detail::held<std::string>(value), true);
    case detail::Held::Array:
      return writeBinaryArray(data, detail::held<PlistArray>(value));
    case detail::Held::ByteArray:
      return writeBinaryByteArray(data, detail::held<PlistByteArray>(value));
    case detail::Held::Double:
      return writeBinaryDouble(data, detail::held<double>(value));
    case detail::Held::Float:
      return writeBinaryDouble(data, detail::held<float>(value));
    case detail::Held::Date:
      return writeBinaryDate(data, detail::held<Date>(value));
    case detail::Held::Bool:
      return writeBinaryBool(data, detail::held<bool>(value));
    case detail::Held::Other:
      break;
  }
  detail::throwCantSerialize(type);
}

std::vector<char> writeBinaryDictionary(PlistHelperData& data, const PlistDictionary& dict) {
  DepthGuard guard;
  std::vector<int32_t> keys(dict.size()), values(dict.size());
  size_t i = dict.size();
  for (auto it = dict.rbegin(); it != dict.rend(); ++it) values[--i] = writeChild(data, it->second);
  i = dict.size();
  for (auto it = dict.rbegin(); it != dict.rend(); ++it) keys[--i] = writeKey(data, it->first);
  std::vector<char> record;
  RecordSink sink{record};
  putLength(sink, 0xD0, dict.size());
  putRefs(sink, keys, data.refWidth);
  putRefs(sink, values, data.refWidth);
  return inFront(data, std::move(record));
}

std::vector<char> writeBinaryArray(PlistHelperData& data, const PlistArray& array) {
  DepthGuard guard;
  std::vector<int32_t> refs(array.size());
  for (size_t i = array.size(); i-- > 0;) refs[i] = writeChild(data, array[i]);
  std::vector<char> record;
  RecordSink sink{record};
  putLength(sink, 0xA0, array.size());
  putRefs(sink, refs, data.refWidth);
  return inFront(data, std::move(record));
}

std::vector<char> writeBinaryByteArray(PlistHelperData& data, const PlistByteArray& bytes) {
  std::vector<char> record;
  RecordSink sink{record};
  putLength(sink, 0x40, bytes.size());
  sink.put(bytes.data(), bytes.size());
  return inFront(data, std::move(record));
}

std::vector<char> writeBinaryInteger(PlistHelperData& data, int64_t value, bool write) {
  std::vector<char> record;
  RecordSink sink{record};
  putInteger(sink, value);
  return write ? inFront(data, std::move(record)) : record;
}

std::vector<char> writeBinaryBool(PlistHelperData& data, bool value) {
  return inFront(data, std::vector<char>{static_cast<char>(value ? 0x09 : 0x08)});
}

std::vector<char> writeBinaryDate(PlistHelperData& data, const Date& date) {
  std::vector<char> record;
  RecordSink sink{record};
  putDate(sink, date);
  return inFront(data, std::move(record));
}

std::vector<char> writeBinaryDouble(PlistHelperData& data, double value) {
  std::vector<char> record;
  RecordSink sink{record};
  putReal(sink, value);
  return inFront(data, std::move(record));
}

std::vector<char> writeBinaryString(PlistHelperData& data, const std::string& text, bool head) {
  std::vector<char> record;
  if (head) {
    RecordSink sink{record};
    std::string utf16;
    putString(sink, text, utf16);
  } else {
    record.assign(text.begin(), text.end());
  }
  return inFront(data, std::move(record));
}

std::vector<unsigned char> doubleToBytes(double value, bool littleEndian) {
  const uint64_t bits = bitsOf(value);
  std::vector<unsigned char> out(8);
  for (int i = 0; i < 8; ++i)
    out[littleEndian ? i : 7 - i] = static_cast<unsigned char>(bits >> (8 * i));
  return out;
}

}  // namespace Plist
