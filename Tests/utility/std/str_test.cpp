#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "std_str.h"

namespace {

// Callers of the va_list members hand on a list they started themselves.
char* FormatThroughList(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* buffer = STD_FormatArgBufferA(format, args);
  va_end(args);
  return buffer;
}

wchar_t* WideFormatThroughList(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  wchar_t* buffer = STD_FormatArgBufferW(format, args);
  va_end(args);
  return buffer;
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(StdFormat, FormatsPrintfStyle) {
  EXPECT_EQ(STD_FormatA("%s-%d", "a", 7), "a-7");
  EXPECT_EQ(STD_FormatA("%05.1f|%x", 2.25, 255u), "002.2|ff");
}

TEST(StdFormat, NullFormatGivesEmptyText) {
  const char* none = nullptr;
  EXPECT_EQ(STD_FormatA(none), "");
  char* buffer = FormatThroughList(none);
  EXPECT_STREQ(buffer, "");
  delete[] buffer;
}

TEST(StdFormat, FormattedZeroCharacterEndsTheText) { EXPECT_EQ(STD_FormatA("ab%cd", 0), "ab"); }

TEST(StdFormat, OutputIsLimitedTo8192Characters) {
  const std::string exact(8192, 'x');
  EXPECT_EQ(STD_FormatA("%s", exact.c_str()), exact);

  // Longer output stops at the limit and never writes past the 8193-byte buffer.
  const std::string longer(20000, 'y');
  EXPECT_EQ(STD_FormatA("%s", longer.c_str()), std::string(8192, 'y'));
  EXPECT_EQ(STD_FormatA("%s%s", exact.c_str(), "tail"), exact);

  char* buffer = FormatThroughList("%s", longer.c_str());
  EXPECT_EQ(std::string(buffer), std::string(8192, 'y'));
  delete[] buffer;
}

TEST(StdFormat, ArgBufferHoldsTheFormattedText) {
  char* buffer = FormatThroughList("%d:%s", 42, "x");
  EXPECT_STREQ(buffer, "42:x");
  delete[] buffer;
}

TEST(StdFormat, WideFormattingGivesEmptyText) {
  EXPECT_EQ(STD_FormatW(L"%d", 5), L"");
  wchar_t* buffer = WideFormatThroughList(L"%d", 5);
  EXPECT_EQ(std::wstring(buffer), L"");
  delete[] buffer;
}

TEST(StdCompareNoCase, Table) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const Case cases[] = {
      {"abc", "ABC", 0},   {"ab", "ABC", -1}, {"ABC", "ab", 1}, {"", "", 0},
      {"", "a", -1},       {"a", "_", -1},  // compared upper-cased: 'A' < '_' < 'a'
      {"\xe9", "\xc9", 1},                  // bytes above 0x7F are not case-folded
      {"\x80", "z", 1},                     // and compare as unsigned values
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(STD_CompareNoCaseA(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(STD_CompareNoCaseW(L"Abc", L"aBC"), 0);
  EXPECT_LT(STD_CompareNoCaseW(L"ab", L"ABC"), 0);
}

TEST(StdCase, UpperAndLowerInPlace) {
  std::string narrow = "aZ1\xe9";
  STD_ToUpper(narrow);
  EXPECT_EQ(narrow, "AZ1\xe9");
  STD_ToLower(narrow);
  EXPECT_EQ(narrow, "az1\xe9");
  std::wstring wide = L"aZ1";
  STD_ToUpper(wide);
  EXPECT_EQ(wide, L"AZ1");
  STD_ToLower(wide);
  EXPECT_EQ(wide, L"az1");
}

TEST(StdReplaceAll, Table) {
  struct Case {
    std::string text, search, replacement, expected;
  };
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},                           // inserted text is not searched again
      {"///", "//", "/", "//"},                               // one pass, no overlap
      {"abcabc", "bc", "", "aa"},   {"abc", "", "x", "abc"},  // empty search: no change
      {"abc", "b", "b", "abc"},  // search equals replacement: no change
      {"abc", "x", "y", "abc"},     {"", "a", "b", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    STD_ReplaceAllA(text, c.search, c.replacement);
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.search << " / " << c.replacement;
  }
  std::wstring wide = L"aaa";
  STD_ReplaceAllW(wide, L"a", L"aa");
  EXPECT_EQ(wide, L"aaaaaa");
}

TEST(StdSplit, Table) {
  struct Case {
    std::string text, delimiters;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a,,b,", ",", {"a", "", "b", ""}},
      {"", ",", {""}},
      {"a,b", "", {"a,b"}},
      {"a;b,c", ";,", {"a", "b", "c"}},
      {"a,", ",", {"a", ""}},
      {",a", ",", {"", "a"}},
      {",", ",", {"", ""}},
      {"abc", ",", {"abc"}},
      {"a;b,c", std::string(",\0;", 3), {"a;b", "c"}},  // the set ends at its first zero
  };
  for (const auto& c : cases) {
    std::vector<std::string> tokens = {"stale"};
    STD_SplitA(c.text, c.delimiters, tokens);
    EXPECT_EQ(tokens, c.expected) << c.text << " at " << c.delimiters;
  }
  std::vector<std::wstring> wide = {L"stale"};
  STD_SplitW(L"a,,b,", L",", wide);
  EXPECT_EQ(wide, (std::vector<std::wstring>{L"a", L"", L"b", L""}));
}

TEST(StdCompareVersion, Table) {
  struct Case {
    std::string a, b;
    int expected;
  };
  const Case cases[] = {
      {"1.2.10", "1.2.9", 1},
      {"2", "10", -8},
      {"10.0", "9.9", 1},
      {"1.2", "1.2.0", 0},
      {"1.2", "1.2.0.0", 0},
      {"1.2.3.4.5", "1.2.3.4.9", 0},  // only four parts count
      {"1.256", "1.0", 0},            // 8-bit parts wrap
      {"1.-1", "1.255", 0},
      {"0", "255", -255},
      {"3a.1", "3.1", 0},  // digits up to the first other character
      {" +4", "4", 0},     // leading white space and one sign
      {"x", "", 0},
      {"99999999999999999999", "255", 0},  // out of range: clamped, never undefined
  };
  for (const auto& c : cases) {
    EXPECT_EQ(STD_CompareVerionA(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(StdCompareVersion, ObjectKeepsTextAndParts) {
  const CVerSringCompare version("7.8.300");
  EXPECT_EQ(version.mVersion, "7.8.300");
  EXPECT_EQ(version.mParts[0], 7);
  EXPECT_EQ(version.mParts[1], 8);
  EXPECT_EQ(version.mParts[2], 300 & 0xFF);
  EXPECT_EQ(version.mParts[3], 0);
}

TEST(StdUrlDecoding, Table) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"a%20b+c", "a b+c"},
      {"%4a%4A", "JJ"},
      {"%zz", "\xef"},  // non-hex counts as 255: (16*255+255) & 0xFF
      {"%%41",
       "\xf4"
       "1"},       // '%' itself is not a hex digit
      {"%", "%"},  // fewer than two characters left: copied, never read past
      {"%4", "%4"},
      {"ab%", "ab%"},
      {"", ""},
      {"%00x", std::string("\0x", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(STD_UrlDecodingA(c.text), c.expected) << c.text;
  }
}

TEST(StdMalloc, FillsOrFails) {
  auto* block = static_cast<unsigned char*>(STD_Malloc(16, 0xAB));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0xAB);
  std::free(block);
  EXPECT_EQ(STD_Malloc(-1, 0), nullptr);
}

TEST(StdLastChar, Table) {
  struct Case {
    std::string text;
    char c;
    std::string removed, ensured;
  };
  const Case cases[] = {
      {"", '/', "", "/"},    {"a/", '/', "a", "a/"}, {"a//", '/', "a/", "a//"},
      {"a", '/', "a", "a/"}, {"/", '/', "", "/"},
  };
  for (const auto& c : cases) {
    std::string removed = c.text, ensured = c.text;
    STD_RemoveLastCharIfExistA(removed, c.c);
    STD_EnsureLastCharExistA(ensured, c.c);
    EXPECT_EQ(removed, c.removed) << c.text;
    EXPECT_EQ(ensured, c.ensured) << c.text;
  }
}

TEST(StdLastChar, WideComparesTheSignedByteValue) {
  std::wstring text = L"a/";
  STD_RemoveLastCharIfExistW(text, '/');
  EXPECT_EQ(text, L"a");
  STD_EnsureLastCharExistW(text, '/');
  EXPECT_EQ(text, L"a/");

  // '\xe9' widens to -23, not to U+00E9.
  std::wstring latin = L"a\u00e9";
  STD_RemoveLastCharIfExistW(latin, '\xe9');
  EXPECT_EQ(latin, L"a\u00e9");
  std::wstring ensured = L"a";
  STD_EnsureLastCharExistW(ensured, '\xe9');
  ASSERT_EQ(ensured.size(), 2u);
  EXPECT_EQ(ensured[1], static_cast<wchar_t>(-23));
  STD_RemoveLastCharIfExistW(ensured, '\xe9');
  EXPECT_EQ(ensured, L"a");
}

TEST(StdNumbers, Table) {
  struct Case {
    std::string text;
    bool isNum;
    int num;
  };
  const Case cases[] = {
      {"", false, 0},
      {"-1", false, -1},
      {"007", true, 7},
      {"12ab", false, 12},
      {" 5", false, 5},
      {"1.5", false, 1},
      {"abc", false, 0},
      {"99999999999", true, INT_MAX},  // atoi would be undefined here
      {"-99999999999", false, INT_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(STD_IsNumA(c.text), c.isNum) << c.text;
    EXPECT_EQ(STD_GetNumA(c.text), c.num) << c.text;
  }
  EXPECT_TRUE(STD_IsNumW(L"x"));
  EXPECT_FALSE(STD_IsNumW(L""));
  EXPECT_EQ(STD_GetNumW(L"12"), 0);
}

TEST(StdFormatVector, Table) {
  EXPECT_EQ(STD_FormatVectorA({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(STD_FormatVectorA({"a"}, ", "), "a");
  EXPECT_EQ(STD_FormatVectorA({}, ", "), "");
  EXPECT_EQ(STD_FormatVectorA({"", ""}, "-"), "-");
  EXPECT_EQ(STD_FormatVectorW({L"a", L"b"}, L"/"), L"a/b");
}

TEST(StdGetMidStr, Table) {
  struct Case {
    std::string text, begin, end;
    int start;
    std::string expected;
  };
  const Case cases[] = {
      {"(a) x (b)", "(a)", "(b)", 0, "x"},
      {"(a) x (b)", "(a)", "(b)", -1, ""},
      {"(b) (a) x", "(a)", "(b)", 0, ""},  // end only before begin
      {"(a) x (b) (a) y (b)", "(a)", "(b)", 1, "y"},
      {"<k>v</k>", "", "</k>", 0, ""},
      {"<k>v</k>", "<k>", "", 0, ""},
      {"<k>  </k>", "<k>", "</k>", 0, ""},
      {"abc", "a", "c", 100, ""},  // start past the end
      {"aXa", "a", "a", 0, "X"},   // end searched behind begin
  };
  for (const auto& c : cases) {
    EXPECT_EQ(STD_GetMidStrA(c.text, c.begin, c.end, c.start), c.expected)
        << c.text << " @" << c.start;
  }
  EXPECT_EQ(STD_GetMidStrW(L"[ w ]", L"[", L"]", 0), L"w");
}

TEST(StdTrim, Table) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"  a b  ", "a b"}, {"\ta ", "\ta"}, {"   ", ""}, {"", ""}, {"a\n", "a\n"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    STD_TrimA(text);
    EXPECT_EQ(text, c.expected) << "[" << c.text << "]";
  }
  std::wstring wide = L"  w\t ";
  STD_TrimW(wide);
  EXPECT_EQ(wide, L"w\t");
}

TEST(StdConversions, IdentityAndStubs) {
  EXPECT_EQ(STD_Utf8ToStringA("h\xc3\xa9"), "h\xc3\xa9");
  EXPECT_EQ(STD_ToUtf8A("h\xc3\xa9"), "h\xc3\xa9");
  EXPECT_EQ(STD_CA2W("abc"), L"");
  EXPECT_EQ(STD_CW2A(L"abc"), "");
  EXPECT_EQ(STD_Utf8ToStringW("abc"), L"");
  EXPECT_EQ(STD_ToUtf8W(L"abc"), "");
}

}  // namespace
