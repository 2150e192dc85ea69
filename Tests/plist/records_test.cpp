// The codec's lower operations through their own interfaces: binary records written back to
// front, the trailer, offset table and object readers over a working record, getRange, the
// base64 coder, and the XML element writers and readers.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>

#include "plist_test_util.hpp"

using namespace plisttest;

namespace {

using Bytes = std::vector<unsigned char>;

// Conversion to unsigned char brings a negative char into 128..255, so '\xBE' becomes 0xBE. The
// trailer and offset table readers take their bytes in this form.
Bytes ubytes(const std::vector<char>& v) { return Bytes(v.begin(), v.end()); }

// A working record filled from an image the way the reader fills it: the trailer, the object
// area up to the offset table, the table's entries.
Plist::PlistHelperData record(const std::vector<char>& img) {
  Plist::PlistHelperData data{};
  const Bytes all = ubytes(img);
  // The trailer is the last 32 bytes and has to be read first: it supplies the table's start and
  // the entry width that the steps below depend on. An image shorter than 32 bytes gives a
  // negative start, which getRange refuses with an exception.
  Plist::parseTrailer(data, Plist::getRange(all, static_cast<int64_t>(all.size()) - 32, 32));
  const int64_t tableStart = data.offsetTableStart;
  // The object area stops where the table begins, so a record that claims more bytes than the area
  // holds runs out of bounds instead of taking table entries for data.
  data.objectBytes.assign(img.begin(), img.begin() + tableStart);
  // Whatever lies between the object area and the trailer is the table. For kOneKey that is 50 -
  // 32 - 15 = 3 bytes, one per object.
  Plist::parseOffsetTable(
      data, Plist::getRange(all, tableStart, static_cast<int64_t>(all.size()) - 32 - tableStart));
  return data;
}

// The tree mixes small and wide integers, both string encodings, a float beside doubles, and empty
// and nested containers. The 30-byte text, the 20 bytes of data and the 20-element array each
// exceed 14, the largest count that fits in a record's marker byte, so they need the extended
// count form.
PlistValue sampleTree() {
  PlistDictionary d;
  d["int"] = int(-3);
  d["short"] = short(300);
  d["long"] = long(1) << 40;
  d["ll"] = 70000LL;
  d["text"] = std::string("plain text over fourteen bytes");
  d["utf16"] = std::string("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80");
  d["data"] = PlistByteArray(20, '\x7F');
  d["reals"] = PlistArray{PlistValue(0.0), PlistValue(1.5f), PlistValue(-2.25)};
  Plist::Date date;
  date.epochSeconds = 1299215167;
  d["date"] = date;
  d["flags"] = PlistArray{PlistValue(true), PlistValue(false)};
  d["nested"] = PlistDictionary{{"a", PlistValue(PlistArray(20, PlistValue(1LL)))},
                                {"b", PlistValue(PlistDictionary())}};
  return PlistValue(d);
}

// Two writers must agree byte for byte: writePlistBinary, which produces the whole image, and
// writeBinary, which puts each record in front of those already written. The second one's
// bookkeeping runs from the end, so its offsets are converted before they are compared.
TEST(BinaryRecords, BackToFrontGiveTheWritersImage) {
  const PlistValue tree = sampleTree();
  Plist::PlistHelperData fast{};
  Plist::writePlistBinary(fast, tree);

  Plist::PlistHelperData data{};
  // Object numbers are handed out downwards, so the cursor starts at the highest one. It must be
  // set before writeBinary, as must the reference width.
  data.refCursor = Plist::countAny(tree) - 1;
  // One byte per reference is enough: the tree has at most 52 objects, and their numbers stay far
  // below 256.
  data.refWidth = 1;
  Plist::writeBinary(data, tree);
  EXPECT_EQ(data.refCursor, 0);  // the root's number is left
  // With false the text goes in without a marker or count, which is what the file's leading magic
  // needs. It comes last because each write lands in front of the earlier ones.
  Plist::writeBinaryString(data, "bplist00", false);
  // The finished image also carries the offset table and trailer; cutting at the table's start
  // leaves the magic and the objects, the part both writers share.
  const std::vector<char> area(fast.objectBytes.begin(),
                               fast.objectBytes.begin() + fast.offsetTableStart);
  EXPECT_EQ(toHex(data.objectBytes), toHex(area));
  // Distances from the end, in the order the objects were finished, give the offsets.
  std::vector<int32_t> offsets = data.objectOffsets;
  const int32_t length = static_cast<int32_t>(data.objectBytes.size());
  // The root's own distance is not in the list, so it is added here. Only the 8 magic bytes
  // precede the root, which puts it length - 8 from the end; the loop below turns that into offset
  // 8.
  offsets.push_back(length - 8);
  // The root is finished last but is object 0, so the order has to be turned round to match the
  // table.
  std::reverse(offsets.begin(), offsets.end());
  for (int32_t& o : offsets) o = length - o;
  EXPECT_EQ(offsets, fast.objectOffsets);
}

TEST(BinaryRecords, EachWriterReturnsItsRecordAndPutsItInFront) {
  Plist::PlistHelperData data{};
  // One byte is already present, so the final check can tell writing in front from appending: this
  // 78 must still be the last byte.
  data.objectBytes = {'x'};
  EXPECT_EQ(toHex(Plist::writeBinaryBool(data, true)), "09");
  EXPECT_EQ(toHex(Plist::writeBinaryInteger(data, 256, true)), "11 01 00");
  // A negative integer takes the full eight bytes, however small its magnitude. Called with false,
  // the writer only returns the record; that is why these bytes do not appear in the area checked
  // at the end.
  EXPECT_EQ(toHex(Plist::writeBinaryInteger(data, -1, false)), "13 FF FF FF FF FF FF FF FF");
  EXPECT_EQ(toHex(Plist::writeBinaryDouble(data, 1.0)), "23 3F F0 00 00 00 00 00 00");
  // Zero gets the four-byte real form, marker 22, while 1.0 above takes the eight-byte form,
  // marker 23.
  EXPECT_EQ(toHex(Plist::writeBinaryDouble(data, 0.0)), "22 00 00 00 00");
  Plist::Date appleEpoch;
  // Binary dates count seconds from 2001-01-01 UTC, which is 978307200 in Unix time, so this
  // instant is stored as a zero double.
  appleEpoch.epochSeconds = 978307200;
  EXPECT_EQ(toHex(Plist::writeBinaryDate(data, appleEpoch)), "33 00 00 00 00 00 00 00 00");
  EXPECT_EQ(toHex(Plist::writeBinaryByteArray(data, PlistByteArray{1, 2, 3})), "43 01 02 03");
  // Fifteen characters no longer fit in the marker, whose low half F announces a separate count:
  // 5F, then the integer record 10 0F, then the text.
  EXPECT_EQ(toHex(Plist::writeBinaryString(data, "abcdefghijklmno", true)),
            "5F 10 0F " + hexOf("abcdefghijklmno"));
  // Text outside ASCII is stored as big-endian UTF-16, and the count is in 16-bit units: two UTF-8
  // bytes become one unit, hence 61 and not 62.
  EXPECT_EQ(toHex(Plist::writeBinaryString(data, "\xC3\xA9", true)), "61 00 E9");
  // Records stand in the reverse order of the calls, the last string first and the initial 78 at
  // the end.
  EXPECT_EQ(toHex(data.objectBytes), "61 00 E9 5F 10 0F " + hexOf("abcdefghijklmno") +
                                         " 43 01 02 03 33 00 00 00 00 00 00 00 00 22 00 00 00 00 "
                                         "23 3F F0 00 00 00 00 00 00 11 01 00 09 78");
  // A container does not count itself, but it counts keys as objects: the key a, the array and its
  // two integers make 4.
  EXPECT_EQ(Plist::countDictionary(
                PlistDictionary{{"a", PlistValue(PlistArray{PlistValue(1LL), PlistValue(2LL)})}}),
            4);
  EXPECT_EQ(Plist::countArray(
                PlistArray{PlistValue(PlistDictionary{{"k", PlistValue(true)}}), PlistValue(1LL)}),
            4);
  // unsigned int is not among the types the writer accepts. Only the start of the message is
  // compared, since the type's name after it depends on the compiler.
  EXPECT_EQ(errorOf([&] {
              Plist::writeBinary(data, PlistValue(1u));
            }).rfind("Plist Error: Can't serialize type ", 0),
            0u);
}

TEST(BinaryRecords, DoublesAndTheirBytes) {
  // The flag selects the byte order: false gives the big-endian form that binary records use, true
  // the little-endian one.
  EXPECT_EQ(Plist::doubleToBytes(1.0, false), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Plist::doubleToBytes(1.0, true), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  // The smallest subnormal has a single bit set, in the lowest byte, so a lost or misplaced byte
  // changes the value. Exact equality is intended here.
  for (double d : {0.1, -2.5e300, std::numeric_limits<double>::denorm_min()}) {
    EXPECT_EQ(Plist::bytesToDouble(Plist::doubleToBytes(d, true), true), d);
    EXPECT_EQ(Plist::bytesToDouble(Plist::doubleToBytes(d, false), false), d);
  }
  EXPECT_EQ(errorOf([] { Plist::bytesToDouble(Bytes(7), true); }), "Out of bounds getRange");
}

// The image of a dictionary with the key a holding the integer 1 (the writer's golden bytes).
const std::vector<char> kOneKey = fromHex(
    "62 70 6C 69 73 74 30 30 D1 01 02 51 61 10 01 08 0B 0D 00 00 00 00 00 00 01 01"
    " 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0F");

TEST(BinaryRecords, TrailerAndOffsetTableOfAGoldenImage) {
  const Plist::PlistHelperData data = record(kOneKey);
  EXPECT_EQ(data.offsetWidth, 1u);
  EXPECT_EQ(data.refWidth, 1);
  // After the trailer is read, refCursor holds the number of objects, here the dictionary, its key
  // and its value.
  EXPECT_EQ(data.refCursor, 3);
  EXPECT_EQ(data.offsetTableStart, 15);
  // The dictionary takes bytes 8 to 10 (D1 and two references), the key 11 and 12, the integer 13
  // and 14, and the table starts at 15.
  EXPECT_EQ(data.objectOffsets, (std::vector<int32_t>{8, 11, 13}));
  // Wider entries, and a table that ends inside an entry
  Plist::PlistHelperData wide{};
  wide.offsetWidth = 3;
  // Entries are big-endian: 00 01 00 is 256. In the next call the first three bytes make an entry
  // and the single byte left over cannot fill a second.
  Plist::parseOffsetTable(wide, Bytes{0, 1, 0, 0x12, 0x34, 0x56});
  EXPECT_EQ(wide.objectOffsets, (std::vector<int32_t>{256, 0x123456}));
  EXPECT_EQ(errorOf([&] {
              Plist::parseOffsetTable(wide, Bytes{0, 1, 0, 0});
            }),
            "Out of bounds getRange");
  Plist::PlistHelperData none{};
  Plist::parseOffsetTable(none, Bytes{1, 2});  // offset width 0: no entries
  EXPECT_TRUE(none.objectOffsets.empty());
}

TEST(BinaryRecords, ObjectReadersOverARecord) {
  const Plist::PlistHelperData data = record(kOneKey);
  // Two kinds of argument occur below. parseBinary and the container readers take an object number
  // and look up its offset, while the scalar readers and getCount take a byte position within the
  // object area.
  EXPECT_EQ(canonical(Plist::parseBinary(data, 0)), "{61:i1,}");
  EXPECT_EQ(canonical(PlistValue(Plist::parseBinaryDictionary(data, 0))), "{61:i1,}");
  EXPECT_EQ(Plist::getRefsForContainers(data, 0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Plist::parseBinaryString(data, 11), "a");
  int width = 0;
  EXPECT_EQ(Plist::parseBinaryInt(data, 13, width), 1);
  // width reports how many bytes the integer's value occupies, not counting the marker.
  EXPECT_EQ(width, 1);
  int header = 0;
  // Marker D1 carries its count in the low half, so the header is the marker alone, one byte.
  EXPECT_EQ(Plist::getCount(data, 8, 0xD1, header), 1);
  EXPECT_EQ(header, 1);
  // Valid numbers here are 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(errorOf([&] { Plist::parseBinary(data, 3); }), "Plist: object reference out of range");
  EXPECT_EQ(errorOf([&] { Plist::parseBinaryDictionary(data, -1); }),
            "Plist: object reference out of range");

  const Plist::PlistHelperData other =
      record(image("A6 01 02 03 04 05 06 09 23 3F F8 00 00 00 00 00 00 33 00 00 00 00 00 00 00 00 "
                   "42 BE EF 61 00 E9 4F 10 0F",
                   {8, 15, 16, 25, 34, 37, 40}));
  EXPECT_EQ(Plist::parseBinaryBool(other, 15), true);
  EXPECT_EQ(Plist::parseBinaryReal(other, 16), 1.5);
  EXPECT_EQ(Plist::parseBinaryDate(other, 25).epochSeconds, 978307200);
  EXPECT_EQ(Plist::parseBinaryByteArray(other, 34), (PlistByteArray{'\xBE', '\xEF'}));
  EXPECT_EQ(Plist::parseBinaryUnicode(other, 37), "\xC3\xA9");
  // For marker 4F the count comes from the integer record that follows, 10 0F. The header is then
  // three bytes long, and the contents would begin at 43.
  EXPECT_EQ(Plist::getCount(other, 40, 0x4F, header), 15);
  EXPECT_EQ(header, 3);
  // The data record claims 15 bytes that the object area does not hold.
  EXPECT_EQ(errorOf([&] { Plist::parseBinaryByteArray(other, 40); }), "Out of bounds getRange");
  // The array's last reference, 6, names that same truncated data record, so reading the whole
  // array fails as well.
  EXPECT_EQ(errorOf([&] { Plist::parseBinaryArray(other, 0); }), "Out of bounds getRange");
  EXPECT_EQ(errorOf([&] { Plist::parseBinaryBool(other, 1000); }), "Out of bounds getRange");
}

TEST(GetRange, BoundsOfEachForm) {
  const Bytes b = {1, 2, 3, 4, 5};
  EXPECT_EQ(Plist::getRange(b, 1, 3), (Bytes{2, 3, 4}));
  // An empty range may start exactly at the end; one position further, {6, 0} below, is refused.
  EXPECT_EQ(Plist::getRange(b, 5, 0), Bytes{});
  EXPECT_EQ(Plist::getRange(b, 0, 5), b);
  // In the last pair, 2 plus the largest int64_t does not fit in 64 bits, so the bounds check has
  // to hold without relying on that sum.
  for (auto range : {std::pair<int64_t, int64_t>{4, 2},
                     {6, 0},
                     {-1, 2},
                     {1, -1},
                     {2, std::numeric_limits<int64_t>::max()}})
    EXPECT_EQ(errorOf([&] { Plist::getRange(b, range.first, range.second); }),
              "Out of bounds getRange")
        << range.first << " " << range.second;
  // Ranges past the limits read as empty.
  const Bytes big((3 << 20) + 1, 7);
  // The limit is 3145728 bytes, inclusive. One byte more yields an empty result rather than an
  // exception, even though the vector holds that many.
  EXPECT_EQ(Plist::getRange(big, 0, 3 << 20).size(), 3u << 20);
  EXPECT_TRUE(Plist::getRange(big, 0, (3 << 20) + 1).empty());
  // The pointer forms cannot know the buffer's size, so the caller must keep the range inside it.
  EXPECT_EQ(Plist::getRange(b.data(), 3, 2), (Bytes{4, 5}));
  EXPECT_TRUE(Plist::getRange(big.data(), 0, (3 << 20) + 1).empty());
  const char text[] = "abcdef";
  EXPECT_EQ(Plist::getRange(text, 2, 3), (PlistByteArray{'c', 'd', 'e'}));
}

std::string encoded(const std::string& bytes) {
  std::string out;
  int state = 0;
  Plist::base64<char>().put(bytes.begin(), bytes.end(), std::back_inserter(out), state,
                            Plist::base64<char>::lf());
  return out;
}

TEST(Base64Coder, PutOnTheExamples) {
  EXPECT_EQ(encoded("abc"), "YWJj");
  EXPECT_EQ(encoded("ab"), "YWI=");
  EXPECT_EQ(encoded("a"), "YQ==");
  EXPECT_EQ(encoded(""), "");
  std::string lines;
  // Each group "eHh4" encodes three x's, so 18 of them cover 54 bytes and fill a line of 72
  // characters. The line feed follows a full line even when no more input comes.
  for (int i = 0; i < 18; ++i) lines += "eHh4";
  EXPECT_EQ(encoded(std::string(54, 'x')), lines + "\n");
  const std::string out55 = encoded(std::string(55, 'y'));
  EXPECT_EQ(out55.size(), 72u + 1 + 4);
  EXPECT_EQ(out55[72], '\n');
  // Index 75 is past the 72 characters, the line feed and the two significant characters of the
  // last group.
  EXPECT_EQ(out55.substr(75), "==");
}

TEST(Base64Coder, GetOnTheExamplesWithItsState) {
  // State 0 means decoding ended on a whole group or after complete padding; other values mark a
  // group left open. The bytes of an open group are held back until padding arrives: "QUJDRA"
  // gives ABC, and one '=' more releases the D. Input after complete padding is left unread, so
  // "QQ==QUJD" stops at 4.
  struct Case {
    std::string text;
    std::string bytes;
    int state;
    size_t stop;  // where decoding stopped
  } cases[] = {
      {"QUJD\nQUJD", "ABCABC", 0, 9},
      {"QQ==QUJD", "A", 0, 4},
      {"QUJDRA", "ABC", 6, 6},
      {"QUJDRA==", "ABCD", 0, 8},
      {"QUJDRA=", "ABCD", 2, 7},
      {"QUJDREU=", "ABCDE", 0, 8},
      {"QUJDREU", "ABC", 2, 7},
      {"=QUJD", "", 4, 0},
      {"QUJDQ=", "ABC", 4, 5},
      {" Q U\xC3\xA9J D", "ABC", 0, 9},
      {"", "", 0, 0},
  };
  for (const auto& c : cases) {
    std::string out;
    int state = 0;
    // get returns the position after the last character it consumed, which lets the caller tell
    // exhausted input from an early stop.
    const char* stop = Plist::base64<char>().get(c.text.data(), c.text.data() + c.text.size(),
                                                 std::back_inserter(out), state);
    EXPECT_EQ(out, c.bytes) << c.text;
    EXPECT_EQ(state, c.state) << c.text;
    EXPECT_EQ(static_cast<size_t>(stop - c.text.data()), c.stop) << c.text;
  }
  EXPECT_EQ(Plist::base64<char>::_getCharType('A'), 0);
  EXPECT_EQ(Plist::base64<char>::_getCharType('z'), 51);
  EXPECT_EQ(Plist::base64<char>::_getCharType('9'), 61);
  EXPECT_EQ(Plist::base64<char>::_getCharType('/'), 63);
  // Negative results are the non-digits: -1 for the padding sign, -2 for bytes the decoder skips.
  EXPECT_EQ(Plist::base64<char>::_getCharType('='), -1);
  EXPECT_EQ(Plist::base64<char>::_getCharType(static_cast<signed char>('\xC3')), -2);
  EXPECT_EQ(Plist::base64<char>::_getCharType('\n'), -2);
  EXPECT_EQ(std::string(Plist::base64<char>::_base64Chars, 64),
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

TEST(XmlElements, WritersAppendToTheGivenNode) {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("root");
  // The template argument has to name the type the value holds: int for -7, float for 0.5f.
  Plist::writeXMLSimpleNode<int>(root, "integer", PlistValue(-7));
  Plist::writeXMLSimpleNode<std::string>(root, "string", PlistValue(std::string("a<b")));
  Plist::writeXMLSimpleNode<float>(root, "real", PlistValue(0.5f));
  Plist::writeXMLNode(root, PlistValue(true));
  Plist::writeXMLDictionary(root, PlistDictionary{{"k", PlistValue(1LL)}});
  Plist::writeXMLArray(root, PlistArray{PlistValue(short(2))});
  std::ostringstream saved;
  // Raw format adds no line breaks or indentation, so the expected text is one run. The
  // declaration comes from save, as the document has none of its own.
  document.save(saved, "", pugi::format_raw);
  EXPECT_EQ(
      saved.str(),
      "<?xml "
      "version=\"1.0\"?><root><integer>-7</integer><string>a&lt;b</string><real>0.5</real><true/>"
      "<dict><key>k</key><integer>1</integer></dict><array><integer>2</integer></array></root>");
}

TEST(XmlElements, StringFromValue) {
  EXPECT_EQ(Plist::stringFromValue(-42), "-42");
  // The minimum has no positive counterpart in long long, so a conversion that negates first would
  // overflow on it.
  EXPECT_EQ(Plist::stringFromValue(std::numeric_limits<long long>::min()), "-9223372036854775808");
  EXPECT_EQ(Plist::stringFromValue(long(1) << 40), "1099511627776");
  EXPECT_EQ(Plist::stringFromValue(short(-3)), "-3");
  EXPECT_EQ(Plist::stringFromValue(std::string("as is & <")), "as is & <");
  // Reals as the shortest text that reads back to the same double.
  EXPECT_EQ(Plist::stringFromValue(0.1), "0.1");
  EXPECT_EQ(Plist::stringFromValue(1234567.0), "1234567");
  EXPECT_EQ(Plist::stringFromValue(1e-05), "1e-05");
  // A float is widened to double before it is printed, so the digits are those of the nearest
  // double to 0.1f, not "0.1".
  EXPECT_EQ(Plist::stringFromValue(0.1f), "0.10000000149011612");
  EXPECT_EQ(Plist::stringFromValue(-INFINITY), "-inf");
  EXPECT_EQ(Plist::stringFromValue(std::nan("")), "nan");
}

TEST(XmlElements, ReadersOfContainersAndDates) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      "<r><date>2011-03-04T05:06:07Z</date><date>2011-03-04T05:06:07.5+02:00</date>"
      "<dict><key>a &amp; "
      "b</key><array><integer>1</integer></array></dict><array><true/><string>x</string></array></"
      "r>"));
  pugi::xml_node node = document.child("r").first_child();
  EXPECT_EQ(Plist::parseDate(node).epochSeconds, 1299215167);
  node = node.next_sibling();
  // The half second and the +02:00 leave the result unchanged: it equals that of the first date,
  // taken from the calendar and clock fields alone.
  EXPECT_EQ(Plist::parseDate(node).epochSeconds, 1299215167);
  node = node.next_sibling();
  // canonical shows keys and strings as hex: 6120262062 is "a & b", with the entity already
  // resolved.
  EXPECT_EQ(canonical(PlistValue(Plist::parseDictionary(node))), "{6120262062:[i1,],}");
  node = node.next_sibling();
  EXPECT_EQ(canonical(PlistValue(Plist::parseArray(node))), "[T,s78,]");
  pugi::xml_document bad;
  // The markup is well formed, so loading succeeds and the error can only come from parseDate.
  ASSERT_TRUE(bad.load_string("<date>not a date</date>"));
  pugi::xml_node date = bad.first_child();
  EXPECT_EQ(errorOf([&] { Plist::parseDate(date); }), "Plist::Date::set() date invalid");
}

}  // namespace
