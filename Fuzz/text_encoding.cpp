// The text encodings on hostile input, with round-trip oracles:
//   UTF-16 -> utf8_encodestr -> UTF8ToUTF16 gives the units back (the zero unit as U+2400);
//   whatever the encoder writes, decomposed or cut short, the decoder reads to its end;
//   well-formed UTF-8 -> Char2Unicode -> Uincode2Char gives the bytes back;
//   IsUTF8 and GetValidBytesFromRawData agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Public.h"
#include "qxp/text.h"
#include "unicode.h"
#include "utf16_funtion.h"

namespace {

void Check(bool condition) {
  // Unlike assert, this still ends the run when NDEBUG is defined.
  if (!condition) std::abort();
}

// Decodes all of bytes; returns the units.
std::vector<uint16_t> Decode(const std::vector<uint8_t>& bytes) {
  // A UTF-8 sequence has at least as many bytes as it gives units (three bytes give one, four give
  // a surrogate pair), so two output bytes per input byte are enough.
  std::vector<uint8_t> out(bytes.size() * 2 + 2);
  int outputSize = static_cast<int>(out.size());
  int inputLength = static_cast<int>(bytes.size());
  const int result =
      UTF8ToUTF16(out.data(), &outputSize, bytes.data(), &inputLength, ENDIAN_LITTLE);
  Check(result == outputSize || bytes.empty());
  // inputLength goes in as the size and comes back as the bytes consumed; a decoder that stops
  // early aborts here.
  Check(inputLength == static_cast<int>(bytes.size()));
  std::vector<uint16_t> units(outputSize / 2);
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<uint16_t>(out[2 * i] | (out[2 * i + 1] << 8));
  return units;
}

void Utf16RoundTrip(const uint8_t* data, size_t size) {
  std::vector<uint16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  // One unit takes at most three bytes and a surrogate pair four for its two units; the extra byte
  // holds the terminator checked below. Two units give a buffer of 7.
  const unsigned bufferSize = static_cast<unsigned>(units.size() * 3 + 1);
  std::vector<uint8_t> out(bufferSize);
  unsigned length = 0;
  Check(utf8_encodestr(units.data(), static_cast<unsigned>(size), out.data(), &length, bufferSize,
                       '/', 0) == 0);
  Check(length < bufferSize && out[length] == 0);
  out.resize(length);
  // Only zero units are changed, so unpaired surrogates must also come back as they were. With an
  // odd size the last byte is in no unit and must add nothing.
  std::vector<uint16_t> expected = units;
  for (uint16_t& u : expected) {
    if (u == 0) u = 0x2400;
  }
  Check(Decode(out) == expected);

  // Decomposed, byte-swapped and into a buffer that may be far too small.
  const unsigned small = size > 0 ? data[0] : 0;
  std::vector<uint8_t> tight(small);
  const int flags =
      UTF_DECOMPOSED | (size > 1 ? (data[1] & (UTF_REVERSE_ENDIAN | UTF_NO_NULL_TERM)) : 0);
  const int result = utf8_encodestr(units.data(), static_cast<unsigned>(size), tight.data(),
                                    &length, small, 0, flags);
  Check(result == 0 || result == -1 || result == 63);
  Check(length <= small);
  // After a failed call too, length must cover only whole characters, since Decode aborts on input
  // it can't read to its end.
  tight.resize(length);
  Decode(tight);
}

void Utf8Checks(const uint8_t* data, size_t size) {
  const int length = static_cast<int>(size);
  // Gives 0 to 63 bytes, odd sizes included: 67 input bytes leave room for 3, so at most one unit
  // may be written.
  std::vector<uint8_t> out(size % 64);
  int outputSize = static_cast<int>(out.size());
  int inputLength = length;
  const int result = UTF8ToUTF16(out.data(), &outputSize, data, &inputLength, ENDIAN_BIG);
  Check(result == -1 || result == outputSize);
  Check(outputSize >= 0 && outputSize <= static_cast<int>(out.size()) && outputSize % 2 == 0);
  Check(inputLength >= 0 && inputLength <= length);

  std::string copy(reinterpret_cast<const char*>(data), size);
  const int valid = GetValidBytesFromRawData(copy.data(), length);
  Check(IsUTF8(reinterpret_cast<const char*>(data), length) == (valid == length) || length == 0);

  const std::string text(reinterpret_cast<const char*>(data), size);
  // The calls below take C strings, so a zero byte would cut the text short and fail the
  // comparison.
  if (text.find('\0') != std::string::npos || !qxp::IsValidUtf8(text)) return;
  std::vector<wchar_t> wide(size + 1);
  Char2Unicode(text.c_str(), wide.data(), static_cast<int>(wide.size()));
  std::vector<char> back(size + 1);
  Uincode2Char(wide.data(), back.data(), static_cast<int>(back.size()));
  Check(text == back.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keeps the int casts and the buffer sizes computed from size far from overflow.
  if (size > 65536) return 0;
  Utf16RoundTrip(data, size);
  Utf8Checks(data, size);
  return 0;
}
