// The Public unit's text functions: validity tests, wide-text helpers, width conversions,
// conversions through the platform and through the process's locale.
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Public.h"
#include "unicode.h"

namespace {

// One text given to both functions. `valid` is the number of leading bytes accepted, and `utf8` is
// true when these cover the whole length examined. A length other than -1 is passed on as it
// stands, negative ones included.
struct ValidityCase {
  const char* label;
  std::string bytes;
  int length;  // -1: the whole text
  bool utf8;
  int valid;
};

TEST(Utf8Validity, OneRuleForBothTests) {
  const ValidityCase cases[] = {
      {"asciiAndLineEnds", "Hello, world\r\n~", -1, true, 15},
      {"twoAndThreeBytes", "\xC3\xA9\xE2\x82\xAC", -1, true, 5},
      {"overlongPasses", "\xC0\xAF", -1, true, 2},
      {"surrogatePasses", "\xED\xA0\x80", -1, true, 3},
      {"tab", "a\tb", -1, false, 1},
      {"controlByte",
       "AB\x01"
       "CD",
       -1, false, 2},
      {"zeroByte", std::string("a\0b", 3), -1, false, 1},
      {"delete", "a\x7F", -1, false, 1},
      {"loneContinuation", "a\x80", -1, false, 1},
      {"leadFF", "\xFF", -1, false, 0},
      {"fourBytes", "a\xF0\x9F\x98\x80", -1, false, 1},
      {"leadAtTheEnd", "ab\xC3", -1, false, 2},
      {"wrongContinuation", "AB\xC3(", -1, false, 2},
      {"cutByLength", "\xE2\x82\xAC", 2, false, 0},
      {"lengthStopsEarly", "ab\x01", 2, true, 2},
      {"zeroLength", "\x01", 0, true, 0},
      {"negativeLength", "\x01", -5, true, 0},
  };
  for (const ValidityCase& c : cases) {
    SCOPED_TRACE(c.label);
    const int length = c.length == -1 ? static_cast<int>(c.bytes.size()) : c.length;
    EXPECT_EQ(IsUTF8(c.bytes.data(), length), c.utf8);
    // GetValidBytesFromRawData writes into the text it is given, so it gets a copy.
    std::string copy = c.bytes;
    EXPECT_EQ(GetValidBytesFromRawData(copy.data(), c.length == -5 ? -5 : length), c.valid);
    std::string expected = c.bytes;
    // A rejected text is cut at its first bad byte. With E2 82 AC and length 2 the sequence runs
    // past the length, so nothing is valid and byte 0 becomes zero. When all bytes are valid, or
    // the length is zero or negative, the text must stay untouched.
    if (length > 0 && c.valid < length) expected[c.valid] = '\0';  // the first invalid byte
    EXPECT_EQ(copy, expected);
  }
  EXPECT_FALSE(IsUTF8(nullptr, 3));
  EXPECT_EQ(GetValidBytesFromRawData(nullptr, 3), 0);
  // Carriage return and line feed are not visible here, yet the validity functions accept them; a
  // tab is refused by both.
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(IsVisableChar(static_cast<unsigned char>(c)), c >= 0x20 && c <= 0x7E);
}

// Runs the body under each locale and restores the one before.
class Locales : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Read before the change and kept as a copy, because a later setlocale may overwrite the
    // string it returned.
    saved_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, GetParam()) == nullptr)
      GTEST_SKIP() << GetParam() << " is not available";
  }
  // Runs after a skip in SetUp as well, so saved_ has to be filled before that skip.
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  // Treats a locale other than "C" as UTF-8; adding one with another encoding to the list below
  // means changing this too.
  bool Utf8() const { return std::strcmp(GetParam(), "C") != 0; }
  std::string saved_;
};

TEST_P(Locales, WideToMultibyte) {
  struct Case {
    const char* label;
    std::wstring wide;
    int max;
    std::string inC;  // what out holds, '#' for bytes left untouched
    std::string inUtf8;
  };
  const Case cases[] = {
      {"ascii", L"abc", 8, std::string("abc\0", 4), std::string("abc\0", 4)},
      {"fillsTheLimit", L"abc", 3, "abc#", "abc#"},
      // Under "C" the text cannot be converted: an empty text, not its first three bytes.
      {"latin", L"caf\u00E9", 8, std::string("\0af#", 4), std::string("caf\xC3\xA9\0", 6)},
      {"nextDoesNotFit", L"ab\u00E9", 3, std::string("\0b#", 3), std::string("ab\0#", 4)},
      {"noRoom", L"abc", 0, "#", "#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char out[16];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(__w2a(out, c.wide.c_str(), c.max), out);
    const std::string& expected = Utf8() ? c.inUtf8 : c.inC;
    // Built with an explicit length because the expected texts go on past their zero byte, to show
    // which bytes were left alone.
    EXPECT_EQ(std::string(out, expected.size()), expected);
  }
  // Null arguments give a shared empty text, the same pointer on each call, so a caller must not
  // free it.
  char* empty = __w2a(nullptr, nullptr, 4);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(__w2a(nullptr, nullptr, 4), empty);
}

TEST_P(Locales, MultibyteToWide) {
  wchar_t out[8];
  std::wmemset(out, L'#', 8);
  // The two bytes of U+00E9 mean nothing under "C", so the whole text comes out empty there,
  // without its first three letters.
  __a2w(out, "caf\xC3\xA9", 8);
  EXPECT_EQ(std::wstring(out), Utf8() ? L"caf\u00E9" : L"");
  std::wmemset(out, L'#', 8);
  __a2w(out, "ab\xC3(", 8);  // no text in either locale
  EXPECT_EQ(out[0], L'\0');
  std::wmemset(out, L'#', 8);
  __a2w(out, "abc", 3);  // fills the limit: no terminator
  EXPECT_EQ(std::wstring(out, 4), L"abc#");
  wchar_t* empty = __a2w(nullptr, nullptr, 4);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], L'\0');
}

TEST_P(Locales, WideNumbers) {
  struct Case {
    std::wstring text;
    long long value;
  };
  // Leading spaces and a sign are read, the number ends at the first character that is no digit,
  // and a text without digits gives 0. Characters outside ASCII end it in both locales.
  const Case cases[] = {{L"123", 123},     {L"-42", -42},    {L"", 0},  {L"12ab", 12},
                        {L"12\u00E9", 12}, {L"\u00E912", 0}, {L" 7", 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(ws_wtol(c.text.c_str()), c.value);
    EXPECT_EQ(ws_wtoi64(c.text.c_str()), c.value);
  }
  // This is 2^53 + 1, which a double cannot hold: a conversion by way of one would end in 2.
  EXPECT_EQ(ws_wtoi64(L"9007199254740993"), 9007199254740993LL);
  // The magnitude 2^63 does not fit a positive long long, so building the number first and
  // negating it afterwards would overflow.
  EXPECT_EQ(ws_wtoi64(L"-9223372036854775808"), INT64_MIN);
}

INSTANTIATE_TEST_SUITE_P(Process, Locales, ::testing::Values("C", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // A test name may hold only letters, digits and underscores, so
                           // "C.UTF-8" cannot be used as it is.
                           return std::string(info.param) == "C" ? "C" : "CUtf8";
                         });

TEST(WideText, CaseAndSpecialCharacters) {
  char narrow[] = "AbC-Z\xC3\x89 z";
  // Only ASCII letters change. The two bytes of the accented capital stay, since changing either
  // alone would break the character.
  ws_tolower(narrow);
  EXPECT_STREQ(narrow, "abc-z\xC3\x89 z");
  wchar_t wide[] = L"aB\u00FFz\u00E9";
  // U+00FF and U+00E9 have capitals in Unicode but are left alone, as only a to z are raised.
  ws_wtoupper(wide);
  EXPECT_EQ(std::wstring(wide), L"AB\u00FFZ\u00E9");

  struct Case {
    std::vector<wchar_t> text;
    int count;
    std::vector<wchar_t> expected;
  };
  // The count is an upper limit and a zero character ends the work before it. The result is 1 even
  // when nothing was replaced, so it says only that the text was not null.
  const Case cases[] = {
      {{0xF021, 0, 0xF022}, 3, {L'*', 0, 0xF022}},  // stops at the zero character
      {{0xF021, 0xF022, L'x'}, 2, {L'*', L':', L'x'}},
      {{0xF021, 0xF022}, 1, {L'*', 0xF022}},
      {{0xF021}, 0, {0xF021}},
  };
  for (const Case& c : cases) {
    std::vector<wchar_t> text = c.text;
    EXPECT_EQ(turnSpecChar(text.data(), c.count), 1);
    EXPECT_EQ(text, c.expected);
  }
  EXPECT_EQ(turnSpecChar(nullptr, 3), -1);
}

TEST(WidthConversions, FourToTwoToFour) {
  const wchar_t wide[] = {L'A', 0x1F600, 0, L'B'};
  uint16_t units[5];
  std::memset(units, 0xEE, sizeof units);
  // Each character is cut to its low 16 bits and no surrogate pair is made, so 0x1F600 becomes
  // 0xF600. The zero in the middle does not end the work, and a terminator follows the last unit,
  // so the output needs count + 1 units.
  EXPECT_EQ(wchar4to2(wide, 4, units, ENDIAN_LITTLE), units);
  EXPECT_EQ(std::vector<uint16_t>(units, units + 5),
            (std::vector<uint16_t>{0x41, 0xF600, 0, 0x42, 0}));
  // Big-endian output swaps the bytes of each unit: 0x0041 is stored as 0x4100 and 0xF600 as
  // 0x00F6.
  wchar4to2(wide, 2, units, ENDIAN_BIG);
  EXPECT_EQ(std::vector<uint16_t>(units, units + 3), (std::vector<uint16_t>{0x4100, 0x00F6, 0}));
  // Overwrites the old unit so that the zero below can only come from the call with a negative
  // count, which writes just the terminator.
  units[0] = 0xEEEE;
  wchar4to2(wide, -1, units, ENDIAN_LITTLE);
  EXPECT_EQ(units[0], 0);
  EXPECT_EQ(wchar4to2(nullptr, 1, units, ENDIAN_LITTLE), nullptr);
  EXPECT_EQ(wchar4to2(wide, 1, nullptr, ENDIAN_LITTLE), nullptr);

  const uint16_t pair[] = {0xD83D, 0xDE00, 0x3412};
  wchar_t back[4];
  // Surrogates are widened one by one and not joined, so the result has as many characters as
  // there were units, plus the terminator.
  EXPECT_EQ(wchar2to4(pair, 3, back, ENDIAN_LITTLE), back);
  EXPECT_EQ(std::vector<wchar_t>(back, back + 4),
            (std::vector<wchar_t>{0xD83D, 0xDE00, 0x3412, 0}));
  wchar2to4(pair, 3, back, ENDIAN_BIG);
  EXPECT_EQ(std::vector<wchar_t>(back, back + 4),
            (std::vector<wchar_t>{0x3DD8, 0x00DE, 0x1234, 0}));
  EXPECT_EQ(wchar2to4(nullptr, 1, back, ENDIAN_LITTLE), nullptr);
}

TEST(WidthConversions, FourToBytes) {
  struct Case {
    std::vector<wchar_t> wide;
    std::string bytes;
  };
  // Each character gives its bytes from the lowest up, ending at the first zero byte. 0x20AC gives
  // AC 20, and 0x12345 gives 45 23 01. 0x1F600 starts with a zero byte, so it disappears
  // altogether.
  const Case cases[] = {
      {{L'A', 0xE9}, "A\xE9"},     {{0x20AC}, "\xAC\x20"},
      {{0x0100, L'x'}, "x"},  // lowest byte zero: nothing
      {{0x12345}, "\x45\x23\x01"}, {{0x1F600}, ""},
      {{0x41424344}, "DCBA"},   // at most four bytes
      {{L'a', 0, L'b'}, "ab"},  // exactly count characters
  };
  for (const Case& c : cases) {
    char out[32];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(wchar4toChar(c.wide.data(), static_cast<int>(c.wide.size()), out), out);
    // One byte more than the text is compared, so the terminator is checked as well.
    EXPECT_EQ(std::string(out, c.bytes.size() + 1), c.bytes + '\0');
  }
  char out[4];
  EXPECT_EQ(wchar4toChar(nullptr, 1, out), nullptr);
}

TEST(Utf16Strings, FindMeasureAndPrepend) {
  const uint16_t text[] = {'a', 'b', 'c', 0, 'x'};
  EXPECT_EQ(unicode_strChr(text, 'b'), text + 1);
  EXPECT_EQ(unicode_strChr(text, 'x'), nullptr);  // beyond the terminator
  // Unlike strchr, a search for zero does not find the terminator.
  EXPECT_EQ(unicode_strChr(text, 0), nullptr);
  EXPECT_EQ(unicode_strChr(nullptr, 'a'), nullptr);
  EXPECT_EQ(unicode_strlen(text), 3u);

  std::vector<uint16_t> buffer = {'b', 'c', 0, 0xEEEE, 0xEEEE};
  const uint16_t a[] = {'a', 0};
  // Despite its name, this puts the second string in front of the first, moving the first up in
  // its own buffer. The buffer must have room for both and a terminator, here 2 + 1 + 1 = 4 units;
  // the fifth keeps its fill.
  EXPECT_EQ(wstrcatf(buffer.data(), a), 1);
  EXPECT_EQ(buffer, (std::vector<uint16_t>{'a', 'b', 'c', 0, 0xEEEE}));
  const uint16_t empty[] = {0};
  EXPECT_EQ(wstrcatf(buffer.data(), empty), 1);
  EXPECT_EQ(buffer, (std::vector<uint16_t>{'a', 'b', 'c', 0, 0xEEEE}));
  EXPECT_EQ(wstrcatf(nullptr, a), 0);
  EXPECT_EQ(wstrcatf(buffer.data(), nullptr), 0);

  // The joined string must stay below 4000 units.
  std::vector<uint16_t> big(4001, 0);
  // Leaves 3998 units of text with zeros behind them, two short of the limit.
  std::fill(big.begin(), big.begin() + 3998, 'x');
  std::vector<uint16_t> two = {'y', 'z', 0};
  const std::vector<uint16_t> before = big;
  EXPECT_EQ(wstrcatf(big.data(), two.data()), 0);  // 3998 + 2 = 4000
  // A refused join leaves the buffer as it was, with nothing moved.
  EXPECT_EQ(big, before);
  EXPECT_EQ(wstrcatf(big.data(), two.data() + 1), 1);  // 3999
  EXPECT_EQ(big[0], 'z');
  // The last 'x' was at 3997 and has moved up by one, and the terminator moved with it.
  EXPECT_EQ(big[3998], 'x');
  EXPECT_EQ(big[3999], 0);
}

TEST(PlatformConversions, Utf8ToWide) {
  struct Case {
    const char* label;
    std::string utf8;
    int capacity;
    std::vector<wchar_t> out;  // the whole capacity
    int result;
  };
  // The capacity counts wide characters with the terminator, while the result counts UTF-16 units.
  // In the first row, U+1F600 fills one place but counts as two, so three characters give 4.
  // Invalid input gives 0 and no partial text, while text that is too long is cut to fit.
  const Case cases[] = {
      {"mixed", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 5, {0xE9, 0x20AC, 0x1F600, 0, 0}, 4},
      {"cutToCapacity", "abc", 3, {L'a', L'b', 0}, 2},
      {"pairFitsOneCharacter", "\xF0\x9F\x98\x80", 2, {0x1F600, 0}, 2},
      {"onlyTheTerminator", "abc", 1, {0}, 0},
      {"invalid", "ab\xC3(", 4, {0, 0, 0, 0}, 0},
      {"overlong", "\xC0\xAF", 4, {0, 0, 0, 0}, 0},
      {"empty", "", 2, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<wchar_t[]> out(new wchar_t[c.capacity]);
    std::wmemset(out.get(), L'#', c.capacity);
    EXPECT_EQ(Char2Unicode(c.utf8.c_str(), out.get(), c.capacity), c.result);
    // Comparing the whole capacity shows that the places after the text are set to zero and do not
    // keep their fill.
    EXPECT_EQ(std::vector<wchar_t>(out.get(), out.get() + c.capacity), c.out);
  }
}

TEST(PlatformConversions, WideToUtf8) {
  struct Case {
    const char* label;
    std::wstring wide;
    int capacity;
    std::string out;  // up to and with the terminator
    int result;       // UTF-16 units converted
  };
  // Two characters that form a surrogate pair are joined into one sequence of four bytes. A lone
  // surrogate or a value above U+10FFFF becomes '?' and counts as one unit. With capacity 4,
  // U+00E9 takes two bytes and U+20AC would need three more, so the text ends after the first
  // character.
  const Case cases[] = {
      {"latin", L"caf\u00E9", 8, std::string("caf\xC3\xA9\0", 6), 4},
      {"beyondTheBmp", std::wstring(1, wchar_t(0x1F600)), 8, std::string("\xF0\x9F\x98\x80\0", 5),
       2},
      {"pairInTwoCharacters", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, 8,
       std::string("\xF0\x9F\x98\x80\0", 5), 2},
      {"loneSurrogate", std::wstring{wchar_t(0xD83D), L'a'}, 8, std::string("?a\0", 3), 2},
      {"notACharacter", std::wstring{wchar_t(0x110000)}, 8, std::string("?\0", 2), 1},
      {"nextDoesNotFit", L"\u00E9\u20AC", 4, std::string("\xC3\xA9\0", 3), 1},
      {"onlyTheTerminator", L"abc", 1, std::string("\0", 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<char[]> out(new char[c.capacity]);
    std::memset(out.get(), '#', c.capacity);
    EXPECT_EQ(Uincode2Char(c.wide.c_str(), out.get(), c.capacity), c.result);
    // Bytes after the terminator are not compared, so they are left open here.
    EXPECT_EQ(std::string(out.get(), c.out.size()), c.out);
  }
  EXPECT_EQ(Uincode2Char(L"abc", nullptr, 8), 0);
}

// Even plain ASCII gives an empty text, so a caller cannot tell from the result what it passed in.
TEST(ConversionStubs, ReturnEmptyTexts) {
  EXPECT_EQ(MBytesToWString("abc"), L"");
  EXPECT_EQ(UTF8ToWString("abc"), L"");
  EXPECT_EQ(WStringToMBytes(L"abc"), "");
  EXPECT_EQ(WStringToUTF8(L"abc"), "");
}

}  // namespace
