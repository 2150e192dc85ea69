// Binary property-list reader. Every input is treated as hostile: each read is bounds-checked
// against the object area, references against the offset table, nesting depth and the number
// of values produced are bounded, and nothing is reserved before its count has been checked
// against the bytes that are really there.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include <boost/locale/encoding_utf.hpp>

#include "plistCpp/Plist.hpp"
#include "plistCpp/PlistInternal.hpp"

namespace Plist {
namespace detail {
namespace {

// Largest offset-table start, and largest offset table.
constexpr int64_t kMaxArea = 50LL << 20;
// Values one read may produce at least; images larger than this may produce one per byte of
// object area, which a tree without shared containers never exceeds.
constexpr uint64_t kMinValueBound = 1u << 22;
// Bytes of text and data one read may produce at least; larger images may produce eight per
// byte of object area. Writers share equal texts, so a text referenced many times is copied
// many times: without this bound a small image can name one large text millions of times.
constexpr uint64_t kMinByteBound = 64u << 20;
constexpr uint64_t kBytesPerAreaByte = 8;

[[noreturn]] void outOfBounds() { throw Error("Out of bounds getRange"); }

uint64_t readBig(const unsigned char* p, int width) {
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

// References and offset-table entries: one to three bytes wide in all but huge images.
inline uint64_t readNarrow(const unsigned char* p, int width) {
    if (width == 1) return p[0];
    if (width == 2) return (uint64_t{p[0]} << 8) | p[1];
    if (width == 3) return (uint64_t{p[0]} << 16) | (uint64_t{p[1]} << 8) | p[2];
    return readBig(p, width);
}

class Reader {
public:
    Reader(const unsigned char* bytes, int64_t area, const unsigned char* table, int64_t entries,
           int offsetWidth, int refWidth)
        : bytes_(bytes), area_(area), table_(table), entries_(entries),
          offsetWidth_(offsetWidth), refWidth_(refWidth),
          valueBound_(std::max<uint64_t>(kMinValueBound, static_cast<uint64_t>(area))),
          byteBound_(std::max<uint64_t>(kMinByteBound,
                                        kBytesPerAreaByte * static_cast<uint64_t>(area))) {}

    PlistValue parse(uint64_t number) {
        const int64_t offset = offsetOf(number);
        countValues(1);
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
            case 0x3: {
                need(offset + 1, 8);
                Date date;
                date.setTimeFromAppleEpoch(bitsToDouble(readBig(bytes_ + offset + 1, 8)));
                return PlistValue(date);
            }
            case 0x4: {
                size_t n;
                const char* p = byteContent(offset, marker, n);
                return PlistValue(PlistByteArray(p, p + n));
            }
            case 0x5: {
                size_t n;
                const char* p = byteContent(offset, marker, n);
                return PlistValue(std::string(p, n));
            }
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

private:
    // Fails unless [start, start + length) lies inside the object area.
    void need(int64_t start, int64_t length) const {
        if (start < 0 || length < 0 || start > area_ || length > area_ - start) outOfBounds();
    }

    void countBytes(uint64_t n) {
        bytesProduced_ += n;
        if (bytesProduced_ > byteBound_) throw Error("Plist: binary plist expands too much");
    }

    void countValues(uint64_t n) {
        values_ += n;
        if (values_ > valueBound_) throw Error("Plist: too many values in binary plist");
    }

    int64_t offsetOf(uint64_t number) const {
        if (number >= static_cast<uint64_t>(entries_))
            throw Error("Plist: object reference out of range");
        const uint64_t offset = readNarrow(table_ + number * offsetWidth_, offsetWidth_);
        // Objects start after the 8-byte header and inside the object area.
        if (offset < 8 || offset >= static_cast<uint64_t>(area_))
            throw Error("Plist: object offset out of range");
        return static_cast<int64_t>(offset);
    }

    static double bitsToDouble(uint64_t bits) {
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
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
    // unsigned, 8 signed; wider ones give their low 8 bytes.
    int64_t parseInt(int64_t offset, int& width) const {
        width = 1 << (bytes_[offset] & 0x0F);
        need(offset + 1, width);
        const int used = std::min(width, 8);
        return static_cast<int64_t>(readBig(bytes_ + offset + 1 + (width - used), used));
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

    void parseText(int64_t offset, unsigned char marker, std::string& text) {
        if ((marker >> 4) == 0x5) {
            size_t n;
            const char* p = byteContent(offset, marker, n);
            text.assign(p, n);
            return;
        }
        int64_t content;
        const int64_t count = getCount(offset, marker, content);
        if (count > area_) outOfBounds();
        need(content, 2 * count);
        countBytes(3 * static_cast<uint64_t>(count));  // UTF-8 needs at most 3 bytes a unit
        std::u16string units(static_cast<size_t>(count), u'\0');
        const unsigned char* p = bytes_ + content;
        for (int64_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1]);
        text = boost::locale::conv::utf_to_utf<char>(units.data(), units.data() + units.size(),
                                                     boost::locale::conv::stop);
    }

    // References of a container: count (or twice the count) references of refWidth bytes.
    const unsigned char* refs(int64_t offset, unsigned char marker, int64_t& count, int perEntry) {
        int64_t content;
        count = getCount(offset, marker, content);
        if (count > (area_ - std::min(content, area_)) / (refWidth_ * perEntry)) outOfBounds();
        need(content, count * refWidth_ * perEntry);
        if (depth_ >= kMaxDepth) throw Error("Plist: binary plist nested too deeply");
        return bytes_ + content;
    }

    uint64_t refAt(const unsigned char* refs, int64_t i) const {
        return readNarrow(refs + i * refWidth_, refWidth_);
    }

    PlistArray parseArray(int64_t offset, unsigned char marker) {
        int64_t count;
        const unsigned char* r = refs(offset, marker, count, 1);
        // Each element is at least one value: bound the reservation by the value bound.
        if (values_ + static_cast<uint64_t>(count) > valueBound_)
            throw Error("Plist: too many values in binary plist");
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
            countValues(1);
            // The entry is made before its value is read: the map node then lies in front of
            // the value's subtree in memory, in the order a walk of the tree visits them.
            // Writers sort keys, so the hint at end() costs one comparison; a later duplicate
            // key finds the earlier entry and replaces its value.
            PlistDictionary::iterator entry;
            if ((keyMarker >> 4) == 0x5) {
                size_t n;
                const char* p = byteContent(keyOffset, keyMarker, n);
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

    const unsigned char* bytes_;
    int64_t area_;
    const unsigned char* table_;
    int64_t entries_;
    int offsetWidth_;
    int refWidth_;
    uint64_t valueBound_;
    uint64_t values_ = 0;
    uint64_t byteBound_;
    uint64_t bytesProduced_ = 0;
    int depth_ = 0;
};

}  // namespace

PlistValue readBinary(const char* data, int64_t length) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    if (length < 8 + 32) throw Error("Plist: binary plist too short");
    const unsigned char* trailer = bytes + length - 32;
    const int offsetWidth = trailer[6];
    const int refWidth = trailer[7];
    const uint64_t top = readBig(trailer + 16, 8);
    const int64_t tableStart = static_cast<int64_t>(readBig(trailer + 24, 8));
    if (tableStart < 9 || tableStart > kMaxArea || tableStart > length - 32)
        throw Error("Plist: offset table start out of range");
    const int64_t tableLength = length - 32 - tableStart;
    if (tableLength > kMaxArea) throw Error("Plist: offset table too large");
    if (offsetWidth < 1 || offsetWidth > 8) throw Error("Plist: invalid offset width");
    if (refWidth < 1 || refWidth > 8) throw Error("Plist: invalid reference width");
    if (tableLength % offsetWidth != 0) outOfBounds();
    const int64_t entries = tableLength / offsetWidth;
    if (top >= static_cast<uint64_t>(entries)) throw Error("Plist: top object out of range");
    Reader reader(bytes, tableStart, bytes + tableStart, entries, offsetWidth, refWidth);
    return reader.parse(top);
}

}  // namespace detail
}  // namespace Plist
