// Case folding and case-insensitive ordering of UTF-8 texts.
#include <gtest/gtest.h>

#include "qxp/text_case.h"

TEST(TextCase, FoldsAsciiAndOtherScripts) {
  EXPECT_EQ(qxp::FoldCase("Mail App"), "mail app");
  EXPECT_EQ(qxp::FoldCase("\xC3\x84RZTE"), "\xC3\xA4rzte");          // ÄRZTE
  EXPECT_EQ(qxp::FoldCase("\xCE\x91\xCE\x92"), "\xCE\xB1\xCE\xB2");  // ΑΒ
  EXPECT_EQ(qxp::FoldCase("\xF0\x9F\x93\xAC"), "\xF0\x9F\x93\xAC");  // 📬 stays
  EXPECT_EQ(qxp::FoldCase(""), "");
  // Not UTF-8: only ASCII letters change, every other byte stays.
  EXPECT_EQ(qxp::FoldCase(std::string("A\xC1Z\xFF", 4)), std::string("a\xC1z\xFF", 4));
}

TEST(TextCase, ComparesIgnoringCase) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"Mail", "mail", 0},   {"mail", "Notes", -1}, {"notes", "MAIL", 1},
      {"", "a", -1},         {"abc", "ab", 1},      {"\xC3\x84rzte", "\xC3\xA4RZTE", 0},
      {"Z", "\xC3\xA4", -1},  // by code point: z before ä
  };
  for (const auto& c : cases) EXPECT_EQ(qxp::CaseInsensitiveCompare(c.a, c.b), c.order) << c.a;
}
