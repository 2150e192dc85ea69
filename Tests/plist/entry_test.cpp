// The entry points: choosing the form, streams, vectors, files, refused types.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <sstream>

#include "plist_test_util.hpp"

using namespace plisttest;

namespace {

// Serves both as input for the reader and as the exact output expected from the binary writer, so
// a change in the written bytes shows up here.
const std::vector<char> kEmptyDict = fromHex(
    "62 70 6C 69 73 74 30 30 D0 08 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 01"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09");

// Gives each test its own new folder and deletes it with its contents afterwards. Because the
// folder starts empty, entries() can show whether a write left a temporary file behind.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/plist_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  // Names come in whatever order the file system gives, so a test expecting more than one must
  // sort them.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  // A file that can't be opened reads as an empty string, not as an error.
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The temporary stream closes at the end of the statement, so the text has reached the file
  // before the code under test opens it.
  static void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string dir;
};

// A null pointer, a zero length and a negative length share one message, and the output value is
// left empty.
TEST(ReadPlist, EmptyInput) {
  PlistValue out;
  EXPECT_EQ(errorOf([&] { Plist::readPlist(nullptr, 10, out); }), "Plist: Empty plist data");
  EXPECT_EQ(errorOf([&] { Plist::readPlist("x", 0, out); }), "Plist: Empty plist data");
  EXPECT_EQ(errorOf([&] { Plist::readPlist("x", -1, out); }), "Plist: Empty plist data");
  EXPECT_TRUE(out.empty());
}

TEST(ReadPlist, OnlyTheExactHeaderIsBinary) {
  EXPECT_EQ(canonical(read(kEmptyDict)), "{}");
  std::vector<char> other = kEmptyDict;
  // One changed character in the header is enough to send the data to the XML parser, whose error
  // then shows which path was taken.
  other[7] = '1';
  // rfind with position 0 matches only at the start, so the parser's own wording after the prefix
  // is left open.
  EXPECT_NE(errorOf([&] { read(other); }).rfind("Plist: XML parsed with error ", 0),
            std::string::npos);
  EXPECT_EQ(errorOf([&] {
              read(std::vector<char>{'b', 'p', 'l', 'i', 's', 't'});
            }),
            "Plist: XML parsed with error No document element found");
}

TEST(ReadPlist, StreamFromItsPosition) {
  std::string text = "0123456789";
  text.append(kEmptyDict.begin(), kEmptyDict.end());
  std::istringstream in(text);
  // Reading must begin here and not at the start of the stream, or the ten digits would be taken
  // as part of the data.
  in.seekg(10);
  PlistValue out;
  Plist::readPlist(in, out);
  EXPECT_EQ(canonical(out), "{}");
  // The first read used up the stream, so nothing is left for this one. The preset 1 shows that a
  // failed read does not touch the caller's value.
  PlistValue again = PlistValue(1LL);
  EXPECT_EQ(errorOf([&] { Plist::readPlist(in, again); }), "Can't read zero length data");
  EXPECT_EQ(canonical(again), "i1");
  std::istringstream empty;
  EXPECT_EQ(errorOf([&] { Plist::readPlist(empty, again); }), "Can't read zero length data");
}

// A stream whose end lies far beyond the bytes it can deliver.
class ClaimsMore : public std::streambuf {
 public:
  explicit ClaimsMore(std::string data) : data_(std::move(data)) {
    // The get area points into data_, so it is set only after the string has been moved into
    // place. Once these bytes are used up, the base class reports end of file.
    setg(&data_[0], &data_[0], &data_[0] + data_.size());
  }

 protected:
  // Only the reported position moves, never the get area. A caller that measures the length by
  // seeking sees 2^40 bytes, while reads still deliver just the real ones.
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
    if (dir == std::ios::end) return pos_ = (off_type(1) << 40) + off;  // a terabyte
    if (dir == std::ios::beg)
      pos_ = off;
    else
      pos_ += off;
    return pos_;
  }
  // Seeking to an absolute position arrives here, and the base version would simply fail, so it is
  // passed on to seekoff.
  pos_type seekpos(pos_type p, std::ios::openmode mode) override {
    return seekoff(off_type(p), std::ios::beg, mode);
  }

 private:
  std::string data_;
  pos_type pos_ = 0;
};

// The bytes that do arrive form a complete plist, yet the short read must still be an error and
// leave the output at 3.
TEST(ReadPlist, StreamShorterThanItsEndIsAnError) {
  ClaimsMore buf(std::string(kEmptyDict.begin(), kEmptyDict.end()));
  std::istream in(&buf);
  PlistValue out = PlistValue(3LL);
  EXPECT_EQ(errorOf([&] { Plist::readPlist(in, out); }), "Plist: can't read the stream");
  EXPECT_EQ(canonical(out), "i3");
}

TEST(WritePlist, VectorAndStreamDelivery) {
  // The old 100 characters must be gone afterwards: a vector is replaced, while a stream is
  // written on from its current position, after the prefix.
  std::vector<char> out(100, 'z');
  Plist::writePlistBinary(out, PlistValue(PlistDictionary()));
  EXPECT_EQ(out, kEmptyDict);
  std::ostringstream stream;
  stream << "prefix";
  Plist::writePlistBinary(stream, PlistValue(PlistDictionary()));
  EXPECT_EQ(stream.str(), "prefix" + std::string(kEmptyDict.begin(), kEmptyDict.end()));
  std::vector<char> xml;
  Plist::writePlistXML(xml, PlistValue(true));
  std::ostringstream xmlStream;
  xmlStream << "x";
  Plist::writePlistXML(xmlStream, PlistValue(true));
  EXPECT_EQ(xmlStream.str(), "x" + std::string(xml.begin(), xml.end()));
}

// Both writers refuse every type outside the value model, wherever it stands.
TEST(WritePlist, RefusedTypesNameTheirType) {
  // The names come from typeid because their spelling depends on the compiler. An empty value
  // reports void.
  struct Case {
    PlistValue value;
    std::string name;
  } cases[] = {
      {PlistValue(5u), typeid(unsigned int).name()},
      {PlistValue("abc"), typeid(const char*).name()},
      {PlistValue(std::vector<int>{1}), typeid(std::vector<int>).name()},
      {PlistValue('c'), typeid(char).name()},
      {PlistValue(std::map<std::string, int>()), typeid(std::map<std::string, int>).name()},
      {PlistValue(), typeid(void).name()},
  };
  for (const auto& c : cases) {
    PlistDictionary inner;
    // The refused value sits two dictionaries deep, behind a valid element, so the writers must
    // find it after they have begun walking the tree.
    inner["k"] = PlistArray{PlistValue(1LL), c.value};
    const PlistValue tree = PlistValue(PlistDictionary{{"deep", PlistValue(inner)}});
    // Writing replaces a vector's content on success, so these letters survive only if the output
    // is left alone until the whole tree is accepted.
    std::vector<char> out = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(errorOf([&] { Plist::writePlistBinary(out, tree); }),
              "Plist Error: Can't serialize type " + c.name);
    EXPECT_EQ(errorOf([&] { Plist::writePlistXML(out, tree); }),
              "Plist Error: Can't serialize type " + c.name);
    EXPECT_EQ(out, (std::vector<char>{'k', 'e', 'e', 'p'}));
  }
}

TEST_F(TempDir, FileIsReplacedWholeAndKeepsItsMode) {
  const std::string path = dir + "/out.plist";
  // The old content is longer than the new, so an overwrite without truncation would leave a
  // visible tail.
  put(path, std::string(5000, 'o'));
  // Set explicitly because the mode of a newly created file depends on the umask.
  chmod(path.c_str(), 0640);
  Plist::writePlistBinary(path.c_str(), PlistValue(PlistDictionary()));
  EXPECT_EQ(contents(path), std::string(kEmptyDict.begin(), kEmptyDict.end()));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  Plist::writePlistXML(path.c_str(), PlistValue(true));
  PlistValue back;
  const std::string text = contents(path);
  Plist::readPlist(text.data(), static_cast<int64_t>(text.size()), back);
  EXPECT_EQ(canonical(back), "T");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.plist"});  // no temporary left behind
}

// 244 letters and ".plist" make 250 bytes. With the usual limit of 255, a temporary name made by
// adding more than five characters to this one could not be created.
TEST_F(TempDir, LongestFileNameIsWritten) {
  // The temporary beside the file has a short name of its own: a 250-byte name is legal.
  const std::string path = dir + "/" + std::string(244, 'n') + ".plist";
  Plist::writePlistBinary(path.c_str(), PlistValue(PlistDictionary()));
  EXPECT_EQ(contents(path), std::string(kEmptyDict.begin(), kEmptyDict.end()));
  Plist::writePlistXML(path.c_str(), PlistValue(true));
  const std::string xml = contents(path);
  EXPECT_EQ(canonical(read(std::vector<char>(xml.begin(), xml.end()))), "T");
  EXPECT_EQ(entries(), std::vector<std::string>{std::string(244, 'n') + ".plist"});
}

TEST_F(TempDir, FileThroughASymbolicLink) {
  const std::string real = dir + "/real.plist", link = dir + "/link.plist";
  put(real, "old");
  // The target is relative, so it is resolved from the link's folder and not from the working
  // directory.
  ASSERT_EQ(symlink("real.plist", link.c_str()), 0);
  Plist::writePlistBinary(link.c_str(), PlistValue(PlistDictionary()));
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. Renaming a new file onto the link
  // path would have turned the link into a regular file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(contents(real), std::string(kEmptyDict.begin(), kEmptyDict.end()));
}

TEST_F(TempDir, FileFailuresAreReportedAndLeaveTheOldContent) {
  const std::string path = dir + "/keep.plist";
  put(path, "old content");
  // Refused type: nothing is written.
  EXPECT_NE(errorOf([&] { Plist::writePlistBinary(path.c_str(), PlistValue(1u)); }), "");
  EXPECT_EQ(contents(path), "old content");
  // A folder that does not exist.
  const std::string missing = dir + "/no/such/folder/x.plist";
  EXPECT_NE(errorOf([&] { Plist::writePlistBinary(missing.c_str(), PlistValue(true)); }), "");
  EXPECT_NE(errorOf([&] { Plist::writePlistXML(missing.c_str(), PlistValue(true)); }), "");
  // A folder in place of the file.
  mkdir((dir + "/folder").c_str(), 0755);
  EXPECT_NE(errorOf([&] { Plist::writePlistBinary((dir + "/folder").c_str(), PlistValue(true)); }),
            "");
  EXPECT_NE(errorOf([&] {
              // The cast makes this the same path overload as the calls above, with a null path.
              Plist::writePlistBinary(static_cast<const char*>(nullptr), PlistValue(true));
            }),
            "");
  auto names = entries();
  // Sorting makes the comparison independent of directory order. The list also shows that none of
  // the failed writes left a temporary file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "keep.plist"}));
}

TEST_F(TempDir, FailedWriteKeepsTheOldFile) {
  // A file-size limit makes the write fail part way; the old file must survive whole.
  const std::string path = dir + "/limited.plist";
  put(path, "old content");
  // By default this signal ends the process when the limit is passed. Ignored, it lets the write
  // return an error that the library can report.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = saved;
  // Only the soft limit is lowered, so the process may raise it again without special rights. The
  // 100000-byte value is far above 4096 in either format.
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const PlistValue big = PlistValue(PlistByteArray(100000, 'b'));
  const std::string binaryError = errorOf([&] { Plist::writePlistBinary(path.c_str(), big); });
  const std::string xmlError = errorOf([&] { Plist::writePlistXML(path.c_str(), big); });
  // The limit covers every file the process writes, so it is lifted before any check, as test
  // output sent to a file could hit it too.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_NE(binaryError, "");
  EXPECT_NE(xmlError, "");
  EXPECT_EQ(contents(path), "old content");
  EXPECT_EQ(entries(), std::vector<std::string>{"limited.plist"});
}

TEST(WritePlist, FailedWriteIsReported) {
  // /dev/full takes no bytes: written in place, the failure must surface.
  const std::string message =
      errorOf([] { Plist::writePlistBinary("/dev/full", PlistValue(true)); });
  EXPECT_NE(message.find("/dev/full"), std::string::npos) << message;
  EXPECT_NE(errorOf([] { Plist::writePlistXML("/dev/full", PlistValue(true)); }), "");
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  // The path must still be a character device: replacing it through a temporary file, as for
  // regular files, would have left an ordinary file here.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The second argument is a minimum length. Zeros are cut from the end down to that length or added
// at the end up to it, and leading zeros stay, so {0, 1, 0, 0} becomes {0, 1}.
TEST(RegulateNullBytes, TrimsAndPads) {
  using B = std::vector<unsigned char>;
  EXPECT_EQ(Plist::regulateNullBytes(B{0, 1, 0, 0}, 1), (B{0, 1}));
  EXPECT_EQ(Plist::regulateNullBytes(B{0, 0, 0, 0}, 1), (B{0}));
  EXPECT_EQ(Plist::regulateNullBytes(B{0x2C, 1}, 1), (B{0x2C, 1}));
  EXPECT_EQ(Plist::regulateNullBytes(B{5}, 4), (B{5, 0, 0, 0}));
  EXPECT_EQ(Plist::regulateNullBytes(B{}, 2), (B{0, 0}));
}

TEST(CountAny, ValuesPlusKeys) {
  PlistDictionary d;
  d["a"] = PlistArray{PlistValue(1LL), PlistValue(2LL)};
  d["b"] = PlistDictionary{{"x", PlistValue(true)}};
  // The outer dictionary and its two keys make 3, the array with its two numbers 3 more, and the
  // inner dictionary with its key and value the last 3.
  EXPECT_EQ(Plist::countAny(PlistValue(d)), 9);
  // Counting does not check types: a value the writers refuse still counts as one.
  EXPECT_EQ(Plist::countAny(PlistValue(5u)), 1);
}

}  // namespace
