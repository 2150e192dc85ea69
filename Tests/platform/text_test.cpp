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
      {"\xf4\x8f\xbf\xbf", true},                            // U+10FFFF
      {std::string("a\0b", 3), true},                         // a zero byte is ASCII
      {"\xc3", false},                                        // cut short at the end
      {"\xe2\x82", false},
      {"\xc3(", false},                                       // not a continuation byte
      {"\x80", false},                                        // a lone continuation byte
      {"\xc0\xaf", false},                                    // overlong forms
      {"\xe0\x80\xaf", false},
      {"\xf0\x80\x80\xaf", false},
      {"\xed\xa0\x80", false},                                // surrogate U+D800
      {"\xf4\x90\x80\x80", false},                            // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", false},                        // five-byte lead
  };
  for (const auto& c : cases) EXPECT_EQ(qxp::IsValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
