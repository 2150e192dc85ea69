// Binary images: golden bytes shared by the writer and the reader, the reader's handling of
// other writers' forms, and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "plist_test_util.hpp"

using namespace plisttest;

namespace {

PlistValue str(const std::string& s) { return PlistValue(s); }
// The value remembers its exact C++ type, and the reader gives integers back as long long.
// Building them through this helper keeps a plain int literal from being stored as an int.
PlistValue ll(long long v) { return PlistValue(v); }
PlistValue real(double d) { return PlistValue(d); }

// Entries may be passed in another order than the one written: key_byte_order gives a, ab, B and
// its image holds B, a, ab, because byte 0x42 sorts before 0x61.
PlistValue dict(std::initializer_list<std::pair<const std::string, PlistValue>> entries) {
  return PlistValue(PlistDictionary(entries));
}
PlistValue array(std::initializer_list<PlistValue> values) {
  return PlistValue(PlistArray(values));
}

// The argument counts seconds from 1970, whereas the image stores a double counted from 2001. So
// 978307200 is written as 0.0, and 0 as -978307200.0, whose bytes are C1 CD 27 E4 40 00 00 00.
PlistValue dateAt(int64_t epoch) {
  Plist::Date d;
  d.epochSeconds = epoch;
  return PlistValue(d);
}

std::string repeat(const std::string& hex, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += hex;
  return out;
}

// Gives n evenly spaced offsets: range(26, 1, 15) yields 26 to 40, one for each of fifteen
// one-byte objects in a row.
std::vector<uint64_t> range(uint64_t start, uint64_t step, int n) {
  std::vector<uint64_t> out;
  for (int i = 0; i < n; ++i) out.push_back(start + step * i);
  return out;
}

// Each row serves both directions: the writer must turn the value into exactly this image, and the
// reader must turn the image back into the value.
struct Golden {
  const char* name;
  PlistValue value;
  std::vector<char> image;
};

// gtest prints the case name instead of the struct's bytes.
void PrintTo(const Golden& c, std::ostream* os) { *os << c.name; }

// An array of n trues: the record AF + count, n references, then the n booleans.
Golden arrayOfTrues(const char* name, int n, const std::string& countHex, int refWidth,
                    int offsetWidth) {
  std::string refs;
  std::vector<char> ref;
  // References start at 1 because object 0 is the array itself. With n = 255 the highest reference
  // is 255 and fits one byte; with n = 256 it needs two.
  for (int i = 1; i <= n; ++i) putBig(ref, i, refWidth);
  const std::string header = "AF" + countHex;
  // The first boolean follows the 8-byte signature, the record header and the references. For n =
  // 255 that is 8 + 3 + 255 = 266, so the last boolean sits at 520 and the offsets need two bytes,
  // though the references need just one.
  const uint64_t first = 8 + fromHex(header).size() + ref.size();
  std::vector<uint64_t> offsets = {8};
  auto rest = range(first, 1, n);
  offsets.insert(offsets.end(), rest.begin(), rest.end());
  PlistArray a(n, PlistValue(true));
  return {name, PlistValue(a),
          image(header + toHex(ref) + repeat("09", n), offsets, offsetWidth, refWidth)};
}

std::vector<Golden> goldens() {
  // These lengths lie on both sides of a width change. The text starts at 11 and takes 3 header
  // bytes, so after 241 characters the boolean is at 255, which still fits one byte; after 242 it
  // is at 256 and the offsets become two bytes wide.
  const std::string text241 = repeat("61", 241), text242 = repeat("61", 242);
  // The first four images are spelled out whole, with offset table and trailer. They check the
  // layout without relying on image(), which builds the rest from object bytes and offsets.
  return {
      {"empty_dictionary", PlistValue(PlistDictionary()),
       fromHex("62 70 6C 69 73 74 30 30 D0 08 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 01"
               " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09")},
      {"empty_array", PlistValue(PlistArray()),
       fromHex("62 70 6C 69 73 74 30 30 A0 08 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 01"
               " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09")},
      {"one_key", dict({{"a", ll(1)}}),
       fromHex("62 70 6C 69 73 74 30 30 D1 01 02 51 61 10 01 08 0B 0D 00 00 00 00 00 00 01 01"
               " 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0F")},
      {"nested_array", array({str("x"), array({PlistValue(true), real(2.5)})}),
       fromHex("62 70 6C 69 73 74 30 30 A2 01 02 51 78 A2 03 04 09 23 40 04 00 00 00 00 00 00"
               " 08 0B 0D 10 11 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 05"
               " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1A")},
      // Keys first, then each value's subtree in key order.
      {"preorder", dict({{"a", array({ll(1), ll(2)})}, {"b", dict({{"x", PlistValue(true)}})}}),
       image("D2 01 02 03 06 51 61 51 62 A2 04 05 10 01 10 02 D1 07 08 51 78 09",
             {8, 13, 15, 17, 20, 22, 24, 27, 29})},
      {"nothing_shared", array({str("a"), str("a")}), image("A2 01 02 51 61 51 61", {8, 11, 13})},
      {"key_byte_order", dict({{"a", ll(1)}, {"ab", ll(2)}, {"B", ll(3)}}),
       image("D3 01 02 03 04 05 06 51 42 51 61 52 61 62 10 03 10 01 10 02",
             {8, 15, 17, 19, 22, 24, 26})},
      {"text_14", str("abcdefghijklmn"), image("5E" + hexOf("abcdefghijklmn"), {8})},
      {"text_15", str("abcdefghijklmno"), image("5F 10 0F" + hexOf("abcdefghijklmno"), {8})},
      {"array_15", PlistValue(PlistArray(15, PlistValue(false))),
       image("AF 10 0F 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F" + repeat("08", 15),
             [] {
               // The array record takes 3 header bytes and 15 references from offset 8 on, so the
               // booleans begin at 8 + 3 + 15 = 26.
               std::vector<uint64_t> o = {8};
               auto r = range(26, 1, 15);
               o.insert(o.end(), r.begin(), r.end());
               return o;
             }())},
      {"int_0", ll(0), image("10 00", {8})},
      {"int_255", ll(255), image("10 FF", {8})},
      {"int_256", ll(256), image("11 01 00", {8})},
      {"int_65535", ll(65535), image("11 FF FF", {8})},
      {"int_65536", ll(65536), image("12 00 01 00 00", {8})},
      {"int_2_32", ll(4294967296LL), image("13 00 00 00 01 00 00 00 00", {8})},
      {"int_minus_1", ll(-1), image("13 FF FF FF FF FF FF FF FF", {8})},
      {"int_min", ll(std::numeric_limits<long long>::min()),
       image("13 80 00 00 00 00 00 00 00", {8})},
      // Only +0.0 takes the 4-byte (single precision) form.
      {"real_zero", real(0.0), image("22 00 00 00 00", {8})},
      {"real_minus_zero", real(-0.0), image("23 80 00 00 00 00 00 00 00", {8})},
      {"real_one", real(1.0), image("23 3F F0 00 00 00 00 00 00", {8})},
      {"real_subnormal", real(std::numeric_limits<double>::denorm_min()),
       image("23 00 00 00 00 00 00 00 01", {8})},
      {"real_inf", real(INFINITY), image("23 7F F0 00 00 00 00 00 00", {8})},
      {"date_apple_epoch", dateAt(978307200), image("33 00 00 00 00 00 00 00 00", {8})},
      {"date_1970", dateAt(0), image("33 C1 CD 27 E4 40 00 00 00", {8})},
      {"data", PlistValue(PlistByteArray{1, 2, 3}), image("43 01 02 03", {8})},
      {"data_empty", PlistValue(PlistByteArray()), image("40", {8})},
      {"bool_false", PlistValue(false), image("08", {8})},
      // Non-ASCII text as UTF-16 big-endian, counted in 16-bit units.
      {"text_utf16", str("\xC3\xA9"), image("61 00 E9", {8})},
      {"text_utf16_pair", str("a\xF0\x9F\x98\x80"), image("63 00 61 D8 3D DE 00", {8})},
      {"key_utf16", dict({{"\xC3\xA9", ll(1)}}), image("D1 01 02 61 00 E9 10 01", {8, 11, 14})},
      // The offset width fits the last object's offset, not the table start.
      {"offsets_241", array({str(std::string(241, 'a')), PlistValue(true)}),
       image("A2 01 02 5F 10 F1" + text241 + "09", {8, 11, 255})},
      {"offsets_242", array({str(std::string(242, 'a')), PlistValue(true)}),
       image("A2 01 02 5F 10 F2" + text242 + "09", {8, 11, 256}, 2)},
      arrayOfTrues("refs_256_objects", 255, "10 FF", 1, 2),
      arrayOfTrues("refs_257_objects", 256, "11 01 00", 2, 2),
      arrayOfTrues("refs_65537_objects", 65536, "12 00 01 00 00", 3, 3),
  };
}

class GoldenImage : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenImage, WriterProducesTheBytes) {
  // Comparing hex text makes a failure print the differing bytes legibly.
  EXPECT_EQ(toHex(bytesOf(GetParam().value)), toHex(GetParam().image));
}

TEST_P(GoldenImage, ReaderGivesTheValue) {
  // The type-erased values cannot be compared with each other directly, so both sides are turned
  // into canonical text first.
  EXPECT_EQ(canonical(read(GetParam().image)), canonical(GetParam().value));
}

// The case names become test names, so they must be unique within a table and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Binary, GoldenImage, ::testing::ValuesIn(goldens()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryWriter, AcceptedSmallTypesWriteLikeTheReaderTypes) {
  // The short has to be widened with its sign: taken as unsigned it would become 65535 and be
  // written as 11 FF FF instead of eight FF bytes.
  EXPECT_EQ(bytesOf(PlistValue(short(-1))), bytesOf(ll(-1)));
  EXPECT_EQ(bytesOf(PlistValue(int(-7))), bytesOf(ll(-7)));
  EXPECT_EQ(bytesOf(PlistValue(long(70000))), bytesOf(ll(70000)));
  // One half is exact in single and double precision, so both calls give the same bytes; a value
  // such as 0.1 would differ after widening.
  EXPECT_EQ(bytesOf(PlistValue(0.5f)), bytesOf(real(0.5)));
  // and read back as long long and double
  PlistValue back = read(bytesOf(
      array({PlistValue(short(3)), PlistValue(int(4)), PlistValue(long(5)), PlistValue(1.5f)})));
  EXPECT_EQ(canonical(back), canonical(array({ll(3), ll(4), ll(5), real(1.5)})));
}

TEST(BinaryWriter, HelperRecordHoldsTheImageAndItsNumbers) {
  Plist::PlistHelperData data{};
  Plist::writePlistBinary(data, dict({{"a", ll(1)}}));
  // The dictionary record at 8 takes three bytes (marker, key reference, value reference), the key
  // "a" at 11 takes two, and the integer at 13 takes two, so the table starts at 15.
  EXPECT_EQ(data.objectOffsets, (std::vector<int32_t>{8, 11, 13}));
  EXPECT_EQ(data.offsetTableStart, 15);
  EXPECT_EQ(data.offsetWidth, 1u);
  EXPECT_EQ(data.refWidth, 1);
  EXPECT_EQ(data.refCursor, 0);
  // Fifteen bytes up to the table, three one-byte offsets and the 32-byte trailer make 50.
  EXPECT_EQ(data.objectBytes.size(), 50u);
}

// Text that is not UTF-8 has no faithful form in either format: both writers refuse it, as
// the reader refuses it in a one-byte text record.
TEST(BinaryWriter, InvalidUtf8IsRefusedByWritersAndReader) {
  // The bad text appears as the root, as a dictionary key and inside an array, so the check has to
  // reach all three places. The last one is a surrogate code point encoded as if it were a
  // character.
  for (const PlistValue& v :
       {str("a\xFF\xC3"), dict({{"\xC3", ll(1)}}), array({str("\xED\xA0\x80")})}) {
    // The buffer starts with a byte of its own, which shows that a refused write neither clears
    // the caller's output nor adds to it.
    std::vector<char> out = {'k'};
    EXPECT_EQ(errorOf([&] { Plist::writePlistBinary(out, v); }),
              "Plist Error: Can't serialize text that is not valid UTF-8");
    EXPECT_EQ(errorOf([&] { Plist::writePlistXML(out, v); }),
              "Plist Error: Can't serialize text that is not valid UTF-8");
    pugi::xml_document document;
    EXPECT_EQ(errorOf([&] { Plist::writePlistXML(document, v); }),
              "Plist Error: Can't serialize text that is not valid UTF-8");
    EXPECT_EQ(out, std::vector<char>{'k'});
  }
  EXPECT_EQ(errorOf([&] { read(image("53 61 FF C3", {8})); }), "Plist: text is not valid UTF-8");
}

TEST(BinaryWriter, LargeTreeRoundTrips) {
  // Object area and offset table both well over 3 MiB.
  PlistDictionary root;
  root["blob"] = PlistByteArray(4 << 20, 'x');
  PlistArray many;
  // Values run from 0 to 299, so one-byte and two-byte integer records are mixed and the offsets
  // are not evenly spaced. More than 65536 objects also force references wider than two bytes.
  for (int i = 0; i < 1200000; ++i) many.push_back(PlistValue(static_cast<long long>(i % 300)));
  root["many"] = many;
  std::vector<char> bytes = bytesOf(PlistValue(root));
  PlistValue back = read(bytes);
  // A cast to a reference throws when the stored type differs, so these casts check the types as
  // well as the contents.
  const auto& d = boost::any_cast<const PlistDictionary&>(back);
  EXPECT_EQ(boost::any_cast<const PlistByteArray&>(d.at("blob")).size(), 4u << 20);
  const auto& a = boost::any_cast<const PlistArray&>(d.at("many"));
  ASSERT_EQ(a.size(), 1200000u);
  EXPECT_EQ(boost::any_cast<long long>(a[299]), 299);
  EXPECT_EQ(boost::any_cast<long long>(a[1199999]), 1199999 % 300);
}

// Objects as other writers lay them out.
struct ReadCase {
  const char* name;
  std::vector<char> image;
  std::string expected;  // canonical text of the value
};

// gtest prints the case name instead of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

std::vector<ReadCase> readCases() {
  // Integers of one, two and four bytes are read as unsigned, so 10 FF is 255, while eight bytes
  // are signed, so eight FF bytes are -1. From a sixteen-byte integer the low half alone is used:
  // the high half holds 1, yet the result is 42.
  return {
      {"uint8", image("10 FF", {8}), "i255"},
      {"uint16", image("11 FF FF", {8}), "i65535"},
      {"uint32", image("12 FF FF FF FF", {8}), "i4294967295"},
      {"int64", image("13 FF FF FF FF FF FF FF FF", {8}), "i-1"},
      {"int128_low_half", image("14 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 2A", {8}), "i42"},
      // A 0x22 real is an IEEE single.
      {"single_one", image("22 3F 80 00 00", {8}), canonical(real(1.0))},
      {"single_minus_two", image("22 C0 00 00 00", {8}), canonical(real(-2.0))},
      {"single_zero", image("22 00 00 00 00", {8}), canonical(real(0.0))},
      {"double_one", image("23 3F F0 00 00 00 00 00 00", {8}), canonical(real(1.0))},
      {"utf16", image("61 00 41", {8}), canonical(str("A"))},
      {"utf16_pair", image("62 D8 3D DE 00", {8}), canonical(str("\xF0\x9F\x98\x80"))},
      {"utf8_in_one_byte_text", image("52 C3 A9", {8}), canonical(str("\xC3\xA9"))},
      {"duplicate_key_last_wins",
       image("D2 01 02 03 04 51 6B 51 6B 10 01 10 02", {8, 13, 15, 17, 19}),
       canonical(dict({{"k", ll(2)}}))},
      // Shared objects, as plistlib and libplist write equal values once.
      {"shared_objects", image("A3 01 01 02 51 61 A1 01", {8, 12, 14}),
       canonical(array({str("a"), str("a"), array({str("a")})}))},
      // The trailer's top object names the root.
      {"top_object_not_0", image("10 05 10 07", {8, 10}, 1, 1, 1), "i7"},
      {"wide_offsets_and_refs", image("A1 00 00 00 01 09", {8, 13}, 8, 4),
       canonical(array({PlistValue(true)}))},
      {"count_in_wide_integer", image("5F 13 00 00 00 00 00 00 00 01 41", {8}),
       canonical(str("A"))},
  };
}

class BinaryReads : public ::testing::TestWithParam<ReadCase> {};

// The expected side is already canonical text, so just the value that was read is converted here.
TEST_P(BinaryReads, Value) { EXPECT_EQ(canonical(read(GetParam().image)), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Binary, BinaryReads, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The message is compared in full, so a change of wording in the reader has to be made here too.
struct BadCase {
  const char* name;
  std::vector<char> image;
  std::string message;
};

// gtest prints the case name instead of the struct's bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

std::vector<char> withTableStart(std::vector<char> img, uint64_t t) {
  // The table start is the last big-endian 8-byte number of the trailer, so the lowest byte goes
  // into the very last position and higher bytes go in front of it. The image is taken by value,
  // which leaves the caller's copy unchanged.
  for (int i = 0; i < 8; ++i) img[img.size() - 1 - i] = static_cast<char>((t >> (8 * i)) & 0xFF);
  return img;
}

std::vector<BadCase> badCases() {
  // This image has 42 bytes: the signature, D0 at 8, a one-byte table at 9 and the trailer from
  // 10. A table start of 11 therefore already lies inside the trailer.
  const std::vector<char> emptyDict = image("D0", {8});
  // Eighteen bytes with a correct signature, fewer than the trailer alone would need.
  std::vector<char> shortImage = fromHex("62 70 6C 69 73 74 30 30 D0 08 00 00 00 00 00 00 01 01");
  // A table whose length is not a multiple of the offset width.
  std::vector<char> ragged = image("09 09", {8, 9}, 2);
  // The table really starts at 10. Moving its start back by one takes in the second 09 object, and
  // five bytes cannot be divided into two-byte offsets.
  ragged = withTableStart(ragged, 9);  // table now 09 00 08 00 09: 5 bytes
  std::vector<char> badWidth = emptyDict;
  // The trailer is the last 32 bytes and keeps the offset width in its byte 6, which is 32 - 6 =
  // 26 from the end. The reference width follows in byte 7, 25 from the end.
  badWidth[badWidth.size() - 26] = 0;  // offset width 0
  std::vector<char> badRefWidth = image("A1 01 09", {8, 10});
  badRefWidth[badRefWidth.size() - 25] = 0;
  // In utf16_count_overflow the count is the largest signed 64-bit number. Doubling it to get
  // bytes would wrap to a negative size, so the bound has to be checked in a way that survives
  // this. The self_reference array names object 0, itself, and is ended by the nesting bound, not
  // by a search for cycles.
  return {
      {"marker_70", image("70", {8}), "This type is not supported"},
      {"marker_80_uid", image("80 01", {8}), "This type is not supported"},
      {"null_byte", image("00", {8}), "Plist: null byte encountered, unsure how to parse"},
      {"fill_byte", image("0F", {8}), "Plist: fill byte encountered, unsure how to parse"},
      {"unknown_header", image("0C", {8}), std::string("Plist: unknown header ") + '\x0C'},
      {"integer_key", image("D1 01 02 10 01 10 02", {8, 11, 13}),
       "Error parsing dictionary.  Key can't be parsed as a string"},
      {"data_past_area", image("4F 10 20 01 02 03", {8}), "Out of bounds getRange"},
      {"text_past_area", image("55 41", {8}), "Out of bounds getRange"},
      {"utf16_count_overflow", image("6F 13 7F FF FF FF FF FF FF FF", {8}),
       "Out of bounds getRange"},
      {"count_negative", image("4F 13 FF FF FF FF FF FF FF FF", {8}), "Out of bounds getRange"},
      {"count_marker_cut_off", image("AF", {8}), "Out of bounds getRange"},
      {"refs_past_area", image("AF 12 7F FF FF FF 01", {8}), "Out of bounds getRange"},
      {"integer_cut_off", image("13 01 02", {8}), "Out of bounds getRange"},
      {"date_cut_off", image("33 00 00", {8}), "Out of bounds getRange"},
      {"ragged_offset_table", ragged, "Out of bounds getRange"},
      {"real_two_bytes", image("21 3F 80", {8}), "Plist: unsupported real width"},
      // Failures the reader used to answer with an empty array or nothing at all.
      {"reference_past_table", image("A2 01 05 09", {8, 11}),
       "Plist: object reference out of range"},
      {"offset_past_area", image("A1 01 09", {8, 200}), "Plist: object offset out of range"},
      {"offset_into_header", image("A1 01 09", {8, 3}), "Plist: object offset out of range"},
      {"top_object_past_table", image("09", {8}, 1, 1, 1), "Plist: top object out of range"},
      {"table_start_0", withTableStart(emptyDict, 0), "Plist: offset table start out of range"},
      {"table_start_past_end", withTableStart(emptyDict, 11),
       "Plist: offset table start out of range"},
      {"table_start_negative", withTableStart(emptyDict, 0x8000000000000009ULL),
       "Plist: offset table start out of range"},
      {"table_start_over_50MiB", withTableStart(emptyDict, 52428801),
       "Plist: offset table start out of range"},
      {"shorter_than_trailer", shortImage, "Plist: binary plist too short"},
      {"offset_width_0", badWidth, "Plist: invalid offset width"},
      {"ref_width_0", badRefWidth, "Plist: invalid reference width"},
      // An array that contains itself.
      {"self_reference", image("A1 00", {8}), "Plist: binary plist nested too deeply"},
      {"key_cycle", image("D1 00 00", {8}),
       "Error parsing dictionary.  Key can't be parsed as a string"},
  };
}

class BinaryRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(BinaryRefuses, WithMessageAndOutputUnchanged) {
  // The output holds a known value beforehand, so a reader that stored a partial result before
  // failing would be noticed.
  PlistValue out = str("before");
  const auto& img = GetParam().image;
  EXPECT_EQ(errorOf([&] { Plist::readPlist(img.data(), static_cast<int64_t>(img.size()), out); }),
            GetParam().message);
  EXPECT_EQ(canonical(out), canonical(str("before")));
}

INSTANTIATE_TEST_SUITE_P(Binary, BinaryRefuses, ::testing::ValuesIn(badCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryReader, InvalidUtf16RaisesTheConversionError) {
  // One UTF-16 unit is announced, and it is the first half of a surrogate pair with no second
  // half.
  const std::vector<char> img = image("61 D8 3D", {8});
  PlistValue out = str("before");
  try {
    Plist::readPlist(img.data(), static_cast<int64_t>(img.size()), out);
    FAIL() << "no exception";
  } catch (const Plist::Error&) {
    // This handler stands before the wider one, so that a Plist::Error cannot be mistaken for the
    // conversion error expected below.
    FAIL() << "a Plist::Error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Conversion failed");
  }
  EXPECT_EQ(canonical(out), canonical(str("before")));
}

TEST(BinaryReader, SharedContainersDoNotExpandWithoutBound) {
  // 40 arrays, each referring twice to the next: 2^40 values if expanded.
  std::string objects;
  std::vector<uint64_t> offsets;
  for (int i = 0; i < 40; ++i) {
    // Each record takes three bytes, a marker and two one-byte references, so object i lies at 8 +
    // 3 * i. The closing boolean is object 40 at offset 128.
    offsets.push_back(8 + 3 * i);
    char rec[16];
    snprintf(rec, sizeof rec, "A2 %02X %02X ", i + 1, i + 1);
    objects += rec;
  }
  offsets.push_back(8 + 3 * 40);
  objects += "09";
  std::vector<char> img = image(objects, offsets);
  // The nesting is about 40 deep, far below the bound of 512, so the depth check does not catch
  // this image; the number of values has to be limited too.
  EXPECT_EQ(errorOf([&] { read(img); }), "Plist: too many values in binary plist");
}

// A root container (array, or dictionary whose keys are all one text) with `refs` references
// to object 1, a 1 MiB text: small on disk, `refs` MiB when every reference is copied.
std::vector<char> sharedTextImage(bool dictionaryKeys, uint32_t refs) {
  const uint32_t textSize = 1u << 20;
  std::vector<unsigned char> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  // A low half of F means that the count does not fit the marker and follows as an integer record;
  // 0x12 introduces one of four bytes, highest byte first.
  b.push_back(dictionaryKeys ? 0xDF : 0xAF);
  b.push_back(0x12);
  for (int i = 3; i >= 0; --i) b.push_back((refs >> (8 * i)) & 0xFF);
  // References are one byte wide, so repeating the byte 1 names object 1 each time.
  b.insert(b.end(), refs, 1);                      // elements, or keys
  // A dictionary record holds all its key references first and then all its value references, so
  // the two runs must not be interleaved.
  if (dictionaryKeys) b.insert(b.end(), refs, 2);  // values: object 2
  const uint32_t textOffset = static_cast<uint32_t>(b.size());
  b.push_back(0x5F);
  b.push_back(0x12);
  for (int i = 3; i >= 0; --i) b.push_back((textSize >> (8 * i)) & 0xFF);
  b.insert(b.end(), textSize, 'A');
  const uint32_t trueOffset = static_cast<uint32_t>(b.size());
  b.push_back(0x09);
  const uint64_t tableStart = b.size();
  // Object 0 is the container right after the signature, object 1 the text and object 2 the
  // boolean. The array form does not refer to the boolean, but it still has an entry in the table.
  for (uint32_t offset : {8u, textOffset, trueOffset})
    for (int i = 3; i >= 0; --i) b.push_back((offset >> (8 * i)) & 0xFF);
  unsigned char trailer[32] = {0};
  trailer[6] = 4;   // offset width
  trailer[7] = 1;   // reference width
  trailer[15] = 3;  // objects
  // The table start fills the last eight trailer bytes, highest byte first. Bytes 16 to 23 stay
  // zero, which makes object 0 the root.
  for (int i = 0; i < 8; ++i) trailer[24 + i] = (tableStart >> (8 * (7 - i))) & 0xFF;
  b.insert(b.end(), trailer, trailer + 32);
  return std::vector<char>(b.begin(), b.end());
}

TEST(BinaryReader, SharedTextsDoNotExpandWithoutBound) {
  for (bool keys : {false, true}) {
    SCOPED_TRACE(keys ? "dictionary keys" : "array elements");
    // Eight copies of a shared text are fine; a thousand (1 GiB from 1 MiB) are refused.
    PlistValue few;
    // With the same text as key eight times the dictionary ends up with a single entry, yet the
    // text is still read for each reference, so the keys need the same limit as the elements.
    const std::vector<char> small = sharedTextImage(keys, 8);
    EXPECT_NO_THROW(Plist::readPlist(small.data(), static_cast<int64_t>(small.size()), few));
    const std::vector<char> big = sharedTextImage(keys, 1000);
    EXPECT_EQ(errorOf([&] { read(big); }), "Plist: binary plist expands too much");
  }
}

TEST(BinaryReader, NestingBoundIsTheSameForWriterAndReader) {
  // 512 nested arrays write and read back in both forms; one more is refused by both writers.
  PlistValue v = PlistValue(true);
  // Built from the inside out: each pass wraps the previous value in one more array, so the
  // boolean ends up inside 512 of them.
  for (int i = 0; i < 512; ++i) v = PlistValue(PlistArray{v});
  EXPECT_EQ(canonical(read(bytesOf(v))), canonical(v));
  std::vector<char> xml;
  Plist::writePlistXML(xml, v);
  EXPECT_EQ(canonical(read(xml)), canonical(v));
  // The 513th array goes over the bound. Writers and reader must agree on it, otherwise a file
  // could be written that cannot be read back.
  v = PlistValue(PlistArray{v});
  std::vector<char> out;
  EXPECT_EQ(errorOf([&] { Plist::writePlistBinary(out, v); }),
            "Plist Error: tree nested too deeply to serialize");
  EXPECT_EQ(errorOf([&] { Plist::writePlistXML(out, v); }),
            "Plist Error: tree nested too deeply to serialize");
  pugi::xml_document document;
  EXPECT_EQ(errorOf([&] { Plist::writePlistXML(document, v); }),
            "Plist Error: tree nested too deeply to serialize");
  // and a 513-deep image from elsewhere is refused by the reader
  std::string objects;
  std::vector<uint64_t> offsets;
  // The image is put together by hand because the writer refuses this depth. Each record is a
  // marker and a two-byte reference to the next object, and two bytes are needed because the
  // indexes go up to 513.
  for (int i = 0; i < 513; ++i) {
    char rec[16];
    snprintf(rec, sizeof rec, "A1 %04X ", i + 1);
    objects += rec;
    offsets.push_back(8 + 3 * i);
  }
  objects += "09";
  // The boolean follows 513 records of three bytes, at 8 + 1539 = 1547, so the offsets need two
  // bytes as well.
  offsets.push_back(8 + 3 * 513);
  EXPECT_EQ(errorOf([&] { read(image(objects, offsets, 2, 2)); }),
            "Plist: binary plist nested too deeply");
}

TEST(BinaryReader, OffsetTableOver50MiBIsRefused) {
  std::vector<char> img = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x09};
  // Appends one-byte offsets, one more than 50 MiB of them, which all point at the boolean at
  // offset 8. Each entry is valid by itself, so the size of the table is what gets refused.
  img.resize(img.size() + (50 << 20) + 1, 0x08);
  std::vector<char> trailer(32, 0);
  trailer[6] = 1;
  trailer[7] = 1;
  // The table starts at 9, which is a valid start. The object count in the trailer stays zero, so
  // the size that is refused comes from the distance between the table start and the trailer.
  trailer[31] = 9;
  img.insert(img.end(), trailer.begin(), trailer.end());
  EXPECT_EQ(errorOf([&] { read(img); }), "Plist: offset table too large");
}

}  // namespace
