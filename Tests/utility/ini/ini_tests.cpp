// CIniObj with the library's own loader and writer.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <iniparser.h>

#include "IniObj.h"
#include "iniparser_patch.h"

namespace fs = std::filesystem;

// Stands in front of libiniparser's setter, so a test can make one call fail as if memory
// ran out; every other call goes through to the real one.
static int g_failSetCall = 0;  // 0: never fail; n: fail the n-th call from now
extern "C" int iniparser_set(dictionary* ini, const char* entry, const char* val) {
  if (g_failSetCall > 0 && --g_failSetCall == 0) return -1;
  using Setter = int (*)(dictionary*, const char*, const char*);
  static Setter real = reinterpret_cast<Setter>(dlsym(RTLD_NEXT, "iniparser_set"));
  return real(ini, entry, val);
}

namespace {

std::vector<std::string> g_messages;

int CaptureError(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_messages.push_back(text);
  return n;
}

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qx_ini_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    g_messages.clear();
    iniparser_patch_set_error_callback(CaptureError);
  }
  void TearDown() override {
    iniparser_patch_set_error_callback(nullptr);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string root_;
};

TEST_F(IniTest, LoadsTheGrammar) {
  std::string path = Write("g.ini",
                           "\xEF\xBB\xBF[Sect]\r\n"
                           "Key = Value\r\n"
                           "; comment = no\r\n"
                           "   # comment = no\r\n"
                           "\r\n"
                           "  [ Other Sect ]  \r\n"
                           "q1 = ' a '\r\n"
                           "q2=\" b \" trailing\r\n"
                           "cut = a ; note\r\n"
                           "hash = a#b\r\n"
                           "empty1 = ''\r\n"
                           "empty2 =\r\n"
                           "empty3 = \"\"\r\n"
                           "semi = ;rest\r\n"
                           "open = \"abc def\r\n"
                           "back = c:\\dir\\\r\n"
                           "next = 1\r\n"
                           "dup = 1\r\n"
                           "dup = 2\r\n"
                           "num = 0x10\r\n"
                           "oct = 012\r\n"
                           "word = x\r\n"
                           "lead = 12abc\r\n"
                           "[]\r\n"
                           "after = empty brackets keep the section\r\n");
  CIniObj ini;
  ASSERT_TRUE(ini.load(path));
  EXPECT_TRUE(g_messages.empty());
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"sect", "key", "Value"},
      {"SECT", "KEY", "Value"},
      {"other sect", "q1", " a "},
      {"other sect", "q2", " b "},
      {"other sect", "cut", "a"},
      {"other sect", "hash", "a"},
      {"other sect", "empty1", ""},
      {"other sect", "empty2", ""},
      {"other sect", "empty3", ""},
      {"other sect", "semi", ""},
      {"other sect", "open", "abc def"},
      {"other sect", "back", "c:\\dir\\"},  // no continuation lines
      {"other sect", "next", "1"},
      {"other sect", "dup", "2"},
      {"other sect", "after", "empty brackets keep the section"},
      {"other sect", "comment", "missing"},
      {"sect", "missing", "missing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.getIni_string(c.section, c.key, "missing"), c.value) << c.section << ":" << c.key;
  }
  struct IntCase {
    const char* key;
    int value;
  } ints[] = {{"num", 16}, {"oct", 10}, {"word", 0}, {"lead", 12}, {"missing", -5}};
  for (const IntCase& c : ints) {
    EXPECT_EQ(ini.getIni_int("Other Sect", c.key, -5), c.value) << c.key;
  }
  EXPECT_EQ(ini.getIni_string("", "key", "d"), "d");
  EXPECT_EQ(ini.getIni_int("", "num", 3), 3);
}

// "[]" keeps the current section; brackets around blanks name the empty section.
TEST_F(IniTest, BlankSectionNameIsTheEmptySection) {
  dictionary* d = iniparser_load(Write("b.ini", "[s]\n[ ]\na = 1\n[s]\n[]\nb = 2\n").c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(iniparser_getstring(d, ":a", "missing"), "1");
  EXPECT_STREQ(iniparser_getstring(d, "s:a", "missing"), "missing");
  EXPECT_STREQ(iniparser_getstring(d, "s:b", "missing"), "2");
  iniparser_freedict(d);
}

// A FIFO would keep the loader waiting for a writer; the alarm fails the test if it does.
TEST_F(IniTest, FifoIsNotLoaded) {
  std::string fifo = root_ + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  alarm(10);
  CIniObj ini;
  EXPECT_FALSE(ini.load(fifo));
  alarm(0);
  EXPECT_EQ(g_messages, std::vector<std::string>{"iniparser: cannot read " + fifo + "\n"});
}

TEST_F(IniTest, TinyFileAndKeysBeforeAnySection) {
  dictionary* d = iniparser_load(Write("two", "a=").c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(iniparser_getstring(d, ":a", "def"), "");
  iniparser_freedict(d);
}

TEST_F(IniTest, SyntaxErrorFailsTheLoadAndIsReported) {
  std::string path = Write("bad.ini", "[s]\nk = 1\n  lonely  \n= v\nk2 = 2\n");
  CIniObj ini;
  EXPECT_FALSE(ini.load(path));
  ASSERT_EQ(g_messages.size(), 2u);
  EXPECT_EQ(g_messages[0], "iniparser: syntax error in " + path + " (3):\n-> lonely\n");
  EXPECT_EQ(g_messages[1], "iniparser: syntax error in " + path + " (4):\n-> = v\n");
  EXPECT_EQ(ini.getIni_string("s", "k", "none"), "none");
}

TEST_F(IniTest, FailedLoadDropsOldContentsButKeepsPath) {
  std::string good = Write("good.ini", "[s]\nk = v\n");
  CIniObj ini;
  ASSERT_TRUE(ini.load(good));
  fs::create_directory(root_ + "/folder");
  EXPECT_FALSE(ini.load(root_ + "/folder"));  // opens, but cannot be read
  EXPECT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(ini.getIni_string("s", "k", "none"), "none");
  EXPECT_FALSE(ini.setIni_string("s", "k", "w"));
  EXPECT_EQ(iniparser_load((root_ + "/nothing/here").c_str()), nullptr);
  EXPECT_EQ(g_messages.back(), "iniparser: cannot open " + root_ + "/nothing/here\n");
  // The path of the good load is still the one save would write.
  ASSERT_TRUE(ini.load(good));
  EXPECT_EQ(ini.getIni_string("s", "k", "none"), "v");
}

TEST_F(IniTest, MissingFileIsCreatedEmpty) {
  CIniObj ini;
  std::string path = root_ + "//new.ini";
  EXPECT_TRUE(ini.load(path));
  EXPECT_TRUE(fs::exists(root_ + "/new.ini"));
  EXPECT_EQ(ini.getIni_int("s", "k", 4), 4);
}

TEST_F(IniTest, SectionEntryWithColonCountsAsMissing) {
  CIniObj ini;
  ASSERT_TRUE(ini.load(Write("b.ini", "[backup_info:isvalid]\n[backup_info]\nname = x\n")));
  EXPECT_EQ(ini.getIni_int("backup_info", "isvalid", 7), 7);
  EXPECT_EQ(ini.getIni_string("backup_info", "isvalid", "d"), "d");
  EXPECT_EQ(ini.getIni_string("backup_info", "name", "d"), "x");
}

TEST_F(IniTest, LongLinesAreReadWhole) {
  std::string value(3000, 'v');
  std::string path = Write("long.ini", "[s]\nk = " + value + "\nnext = 1\n");
  dictionary* d = iniparser_load(path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->n, 3);  // "s", "s:k", "s:next": no bogus keys from the line's tail
  EXPECT_EQ(iniparser_getstring(d, "s:k", ""), value);
  iniparser_freedict(d);
}

TEST_F(IniTest, MemoryFailureFailsTheLoad) {
  std::string path = Write("m.ini", "[s]\na = 1\nb = 2\nc = 3\n");
  g_failSetCall = 3;  // "s", "s:a", then "s:b" fails
  CIniObj ini;
  EXPECT_FALSE(ini.load(path));
  g_failSetCall = 0;
  EXPECT_EQ(g_messages, std::vector<std::string>{"iniparser: memory allocation failure\n"});
  EXPECT_EQ(ini.getIni_string("s", "a", "none"), "none");
}

// libiniparser exports a loader of the same name that joins a line ending in '\' with the
// next one and reports through its own callback: both CIniObj and the exported name must
// reach ours.
TEST_F(IniTest, CIniObjAndExportedLoaderAreOurs) {
  std::string path = Write("c.ini", "[s]\npath = c:\\\nnext = 2\nbroken\n");
  CIniObj ini;
  EXPECT_FALSE(ini.load(path));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(iniparser_load(path.c_str()), nullptr);
  EXPECT_EQ(g_messages.size(), 2u);

  path = Write("d.ini", "[s]\npath = c:\\\nnext = 2\n");
  ASSERT_TRUE(ini.load(path));
  EXPECT_EQ(ini.getIni_string("s", "path", ""), "c:\\");
  EXPECT_EQ(ini.getIni_int("s", "next", 0), 2);
  dictionary* d = iniparser_load(path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(iniparser_getstring(d, "s:next", nullptr), "2");
  iniparser_freedict(d);

  // The program's iniparser_load is the library's (the shipped one or the test library).
  Dl_info where{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&iniparser_load), &where), 0);
  EXPECT_NE(std::string(where.dli_fname).find("/libqxdriver"), std::string::npos)
      << where.dli_fname;
}

TEST_F(IniTest, WriterOutputIsByteExact) {
  dictionary* d = dictionary_new(0);
  iniparser_set(d, "b", nullptr);
  iniparser_set(d, "b:x", "1");
  iniparser_set(d, "b:y", "two");
  iniparser_set(d, "a", nullptr);
  iniparser_set(d, "a:z", "");
  iniparser_set(d, "empty", nullptr);
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  iniparser_patch_dump_ini(d, out);
  iniparser_patch_dump_ini(nullptr, out);
  iniparser_patch_dump_ini(d, nullptr);
  fclose(out);
  EXPECT_EQ(std::string(text, size), "[a]\nz = \n\n[b]\nx = 1\ny = two\n\n");
  free(text);
  iniparser_freedict(d);
}

TEST_F(IniTest, SaveWritesLowerCaseNamesAndKeysBeforeSectionsUnderEmptyBrackets) {
  std::string path = Write("s.ini", "top = 1\n[Keep]\nk = v\n[empty]\n");
  CIniObj ini;
  ASSERT_TRUE(ini.load(path));
  ASSERT_TRUE(ini.setIni_string("Net", "Port", "80"));
  ASSERT_TRUE(ini.setIni_int("net", "neg", -3));
  ini.save();
  EXPECT_EQ(Read(path), "[]\ntop = 1\n\n[keep]\nk = v\n\n[net]\nport = 80\nneg = -3\n\n");
  dictionary* d = iniparser_load(path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(iniparser_getstring(d, ":top", nullptr), "1");
  iniparser_freedict(d);
}

TEST_F(IniTest, ValuesAndKeysSurviveSaveAndLoad) {
  const std::string values[] = {
      "plain",        " lead", "trail ", "a;b", "a#b",         "\"quoted\"", "'single'",
      "say \"hi\" ;", "''",    "\"\"",   "",    "tab\tinside", "c:\\dir\\",  "x = y",
  };
  std::string path = root_ + "/r.ini";
  {
    CIniObj ini;
    ASSERT_TRUE(ini.load(path));
    for (size_t i = 0; i < std::size(values); ++i) {
      ASSERT_TRUE(ini.setIni_string("s", "k" + std::to_string(i), values[i])) << values[i];
    }
    ASSERT_TRUE(ini.setIni_string("s", "a:b", "colon key"));
    ini.save();
  }
  ASSERT_TRUE(fs::exists(path));
  CIniObj ini;
  ASSERT_TRUE(ini.load(path)) << Read(path);
  for (size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(ini.getIni_string("s", "k" + std::to_string(i), "missing"), values[i]);
  }
  EXPECT_EQ(ini.getIni_string("s", "a:b", "missing"), "colon key");
  EXPECT_NE(Read(path).find("k1 = \" lead\"\n"), std::string::npos);
  EXPECT_NE(Read(path).find("k7 = 'say \"hi\" ;'\n"), std::string::npos);
}

TEST_F(IniTest, SectionWithColonSurvivesSave) {
  std::string path = Write("c.ini", "[x:y]\nk = v\n");
  CIniObj ini;
  ASSERT_TRUE(ini.load(path));
  ini.save();
  ASSERT_TRUE(ini.load(path));
  EXPECT_EQ(ini.getIni_string("x:y", "k", "missing"), "v");
}

TEST_F(IniTest, SettersRefuseWhatCannotBeWrittenBack) {
  CIniObj empty;
  EXPECT_FALSE(empty.setIni_string("s", "k", "v"));
  EXPECT_FALSE(empty.setIni_int("s", "k", 1));
  empty.save();  // nothing loaded: nothing happens

  CIniObj ini;
  std::string path = root_ + "/set.ini";
  ASSERT_TRUE(ini.load(path));
  struct Case {
    const char* what;
    std::string section, key, value;
  } cases[] = {
      {"empty section", "", "k", "v"},
      {"empty key", "s", "", "v"},
      {"LF in value", "s", "k", "v\n[evil]\nx = 1"},
      {"CR in value", "s", "k", "v\rx"},
      {"LF in key", "s", "k\nj", "v"},
      {"LF in section", "s]\n[t", "k", "v"},
      {"both quotes, needs quoting", "s", "k", " \"a\" 'b' "},
      // Names that would not read back as themselves; a blank key even makes the whole
      // file fail to load, a key starting with ';' or '#' would be read as a comment.
      {"blank key", "s", " ", "v"},
      {"key with outer blanks", "s", " k", "v"},
      {"key with '='", "s", "a=b", "v"},
      {"key starting with '='", "s", "=k", "v"},
      {"comment key ';'", "s", ";k", "v"},
      {"comment key '#'", "s", "#k", "v"},
      {"key that could close a section line", "s", "[k", "v]"},
      {"blank section", " ", "k", "v"},
      {"section with outer blanks", "s ", "k", "v"},
      {"section with ']'", "a]b", "k", "v"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ini.setIni_string(c.section, c.key, c.value)) << c.what;
  }
  EXPECT_TRUE(ini.setIni_string("s", "k", "say \"a\" and 'b'"));  // needs no quotes
  ini.save();
  EXPECT_EQ(Read(path), "[s]\nk = say \"a\" and 'b'\n\n");
}

TEST_F(IniTest, FormatIniKey) {
  CIniObj ini;
  std::string out = "untouched";
  EXPECT_FALSE(ini.formatIniKey(nullptr, "k", out));
  EXPECT_FALSE(ini.formatIniKey("", "k", out));
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(ini.formatIniKey("s", nullptr, out));
  EXPECT_EQ(out, "s");
  EXPECT_TRUE(ini.formatIniKey("s", "k", out));
  EXPECT_EQ(out, "s:k");
}

TEST(IniPatch, StripsLineInPlace) {
  struct Case {
    const char* in;
    int result;
    const char* out;
  } cases[] = {
      {"  ; note \r\n", -3, "; note"}, {" \t\v\f\r\n", -2, ""}, {"", -2, ""},
      {"\t a = b \n", 0, "a = b"},     {"# hash", 0, "# hash"},
  };
  for (const Case& c : cases) {
    std::string buffer = c.in;
    EXPECT_EQ(iniparser_patch_2017_10_13(buffer.data()), c.result) << c.in;
    EXPECT_STREQ(buffer.c_str(), c.out);
  }
}

}  // namespace

TEST_F(IniTest, NamesLongerThanIniparserKeepsAreRefused) {
  const std::string longKey(1100, 'k');
  // Two keys that differ only past iniparser's cut would become one name.
  std::string path = Write("long.ini", "[s]\nok = 1\n" + longKey + "a = 1\n" + longKey + "b = 2\n");
  CIniObj ini;
  EXPECT_FALSE(ini.load(path));
  ASSERT_EQ(g_messages.size(), 2u);
  EXPECT_EQ(g_messages[0].rfind("iniparser: syntax error in " + path + " (3):\n-> ", 0), 0u);
  EXPECT_EQ(g_messages[1].rfind("iniparser: syntax error in " + path + " (4):\n-> ", 0), 0u);

  // At the edge: a name of 1024 bytes is kept whole, one of 1025 is refused.
  const std::string section(1022, 's');  // "section:k" is 1024 bytes
  g_messages.clear();
  ASSERT_TRUE(ini.load(Write("edge.ini", "[" + section + "]\nk = 1\n")));
  EXPECT_EQ(ini.getIni_string(section, "k", "-"), "1");
  EXPECT_FALSE(ini.load(Write("over.ini", "[" + section + "]\nkk = 1\n")));
  EXPECT_FALSE(ini.load(Write("section.ini", "[" + std::string(1025, 's') + "]\n")));

  ASSERT_TRUE(ini.load(Write("set.ini", "")));
  EXPECT_TRUE(ini.setIni_string(section, "k", "v"));
  EXPECT_FALSE(ini.setIni_string(section, "kk", "v"));
  EXPECT_FALSE(ini.setIni_string(section + "ss", "k", "v"));  // would store the bare section
  EXPECT_FALSE(ini.setIni_string("s", longKey + "a", "1"));
  EXPECT_FALSE(ini.setIni_string("s", longKey + "b", "2"));
  EXPECT_EQ(ini.getIni_string("s", longKey + "a", "-"), "-");
  EXPECT_EQ(ini.getIni_string(section, "kk", "-"), "-");  // not the cut name
  EXPECT_TRUE(ini.save());
  ASSERT_TRUE(ini.load(root_ + "/set.ini"));
  EXPECT_EQ(ini.getIni_string(section, "k", "-"), "v");
}

TEST_F(IniTest, WhatWasLoadedSavesAsTextThatLoadsBackTheSame) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::array<std::string, 3>> entries;  // section, key, value after reload
    std::string saved;                                // "" when not checked
  } cases[] = {
      {"key starting with '[' and value ending with ']'",
       "[s]\n[a = \"b]\"\nlater = 1\n",
       {{"s", "[a", "b]"}, {"s", "later", "1"}},
       "[s]\n[a = \"b]\"\nlater = 1\n\n"},
      {"value with both quotes ending in ']'",
       "[s]\n[a = x'\"] ;c\n",
       {{"s", "[a", "x'\"]"}},
       "[s]\n[a = x'\"] ;\n\n"},
      {"pair of quotes, then the other kind",
       "[s]\nk = ''\"\n",
       {{"s", "k", "''\""}},
       "[s]\nk = ''\"\n\n"},
      {"pair of double quotes, then a single",
       "[s]\nk = \"\"'x\n",
       {{"s", "k", "\"\"'x"}},
       "[s]\nk = \"\"'x\n\n"},
      {"section ':='", "[:=]\nk=\n", {{":=", "k", ""}}, "[:=]\nk = \n\n"},
      {"section 'a: b'", "[a: b]\nk = 1\n", {{"a: b", "k", "1"}}, "[a: b]\nk = 1\n\n"},
      {"section 'a:;b'", "[a:;b]\nk = 1\n", {{"a:;b", "k", "1"}}, ""},
      {"section 'a:#b'", "[a:#b]\nk = 1\n", {{"a:#b", "k", "1"}}, ""},
      {"key holding ':'", "[a]\nb:c = 1\n", {{"a", "b:c", "1"}}, "[a]\nb:c = 1\n\n"},
      {"quoted blanks and comment signs", "[s]\nk = ' a;b '\n", {{"s", "k", " a;b "}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("round.ini", c.file);
    CIniObj ini;
    ASSERT_TRUE(ini.load(path));
    ASSERT_TRUE(ini.save());
    if (!c.saved.empty()) {
      EXPECT_EQ(Read(path), c.saved);
    }
    CIniObj again;
    ASSERT_TRUE(again.load(path)) << Read(path);
    for (const auto& [section, key, value] : c.entries)
      EXPECT_EQ(again.getIni_string(section, key, "<missing>"), value) << section << ":" << key;
  }
}

TEST_F(IniTest, SettersTakeWhatSaveWritesBack) {
  std::string path = Write("takes.ini", "[a: b]\n");
  CIniObj ini;
  ASSERT_TRUE(ini.load(path));
  EXPECT_TRUE(ini.setIni_string("s", "k", "''\""));
  EXPECT_TRUE(ini.setIni_string("a: b", "k", "1"));  // a section the file holds
  EXPECT_TRUE(ini.setIni_string(":=", "k", "2"));    // saved under its own section line
  EXPECT_FALSE(ini.setIni_string("s", "k", std::string("a\0b", 3)));  // NUL would cut it
  EXPECT_FALSE(ini.setIni_string(std::string("s\0t", 3), "k", "v"));
  ASSERT_TRUE(ini.save());
  CIniObj again;
  ASSERT_TRUE(again.load(path)) << Read(path);
  EXPECT_EQ(again.getIni_string("s", "k", "-"), "''\"");
  EXPECT_EQ(again.getIni_string("a: b", "k", "-"), "1");
  EXPECT_EQ(again.getIni_string(":=", "k", "-"), "2");
}

TEST_F(IniTest, TheWriterWritesNothingWhenAnEntryCannotBeWrittenBack) {
  // Only a dictionary built by hand can hold such an entry; the setters refuse it.
  dictionary* dict = dictionary_new(0);
  ASSERT_NE(dict, nullptr);
  dictionary_set(dict, "s:k", "1");
  dictionary_set(dict, "s:[k", "'\"]");  // every form reads back as another value
  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  ASSERT_NE(out, nullptr);
  iniparser_patch_dump_ini(dict, out);
  fclose(out);
  EXPECT_EQ(std::string(text, length), "");
  free(text);
  iniparser_freedict(dict);
}

TEST_F(IniTest, SaveRefusesATargetThatBecameAFifo) {
  std::string path = Write("fifo.ini", "[s]\nk = 1\n");
  CIniObj ini;
  ASSERT_TRUE(ini.load(path));
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(ini.save());  // at once: no reader is waited for
  CIniObj empty;
  EXPECT_FALSE(empty.save());  // nothing loaded
}
