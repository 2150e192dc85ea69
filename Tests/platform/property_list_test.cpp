// Property-list files and values as the platform's dictionary objects read them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "interrupted_reads.h"
#include "plistCpp/Plist.hpp"
#include "qxp/property_list.h"
#include "scratch_folder.h"

namespace {

class PropertyListFile : public ::testing::Test {
 protected:
  // Building the string from the iterator range keeps zero bytes, which binary images contain.
  std::string Write(const std::string& name, const std::vector<char>& bytes) {
    qxtest::WriteFile(scratch / name, std::string(bytes.begin(), bytes.end()));
    return scratch / name;
  }
  qxtest::ScratchFolder scratch;
  // Members are initialised in the order of their declaration, so this must stay below scratch,
  // whose path it copies.
  const std::string dir = scratch.path();
};

TEST_F(PropertyListFile, BothFormsAndEverythingElseMissing) {
  const PlistDictionary dictionary = {{"Name", std::string("x")}, {"N", 5LL}};
  std::vector<char> binary, xml, array;
  Plist::writePlistBinary(binary, PlistValue(dictionary));
  Plist::writePlistXML(xml, PlistValue(dictionary));
  Plist::writePlistBinary(array, PlistValue(PlistArray{std::string("x")}));
  for (const std::string& path : {Write("b.plist", binary), Write("x.plist", xml)}) {
    SCOPED_TRACE(path);
    auto read = qxp::DictionaryWithContentsOfFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), 2u);
    EXPECT_EQ(qxp::TextValue(read->at("Name")), std::optional<std::string>("x"));
    EXPECT_EQ(qxp::TextValue(read->at("N")), std::nullopt);
  }
  // Nothing writes to this pipe, so a plain blocking open for reading would wait forever and hang
  // the test.
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "/folder");
  // The array file is a well-formed property list, but its root is no dictionary. The bad file has
  // the binary signature and one more byte, far too few for the 32-byte trailer.
  for (const std::string& path :
       {Write("array.plist", array), Write("empty.plist", {}),
        Write("bad.plist", {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1}),
        Write("text.plist", {'<', 'x'}), dir + "/missing", fifo, dir + "/folder"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(qxp::DictionaryWithContentsOfFile(path), std::nullopt);
  }
}

// A signal that arrives while the file is read interrupts the read: the file is read again,
// not taken for missing.
TEST_F(PropertyListFile, InterruptedReadIsMadeAgain) {
  std::vector<char> binary;
  Plist::writePlistBinary(binary, PlistValue(PlistDictionary{{"Name", std::string("x")}}));
  const std::string path = Write("b.plist", binary);
  // Set up after the file is written, directly before the read under test. The count checked below
  // proves that the interruption took place; without it a plain successful read would pass too.
  qxtest::InterruptNextReads(1);
  const auto read = qxp::DictionaryWithContentsOfFile(path);
  EXPECT_EQ(qxtest::InterruptedReads(), 1);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(qxp::TextValue(read->at("Name")), std::optional<std::string>("x"));
}

TEST(PropertyListValue, DescriptionOfDates) {
  // The leap-day row adds 3723 = 3600 + 2 * 60 + 3 seconds to midnight, which gives 01:02:03. The
  // row for -1 needs rounding down: division toward zero would put it on day 0 instead of the last
  // second of the day before.
  struct Case {
    int64_t epoch;
    const char* text;
  } cases[] = {{0, "1970-01-01 00:00:00 +0000"},
               {978307200, "2001-01-01 00:00:00 +0000"},
               {-1, "1969-12-31 23:59:59 +0000"},
               {1582934400 + 3723, "2020-02-29 01:02:03 +0000"},
               {253402300799, "9999-12-31 23:59:59 +0000"},
               {-62135596800, "0001-01-01 00:00:00 +0000"}};
  for (const Case& c : cases) {
    Plist::Date date;
    date.epochSeconds = c.epoch;
    EXPECT_EQ(qxp::DescriptionText(PlistValue(date)), std::optional<std::string>(c.text))
        << c.epoch;
  }
  EXPECT_EQ(qxp::DescriptionText(PlistValue(std::string("t"))), std::optional<std::string>("t"));
  // An integer and an empty value have no description, unlike dates and texts.
  EXPECT_EQ(qxp::DescriptionText(PlistValue(3LL)), std::nullopt);
  EXPECT_EQ(qxp::DescriptionText(PlistValue()), std::nullopt);
  Plist::Date extreme;
  // Just the presence of a text is checked here, not its wording.
  extreme.epochSeconds = INT64_MIN;
  EXPECT_TRUE(qxp::DescriptionText(PlistValue(extreme)).has_value());  // no overflow
}

}  // namespace
