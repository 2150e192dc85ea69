// Every file under fixtures/ is read; its .expect file holds "ok " and the canonical text of
// the value, or "error " and the message; what reads must also write back in both forms.
// Inputs that once crashed the fuzzers stay here.
#include <gtest/gtest.h>

#include <dirent.h>
#include <algorithm>
#include <fstream>

#include "plist_test_util.hpp"

using namespace plisttest;

namespace {

const std::string kDir = std::string(QX_SOURCE_DIR) + "/Tests/plist/fixtures/";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  if (DIR* d = opendir(kDir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 7 && n.compare(n.size() - 7, 7, ".expect") == 0)
        names.push_back(n.substr(0, n.size() - 7));
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Fixture : public ::testing::TestWithParam<std::string> {};

TEST_P(Fixture, ReadsAsExpected) {
  const std::string input = slurp(kDir + GetParam());
  std::string expect = slurp(kDir + GetParam() + ".expect");
  while (!expect.empty() && expect.back() == '\n') expect.pop_back();
  std::string got;
  try {
    PlistValue v;
    Plist::readPlist(input.data(), static_cast<int64_t>(input.size()), v);
    got = "ok " + canonical(v);
    // What reads must also write and read back (as the round-trip fuzzer checks).
    EXPECT_EQ(canonical(read(bytesOf(v))), canonical(v));
    std::vector<char> xml;
    try {
      Plist::writePlistXML(xml, v);
    } catch (const Plist::Error&) {
      xml.clear();  // a date that XML text cannot hold
    }
    if (!xml.empty()) {
      EXPECT_NO_THROW(read(xml));
    }
  } catch (const std::exception& e) {
    got = std::string("error ") + e.what();
  }
  EXPECT_EQ(got, expect);
}

INSTANTIATE_TEST_SUITE_P(Files, Fixture, ::testing::ValuesIn(fixtureNames()), [](const auto& info) {
  std::string n = info.param;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace
