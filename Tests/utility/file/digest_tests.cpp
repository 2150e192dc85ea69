// SHA-1 digests of buffers, texts, backup file ids and files, and filled text templates.
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qxp_testing/digest_faults.h"
#include "scratch_folder.h"
#include "std_file.h"

namespace {

std::string Hex(const void* bytes, int length) {
  std::string text;
  char two[3];
  for (int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", static_cast<const unsigned char*>(bytes)[i]);
    text += two;
  }
  return text;
}

// Takes over a raw digest, released as its owner must: delete[] through unsigned char*.
std::unique_ptr<unsigned char[]> Own(void* digest) {
  return std::unique_ptr<unsigned char[]>(static_cast<unsigned char*>(digest));
}

struct Vector {
  std::string bytes;
  const char* sha1;
};

const Vector kVectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::string("a\0b", 3), "4a3dec2d1f8245280855c42db0ee4239f917fdb8"},  // hashed whole
    {std::string(1, '\0'), "5ba93c9db0cff93f52b521d7420e43f6eda2784f"},
    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

TEST(Sha1, KnownVectorsThroughEveryForm) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.sha1);
    void* digest = nullptr;
    int length = -1;
    EXPECT_EQ(
        STD_FILE_CalcSha1A(v.bytes.data(), static_cast<int>(v.bytes.size()), &digest, &length),
        v.sha1);
    auto owned = Own(digest);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(Hex(owned.get(), 20), v.sha1);
    EXPECT_EQ(STD_FILE_CalcStringSha1A(v.bytes), v.sha1);
    EXPECT_EQ(
        STD_FILE_CalcSha1A(v.bytes.data(), static_cast<int>(v.bytes.size()), nullptr, nullptr),
        v.sha1);
  }
}

TEST(Sha1, LengthIsStoredOnlyWithTheDigest) {
  int length = 7;
  EXPECT_EQ(STD_FILE_CalcSha1A("abc", 3, nullptr, &length), kVectors[1].sha1);
  EXPECT_EQ(length, 7);

  void* digest = nullptr;
  EXPECT_EQ(STD_FILE_CalcSha1A("abc", 3, &digest, nullptr), kVectors[1].sha1);
  EXPECT_EQ(Hex(Own(digest).get(), 20), kVectors[1].sha1);
}

TEST(Sha1, NegativeLengthHashesNothingAndStoresNothing) {
  void* digest = reinterpret_cast<void*>(0x1);
  int length = 7;
  EXPECT_EQ(STD_FILE_CalcSha1A("abc", -1, &digest, &length), "");
  EXPECT_EQ(digest, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(length, 7);
}

TEST(Sha1, WideFormHandsOutTheDigestButNoText) {
  void* digest = nullptr;
  int length = 0;
  EXPECT_EQ(STD_FILE_CalcSha1W("abc", 3, &digest, &length), L"");
  EXPECT_EQ(length, 20);
  EXPECT_EQ(Hex(Own(digest).get(), 20), kVectors[1].sha1);
}

TEST(Sha1, BackupFileIdJoinsDomainAndPathUnchanged) {
  EXPECT_EQ(STD_FILE_CalcDomainPathSha1A("D", "p/q"), STD_FILE_CalcStringSha1A("D-p/q"));
  EXPECT_EQ(STD_FILE_CalcDomainPathSha1A("", ""), "3bc15c8aae3e4124dd409035f32ea2fd6835efc9");
  EXPECT_EQ(
      STD_FILE_CalcDomainPathSha1A("HomeDomain", "Library/Preferences/com.apple.springboard.plist"),
      "662bc19b13aecef58a7e855d0316e4cf61e2642b");
  // No normalisation: doubled slashes and case stay.
  EXPECT_EQ(STD_FILE_CalcDomainPathSha1A("D", "a//B"), STD_FILE_CalcStringSha1A("D-a//B"));
  EXPECT_NE(STD_FILE_CalcDomainPathSha1A("D", "a//B"), STD_FILE_CalcStringSha1A("D-a/B"));
}

// The file's digest as sha1sum computes it; "" when sha1sum cannot be run.
std::string Sha1sum(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("sha1sum '" + path + "'").c_str(), "r"),
                                             pclose);
  if (!pipe) return "";
  char line[128] = {0};
  if (std::fgets(line, sizeof line, pipe.get()) == nullptr) return "";
  return std::string(line).substr(0, 40);
}

TEST(FileSha1, MatchesAnIndependentDigest) {
  qxtest::ScratchFolder folder;
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7919) % 256);  // NULs too
  qxtest::WriteFile(folder / "data.bin", bytes);
  const std::string expected = Sha1sum(folder / "data.bin");
  if (expected.empty()) GTEST_SKIP() << "sha1sum is not available";

  void* digest = nullptr;
  int length = 0;
  // The path is normalised on the way.
  ASSERT_TRUE(STD_FILE_CalcFileSha1A(folder.path() + "//data.bin", digest, length));
  EXPECT_EQ(length, 20);
  EXPECT_EQ(Hex(Own(digest).get(), 20), expected);
  EXPECT_EQ(STD_FILE_CalcStringSha1A(bytes), expected);
}

TEST(FileSha1, NothingToHashLeavesTheOutputsUntouched) {
  qxtest::ScratchFolder folder;
  qxtest::WriteFile(folder / "empty", "");
  for (const std::string& path : {folder / "empty", folder / "missing", folder.path()}) {
    void* digest = reinterpret_cast<void*>(0x1);
    int length = 7;
    EXPECT_FALSE(STD_FILE_CalcFileSha1A(path, digest, length)) << path;
    EXPECT_EQ(digest, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(length, 7);
  }
  qxtest::WriteFile(folder / "file", "abc");
  void* digest = reinterpret_cast<void*>(0x1);
  int length = 7;
  EXPECT_FALSE(STD_FILE_CalcFileSha1W(L"/tmp", digest, length));
  EXPECT_EQ(digest, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(length, 7);
}

// When the digest library fails, every form reports the failure: no text that reads as a
// digest (forty zeros would make every backup file id the same), no raw digest.
TEST(Sha1, FailedDigestIsAFailure) {
  qxtest::ScratchFolder folder;
  qxtest::WriteFile(folder / "file", "abc");
  qxp::testing::DigestFailure failing;
  void* const untouched = reinterpret_cast<void*>(0x1);
  void* digest = untouched;
  int length = 7;
  struct Case {
    const char* form;
    std::string text;
  } cases[] = {
      {"buffer", STD_FILE_CalcSha1A("abc", 3, &digest, &length)},
      {"buffer without outputs", STD_FILE_CalcSha1A("abc", 3, nullptr, nullptr)},
      {"text", STD_FILE_CalcStringSha1A("abc")},
      {"backup file id", STD_FILE_CalcDomainPathSha1A("HomeDomain", "Library/x.plist")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, "") << c.form;
  EXPECT_EQ(STD_FILE_CalcSha1W("abc", 3, &digest, &length), L"");
  EXPECT_FALSE(STD_FILE_CalcFileSha1A(folder / "file", digest, length));
  EXPECT_EQ(digest, untouched);
  EXPECT_EQ(length, 7);
}

class Template : public ::testing::Test {
 protected:
  qxtest::ScratchFolder folder_;
};

TEST_F(Template, FillsPlaceholdersInAscendingOrder) {
  struct Case {
    const char* label;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"repeated", "Hi $$1, $$2 and $$1", "Hi A, B and A"},
      {"aboveCount", "$$1 $$2 $$3", "A B $$3"},
      {"firstZeroEndsIt", std::string("A$$1\0$$2", 8), "AA"},
      {"noPlaceholder", "plain", "plain"},
  };
  for (const Case& c : cases) {
    qxtest::WriteFile(folder_ / "t.txt", c.text);
    EXPECT_EQ(STD_FILE_LoadTextTempleteA(folder_.path(), "t.txt", 2, "A", "B"), c.expected)
        << c.label;
  }
  qxtest::WriteFile(folder_ / "t.txt", "$$1 $$2");
  EXPECT_EQ(STD_FILE_LoadTextTempleteA(folder_.path(), "t.txt", 0), "$$1 $$2");
  EXPECT_EQ(STD_FILE_LoadTextTempleteA(folder_.path(), "t.txt", 2, "A",
                                       static_cast<const char*>(nullptr)),
            "A ");
}

TEST_F(Template, TenArgumentsAndArgumentsThatBringPlaceholders) {
  qxtest::WriteFile(folder_ / "t.txt", "$$10|$$1|$$2|$$9");
  // "$$1" is filled first and also matches the start of "$$10".
  EXPECT_EQ(STD_FILE_LoadTextTempleteA(folder_.path(), "t.txt", 10, "X", "b", "c", "d", "e", "f",
                                       "g", "h", "i", "ten"),
            "X0|X|b|i");
  // Text that an argument brings in is searched by the later steps.
  qxtest::WriteFile(folder_ / "t.txt", "$$1 $$3");
  EXPECT_EQ(STD_FILE_LoadTextTempleteA(folder_.path(), "t.txt", 3, "<$$2>", "two", "three"),
            "<two> three");
}

TEST_F(Template, FolderAndNameAreJoinedWithOneSlash) {
  qxtest::WriteFile(folder_ / "t.txt", "$$1");
  for (const auto& [dir, name] : {std::pair<std::string, std::string>{folder_.path(), "t.txt"},
                                  {folder_.path() + "/", "t.txt"},
                                  {folder_.path(), "/t.txt"},
                                  {folder_.path() + "//", "//t.txt"}}) {
    EXPECT_EQ(STD_FILE_LoadTextTempleteA(dir, name, 1, "ok"), "ok") << dir << " + " << name;
  }
}

TEST_F(Template, NothingToReadGivesEmptyText) {
  qxtest::WriteFile(folder_ / "empty", "");
  EXPECT_EQ(STD_FILE_LoadTextTempleteA(folder_.path(), "missing", 1, "A"), "");
  EXPECT_EQ(STD_FILE_LoadTextTempleteA(folder_.path(), "empty", 1, "A"), "");
  EXPECT_EQ(STD_FILE_LoadTextTempleteA(folder_.path(), "", 1, "A"), "");  // the folder itself
  qxtest::WriteFile(folder_ / "t.txt", "$$1");
  EXPECT_EQ(STD_FILE_LoadTextTempleteW(L"/tmp", L"t.txt", 1, L"A"), L"");
}

}  // namespace
