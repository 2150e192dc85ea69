// Hostile input: malformed images and documents of every kind end in a Plist::Error and leave
// the output alone; reals read without the process locale; memory stays bounded by the input.
#include <gtest/gtest.h>

#include <locale.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "plist_test_util.hpp"

using namespace plisttest;

namespace {

// Overwrites the trailer's object count and leaves the offset table as it is, so the two disagree.
// The 32-byte trailer ends with three 8-byte numbers: count, top object, table start.
std::vector<char> withObjectCount(std::vector<char> img, uint64_t count) {
  // The count takes the bytes from size - 24 to size - 17, highest first, so i = 0 puts the lowest
  // byte at size - 17. With count 3, that byte becomes 03 and the seven before it 00.
  for (int i = 0; i < 8; ++i)
    img[img.size() - 17 - i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  return img;
}

// A date record of the given seconds since 2001.
std::vector<char> dateImage(double seconds) {
  // The marker 33 announces 2^3 = 8 bytes of date. The object sits at offset 8, right behind the
  // "bplist00" header. NaN and infinities pass through here as plain bit patterns.
  const std::vector<unsigned char> bits = Plist::doubleToBytes(seconds, false);
  return image("33" + toHex(std::vector<char>(bits.begin(), bits.end())), {8});
}

std::vector<char> text(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// Wraps one element in a well-formed document, so a refusal comes from the body under test and not
// from the frame around it.
std::vector<char> xmlDoc(const std::string& body) {
  return text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
              "\n</plist>\n");
}

// One row of the refusal table. The message is compared in full, so a change of wording in the
// codec has to be repeated here.
struct Malformed {
  // Becomes the last part of the test's name, for which googletest accepts letters, digits and
  // underscores and demands that no two rows are equal.
  const char* name;
  std::vector<char> input;
  std::string message;
};

// googletest finds this by argument lookup and prints the name; without it a failure would dump
// the raw bytes of the struct.
void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }

// The default reason for integers and reals alike; rows about ranges pass their own.
const char* kInt = "is not a number";

// Takes the text as the message quotes it, which need not be the text in the document.
std::string intError(const std::string& t, const char* why = kInt) {
  return "Plist: XML integer \"" + t + "\" " + why;
}
// For the row with a blank between its real tags the quoted text is empty, because the reader
// drops surrounding blanks before it complains.
std::string realError(const std::string& t, const char* why = kInt) {
  return "Plist: XML real \"" + t + "\" " + why;
}

// Each row breaks one rule and leaves the rest of the input well formed, so its message points at
// that rule. A new row needs its own name and the exact text the reader throws.
std::vector<Malformed> malformed() {
  const char* range = "is outside the signed 64-bit range";
  // Date rows subtract 978307200, the seconds from 1970 to 2001, because records count from 2001.
  // Thus 253402300800 is the first second of year 10000 and -62167219201 the last one before year
  // 0. One string literal is split after \xFF because a hex escape swallows every hex digit behind
  // it, and 'b' is one.
  return {
      // Trailer object count
      {"objects_0", withObjectCount(image("09", {8}), 0), "Plist: binary plist holds no objects"},
      {"objects_past_table", withObjectCount(image("A1 01 09", {8, 10}), 3),
       "Plist: object count larger than the offset table"},
      {"objects_huge", withObjectCount(image("09", {8}), ~0ULL),
       "Plist: object count larger than the offset table"},
      // Date records
      {"date_marker_30", image("30 00 00 00 00 00 00 00 00", {8}),
       "Plist: date record is not 8 bytes"},
      {"date_marker_32", image("32 00 00 00 00", {8}), "Plist: date record is not 8 bytes"},
      {"date_nan", dateImage(NAN), "Plist: date out of range"},
      {"date_infinite", dateImage(-INFINITY), "Plist: date out of range"},
      {"date_year_10000", dateImage(253402300800.0 - 978307200.0), "Plist: date out of range"},
      {"date_before_year_0", dateImage(-62167219201.0 - 978307200.0), "Plist: date out of range"},
      // UTF-8 in one-byte text records and keys
      {"text_invalid_byte", image("53 61 FF C3", {8}), "Plist: text is not valid UTF-8"},
      {"text_cut_off", image("52 61 E6", {8}), "Plist: text is not valid UTF-8"},
      {"text_overlong", image("52 C0 80", {8}), "Plist: text is not valid UTF-8"},
      {"text_surrogate", image("53 ED A0 80", {8}), "Plist: text is not valid UTF-8"},
      {"key_invalid", image("D1 01 02 51 FF 09", {8, 11, 13}),
       "Plist: dictionary key is not valid UTF-8"},
      // Integers beyond the signed 64-bit range
      {"int_2_63_in_16_bytes", image("14 00 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00", {8}),
       "Plist: integer outside the signed 64-bit range"},
      {"int_2_64_minus_1_in_16_bytes",
       image("14 00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF", {8}),
       "Plist: integer outside the signed 64-bit range"},
      {"xml_int_2_63", xmlDoc("<integer>9223372036854775808</integer>"),
       intError("9223372036854775808", range)},
      {"xml_int_2_64_minus_1", xmlDoc("<integer>18446744073709551615</integer>"),
       intError("18446744073709551615", range)},
      {"xml_int_below_min", xmlDoc("<integer>-9223372036854775809</integer>"),
       intError("-9223372036854775809", range)},
      {"xml_hex_2_63", xmlDoc("<integer>0x8000000000000000</integer>"),
       intError("0x8000000000000000", range)},
      {"xml_int_huge", xmlDoc("<integer>99999999999999999999</integer>"),
       intError("99999999999999999999", range)},
      // UTF-8 in XML text
      {"xml_text_invalid",
       xmlDoc("<string>a\xFF"
              "b</string>"),
       "Plist: text is not valid UTF-8"},
      {"xml_text_cut_off", xmlDoc("<string>\xE6\x97</string>"), "Plist: text is not valid UTF-8"},
      {"xml_key_invalid", xmlDoc("<dict><key>\xC3</key><true/></dict>"),
       "Plist: dictionary key is not valid UTF-8"},
      // Document types and references
      {"xml_internal_subset",
       text("<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x "
            "\"y\">]>\n<plist><string>&x;</string></plist>"),
       "Plist: XML document type with an internal subset is not supported"},
      {"xml_internal_subset_after_ids",
       text("<!DOCTYPE plist PUBLIC \"-//x[\" \"u\" [ ]><plist><true/></plist>"),
       "Plist: XML document type with an internal subset is not supported"},
      {"xml_unknown_entity", xmlDoc("<string>&nbsp;</string>"),
       "Plist: XML unknown entity reference &nbsp;"},
      {"xml_unknown_entity_in_key", xmlDoc("<dict><key>&x;</key><true/></dict>"),
       "Plist: XML unknown entity reference &x;"},
      {"xml_reference_without_semicolon", xmlDoc("<string>a &amp b</string>"),
       "Plist: XML reference without its ';': &amp b"},
      {"xml_reference_cut_by_tag", xmlDoc("<string>&amp<![CDATA[;]]></string>"),
       "Plist: XML reference without its ';': &amp"},
      {"xml_bare_ampersand", xmlDoc("<string>a & b</string>"),
       "Plist: XML reference without its ';': & b"},
      {"xml_reference_to_0", xmlDoc("<string>&#0;</string>"),
       "Plist: XML invalid character reference &#0;"},
      {"xml_reference_to_surrogate", xmlDoc("<string>&#xD800;</string>"),
       "Plist: XML invalid character reference &#xD800;"},
      {"xml_reference_not_a_number", xmlDoc("<string>&#12a;</string>"),
       "Plist: XML invalid character reference &#12a;"},
      {"xml_reference_in_integer", xmlDoc("<integer>&one;</integer>"),
       "Plist: XML unknown entity reference &one;"},
      // Integer and real text
      {"xml_int_empty", xmlDoc("<integer></integer>"), intError("")},
      {"xml_int_letters", xmlDoc("<integer>abc</integer>"), intError("abc")},
      {"xml_int_trailing", xmlDoc("<integer>12abc</integer>"), intError("12abc")},
      {"xml_int_two_numbers", xmlDoc("<integer>1 2</integer>"), intError("1 2")},
      {"xml_int_two_signs", xmlDoc("<integer>--5</integer>"), intError("--5")},
      {"xml_int_hex_without_digits", xmlDoc("<integer>0x</integer>"), intError("0x")},
      {"xml_int_hex_garbage", xmlDoc("<integer>0x1G</integer>"), intError("0x1G")},
      {"xml_int_real", xmlDoc("<integer>1.5</integer>"), intError("1.5")},
      {"xml_real_empty", xmlDoc("<real> </real>"), realError("")},
      {"xml_real_letters", xmlDoc("<real>abc</real>"), realError("abc")},
      {"xml_real_trailing", xmlDoc("<real>1.5x</real>"), realError("1.5x")},
      {"xml_real_decimal_comma", xmlDoc("<real>1,5</real>"), realError("1,5")},
      {"xml_real_two_signs", xmlDoc("<real>+-1</real>"), realError("+-1")},
      {"xml_real_overflow", xmlDoc("<real>1e999</real>"),
       realError("1e999", "is outside the range of a double")},
  };
}

class Refused : public ::testing::TestWithParam<Malformed> {};

TEST_P(Refused, WithItsMessageAndTheOutputUnchanged) {
  // A recognisable value put in beforehand: a reader that cleared or half filled its output before
  // throwing would change it.
  PlistValue out = PlistValue(std::string("before"));
  const auto& input = GetParam().input;
  // errorOf catches Plist::Error alone, so a std::bad_alloc or another foreign exception escapes
  // it and fails the test; a read that succeeds gives "" and fails the comparison.
  EXPECT_EQ(
      errorOf([&] { Plist::readPlist(input.data(), static_cast<int64_t>(input.size()), out); }),
      GetParam().message);
  EXPECT_EQ(canonical(out), canonical(PlistValue(std::string("before"))));
}

INSTANTIATE_TEST_SUITE_P(Hostile, Refused, ::testing::ValuesIn(malformed()),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the refusal table: values just inside the limits must be accepted, or a check
// that is too strict would go unnoticed. The text record 5A holds 10 bytes, namely characters of
// 1, 2, 3 and 4 bytes.
TEST(Hostile, EdgesOfTheRangesStillRead) {
  // The last second of year 9999, one less than the refused date_year_10000.
  EXPECT_EQ(canonical(read(dateImage(253402300799.0 - 978307200.0))), "t253402300799");
  // The first second of year 0, one more than the refused date_before_year_0.
  EXPECT_EQ(canonical(read(dateImage(-62167219200.0 - 978307200.0))), "t-62167219200");
  // 16-byte integers whose value has a signed 64-bit form
  EXPECT_EQ(canonical(read(image("14 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FE", {8}))),
            "i-2");
  // The upper half is zero and the lower half is the largest signed value; one more would be the
  // refused 2^63.
  EXPECT_EQ(canonical(read(image("14 00 00 00 00 00 00 00 00 7F FF FF FF FF FF FF FF", {8}))),
            "i9223372036854775807");
  // Valid UTF-8 of every length in a one-byte text record
  EXPECT_EQ(canonical(read(image("5A 41 C3 A9 E6 97 A5 F0 9F 98 80", {8}))),
            canonical(PlistValue(std::string("A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"))));
  // A document type without an internal subset, as every writer writes it
  EXPECT_EQ(canonical(read(text("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"x.dtd\"><plist><true/></plist>"))),
            "T");
}

// The locale of the calling thread (or the process) must not change what a real reads as.
TEST(Hostile, RealsReadAndWriteTheSameUnderADecimalCommaLocale) {
  // newlocale returns null for a locale that is not installed, so the loop stops at the first name
  // the machine knows.
  locale_t comma = nullptr;
  for (const char* name :
       {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "nl_NL.UTF-8"})
    if ((comma = newlocale(LC_NUMERIC_MASK, name, nullptr)) != nullptr) break;
  if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  // uselocale switches the calling thread alone, and hands back the old locale for the restore
  // below.
  const locale_t previous = uselocale(comma);
  // Proves that the C library now parses a decimal comma. Without this the checks below could pass
  // under an ordinary locale and show nothing.
  ASSERT_EQ(std::strtod("0,5", nullptr), 0.5) << "the locale is not in effect";
  // Fractions, a negative exponent and a value above a thousand, which a locale could print with a
  // comma or with grouping marks.
  const PlistValue tree =
      PlistValue(PlistArray{PlistValue(0.1), PlistValue(-2.5e-7), PlistValue(1234567.875)});
  std::vector<char> xml;
  Plist::writePlistXML(xml, tree);
  const std::string written(xml.begin(), xml.end());
  const PlistValue back = read(xml);
  // Fixed text beside the round trip: a writer and reader that both used commas would agree with
  // each other, but would fail on this "1.5".
  const PlistValue fromText = read(xmlDoc("<real>1.5</real>"));
  // The thread must leave the locale before it is freed, since freeing one in use is undefined.
  // The expectations come afterwards, so they run under the old locale.
  uselocale(previous);
  freelocale(comma);
  EXPECT_EQ(written.find(','), std::string::npos) << written;
  EXPECT_EQ(canonical(back), canonical(tree));
  EXPECT_EQ(canonical(fromText), canonical(PlistValue(1.5)));
}

// A 4 MiB array whose references all name itself: each level used to reserve its 4 Mi
// elements before reading the first, 512 levels deep.
std::vector<char> nestedReservationImage() {
  // 4u << 20 is 4194304, or 00 40 00 00 as the four length bytes.
  const uint32_t count = 4u << 20;
  // AF is an array whose length follows as an integer object, and 12 says that this integer has
  // 2^2 = 4 bytes.
  std::vector<unsigned char> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xAF, 0x12};
  for (int i = 3; i >= 0; --i) b.push_back((count >> (8 * i)) & 0xFF);
  b.insert(b.end(), count, 0);  // every reference names object 0
  // The table follows the references, at 8 + 2 + 4 + 4194304 = 4194318.
  const uint64_t tableStart = b.size();
  // The whole offset table: one entry of one byte, placing object 0 behind the header.
  b.push_back(8);
  // Bytes 6 and 7 are the widths of offsets and references, byte 15 the low end of the object
  // count. The top object in bytes 16 to 23 stays 0, the array itself.
  unsigned char trailer[32] = {0};
  trailer[6] = 1;
  trailer[7] = 1;
  trailer[15] = 1;
  for (int i = 0; i < 8; ++i) trailer[24 + i] = (tableStart >> (8 * (7 - i))) & 0xFF;
  b.insert(b.end(), trailer, trailer + 32);
  return std::vector<char>(b.begin(), b.end());
}

// 60 arrays, each naming the next one four times: a little over 200 bytes that expand to
// 4^60 values.
std::vector<char> sharedContainerImage() {
  std::string objects;
  std::vector<uint64_t> offsets;
  for (int i = 0; i < 60; ++i) {
    // A record is the marker A4 and four one-byte references, 5 bytes in all, so record i starts
    // at 8 + 5 * i.
    offsets.push_back(8 + 5 * i);
    char rec[24];
    // Record 59 names object 60 (3C), the boolean added after the loop, so the chain ends and
    // holds no cycle. The text takes 15 characters and the terminator, which fit in rec.
    snprintf(rec, sizeof rec, "A4 %02X %02X %02X %02X ", i + 1, i + 1, i + 1, i + 1);
    objects += rec;
  }
  offsets.push_back(8 + 5 * 60);
  objects += "09";
  // The last offset is 8 + 300 = 308, more than one byte can hold, hence a width of 2.
  return image(objects, offsets, 2);
}

// Looks up a line such as "VmRSS:     1234 kB" by its prefix; atol skips the blanks and stops at
// the unit. The field must include the colon. A missing file or field gives -1.
long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Reads the image in a child process whose address space may grow by only limitMiB, and
// returns what the read threw ("" for nothing) and the growth of its resident set in MiB.
std::pair<std::string, long> readInChild(const std::vector<char>& img, long limitMiB) {
  int fds[2];
  if (pipe(fds) != 0) return {"pipe failed", 0};
  // The limit and any death by memory stay in the child, so the test process and the tests after
  // it are not touched.
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string message;
    long grownMiB = -1;
    {
      // Must come before the read, or the peak inherited from earlier work would be counted as
      // growth.
      std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak resident set
      const long before = statusKiB("VmRSS:");
      struct rlimit limit;
      // The sum is in KiB and the outer factor turns it into bytes: a limit of 256 adds 262144 KiB
      // to what is already mapped. Mapped size counts here, so a large reservation fails even if
      // its pages are not touched.
      limit.rlim_cur = limit.rlim_max =
          static_cast<rlim_t>(statusKiB("VmSize:") + limitMiB * 1024) * 1024;
      setrlimit(RLIMIT_AS, &limit);
      // std::exception also takes in std::bad_alloc, so hitting the limit comes back as a message
      // that differs from the expected one.
      try {
        PlistValue v;
        Plist::readPlist(img.data(), static_cast<int64_t>(img.size()), v);
      } catch (const std::exception& e) {
        message = e.what();
      }
      // The peak is needed because v and the reader's buffers are already released at this point.
      const long peak = statusKiB("VmHWM:");
      if (before >= 0 && peak >= 0) grownMiB = (peak - before) / 1024;
    }
    // The growth goes behind the last newline, so the parent can split there even if the message
    // has newlines of its own.
    message += "\n" + std::to_string(grownMiB);
    if (write(fds[1], message.data(), message.size()) < 0) _exit(2);
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, which
    // would otherwise print its pending output twice.
    _exit(0);
  }
  // While the parent holds a write end open, its read loop would not see the end of the data.
  close(fds[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waits after draining the pipe, so the child cannot block on a full pipe while the parent
  // blocks on the child.
  waitpid(pid, &status, 0);
  const size_t nl = got.rfind('\n');
  // No newline means the child ended before its report, for example by a signal; the status is the
  // raw one from waitpid.
  if (nl == std::string::npos) return {"child died: status " + std::to_string(status), 0};
  return {got.substr(0, nl), std::atol(got.c_str() + nl + 1)};
}

TEST(Hostile, SmallImagesCostLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
  struct Case {
    const char* name;
    std::vector<char> img;
    long maxGrowthMiB;
  } cases[] = {
      // 4 MiB of input: one level's reservation (32 MiB) at most, instead of 8 GiB.
      {"nested reservations", nestedReservationImage(), 64},
      // 300 bytes: a few MiB, instead of 267 MB.
      {"shared containers", sharedContainerImage(), 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 256 MiB of headroom lies well above both growth bounds, so moderate excess shows up as a
    // figure and extreme excess as a failed allocation.
    const auto result = readInChild(c.img, 256);
    // Both images must end at the reader's cap on values. An exact match also rules out a failed
    // allocation and a dead child.
    EXPECT_EQ(result.first, "Plist: too many values in binary plist");
    EXPECT_LE(result.second, c.maxGrowthMiB);
  }
}

TEST(Hostile, WhatTheWriterWritesTheReaderReads) {
  // An object area over the reader's 50 MiB is refused by the writer too, before it is built.
  std::vector<char> out = {'k'};
  // 52428801 bytes of payload, one over 50 MiB before any marker or length is added.
  const PlistValue big = PlistValue(PlistByteArray((50u << 20) + 1, 'x'));
  EXPECT_EQ(errorOf([&] { Plist::writePlistBinary(out, big); }),
            "Plist Error: binary image too large: object area and offset table are limited to 50 "
            "MiB each");
  EXPECT_EQ(out, std::vector<char>{'k'});
  // Dates the reader refuses are not written either, in both forms.
  for (int64_t epoch :
       {int64_t{253402300800}, int64_t{-62167219201}, std::numeric_limits<int64_t>::min()}) {
    Plist::Date date;
    date.epochSeconds = epoch;
    // The smallest int64_t is among the dates because taking 978307200 from it would overflow, so
    // the range has to be checked on the epoch value itself.
    const std::string refusal = "Plist Error: Can't serialize a date outside the years 0 to 9999";
    // The date sits inside an array here, so the refusal must also come through from a nested
    // value.
    EXPECT_EQ(
        errorOf([&] { Plist::writePlistBinary(out, PlistValue(PlistArray{PlistValue(date)})); }),
        refusal)
        << epoch;
    EXPECT_EQ(errorOf([&] { Plist::writePlistXML(out, PlistValue(date)); }), refusal) << epoch;
  }
  // Covers the six refused date writes, three in each form.
  EXPECT_EQ(out, std::vector<char>{'k'});
}

}  // namespace
