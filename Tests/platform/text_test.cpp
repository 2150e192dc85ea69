// UTF-8 well-formedness as the string objects check it.
#include <gtest/gtest.h>

#include <string>

#include "qxp/text.h"

namespace {

TEST(Utf8, WellFormedTextOnly) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},  // 2-, 3- and 4-byte forms
      {"\xf4\x8f\xbf\xbf", true},                           // U+10FFFF
      {std::string("a\0b", 3), true},                       // a zero byte is ASCII
      {"\xc3", false},                                      // cut short at the end
      {"\xe2\x82", false},
      {"\xc3(", false},     // not a continuation byte
      {"\x80", false},      // a lone continuation byte
      {"\xc0\xaf", false},  // overlong forms
      {"\xe0\x80\xaf", false},
      {"\xf0\x80\x80\xaf", false},
      {"\xed\xa0\x80", false},          // surrogate U+D800
      {"\xf4\x90\x80\x80", false},      // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", false},  // five-byte lead
  };
  for (const auto& c : cases) EXPECT_EQ(qxp::IsValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace

namespace {

TEST(Utf16, FromWellFormedUtf8Only) {
  std::u16string units = u"untouched";
  EXPECT_TRUE(qxp::Utf8ToUtf16("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", units));
  EXPECT_EQ(units, (std::u16string{u'a', 0xe9, 0x20ac, 0xd83d, 0xde00}));
  EXPECT_TRUE(qxp::Utf8ToUtf16(std::string("a\0b", 3), units));
  EXPECT_EQ(units, std::u16string(u"a\0b", 3));
  units = u"untouched";
  EXPECT_FALSE(qxp::Utf8ToUtf16("ok\xc0\xaf", units));
  EXPECT_EQ(units, u"untouched");
}

TEST(Utf16, EncodedIntoABoundedBuffer) {
  struct Case {
    const char* label;
    std::u16string units;
    qxp::TextEncoding encoding;
    char loss;
    size_t capacity;
    std::string bytes;
    size_t converted;
  };
  using qxp::TextEncoding;
  const Case cases[] = {
      {"utf8",
       {u'a', 0xe9, 0x20ac, 0xd83d, 0xde00},
       TextEncoding::kUtf8,
       '?',
       16,
       "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       5},
      {"utf8StopsBeforeMisfit", {u'a', 0x20ac}, TextEncoding::kUtf8, '?', 3, "a", 1},
      {"loneSurrogates", {0xde00, 0xd83d}, TextEncoding::kUtf8, '?', 16, "??", 2},
      {"lossZeroStops", {u'a', 0xd83d, u'b'}, TextEncoding::kUtf8, 0, 16, "a", 1},
      {"utf32",
       {u'a', 0xd83d, 0xde00},
       TextEncoding::kUtf32Le,
       '?',
       16,
       std::string("a\0\0\0\x00\xf6\x01\x00", 8),
       3},
      {"utf32Cut", {u'a', u'b'}, TextEncoding::kUtf32Le, '?', 7, std::string("a\0\0\0", 4), 1},
      {"nothingFits", {u'a'}, TextEncoding::kUtf8, '?', 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out(c.capacity + 1, '#');
    size_t written = 99;
    EXPECT_EQ(qxp::EncodeUtf16(c.units, c.encoding, c.loss, out.data(), c.capacity, &written),
              c.converted);
    EXPECT_EQ(written, c.bytes.size());
    EXPECT_EQ(out.substr(0, written), c.bytes);
    EXPECT_EQ(out[written], '#');  // no terminator added
  }
}

}  // namespace

namespace {

// Names listed from a folder need not be UTF-8: each byte that starts no well-formed
// character counts one unit, and the well-formed characters around it count as usual.
TEST(Utf16, LenientLengthOfAListedName) {
  struct Case {
    std::string name;
    size_t units;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"caf\xc3\xa9", 4},
      {"\xf0\x9f\x98\x80", 2},  // above U+FFFF: a surrogate pair
      {"\xff\xfe", 2},          // no lead bytes
      {"\xc3", 1},              // cut short at the end
      {"\xe2\x82"
       "a",
       3},                              // cut short by a byte that continues nothing
      {"\xc0\xaf", 2},                  // overlong: each byte alone
      {"\xed\xa0\x80", 3},              // a surrogate: each byte alone
      {"\xf4\x90\x80\x80", 4},          // above U+10FFFF: each byte alone
      {"\x80\xf0\x9f\x98\x80\x80", 4},  // stray continuation bytes around a pair
  };
  for (const Case& c : cases) EXPECT_EQ(qxp::LenientUtf16Length(c.name), c.units) << c.name;
}

}  // namespace
