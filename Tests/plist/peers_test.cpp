// Cross-checks with the peers: Python's plistlib (through peer_plistlib.py) and libplist.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>

#include <plist/plist.h>

#include "plist_test_util.hpp"

using namespace plisttest;

namespace {

const std::string kScript = std::string(QX_SOURCE_DIR) + "/Tests/plist/peer_plistlib.py";

// Returns what the command prints to standard output, without trailing newlines, so it compares
// directly with a canonical text. If the pipe cannot be opened the result is "", which then fails
// the caller's comparison.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command and returns its wait status; nonzero means that the script
  // failed, and the check names the command. It is not fatal, so the caller goes on to its own
  // comparison.
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << command;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The process id keeps test programs that run at the same time apart, and the name keeps the files
// of one program apart.
std::string tempPath(const char* name) {
  return std::string("/tmp/plist_peer_") + std::to_string(getpid()) + "_" + name;
}

void save(const std::string& path, const std::vector<char>& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before a script opens it.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<char> load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Takes seconds since 1970, the same count that canonical prints behind its "t".
PlistValue dateAt(int64_t epoch) {
  Plist::Date d;
  d.epochSeconds = epoch;
  return PlistValue(d);
}

// A tree of every kind, with the edges the peers care about.
PlistValue richTree() {
  PlistDictionary d;
  // The values step across the integer widths: 255 fits one byte, 256 needs two, 65536 four and
  // 4294967296 eight. Negative numbers take eight, down to the smallest.
  d["ints"] = PlistArray{PlistValue(0LL),
                         PlistValue(255LL),
                         PlistValue(256LL),
                         PlistValue(65536LL),
                         PlistValue(4294967296LL),
                         PlistValue(-1LL),
                         PlistValue(std::numeric_limits<long long>::min()),
                         PlistValue(std::numeric_limits<long long>::max())};
  // canonical prints the bits of a double, so 0.0 and -0.0 count as different, and the subnormal
  // -2.5e-310 must survive to the last bit.
  d["reals"] =
      PlistArray{PlistValue(1.0),   PlistValue(0.1),       PlistValue(0.0),      PlistValue(-0.0),
                 PlistValue(1e300), PlistValue(-2.5e-310), PlistValue(1234567.0)};
  // ASCII, an accented letter, characters of three and four UTF-8 bytes, nothing, blanks that must
  // not be trimmed, and 300 characters, too long for the length field in a marker, which ends at
  // 14.
  d["texts"] = PlistArray{PlistValue(std::string("plain")),
                          PlistValue(std::string("caf\xC3\xA9")),
                          PlistValue(std::string("\xE6\x97\xA5\xE6\x9C\xAC")),
                          PlistValue(std::string("\xF0\x9F\x98\x80")),
                          PlistValue(std::string()),
                          PlistValue(std::string("  ")),
                          PlistValue(std::string(300, 'q'))};
  d["data"] = PlistArray{PlistValue(PlistByteArray()), PlistValue(PlistByteArray(100, '\xF0'))};
  // One ordinary date, one before 1970, and the start of 2001, which a plist stores as 0.
  d["dates"] = PlistArray{dateAt(1299215167), dateAt(-2), dateAt(978307200)};
  d["flags"] = PlistArray{PlistValue(true), PlistValue(false)};
  // 300 different numbers push the object count past 255, so references need two bytes.
  PlistArray many;
  for (long long i = 0; i < 300; ++i) many.push_back(PlistValue(i * 1000));
  d["many"] = many;
  // A key outside ASCII, with an empty array and an empty dictionary below it.
  d["\xC3\xA9t\xC3\xA9"] = PlistDictionary{
      {"nested", PlistValue(PlistArray{PlistValue(PlistArray()), PlistValue(PlistDictionary())})}};
  return PlistValue(d);
}

TEST(Plistlib, ReadsOurBinaryAndXml) {
  const PlistValue tree = richTree();
  const std::string path = tempPath("ours");
  save(path, bytesOf(tree));
  // The script reads the file and prints the canonical form, so equal strings mean that it found
  // the same kinds and values.
  EXPECT_EQ(run("python3 " + kScript + " canon " + path), canonical(tree));
  std::vector<char> xml;
  Plist::writePlistXML(xml, tree);
  save(path, xml);
  EXPECT_EQ(run("python3 " + kScript + " canon " + path), canonical(tree));
  std::remove(path.c_str());
}

TEST(Plistlib, WeReadItsImages) {
  for (const char* format : {"binary", "xml"}) {
    const std::string path = tempPath(format);
    // The script both writes the file and prints the canonical text to expect, so the sample tree
    // is defined there and not here.
    const std::string expected = run("python3 " + kScript + " write " + format + " " + path);
    EXPECT_EQ(canonical(read(load(path))), expected) << format;
    std::remove(path.c_str());
  }
}

// Where the two writers agree (no equal values to share, no +0.0, at most 255 objects) the
// images are the same bytes.
TEST(Plistlib, SameBytesWhereTheFormatsAgree) {
  // Every value differs from the others, and 2.5 stands in for reals, which keeps the tree within
  // the agreement described above.
  PlistDictionary d;
  d["a"] = PlistArray{PlistValue(1LL), PlistValue(-5LL), PlistValue(70000LL), PlistValue(2.5)};
  d["b"] = PlistDictionary{{"x", PlistValue(true)}, {"y", PlistValue(false)}};
  d["c"] = std::string("caf\xC3\xA9");
  d["d"] = PlistByteArray{1, 2, 3};
  d["e"] = dateAt(1299215167);
  d["f"] = std::string(20, 'z');
  const std::vector<char> ours = bytesOf(PlistValue(d));
  const std::string path = tempPath("same");
  save(path, ours);
  std::string hex = toHex(ours);
  // toHex puts blanks between bytes, while the comparison wants one unbroken run of uppercase
  // digits.
  hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
  EXPECT_EQ(run("python3 " + kScript + " redump " + path), hex);
  std::remove(path.c_str());
}

// plist_t is a plain void pointer, so the owner is a unique_ptr<void> that needs a deleter of its
// own. plist_free releases the node with everything below it.
struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using Node = std::unique_ptr<void, PlistFree>;

// libplist's tree in the canonical text.
std::string canonicalOf(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
      PlistDictionary keys;  // sorted keys; the value holds the node
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      // std::map brings the keys into byte order, whatever order libplist hands them out in.
      std::map<std::string, plist_t> items;
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        // A null key marks the end of the iteration. The key is a copy that is freed here, while
        // the value still belongs to the dictionary.
        if (!key) break;
        items[key] = value;
        free(key);
      }
      free(it);
      std::string s = "{";
      for (const auto& e : items) {
        std::string k = hexOf(e.first);
        // The key "ab" comes from hexOf as "61 62" and has to read 6162.
        k.erase(std::remove(k.begin(), k.end(), ' '), k.end());
        s += k + ":" + canonicalOf(e.second) + ",";
      }
      return s + "}";
    }
    case PLIST_ARRAY: {
      std::string s = "[";
      for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
        s += canonicalOf(plist_array_get_item(node, i)) + ",";
      return s + "]";
    }
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b ? "T" : "F";
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      // The cast turns the 64-bit pattern into a signed number: 0xFFFFFFFFFFFFFFFB becomes -5.
      return canonical(PlistValue(static_cast<long long>(v)));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return canonical(PlistValue(v));
    }
    case PLIST_STRING: {
      char* v = nullptr;
      plist_get_string_val(node, &v);
      std::string s = canonical(PlistValue(std::string(v)));
      free(v);
      return s;
    }
    case PLIST_DATA: {
      char* v = nullptr;
      uint64_t n = 0;
      plist_get_data_val(node, &v, &n);
      // Uses the returned length because data may contain zero bytes; the buffer is a copy that is
      // freed below.
      std::string s = canonical(PlistValue(PlistByteArray(v, v + n)));
      free(v);
      return s;
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // libplist counts from 2001 and canonical from 1970, so 321 becomes t978307521. The
      // microseconds are left out, as the canonical form holds whole seconds.
      return "t" + std::to_string(static_cast<int64_t>(sec) + 978307200);
    }
    default:
      return "?";
  }
}

TEST(Libplist, ReadsOurBinaryAndXml) {
  const PlistValue tree = richTree();
  const std::vector<char> bin = bytesOf(tree);
  plist_t fromBin = nullptr;
  plist_from_bin(bin.data(), static_cast<uint32_t>(bin.size()), &fromBin);
  ASSERT_NE(fromBin, nullptr);
  // Takes ownership once the pointer is known to be set, so the tree is freed however the test
  // ends.
  Node holdBin(fromBin);
  EXPECT_EQ(canonicalOf(fromBin), canonical(tree));

  // libplist's XML reader: no reals outside its own text forms, so compare a tree without them.
  PlistDictionary noReals = boost::any_cast<PlistDictionary>(tree);
  noReals.erase("reals");
  std::vector<char> xml;
  Plist::writePlistXML(xml, PlistValue(noReals));
  plist_t fromXml = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &fromXml);
  ASSERT_NE(fromXml, nullptr);
  Node holdXml(fromXml);
  EXPECT_EQ(canonicalOf(fromXml), canonical(PlistValue(noReals)));
}

TEST(Libplist, WeReadItsImages) {
  plist_t root = plist_new_dict();
  // Setting or appending a node gives it to its parent, so this one owner of the root covers all
  // nodes created below.
  Node hold(root);
  plist_t reals = plist_new_array();
  // 1e-40 lies below the normal range of a 4-byte float and 3.14159 has no exact float form, so
  // lost precision would show in the bits.
  for (double d : {1.0, 0.5, -2.0, 3.14159, 1e-40, 0.0})
    plist_array_append_item(reals, plist_new_real(d));
  plist_dict_set_item(root, "reals", reals);
  plist_t texts = plist_new_array();
  for (const char* s : {"ascii", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "ascii"})
    plist_array_append_item(texts, plist_new_string(s));
  plist_dict_set_item(root, "texts", texts);
  plist_t ints = plist_new_array();
  // The last number is the 64-bit pattern of -5, which both sides must print as i-5.
  for (uint64_t v : {0ULL, 255ULL, 65536ULL, 0xFFFFFFFFFFFFFFFBULL})
    plist_array_append_item(ints, plist_new_uint(v));
  plist_dict_set_item(root, "ints", ints);
  plist_dict_set_item(root, "date", plist_new_date(321, 0));
  plist_dict_set_item(root, "data", plist_new_data("\x01\x02\x03", 3));
  plist_dict_set_item(root, "flag", plist_new_bool(1));
  // A node can have one parent, so the second entry needs a deep copy; adding texts itself again
  // would free it twice. It also puts equal values into the image.
  plist_dict_set_item(root, "copy", plist_copy(texts));

  char* bin = nullptr;
  uint32_t binLength = 0;
  plist_to_bin(root, &bin, &binLength);
  ASSERT_NE(bin, nullptr);
  // The bytes are copied so that libplist's buffer can go back through its own free function
  // before the comparison.
  const std::vector<char> binBytes(bin, bin + binLength);
  plist_to_bin_free(bin);
  // The expected text comes from libplist's tree in memory, so our reader is measured against what
  // libplist was given to write.
  EXPECT_EQ(canonical(read(binBytes)), canonicalOf(root));

  char* xml = nullptr;
  uint32_t xmlLength = 0;
  plist_to_xml(root, &xml, &xmlLength);
  ASSERT_NE(xml, nullptr);
  const std::vector<char> xmlBytes(xml, xml + xmlLength);
  plist_to_xml_free(xml);
  EXPECT_EQ(canonical(read(xmlBytes)), canonicalOf(root));
}

}  // namespace
