// UTF-16 to UTF-8 with canonical decomposition, and the decomposition tables behind it.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unicode.h"

namespace {

using Units = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

// What one utf8_encodestr call left behind. The terminator is not part of the reported length, so
// it has a field of its own.
struct Encoded {
  int result;
  Bytes bytes;      // the outputLength bytes reported
  bool terminated;  // a zero byte follows them
};

// Encodes into a heap block of exactly bufferSize bytes, so the sanitizers see any write
// beyond it.
Encoded Encode(const Units& units, unsigned bufferSize, int flags, uint16_t altSlash = ':',
               unsigned inputBytes = ~0u) {
  std::unique_ptr<uint8_t[]> out(new uint8_t[bufferSize]);
  // With this fill, a zero byte found after the text must have been written by the encoder.
  std::memset(out.get(), 0xEE, bufferSize);
  // A start value larger than the buffers used here, so a length the encoder forgot to set fails
  // the check below.
  unsigned length = 12345;
  // ~0u stands for the whole input at two bytes a unit; a test passes its own number to try an odd
  // length.
  if (inputBytes == ~0u) inputBytes = static_cast<unsigned>(units.size() * 2);
  const int result =
      utf8_encodestr(units.data(), inputBytes, out.get(), &length, bufferSize, altSlash, flags);
  // This check does not stop the helper, so the copy below is bounded by bufferSize again.
  EXPECT_LE(length, bufferSize);
  Encoded e{result, Bytes(out.get(), out.get() + std::min(length, bufferSize)), false};
  // The comparison comes first, so out[length] is not read when the text fills the whole block.
  e.terminated = length < bufferSize && out[length] == 0;
  return e;
}

// One encoding with ample room. An altSlash of 0 turns '/' into '_' and makes the result -1, but
// the text is still encoded to its end.
struct Row {
  const char* label;
  Units input;
  int flags;
  uint16_t altSlash;
  Bytes expected;
  int result;
};

TEST(Encoder, Rows) {
  // Hangul is split by arithmetic: 0xAC01 is syllable number 1, so it has the first leading
  // consonant U+1100, the first vowel U+1161 and the first trailing consonant U+11A8, three bytes
  // each. A surrogate without its partner is encoded alone in three bytes, and a zero unit becomes
  // U+2400, so no zero byte appears inside the text.
  const Row rows[] = {
      {"precomposed", {0x00E9}, 0, ':', {0xC3, 0xA9}, 0},
      {"decomposed", {0x00E9}, UTF_DECOMPOSED, ':', {0x65, 0xCC, 0x81}, 0},
      {"hangulLV", {0xAC00}, UTF_DECOMPOSED, ':', {0xE1, 0x84, 0x80, 0xE1, 0x85, 0xA1}, 0},
      {"hangulLVT",
       {0xAC01},
       UTF_DECOMPOSED,
       ':',
       {0xE1, 0x84, 0x80, 0xE1, 0x85, 0xA1, 0xE1, 0x86, 0xA8},
       0},
      {"hangulUntouched", {0xAC00}, 0, ':', {0xEA, 0xB0, 0x80}, 0},
      {"angstromSign", {0x212B}, 0, ':', {0xE2, 0x84, 0xAB}, 0},
      {"angstromSignNeverDecomposes", {0x212B}, UTF_DECOMPOSED, ':', {0xE2, 0x84, 0xAB}, 0},
      {"surrogatePair", {0xD83D, 0xDE00}, 0, ':', {0xF0, 0x9F, 0x98, 0x80}, 0},
      {"surrogatePairDecomposed",
       {0xD83D, 0xDE00},
       UTF_DECOMPOSED,
       ':',
       {0xF0, 0x9F, 0x98, 0x80},
       0},
      {"loneHigh", {0xD83D}, 0, ':', {0xED, 0xA0, 0xBD}, 0},
      {"lowThenHigh",
       {0xDE00, 0xD83D, 0x41},
       0,
       ':',
       {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD, 0x41},
       0},
      {"zeroUnit", {0x0000}, 0, ':', {0xE2, 0x90, 0x80}, 0},
      {"slashToAltSlash", {'a', '/', 'b'}, 0, ':', {'a', ':', 'b'}, 0},
      {"slashToUnderscore", {'a', '/', 'b'}, 0, 0, {'a', '_', 'b'}, -1},
      {"swapped",
       {0xE900, 0x3DD8, 0x00DE},
       UTF_REVERSE_ENDIAN,
       ':',
       {0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80},
       0},
      {"swappedDecomposed",
       {0xE900},
       UTF_REVERSE_ENDIAN | UTF_DECOMPOSED,
       ':',
       {0x65, 0xCC, 0x81},
       0},
      {"fourUnits",
       {0x1F82},
       UTF_DECOMPOSED,
       ':',
       {0xCE, 0xB1, 0xCC, 0x93, 0xCC, 0x80, 0xCD, 0x85},
       0},
      {"otherBitsIgnored", {0x00E9}, 0x70, ':', {0xC3, 0xA9}, 0},
      {"empty", {}, 0, ':', {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // 64 bytes hold the longest row and its terminator, so no row here can fail for lack of room.
    const Encoded e = Encode(row.input, 64, row.flags, row.altSlash);
    EXPECT_EQ(e.result, row.result);
    EXPECT_EQ(e.bytes, row.expected);
    EXPECT_TRUE(e.terminated);
  }
}

TEST(Encoder, CharactersThatStayAsTheyAre) {
  // Below U+00C0, unassigned in 3.2 (Balinese), the excluded ranges, compatibility-only
  // mappings, and the first code point after the last Hangul syllable.
  for (uint16_t c : {0x00BF, 0x00D7, 0x1B06, 0x1B43, 0x2000, 0x2126, 0x2FFF, 0xF900, 0xFAFF, 0xFB4F,
                     0xFB00, 0xD7A4, 0xFFFD}) {
    // The expected bytes come from the same call without the flag, so the list needs only the
    // characters.
    EXPECT_EQ(Encode({c}, 16, UTF_DECOMPOSED).bytes, Encode({c}, 16, 0).bytes) << std::hex << c;
  }
  // The last key of the table and the last Hangul syllable do decompose.
  EXPECT_EQ(Encode({0xFB4E}, 16, UTF_DECOMPOSED).bytes, (Bytes{0xD7, 0xA4, 0xD6, 0xBF}));
  // Syllable number 11171 is 18 * 588 + 20 * 28 + 27, the last of each part: U+1112, U+1175 and
  // U+11C2.
  EXPECT_EQ(Encode({0xD7A3}, 16, UTF_DECOMPOSED).bytes,
            (Bytes{0xE1, 0x84, 0x92, 0xE1, 0x85, 0xB5, 0xE1, 0x87, 0x82}));
}

TEST(Encoder, SmallBuffers) {
  struct Case {
    const char* label;
    Units input;
    unsigned size;
    int flags;
    Bytes expected;
    int result;
    bool terminated;
  };
  // Unless UTF_NO_NULL_TERM is given, one byte is kept for the terminator: U+00E9 needs two bytes,
  // so it fits in 3 but not in 2. A character is written whole or not at all, and encoding stops
  // at the first that does not fit, even if a later one would. The parts of a decomposition count
  // singly, so 'e' can stay while its accent is dropped.
  const Case cases[] = {
      {"zeroWithTerminator", {0x00E9}, 0, 0, {}, 63, false},
      {"zeroEmptyInput", {}, 0, 0, {}, 63, false},  // not even the terminator fits
      {"zeroNoTerminator", {0x00E9}, 0, UTF_NO_NULL_TERM, {}, 63, false},
      {"zeroNoTerminatorEmptyInput", {}, 0, UTF_NO_NULL_TERM, {}, 0, false},
      {"onlyTheTerminator", {0x00E9}, 2, 0, {}, 63, true},
      {"exactFit", {0x00E9}, 3, 0, {0xC3, 0xA9}, 0, true},
      {"exactFitNoTerminator", {0x00E9}, 2, UTF_NO_NULL_TERM, {0xC3, 0xA9}, 0, false},
      {"stopsAtFirstMisfit", {'a', 0x00E9, 'b'}, 3, 0, {'a'}, 63, true},
      {"pairNeedsFour", {'a', 0xD83D, 0xDE00}, 4, 0, {'a'}, 63, true},
      {"decompositionCutShort", {0x00E9}, 2, UTF_DECOMPOSED, {'e'}, 63, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Encoded e = Encode(c.input, c.size, c.flags);
    EXPECT_EQ(e.result, c.result);
    EXPECT_EQ(e.bytes, c.expected);
    EXPECT_EQ(e.terminated, c.terminated);
  }
  // An overflow outranks a replaced slash.
  EXPECT_EQ(Encode({'/', 0x00E9}, 2, 0, 0).result, 63);
  // An odd last byte is ignored.
  EXPECT_EQ(Encode({'A', 'B'}, 8, 0, ':', 3).bytes, (Bytes{'A'}));
}

// Looks a character up in two steps. The first 256 bytes have one entry per high byte: 0 marks
// none of its characters, 255 marks all, and another value k selects the k-th bitmap of 32 bytes
// after them. For 0x00C0 in bitmap 1 that is byte 256 + 0 + 24 = 280, bit 0.
bool BitmapMarks(uint16_t c) {
  const uint8_t block = __CFUniCharDecomposableBitmap[c >> 8];
  if (block == 0 || block == 255) return block == 255;
  return (__CFUniCharDecomposableBitmap[256 + (block - 1) * 32 + ((c >> 3) & 31)] >> (c & 7)) & 1;
}

TEST(DecompositionTables, BitmapAndTableAgreeEverywhere) {
  int bitmaps = 0;
  int wholeBlocks = 0;
  for (int h = 0; h < 256; ++h) {
    const uint8_t k = __CFUniCharDecomposableBitmap[h];
    if (k == 255) {
      ++wholeBlocks;
    } else if (k != 0) {
      // The expected number grows with each bitmap met, so a gap, a repeat or a swapped order
      // fails here.
      EXPECT_EQ(k, ++bitmaps) << "bitmaps follow in block order";
    }
  }
  EXPECT_EQ(bitmaps, 18);
  // The blocks AC to D6 hold Hangul syllables only, 43 blocks in all. Block D7 ends its syllables
  // at D7A3 and therefore needs a bitmap.
  EXPECT_EQ(wholeBlocks, 0xD6 - 0xAC + 1);

  // Strictly rising keys also rule out duplicates.
  for (size_t i = 1; i < kUnicodeDecompositionCount; ++i)
    ASSERT_LT(__CFUniCharDecompositionTable[i - 1].key, __CFUniCharDecompositionTable[i].key);
  EXPECT_EQ(__CFUniCharDecompositionTable[0].key, 0x00C0);
  EXPECT_EQ(__CFUniCharDecompositionTable[kUnicodeDecompositionCount - 1].key, 0xFB4E);

  size_t multipleUsed = 0;
  for (const UnicodeDecomposition& e : __CFUniCharDecompositionTable) {
    const int count = (e.value >> 12) & 7;
    // Above a count of one, the low 12 bits say where the units start in the shared array. A value
    // of 0x2005 would use places 5 and 6 and so end at 7. The furthest end must equal the array's
    // count: no entry reaches past it, and no tail is left over.
    if (count > 1) multipleUsed = std::max<size_t>(multipleUsed, (e.value & 0xFFF) + count);
  }
  EXPECT_EQ(multipleUsed, kUnicodeMultipleDecompositionCount);

  // The counter is wider than 16 bits because a uint16_t would wrap from 0xFFFF to 0 and the loop
  // would not end.
  for (uint32_t c = 0; c <= 0xFFFF; ++c) {
    uint16_t out[8];
    const int n = unicode_recursive_decompose(static_cast<uint16_t>(c), out);
    const bool hangul = c >= 0xAC00 && c <= 0xD7A3;
    // The bitmap marks Hangul syllables too, but the function returns 0 for them because the table
    // has no entries for them.
    ASSERT_EQ(BitmapMarks(static_cast<uint16_t>(c)), hangul || n > 0) << std::hex << c;
    ASSERT_LE(n, 4) << std::hex << c;
    if (hangul) {
      ASSERT_EQ(n, 0);
    }
    const bool never = c < 0xC0 || (c >= 0x2000 && c <= 0x2FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
                       (c >= 0x1B06 && c <= 0x1B43);
    if (never) {
      ASSERT_EQ(n, 0) << std::hex << c;
    }
    // A full decomposition holds no character that decomposes again.
    for (int i = 0; i < n; ++i) {
      // If a part could be decomposed again, encoding text that is already decomposed would change
      // it once more.
      uint16_t again[8];
      ASSERT_EQ(unicode_recursive_decompose(out[i], again), 0) << std::hex << c;
    }
  }
}

TEST(DecompositionTables, MatchTheGenerator) {
  // The probe reads the 3.2 database itself, so a Python without it leads to a skip and not to a
  // failure.
  if (std::system("python3 -c 'import unicodedata; unicodedata.ucd_3_2_0' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 with unicodedata is not available";
  // The single quotes keep a source folder with spaces in its name in one argument.
  const std::string command = std::string("python3 '") + QX_SOURCE_DIR +
                              "/scripts/gen_unicode_tables.py' --check '" + QX_SOURCE_DIR +
                              "/Common/unicode_tables.cpp'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
