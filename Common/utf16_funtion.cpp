#include "utf16_funtion.h"

#include <cstdlib>
#include <cstring>

extern "C" int UTF8ToUTF16(unsigned char* output, int* outputSize, const unsigned char* input,
                           int* inputLength, ENDIAN endian) {
  (void)endian;  // units always go out least significant byte first
  if (output == nullptr || outputSize == nullptr || inputLength == nullptr) return -1;
  if (input == nullptr || *inputLength <= 0) {
    *outputSize = 0;
    *inputLength = 0;
    return 0;
  }
  const int available = *inputLength;
  const int units = *outputSize > 0 ? *outputSize / 2 : 0;
  int in = 0;
  int out = 0;
  int result = 0;
  auto put = [&](uint32_t unit) {
    output[2 * out] = static_cast<unsigned char>(unit & 0xFF);
    output[2 * out + 1] = static_cast<unsigned char>(unit >> 8);
    ++out;
  };
  while (in < available) {
    const unsigned char lead = input[in];
    int follow;
    uint32_t value;
    if (lead < 0x80) {
      follow = 0;
      value = lead;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
      follow = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
      follow = 3;
      value = lead & 0x07;
    } else {
      result = -1;
      break;
    }
    if (available - in - 1 < follow) break;
    int length = 1;
    for (int k = 0; k < follow; ++k) {
      const unsigned char c = input[in + length];
      ++length;
      if ((c & 0xC0) != 0x80) break;  // ends the sequence; the byte goes with it
      value = (value << 6) | (c & 0x3F);
    }
    if (value <= 0xFFFF) {
      if (units - out < 1) break;
      put(value);
    } else if (value <= 0x10FFFF) {
      if (units - out < 2) break;
      put(0xD800 + ((value - 0x10000) >> 10));
      put(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      break;
    }
    in += length;
  }
  *outputSize = out * 2;
  *inputLength = in;
  return result < 0 ? -1 : out * 2;
}

extern "C" wchar_t* utf8_to_utf16(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  if (n > static_cast<size_t>(INT32_MAX / 2)) return nullptr;
  // calloc(0) may give null; one unit more keeps the empty text from failing.
  uint16_t* units = static_cast<uint16_t*>(std::calloc(n + 1, sizeof(uint16_t)));
  wchar_t* wide = static_cast<wchar_t*>(std::calloc(n + 1, sizeof(wchar_t)));
  if (units == nullptr || wide == nullptr) {
    std::free(units);
    std::free(wide);
    return nullptr;
  }
  int outputSize = static_cast<int>(2 * n);
  int inputLength = static_cast<int>(n);
  UTF8ToUTF16(reinterpret_cast<unsigned char*>(units), &outputSize,
              reinterpret_cast<const unsigned char*>(text), &inputLength, ENDIAN_BIG);
  // The units were written little-endian, the machine's own order.
  wchar2to4(units, outputSize / 2, wide, ENDIAN_LITTLE);
  std::free(units);
  return wide;
}
