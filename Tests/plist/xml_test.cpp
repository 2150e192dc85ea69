// XML property lists: the saved text, reals, base64, and the reader's rules and errors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

#include "plist_test_util.hpp"

using namespace plisttest;

namespace {

// Both directions use this prologue: the writer's output must match it to the byte, and the
// reader's inputs are built on it.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// This goes through the overload that writes text directly, not through a pugixml document.
std::string xmlOf(const PlistValue& v) {
  std::vector<char> out;
  Plist::writePlistXML(out, v);
  return std::string(out.begin(), out.end());
}

PlistValue readXml(const std::string& text) {
  PlistValue v;
  Plist::readPlist(text.data(), static_cast<int64_t>(text.size()), v);
  return v;
}

// The body is inserted as it stands. Writer cases must therefore supply the tabs and the final
// line feed themselves, while reader cases can leave them out.
std::string doc(const std::string& body) { return kHead + body + "</plist>\n"; }

TEST(XmlWriter, DictionaryLines) {
  PlistDictionary d;
  // b is inserted before a, yet a is written first: the output follows key order, not insertion
  // order.
  d["b"] = true;
  d["a"] = 1LL;
  EXPECT_EQ(xmlOf(PlistValue(d)), doc("\t<dict>\n\t\t<key>a</key>\n\t\t<integer>1</integer>\n"
                                      "\t\t<key>b</key>\n\t\t<true />\n\t</dict>\n"));
}

TEST(XmlWriter, EmptyContainersAndTexts) {
  // Empty containers collapse to a single tag, whereas empty strings and data keep an opening and
  // a closing tag.
  EXPECT_EQ(xmlOf(PlistValue(PlistArray())), doc("\t<array />\n"));
  EXPECT_EQ(xmlOf(PlistValue(std::string())), doc("\t<string></string>\n"));
  EXPECT_EQ(xmlOf(PlistValue(PlistByteArray())), doc("\t<data></data>\n"));
}

TEST(XmlWriter, EscapesAndStopsAtAZeroByte) {
  // A control character becomes a two-digit decimal reference, and the UTF-8 bytes of the accented
  // letter pass through unchanged.
  EXPECT_EQ(xmlOf(PlistValue(std::string("a<&>\x01\xC3\xA9"))),
            doc("\t<string>a&lt;&amp;&gt;&#01;\xC3\xA9</string>\n"));
  // The explicit length 5 keeps the zero byte and "cd" in the string; without it the literal would
  // already end at "ab" and the case would prove nothing.
  EXPECT_EQ(xmlOf(PlistValue(std::string("ab\0cd", 5))), doc("\t<string>ab</string>\n"));
}

TEST(XmlWriter, SimpleValues) {
  // The Date constructor takes month, day, year, then the time, so 3, 4, 2011 is the 4th of March.
  // A negative NaN is listed because its sign must not reach the text.
  struct Case {
    PlistValue value;
    std::string line;
  } cases[] = {
      {PlistValue(-42LL), "<integer>-42</integer>"},
      {PlistValue(short(7)), "<integer>7</integer>"},
      {PlistValue(std::numeric_limits<long long>::min()),
       "<integer>-9223372036854775808</integer>"},
      {PlistValue(false), "<false />"},
      {PlistValue(Plist::Date(3, 4, 2011, 5, 6, 7, true)), "<date>2011-03-04T05:06:07Z</date>"},
      // Reals: the shortest text that reads back to the same double.
      {PlistValue(1.0), "<real>1</real>"},
      {PlistValue(0.1), "<real>0.1</real>"},
      {PlistValue(1234567.0), "<real>1234567</real>"},
      {PlistValue(1.0 / 3), "<real>0.3333333333333333</real>"},
      {PlistValue(0.1f), "<real>0.10000000149011612</real>"},
      {PlistValue(1e-5), "<real>1e-05</real>"},
      {PlistValue(INFINITY), "<real>inf</real>"},
      {PlistValue(-INFINITY), "<real>-inf</real>"},
      {PlistValue(std::nan("")), "<real>nan</real>"},
      {PlistValue(-std::nan("")), "<real>nan</real>"},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlOf(c.value), doc("\t" + c.line + "\n")) << c.line;
}

TEST(XmlWriter, RealsRoundTripExactly) {
  // These are values where too few digits or a narrower exponent range would show: repeating
  // binary fractions, both ends of the normal range, the smallest subnormal, and an integer beyond
  // 2^53.
  const double values[] = {0.1,
                           1.0 / 3,
                           1234567.0,
                           2.5e-300,
                           DBL_MAX,
                           DBL_MIN,
                           std::numeric_limits<double>::denorm_min(),
                           -0.0,
                           123456789012345678.0};
  for (double d : values) {
    PlistValue back = readXml(xmlOf(PlistValue(d)));
    // canonical renders a real by its bit pattern, so -0.0 read back as 0.0 would fail here
    // although the two compare equal with ==.
    EXPECT_EQ(canonical(back), canonical(PlistValue(d))) << d;
  }
  // NaN is unequal to itself and needs its own check. The any_cast also demands that the reader
  // produced a double, as it throws for any other type.
  EXPECT_TRUE(std::isnan(boost::any_cast<double>(readXml(xmlOf(PlistValue(std::nan("")))))));
  EXPECT_EQ(boost::any_cast<double>(readXml(xmlOf(PlistValue(-INFINITY)))), -INFINITY);
}

// The entry points write the text directly; it must be what saving the document gives.
TEST(XmlWriter, TextEqualsTheSavedDocument) {
  PlistDictionary d;
  d["ints"] =
      PlistArray{PlistValue(int(-1)), PlistValue(long(5)), PlistValue(short(2)), PlistValue(99LL)};
  d["reals"] = PlistArray{PlistValue(0.1), PlistValue(1.5f), PlistValue(-INFINITY),
                          PlistValue(-std::nan(""))};
  // The texts cover escaped and unescaped control characters, quotes, the sequence that ends a
  // CDATA section, a zero byte in the middle, and blanks only. The direct writer has to treat each
  // one as pugixml does.
  d["texts"] = PlistArray{PlistValue(std::string("a<b>&c\x01\x1F\t\r\n\x7F\xC3\xA9 \"q\" 'a' ]]>")),
                          PlistValue(std::string("cut\0here", 8)), PlistValue(std::string()),
                          PlistValue(std::string("  "))};
  // 54 bytes fill exactly one base64 line and 55 start a second, so both forms of line ending are
  // compared.
  d["data"] = PlistArray{PlistValue(PlistByteArray(54, 'x')), PlistValue(PlistByteArray(55, 'y')),
                         PlistValue(PlistByteArray())};
  d["empty"] = PlistArray{PlistValue(PlistArray()), PlistValue(PlistDictionary()), PlistValue(true),
                          PlistValue(false)};
  d["date"] = Plist::Date(1, 2, 1903, 4, 5, 6, true);
  // The key itself needs escaping, and the arrays beneath it take the indentation several levels
  // deep.
  d["k&<\x02"] =
      PlistDictionary{{"deep", PlistValue(PlistArray{PlistValue(PlistArray{PlistValue(1LL)})})}};
  // Scalars and an empty array are tried as the root too, since a plist need not have a dictionary
  // at the top.
  for (const PlistValue& v :
       {PlistValue(d), PlistValue(true), PlistValue(std::string("x")), PlistValue(PlistArray())}) {
    pugi::xml_document document;
    Plist::writePlistXML(document, v);
    std::ostringstream saved;
    // Tab indentation must be asked for explicitly to match the direct writer's layout.
    document.save(saved, "\t", pugi::format_indent, pugi::encoding_auto);
    EXPECT_EQ(xmlOf(v), saved.str());
  }
}

// Elements written in one piece must fit the space made for them wherever they fall: a run of
// integers after a text of every length puts some element's end on each byte of the points
// where the output grows.
TEST(XmlWriter, ElementsThatEndWhereTheOutputGrowsAreWrittenWhole) {
  // Each integer line is 23 bytes long: two tabs, 9 + 1 + 10 for the element, and a line feed.
  // Padding by 0 to 22 therefore shifts the line ends through every position relative to a fixed
  // growth point; 23 repeats the first.
  for (size_t pad = 0; pad < 24; ++pad) {
    PlistArray a{PlistValue(std::string(pad, 'p'))};
    // i % 10 keeps each number to one digit, so all lines have equal length. The run is 20000 * 23
    // = 460000 bytes.
    for (int i = 0; i < 20000; ++i) a.push_back(PlistValue(static_cast<long long>(i % 10)));
    const std::string text = xmlOf(PlistValue(a));
    std::string expected =
        kHead + "\t<array>\n\t\t<string>" + std::string(pad, 'p') + "</string>\n";
    for (int i = 0; i < 20000; ++i)
      expected += "\t\t<integer>" + std::to_string(i % 10) + "</integer>\n";
    expected += "\t</array>\n</plist>\n";
    // Comparing inside ASSERT_TRUE keeps a failure from printing two texts of nearly half a
    // megabyte, and stops at the first padding that fails.
    ASSERT_TRUE(text == expected) << "text of " << pad << " bytes";
  }
}

TEST(XmlWriter, UnrepresentableDateIsRefused) {
  Plist::Date d;
  // Counted in seconds, this instant lies hundreds of billions of years before 1970, far outside
  // any four-digit year.
  d.epochSeconds = std::numeric_limits<int64_t>::min();
  std::vector<char> out = {'x'};
  EXPECT_NE(errorOf([&] { Plist::writePlistXML(out, PlistValue(d)); }), "");
  // A failed write must leave the caller's buffer as it was, with no partial document after the x.
  EXPECT_EQ(out, std::vector<char>{'x'});
}

TEST(Base64, EncodeGroupsPaddingAndLines) {
  auto enc = [](const std::string& s) {
    // The target starts out non-empty to show that base64Encode replaces its content instead of
    // appending.
    std::string t = "junk";
    Plist::base64Encode(t, PlistByteArray(s.begin(), s.end()));
    return t;
  };
  EXPECT_EQ(enc(""), "");
  EXPECT_EQ(enc("abc"), "YWJj");
  EXPECT_EQ(enc("ab"), "YWI=");
  EXPECT_EQ(enc("a"), "YQ==");
  // The 24 bits split into 63, 63, 59 and 61, which are '/', '/', '7' and '9', so the top of the
  // alphabet is used.
  EXPECT_EQ(enc("\xFF\xFE\xFD"), "//79");
  const std::string line72 = enc(std::string(54, 'a'));
  // 54 bytes make 18 groups, 72 characters, plus the line feed that ends a full line.
  EXPECT_EQ(line72.size(), 73u);
  EXPECT_EQ(line72.back(), '\n');
  const std::string longer = enc(std::string(55, 'a'));
  EXPECT_EQ(longer.substr(72), "\nYQ==");
  EXPECT_EQ(enc(std::string(108, 'a')).size(), 146u);  // two lines, each ended
}

TEST(Base64, DecodeStopsAtPaddingAndSkipsForeignBytes) {
  // An unfinished last group is dropped without an error: "QUJDRA" gives ABC, while the same text
  // with "==" also gives the D. Padding where no group has begun, as in "=QUJD", ends decoding
  // with nothing.
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"QUJD\nQUJD", "ABCABC"},
      {"QQ==QUJD", "A"},
      {"QUJDRA", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"QUJDREU=", "ABCDE"},
      {" Q U\xC3\xA9J D", "ABC"},
      {"=QUJD", ""},
      {"Q=", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const PlistByteArray got = Plist::base64Decode(c.text);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.bytes) << c.text;
  }
}

TEST(XmlReader, ValuesAndTheirTexts) {
  // Some results are easy to overlook: 1e-400 underflows to 0 without an error, CR LF inside a
  // string arrives as a single LF, entities in a CDATA section stay unexpanded, and the later
  // value wins when a key occurs twice.
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      // Decimal or hexadecimal, a sign, blanks around; the whole signed 64-bit range.
      {"<integer>0x10</integer>", "i16"},
      {"<integer>0x1A2B</integer>", "i6699"},
      {"<integer>-0x1a2b</integer>", "i-6699"},
      {"<integer> -5</integer>", "i-5"},
      {"<integer>+7\n</integer>", "i7"},
      {"<integer>9223372036854775807</integer>", "i9223372036854775807"},
      {"<integer>-9223372036854775808</integer>", "i-9223372036854775808"},
      {"<integer>-0x8000000000000000</integer>", "i-9223372036854775808"},
      {"<real>2.5</real>", canonical(PlistValue(2.5))},
      {"<real>1.23457e+06</real>", canonical(PlistValue(1234570.0))},
      {"<real> -1E3 </real>", canonical(PlistValue(-1000.0))},
      {"<real>-inf</real>", canonical(PlistValue(-HUGE_VAL))},
      {"<real>1e-400</real>", canonical(PlistValue(0.0))},
      {"<real>5e-324</real>", canonical(PlistValue(std::numeric_limits<double>::denorm_min()))},
      {"<string>&lt;&gt;&quot;&apos;&#233;&#x1F600;</string>",
       canonical(PlistValue(std::string("<>\"'\xC3\xA9\xF0\x9F\x98\x80")))},
      {"<string><![CDATA[&unknown;]]></string>", canonical(PlistValue(std::string("&unknown;")))},
      {"<true>ignored</true>", "T"},
      {"<false/>", "F"},
      {"<data>YWJj\n</data>", "d616263"},
      {"<date>2011-03-04T05:06:07Z</date>", "t1299215167"},
      // The first and last instants both writers write; a blank before the year.
      {"<date>0000-01-01T00:00:00Z</date>", "t-62167219200"},
      {"<date>9999-12-31T23:59:59Z</date>", "t253402300799"},
      {"<date> 2011-03-04T05:06:07Z</date>", "t1299215167"},
      // Blank text is kept inside a string (and in a key), not between elements.
      {"<string>   </string>", canonical(PlistValue(std::string("   ")))},
      {"<string><![CDATA[<x>]]></string>", canonical(PlistValue(std::string("<x>")))},
      {"<string>a&amp;b&#x41;</string>", canonical(PlistValue(std::string("a&bA")))},
      {"<string>a\r\nb</string>", canonical(PlistValue(std::string("a\nb")))},
      {"<dict>\n  <key> </key>\n  <string> x </string>\n</dict>", "{20:s207820,}"},
      {"<dict>\n</dict>", "{}"},
      {"<array>\n\t</array>", "[]"},
      {"<array>\n<!-- c -->\n<true/>\n</array>", "[T,]"},
      // All the text of an element counts, not only its first piece.
      {"<string>a<!-- c -->b<![CDATA[<c>]]></string>", canonical(PlistValue(std::string("ab<c>")))},
      {"<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>", "{6B:i2,}"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical(readXml(doc(c.body))), c.expected) << c.body;
}

TEST(XmlReader, Errors) {
  // A text node has an empty name, and so has the missing node when there is no plist root, which
  // is why several messages end after "type ". The last two dates have four-digit years but day 32
  // or month 0, and these carry the instant over into year 10000 or back before year 0.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {doc("<dict><key>a</key><key>b</key></dict>"),
       "Plist: XML dictionary value expected for key abut found another key node"},
      {doc("<dict><key>x</key></dict>"),
       "Plist: XML dictionary value expected for key xbut not found"},
      {doc("<dict><string>a</string></dict>"), "Plist: XML dictionary key expected but not found"},
      {doc("<Dict/>"), "Plist: XML unknown node type Dict"},
      {doc("<key>a</key>"), "Plist: XML unknown node type key"},
      {doc(""), "Plist: XML unknown node type "},
      {doc("\n  \n"), "Plist: XML unknown node type "},
      {doc("text"), "Plist: XML unknown node type "},
      {doc("text<dict/>"), "Plist: XML unknown node type "},
      {doc("<dict>text<key>a</key><true/></dict>"),
       "Plist: XML dictionary key expected but not found"},
      {doc("<array>text<true/></array>"), "Plist: XML unknown node type "},
      {doc("<array><true/>text</array>"), "Plist: XML unknown node type "},
      {"<?xml version=\"1.0\"?><other><dict/></other>", "Plist: XML unknown node type "},
      {"hello", "Plist: XML parsed with error No document element found"},
      {"<plist><dict></plist>", "Plist: XML parsed with error Start-end tags mismatch"},
      {doc("<date>not a date</date>"), "Plist::Date::set() date invalid"},
      // Dates that neither writer could write back.
      {doc("<date>-12345-06-07T08:09:10Z</date>"),
       "Plist: XML date \"-12345-06-07T08:09:10Z\" has a year with a sign or more than four "
       "digits"},
      {doc("<date>+2011-03-04T05:06:07Z</date>"),
       "Plist: XML date \"+2011-03-04T05:06:07Z\" has a year with a sign or more than four digits"},
      {doc("<date> -0001-01-01T00:00:00Z</date>"),
       "Plist: XML date \" -0001-01-01T00:00:00Z\" has a year with a sign or more than four "
       "digits"},
      {doc("<date>10000-01-01T00:00:00Z</date>"),
       "Plist: XML date \"10000-01-01T00:00:00Z\" has a year with a sign or more than four digits"},
      {doc("<date>9999-12-32T00:00:00Z</date>"),
       "Plist: XML date \"9999-12-32T00:00:00Z\" lies outside the years 0 to 9999"},
      {doc("<date>0000-00-31T00:00:00Z</date>"),
       "Plist: XML date \"0000-00-31T00:00:00Z\" lies outside the years 0 to 9999"},
  };
  for (const auto& c : cases) {
    // The output starts with a recognisable value so that the check after the call can show that a
    // failed read leaves it untouched.
    PlistValue out = PlistValue(5LL);
    EXPECT_EQ(
        errorOf([&] { Plist::readPlist(c.text.data(), static_cast<int64_t>(c.text.size()), out); }),
        c.message)
        << c.text;
    EXPECT_EQ(canonical(out), "i5");
  }
}

// The lower layer reads a document however it was parsed: with each element's first text in
// a node of its own (pugixml's default) or kept in the element.
TEST(XmlReader, ParseReadsDocumentsWithAndWithoutEmbeddedText) {
  const std::string text =
      doc("<dict><key>a &amp; "
          "b</key><string>x<![CDATA[<y>]]>z</string><key>n</key><integer>42</integer>"
          "<key>blank</key><string> </string><key>list</key><array> <real>1.5</real> "
          "<data>QUJD</data></array></dict>");
  // Keys come out in sorted order, not document order. 783C793E7A is "x<y>z", the text and CDATA
  // pieces joined; the string under "blank" keeps its space, while the spaces around the real in
  // the array are gone.
  const std::string expected =
      "{6120262062:s783C793E7A,626C616E6B:s20,6C697374:[r3ff8000000000000,d414243,],6E:i42,}";
  EXPECT_EQ(canonical(readXml(text)), expected);
  // parse_ws_pcdata_single keeps blank text only when it is its parent's sole child. That
  // preserves a string made of one space and drops the blanks between elements, which the array
  // reader would otherwise meet as nodes of unknown type.
  const unsigned keepBlank = pugi::parse_default | pugi::parse_ws_pcdata_single;
  for (unsigned flags : {keepBlank, keepBlank | pugi::parse_embed_pcdata}) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str(), flags));
    pugi::xml_node node = document.child("plist").first_child();
    const PlistValue v = Plist::parse(node);
    EXPECT_EQ(canonical(v), expected) << flags;
  }
}

TEST(XmlReader, NestingIsBounded) {
  std::string deep, tail;
  // Each level needs one opening and one closing tag; the two strings are joined only when the
  // document is built.
  for (int i = 0; i < 500; ++i) deep += "<array>", tail += "</array>";
  EXPECT_NO_THROW(readXml(doc(deep + tail)));
  // The strings keep their first 500 levels, so this makes 100500. The reader must report such
  // depth as an error and not exhaust the stack; the exact limit, somewhere between the two
  // depths, is left open.
  for (int i = 0; i < 100000; ++i) deep += "<array>", tail += "</array>";
  EXPECT_EQ(errorOf([&] { readXml(doc(deep + tail)); }), "Plist: XML plist nested too deeply");
}

TEST(XmlRoundTrip, TreeComesBackWithReaderTypes) {
  PlistDictionary d;
  d["int"] = int(-3);
  d["long"] = long(1) << 40;
  d["short"] = short(9);
  d["float"] = 0.25f;
  // The \x01 has to survive as a character reference, and the trailing tab must not be trimmed.
  d["text"] = std::string("\xE6\x97\xA5\xE6\x9C\xAC \x01 tab\t");
  d["blanks"] = std::string(" \t ");
  // 200 bytes encode to three full lines and a shorter fourth, so the reader has to skip the line
  // feeds in between.
  d["data"] = PlistByteArray(200, '\x9C');
  // Two seconds before the Unix epoch, the stored value is -2, which checks that negative times
  // come back intact.
  d["date"] = Plist::Date(12, 31, 1969, 23, 59, 58, true);
  d["list"] = PlistArray{PlistValue(true), PlistValue(PlistDictionary()), PlistValue(PlistArray())};
  // XML has one integer and one real element, so the original widths are lost: integers come back
  // as long long and reals as double. 0.25f is exact in binary, which makes the widened value
  // exactly 0.25.
  PlistDictionary expected = d;
  expected["int"] = -3LL;
  expected["long"] = 1LL << 40;
  expected["short"] = 9LL;
  expected["float"] = 0.25;
  EXPECT_EQ(canonical(readXml(xmlOf(PlistValue(d)))), canonical(PlistValue(expected)));
}

}  // namespace
