#include "unicode.h"

#include <algorithm>
#include <cstring>

#include "plistCpp/PlistUtf8.hpp"

namespace {

constexpr uint16_t kHangulFirst = 0xAC00;
constexpr uint16_t kHangulLast = 0xD7A3;
constexpr uint16_t kFirstDecomposable = 0x00C0;
constexpr size_t kJoinedLimit = 4000;  // wstrcatf: the joined string stays below this

uint16_t Swapped(uint16_t unit) { return static_cast<uint16_t>((unit << 8) | (unit >> 8)); }

bool IsMarkedDecomposable(uint16_t c) {
  const uint8_t block = __CFUniCharDecomposableBitmap[c >> 8];
  if (block == 0) return false;
  if (block == 255) return true;
  const uint8_t bits = __CFUniCharDecomposableBitmap[256 + (block - 1) * 32 + ((c >> 3) & 31)];
  return (bits >> (c & 7)) & 1;
}

// L, V and (when there is one) T jamo of a Hangul syllable; the count written.
int DecomposeHangul(uint16_t s, uint16_t* out) {
  const int index = s - kHangulFirst;
  out[0] = static_cast<uint16_t>(0x1100 + index / 588);
  out[1] = static_cast<uint16_t>(0x1161 + (index % 588) / 28);
  if (index % 28 == 0) return 2;
  out[2] = static_cast<uint16_t>(0x11A7 + index % 28);
  return 3;
}

}  // namespace

extern "C" int unicode_recursive_decompose(uint16_t c, uint16_t* out) {
  const UnicodeDecomposition* begin = __CFUniCharDecompositionTable;
  const UnicodeDecomposition* end = begin + kUnicodeDecompositionCount;
  const UnicodeDecomposition* entry = std::lower_bound(
      begin, end, c, [](const UnicodeDecomposition& e, uint16_t key) { return e.key < key; });
  if (entry == end || entry->key != c) return 0;
  const int count = (entry->value >> 12) & 7;
  const uint16_t single = entry->value & 0xFFF;
  const uint16_t* chars = count == 1 ? &single : &__CFUniCharMultipleDecompositionTable[single];
  int written = 0;
  int next = 0;
  if (entry->value & 0x8000) {
    written = unicode_recursive_decompose(chars[0], out);
    next = 1;
  }
  for (; next < count; ++next) out[written++] = chars[next];
  return written;
}

extern "C" int utf8_encodestr(const uint16_t* input, unsigned inputBytes, uint8_t* output,
                              unsigned* outputLength, unsigned bufferSize, uint16_t altSlash,
                              int flags) {
  const bool swap = flags & UTF_REVERSE_ENDIAN;
  const bool terminate = !(flags & UTF_NO_NULL_TERM);
  const bool decompose = flags & UTF_DECOMPOSED;
  const unsigned units = inputBytes / 2;
  if (terminate && bufferSize == 0) {
    // Not even the terminator fits.
    *outputLength = 0;
    return 63;
  }
  const unsigned room = terminate ? bufferSize - 1 : bufferSize;

  unsigned used = 0;
  bool overflow = false;
  bool slashReplaced = false;
  uint16_t pending[8];  // rest of a decomposition, taken before the next input unit
  int pendingCount = 0;
  int pendingNext = 0;
  unsigned i = 0;
  while (pendingNext < pendingCount || i < units) {
    uint32_t ucs;
    if (pendingNext < pendingCount) {
      ucs = pending[pendingNext++];
    } else {
      ucs = swap ? Swapped(input[i]) : input[i];
      ++i;
      if (decompose && ucs >= kFirstDecomposable &&
          IsMarkedDecomposable(static_cast<uint16_t>(ucs))) {
        uint16_t sequence[8];
        const int n = ucs >= kHangulFirst && ucs <= kHangulLast
                          ? DecomposeHangul(static_cast<uint16_t>(ucs), sequence)
                          : unicode_recursive_decompose(static_cast<uint16_t>(ucs), sequence);
        if (n > 0) {
          ucs = sequence[0];
          std::memcpy(pending, sequence + 1, (n - 1) * sizeof(uint16_t));
          pendingCount = n - 1;
          pendingNext = 0;
        }
      }
    }
    if (ucs == '/') {
      if (altSlash != 0) {
        ucs = altSlash;
      } else {
        ucs = '_';
        slashReplaced = true;
      }
    } else if (ucs == 0) {
      ucs = 0x2400;
    }
    unsigned consumedExtra = 0;
    if (ucs >= 0xD800 && ucs <= 0xDBFF && pendingNext >= pendingCount && i < units) {
      const uint16_t low = swap ? Swapped(input[i]) : input[i];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        ucs = 0x10000 + ((ucs - 0xD800) << 10) + (low - 0xDC00);
        consumedExtra = 1;
      }
    }
    uint8_t bytes[4];
    const int n = Plist::encodeUtf8(ucs, reinterpret_cast<char*>(bytes));
    if (room - used < static_cast<unsigned>(n)) {
      overflow = true;
      break;
    }
    std::memcpy(output + used, bytes, n);
    used += n;
    i += consumedExtra;
  }
  *outputLength = used;
  if (terminate) output[used] = 0;
  if (overflow) return 63;
  return slashReplaced ? -1 : 0;
}

extern "C" uint16_t* unicode_strChr(const uint16_t* text, uint16_t c) {
  if (text == nullptr || c == 0) return nullptr;
  for (; *text != 0; ++text) {
    if (*text == c) return const_cast<uint16_t*>(text);
  }
  return nullptr;
}

extern "C" size_t unicode_strlen(const uint16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

extern "C" int wstrcatf(uint16_t* buffer, const uint16_t* text) {
  if (buffer == nullptr || text == nullptr) return 0;
  const size_t b = unicode_strlen(buffer);
  const size_t t = unicode_strlen(text);
  if (b + t >= kJoinedLimit) return 0;
  if (t == 0) return 1;
  // Assembled apart, so text may lie inside buffer.
  uint16_t scratch[kJoinedLimit] = {0};
  std::memcpy(scratch, text, t * sizeof(uint16_t));
  std::memcpy(scratch + t, buffer, b * sizeof(uint16_t));
  std::memcpy(buffer, scratch, (b + t + 1) * sizeof(uint16_t));
  return 1;
}

extern "C" uint16_t* wchar4to2(const wchar_t* src, int count, uint16_t* dst, ENDIAN endian) {
  if (src == nullptr || dst == nullptr) return nullptr;
  int i = 0;
  for (; i < count; ++i) {
    const uint16_t unit = static_cast<uint16_t>(static_cast<uint32_t>(src[i]) & 0xFFFF);
    dst[i] = endian == ENDIAN_BIG ? Swapped(unit) : unit;
  }
  dst[i] = 0;
  return dst;
}

extern "C" wchar_t* wchar2to4(const uint16_t* src, int count, wchar_t* dst, ENDIAN endian) {
  if (src == nullptr || dst == nullptr) return nullptr;
  int i = 0;
  for (; i < count; ++i)
    dst[i] = static_cast<wchar_t>(endian == ENDIAN_BIG ? Swapped(src[i]) : src[i]);
  dst[i] = 0;
  return dst;
}

extern "C" char* wchar4toChar(const wchar_t* src, int count, char* dst) {
  if (src == nullptr || dst == nullptr) return nullptr;
  char* p = dst;
  for (int i = 0; i < count; ++i) {
    const uint32_t value = static_cast<uint32_t>(src[i]);
    for (int byte = 0; byte < 4; ++byte) {
      const char c = static_cast<char>((value >> (8 * byte)) & 0xFF);
      if (c == 0) break;
      *p++ = c;
    }
  }
  *p = 0;
  return dst;
}
