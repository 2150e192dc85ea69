// UTF-8 to UTF-16 decoding.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utf16_funtion.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One UTF8ToUTF16 call and what it must report. `result` is the number of output bytes, or -1 when
// an invalid lead byte stops it, even if text before that byte was written. `consumed` counts
// input bytes.
struct Row {
  const char* label;
  Bytes input;
  int capacity;  // output bytes
  Bytes written;
  int result;
  int consumed;
};

TEST(Decoder, Rows) {
  // U+1F600 as a pair: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give D83D and whose
  // lower ten 0x200 give DE00, stored low byte first as 3D D8 00 DE. A sequence ended early keeps
  // the bits read so far and swallows the byte that ended it: E2 82 41 gives (2 << 6) | 2 = 0x82,
  // and the text goes on at 'z'.
  const Row rows[] = {
      {"twoBytes", {0xC3, 0xA9}, 8, {0xE9, 0x00}, 2, 2},
      {"threeBytesOneUnitOfRoom", {0xE2, 0x82, 0xAC}, 2, {0xAC, 0x20}, 2, 3},
      {"fourBytesAsPair", {0xF0, 0x9F, 0x98, 0x80}, 8, {0x3D, 0xD8, 0x00, 0xDE}, 4, 4},
      {"pairWithRoomForOneUnit", {0xF0, 0x9F, 0x98, 0x80}, 2, {}, 0, 0},
      {"pairWithRoomForThreeBytes", {'a', 0xF0, 0x9F, 0x98, 0x80}, 5, {'a', 0}, 2, 1},
      {"largest", {0xF4, 0x8F, 0xBF, 0xBF}, 8, {0xFF, 0xDB, 0xFF, 0xDF}, 4, 4},
      {"aboveLargestStopsQuietly", {'a', 0xF5, 0x80, 0x80, 0x80}, 16, {'a', 0}, 2, 1},
      {"loneContinuation", {0x80}, 8, {}, -1, 0},
      {"invalidLeadAfterText", {'A', 0xBF, 'B'}, 8, {'A', 0}, -1, 1},
      {"fiveByteLead", {0xF8, 0x88, 0x80, 0x80, 0x80}, 8, {}, -1, 0},
      {"leadFF", {0xFF}, 8, {}, -1, 0},
      {"cutOff", {0xC3}, 8, {}, 0, 0},
      {"cutOffAfterText", {'A', 0xE2, 0x82}, 8, {'A', 0}, 2, 1},
      {"endedEarlyByNonContinuation", {0xC3, 0x41}, 8, {0x03, 0x00}, 2, 2},
      {"endedEarlyInThree", {0xE2, 0x82, 0x41, 'z'}, 8, {0x82, 0x00, 'z', 0}, 4, 4},
      {"overlongPasses", {0xC0, 0x80}, 8, {0x00, 0x00}, 2, 2},
      {"encodedSurrogatePasses", {0xED, 0xA0, 0x80}, 8, {0x00, 0xD8}, 2, 3},
      {"oddCapacity", {'A', 'B'}, 3, {'A', 0}, 2, 1},
      {"fullOutput", {'A', 'B', 'C'}, 4, {'A', 0, 'B', 0}, 4, 2},
      {"negativeCapacity", {'A'}, -4, {}, 0, 0},
      {"zeroCapacity", {'A'}, 0, {}, 0, 0},
  };
  for (const Row& row : rows) {
    for (ENDIAN endian : {ENDIAN_BIG, ENDIAN_LITTLE}) {  // units are little-endian for both
      SCOPED_TRACE(std::string(row.label) + (endian == ENDIAN_BIG ? " big" : " little"));
      // Exactly sized blocks, so the sanitizers see any access beyond them.
      std::unique_ptr<unsigned char[]> in(new unsigned char[row.input.size()]);
      if (!row.input.empty()) std::memcpy(in.get(), row.input.data(), row.input.size());
      // A negative capacity gets an empty block, while the decoder still receives the negative
      // number itself.
      const size_t room = row.capacity > 0 ? static_cast<size_t>(row.capacity) : 0;
      std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
      // Both counts go in as sizes and come back as bytes used, so each call needs them set anew.
      int outputSize = row.capacity;
      int inputLength = static_cast<int>(row.input.size());
      EXPECT_EQ(UTF8ToUTF16(out.get(), &outputSize, in.get(), &inputLength, endian), row.result);
      EXPECT_EQ(outputSize, static_cast<int>(row.written.size()));
      EXPECT_EQ(inputLength, row.consumed);
      // The bound by `room` keeps this comparison inside the block even if a row expects more than
      // its capacity.
      EXPECT_EQ(Bytes(out.get(), out.get() + std::min<size_t>(row.written.size(), room)),
                row.written);
    }
  }
}

// A null output or a null count is an error that returns -1 and leaves the counts alone.
TEST(Decoder, NullPointersAndEmptyInput) {
  unsigned char out[8] = {0};
  const unsigned char in[] = {'A'};
  int size = 8;
  int length = 1;
  EXPECT_EQ(UTF8ToUTF16(nullptr, &size, in, &length, ENDIAN_LITTLE), -1);
  EXPECT_EQ(UTF8ToUTF16(out, nullptr, in, &length, ENDIAN_LITTLE), -1);
  EXPECT_EQ(UTF8ToUTF16(out, &size, in, nullptr, ENDIAN_LITTLE), -1);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(length, 1);

  // A null input is not an error: it counts as empty text, so the result is 0 and both counts
  // become 0, although `length` said 1.
  EXPECT_EQ(UTF8ToUTF16(out, &size, nullptr, &length, ENDIAN_LITTLE), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(length, 0);
  for (int given : {0, -3}) {
    // The call before set both counts to 0; without this reset the checks below would pass on old
    // values.
    size = 8;
    length = given;
    EXPECT_EQ(UTF8ToUTF16(out, &size, in, &length, ENDIAN_LITTLE), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(length, 0);
  }
}

// Copies the result up to its first zero and frees the block, which belongs to the caller. The
// "(null)" text keeps a null result apart from an empty one.
std::wstring Widened(const char* text) {
  wchar_t* wide = utf8_to_utf16(text);
  if (wide == nullptr) return L"(null)";
  std::wstring copy(wide);
  std::free(wide);
  return copy;
}

TEST(Decoder, WideStrings) {
  // Each wchar_t holds one UTF-16 unit, so a character beyond U+FFFF takes two of them even where
  // wchar_t has four bytes.
  EXPECT_EQ(Widened("\xF0\x9F\x98\x80"), (std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}));
  EXPECT_EQ(Widened(""), L"");
  EXPECT_EQ(Widened("caf\xC3\xA9 \xE2\x82\xAC"), L"caf\u00E9 \u20AC");
  EXPECT_EQ(Widened("A\x80"
                    "B"),
            L"A");                        // stops at the invalid lead byte
  EXPECT_EQ(Widened("A\xE2\x82"), L"A");  // and before a cut-off sequence
  EXPECT_EQ(Widened("\xC3\x41"), L"\x0003");
  EXPECT_EQ(Widened("a\xC0\x80"
                    "b"),
            L"a");  // an overlong zero ends the wide text
  EXPECT_EQ(utf8_to_utf16(nullptr), nullptr);
}

}  // namespace
