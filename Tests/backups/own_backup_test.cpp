// The products' own backups: the full ini reader with its kind derivation, the walk's depth
// and marker rules, the settings-file reader with its nesting count, the iCloud reader and
// the date formatting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "BackupScanInternal.h"
#include "ITunesDeviceListen.h"
#include "backup_fixture.h"
#include "hostile_files.h"
#include "qxp_testing/process_overrides.h"

namespace backup_fixture {
namespace {

// Gives each test its own scratch tree and scanner. Records that the scanner returns belong to the
// test, which deletes them after its checks.
class Own : public ::testing::Test {
 protected:
  void SetUp() override {
    // A program name that is not the WhatsApp edition's, so the edition's narrower rules stay out
    // of these tests. HOME points into the scratch tree, which keeps lookups through it away from
    // the real home folder.
    qxp::testing::OverrideExecutablePath(std::string("/opt/app/qx"));
    setenv("HOME", tree.root().c_str(), 1);
  }
  // A backup_config.ini at tree/<folder>/backup_config.ini whose data folder is <folder>/data,
  // read by the full reader.
  CBaseDevice* ReadIni(const std::string& folder, Keys keys, const std::string& extra = "") {
    // The full reader wants the data folder directly beside the ini file, so this path satisfies
    // it by default. The data folder itself is not created here; a test that needs its contents
    // makes it first.
    keys.insert(keys.begin(), {"backupPath", tree.Path(folder + "/data")});
    tree.Ini(folder + "/backup_config.ini", keys, extra);
    std::string path = tree.Path(folder + "/backup_config.ini");
    return scanner.GetDeiveInfoFromIni(path);
  }
  TempTree tree;
  CITunesDeviceListen scanner;
};

// The kind is bit backupType - 1, with the shift count taken modulo 32: 7 gives 1 << 6 = 64, 33
// gives 1 << 0 = 1, and -1 gives -2, which is 30 modulo 32, so 1 << 30. Type 1 is the exception
// and gives -1. A protocolAppNum other than -1000 switches to the raw type, with 0 for an absent
// one. The description "backup_icloud", in exactly this letter case, overrides both and gives 64.
TEST_F(Own, KindDerivation) {
  struct Case {
    Keys keys;
    int kind;
  } cases[] = {
      {{}, INT_MIN},  // neither key: bit 31 alone
      {{{"backupType", "1"}}, -1},
      {{{"backupType", "2"}}, 2},
      {{{"backupType", "3"}}, 4},
      {{{"backupType", "5"}}, 16},
      {{{"backupType", "7"}}, 64},
      {{{"backupType", "8"}}, 128},
      {{{"backupType", "31"}}, 1 << 30},
      {{{"backupType", "32"}}, INT_MIN},
      {{{"backupType", "33"}}, 1},
      {{{"backupType", "-1"}}, 1 << 30},
      {{{"backupType", "-2147483648"}}, INT_MIN},
      {{{"backupType", "7"}, {"protocolAppNum", "-1000"}}, 64},  // -1000 counts as absent
      {{{"backupType", "7"}, {"protocolAppNum", "2"}}, 7},
      {{{"protocolAppNum", "0"}}, 0},
      {{{"backupType", "-5"}, {"protocolAppNum", "1"}}, -5},
      {{{"backupType", "3"}, {"backupTypeDesc", "backup_icloud"}}, 64},
      {{{"backupType", "3"}, {"backupTypeDesc", "backup_icloud"}, {"protocolAppNum", "2"}}, 64},
      {{{"backupType", "3"}, {"backupTypeDesc", "Backup_iCloud"}}, 4},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    Keys keys = cases[i].keys;
    // Without isValid the reader returns null whatever the kind, so each case needs it.
    keys.push_back({"isValid", "1"});
    CBaseDevice* record = ReadIni("kind" + std::to_string(i), keys);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<int>(record->GetBackupSourceKind()), cases[i].kind);
    delete record;
  }
}

// 64 bits, base 0; values within the range of int read as before.
TEST_F(Own, FileSize) {
  // Base 0 lets the prefix choose the base: "010" is octal and gives 8, and 0x140000000 is 5 *
  // 2^30 = 5368709120, which needs more than 32 bits. A number too large for 64 bits stops at
  // INT64_MAX, and text without a number gives 0.
  struct Case {
    const char* text;
    int64_t size;
  } cases[] = {{nullptr, 0},
               {"", 0},
               {"12345", 12345},
               {"2147483647", 2147483647},
               {"-5", -5},
               {"5368709120", 5368709120LL},
               {"0x140000000", 5368709120LL},
               {"010", 8},
               {"abc", 0},
               {"99999999999999999999", INT64_MAX}};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    Keys keys = {{"isValid", "1"}};
    // A null text leaves the key out altogether, while "" writes the key with an empty value; both
    // must read as 0.
    if (cases[i].text != nullptr) keys.push_back({"fileSize", cases[i].text});
    CBaseDevice* record = ReadIni("size" + std::to_string(i), keys);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetBackupAllFileSize(), cases[i].size);
    delete record;
  }
}

// A refusal is a null record. The first table varies isValid while the data path stays acceptable;
// the loop after it varies the data path while isValid stays 1, so each refusal has a single
// cause.
TEST_F(Own, ReaderRefusals) {
  struct Case {
    const char* what;
    Keys keys;
  } cases[] = {
      {"isValid absent", {}},
      {"isValid 0", {{"isValid", "0"}}},
      {"isValid not a number", {{"isValid", "yes"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's description doubles as its folder name, which keeps the ini files of the cases
    // apart.
    EXPECT_EQ(ReadIni(c.what, c.keys), nullptr);
  }
  // Data elsewhere, or named "." or "..", is not directly in the ini file's folder.
  for (const std::string& data : {tree.Path("elsewhere/data"), tree.Path("a/b/c"),
                                  tree.Path("a/.."), tree.Path("a/."), std::string("data")}) {
    SCOPED_TRACE(data);
    // The ini file lies in "a", so only a direct child of "a" qualifies: "a/b/c" is one level too
    // deep, "elsewhere/data" has another parent, and the bare "data" names no parent at all.
    tree.Ini("a/backup_config.ini", {{"isValid", "1"}, {"backupPath", data}});
    std::string path = tree.Path("a/backup_config.ini");
    EXPECT_EQ(scanner.GetDeiveInfoFromIni(path), nullptr);
  }
  // Accepted: the data folder's path in other letter case.
  tree.Ini("a/backup_config.ini", {{"isValid", "1"}, {"backupPath", tree.Path("A/DATA")}});
  std::string path = tree.Path("a/backup_config.ini");
  CBaseDevice* record = scanner.GetDeiveInfoFromIni(path);
  ASSERT_NE(record, nullptr);
  // The record keeps the spelling from the ini file. No data folder exists under "a" in this test,
  // so the match rests on the text of the paths and not on the file system.
  EXPECT_EQ(record->GetDevicePath(), tree.Path("A/DATA"));
  delete record;
  // A missing file gives null and is not created.
  std::string missing = tree.Path("a/none.ini");
  EXPECT_EQ(scanner.GetDeiveInfoFromIni(missing), nullptr);
  struct stat info {};
  EXPECT_NE(stat(missing.c_str(), &info), 0);
}

// The extra folder of kind 16 is recorded only when it exists inside the data folder.
TEST_F(Own, ProtocolFolder) {
  struct Case {
    const char* name;
    bool made;
    std::string expected;  // relative to the tree
  } cases[] = {{"proto", true, "p0/data/proto"}, {"sub/inner", true, "p1/data/sub/inner"},
               {"missing", false, ""},           {"", false, ""},
               {"../../p4", true, ""},  // leads out of the data folder
               {"x/../../p5", true, ""}};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Two case names contain their own index: "../../p4" from p4/data leads back to p4, and
    // "x/../../p5" from p5/data leads to p5/p5. Adding or moving cases means renaming these.
    const std::string folder = "p" + std::to_string(i);
    // The folder x has to exist, since the system resolves "x/../.." step by step.
    tree.Dir(folder + "/data/x");
    // The two names that lead outside are created as well, so their empty result comes from the
    // place they lead to and not from a missing folder.
    if (c.made) tree.Dir(folder + "/data/" + c.name);
    // The section header goes in through the extra text, after the backup_info keys. No backupType
    // is given, so the folder is recorded because of the section and not because of the backup's
    // own kind.
    CBaseDevice* record = ReadIni(folder, {{"isValid", "1"}},
                                  std::string("[protocolApp_16]\nname = ") + c.name + "\n");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetProtocolBackupPath(eBackupSourceProtocolApp),
              c.expected.empty() ? "" : tree.Path(c.expected));
    // A refused name must leave no entry behind, not an entry with an empty path.
    EXPECT_EQ(record->GetProtocolBackupCount(), c.expected.empty() ? 0 : 1);
    delete record;
  }
}

// Accounts: given, read from the iOS data folder, or the record's default for Android.
TEST_F(Own, Accounts) {
  // The flat layout of the preferences file, directly in the data folder. The account is the part
  // before the "@", so "31@s" reads as 31.
  const std::string prefs = "681840b90e793135c38aafed9c9694011cfe95e0";
  tree.File("ios/data/" + prefs, BinaryPlist({{"OwnJabberID", std::string("31@s")}}));
  // The Android folder holds a readable account too; the expected default 0000-0000 therefore
  // shows that the file is not consulted for platform 5.
  tree.File("android/data/" + prefs, BinaryPlist({{"OwnJabberID", std::string("32@s")}}));
  struct Case {
    const char* folder;
    Keys keys;
    std::string account;
  } cases[] = {{"ios", {{"WhatsAppAccount", "given"}}, "given"},
               {"ios", {}, "31"},
               {"android", {{"backupPlatform", "5"}}, "0000-0000"},
               {"none", {}, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    Keys keys = c.keys;
    keys.push_back({"isValid", "1"});
    // Both "ios" cases share one folder: the second rewrites the ini file without WhatsAppAccount
    // while the preferences file stays, so the account falls back from "given" to 31.
    CBaseDevice* record = ReadIni(c.folder, keys);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetWhatsAppAccount(), c.account);
    delete record;
  }
}

// Depth 0 to 2 always; 3 only when the folder's lower-cased path holds the marker; never 4.
// A folder holding an ini is not walked further; links are not followed.
TEST_F(Own, WalkDepthAndMarker) {
  for (const char* folder : {"r/d1", "r/a/d2", "r/a/b/d3", "r/vantoro_icloud_backup/b/d3",
                             "r/x/VANTORO_ICLOUD_BACKUP/d3", "r/Vantoro_iCloud_Backup/b/c/d4",
                             "r/held/backup_config.ini-is-here", "r/held/inner/d2"}) {
    // Depth counts from "r" as 0, so r/a/d2 is at 2 and r/a/b/d3 at 3. The last two folders lie
    // below r/held, whose own ini file, written next, must hide them.
    tree.File(std::string(folder) + "/backup_config.ini", "");
  }
  tree.File("r/held/backup_config.ini", "");
  tree.File("r/plain-file", "");
  tree.File("outside/d/backup_config.ini", "");
  // The link target holds a valid ini file at a depth the walk would reach, so following the link
  // would add an unexpected entry.
  symlink(tree.Path("outside").c_str(), tree.Path("r/link").c_str());
  std::set<std::string> found;
  EXPECT_TRUE(scanner.EnumerateBackupImp(tree.Path("r"), found, 0));
  std::string base = tree.Path("r");
  // The walk reports whole paths in lower case, so the expected prefix must be lowered too. The
  // cast to unsigned char is needed because tolower is undefined for negative values other than
  // EOF.
  for (char& ch : base) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::set<std::string> expected = {
      base + "/a/d2/backup_config.ini",
      base + "/d1/backup_config.ini",
      base + "/held/backup_config.ini",
      base + "/vantoro_icloud_backup/b/d3/backup_config.ini",
      base + "/x/vantoro_icloud_backup/d3/backup_config.ini",
  };
  EXPECT_EQ(found, expected);

  // The root itself past the limit, a root that cannot be listed, a root that is a backup.
  std::set<std::string> none;
  // The third argument is the depth the walk starts at. Starting at 3, a path without the marker
  // is already past the limit.
  EXPECT_FALSE(scanner.EnumerateBackupImp(tree.Path("r"), none, 3));
  EXPECT_FALSE(scanner.EnumerateBackupImp(tree.Path("missing"), none, 0));
  // The refused walks must leave the set untouched; the comparison after the next walk also relies
  // on it being empty here.
  EXPECT_TRUE(none.empty());
  // Depth 2 is still allowed, and the root's own ini file is found without going deeper. The
  // trailing slashes do not show up in the reported path.
  EXPECT_TRUE(scanner.EnumerateBackupImp(tree.Path("r/d1//"), none, 2));
  EXPECT_EQ(none, std::set<std::string>{base + "/d1/backup_config.ini"});
  EXPECT_TRUE(scanner.IsValidBackupFolder(tree.Path("r/d1")));
  // Only the folder itself is examined: r/a has a backup one level down, in d2, and still does not
  // count.
  EXPECT_FALSE(scanner.IsValidBackupFolder(tree.Path("r/a")));
}

// The elements are opened and never closed, so nesting reaches the full number of levels; callers
// add whatever surrounds it.
std::string Deep(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<e>";
  return text;
}

// A root is taken from a BackupPath directly under the top element, and only from its first child,
// which must be an element with text of its own. Backslashes become slashes and repeated slashes
// shrink to one, so C:\x\\y is stored as C:/x/y. A file that is refused contributes no roots at
// all.
TEST_F(Own, SettingsFile) {
  struct Case {
    const char* what;
    std::string text;
    bool parsed;
    std::set<std::string> roots;
  } cases[] = {
      {"element child", "<s><BackupPath><p>/a//b</p></BackupPath></s>", true, {"/a/b"}},
      {"text only, then more",
       "<s><BackupPath>/t</BackupPath><BackupPath><q>/u</q></BackupPath></s>",
       true,
       {"/u"}},
      {"first child a comment", "<s><BackupPath><!--c--><p>/v</p></BackupPath></s>", true, {}},
      {"only the first child", "<s><BackupPath><p>/w</p><p>/x</p></BackupPath></s>", true, {"/w"}},
      {"empty and nested texts",
       "<s><BackupPath><p></p></BackupPath><BackupPath><p><q>/y</q></p></BackupPath></s>",
       true,
       {}},
      {"not a direct child", "<s><o><BackupPath><p>/z</p></BackupPath></o></s>", true, {}},
      {"backslashes",
       "<?xml version=\"1.0\"?>\n<Root>\n "
       "<BackupPath><Path>C:\\x\\\\y</Path></BackupPath>\n</Root>",
       true,
       {"C:/x/y"}},
      {"byte order mark",
       "\xEF\xBB\xBF<s><BackupPath><p>/bom</p></BackupPath></s>",
       true,
       {"/bom"}},
      {"no root element", "<?xml version=\"1.0\"?><!-- nothing -->", false, {}},
      {"does not parse", "<s><BackupPath><p>/a</p></s>", false, {}},
      {"empty file", "", false, {}},
      {"nesting beyond the bound", std::string(100000, '<') + "", false, {}},
      {"deep elements",
       [] {
         // With the outer element this nests 301 levels, past the bound. The file is otherwise
         // well formed and its BackupPath comes first, yet /deep must not be reported.
         std::string t = "<s><BackupPath><p>/deep</p></BackupPath>";
         for (int i = 0; i < 300; ++i) t += "<e>";
         for (int i = 0; i < 300; ++i) t += "</e>";
         return t + "</s>";
       }(),
       false,
       {}},
      // Where a count of tags and TinyXML part: what follows goes 100000 levels deep for
      // TinyXML, whose parser recurses once per level, while such a count sees little of it.
      {"stray closing tags at the top level",
       qxtest::StrayClosingTagsThenNesting(100000),
       false,
       {}},
      {"a processing instruction ends at its first '>'", "<?pi >" + Deep(100000) + "?>", false, {}},
      {"a declaration ends at its first '>'", "<?xml >" + Deep(100000) + "?>", false, {}},
      {"a UTF-8 character takes the '<' of a comment along",
       "\xEF\xBB\xBF<s>\xC3<!--" + Deep(100000) + "-->",
       false,
       {}},
      {"a UTF-8 character takes the '<' of a CDATA section along",
       "<?xml version='1.0' encoding='utf-8'?><s>\xC3<![CDATA[" + Deep(100000) + "]]>",
       false,
       {}},
      {"nesting within the bound",
       [] {
         // The deepest element here is f, at 1 + 200 + 1 = 202 levels, so the bound lies from 202
         // up to 300. The tags inside quotes, the comment and the CDATA section must not be
         // counted.
         std::string t =
             "<s a='<x>' b=\"<y>\"><!-- <c> --><![CDATA[<d>]]><BackupPath><p>/ok</p></BackupPath>";
         for (int i = 0; i < 200; ++i) t += "<e><f/>";
         for (int i = 0; i < 200; ++i) t += "</e>";
         return t + "</s>";
       }(),
       true,
       {"/ok"}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    tree.File("s" + std::to_string(i) + ".xml", c.text);
    std::string path = tree.Path("s" + std::to_string(i) + ".xml");
    // A fresh set for each case, because the parser adds to the set it is given and roots of an
    // earlier case would spoil the comparison.
    std::set<std::string> roots;
    EXPECT_EQ(scanner.ParseXMLSetting(path, roots), c.parsed);
    EXPECT_EQ(roots, c.roots);
  }
  std::string missing = tree.Path("missing.xml");
  std::set<std::string> roots;
  EXPECT_FALSE(scanner.ParseXMLSetting(missing, roots));
}

// The deepest element nesting TinyXML reaches on the constructs where it reads markup
// otherwise than a count of tags would: the count before TinyXML parses a settings file
// agrees with TinyXML itself.
TEST(SettingsNesting, CountedAsTinyXmlParses) {
  // Walks the finished tree with its own stack instead of recursion. The document counts as 0, and
  // the order of the visits does not matter for a maximum.
  auto depthOfTree = [](const TiXmlNode* root) {
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> pending{{root, 0}};
    while (!pending.empty()) {
      // The pair is copied out before pop_back, since a reference to it would be left dangling.
      auto [node, depth] = pending.back();
      pending.pop_back();
      deepest = std::max(deepest, depth);
      for (const TiXmlNode* child = node->FirstChild(); child != nullptr;
           child = child->NextSibling()) {
        // Only elements add a level; comments, texts, declarations and unknown nodes keep the
        // depth of their parent.
        pending.push_back({child, depth + (child->ToElement() != nullptr ? 1 : 0)});
      }
    }
    return deepest;
  };
  // Each depth is what TinyXML really builds, even from malformed text. In the last pair, \xC3
  // opens a two-byte character: read as UTF-8 it swallows the closing quote, the value runs on to
  // the quote after </b>, and only a remains, at depth 1. Without UTF-8 the quote closes at once
  // and a, b, c nest 3 deep.
  struct Case {
    const char* what;
    std::string text;
    int depth;
  } cases[] = {
      {"plain", "<a><b><c/></b><d/></a>", 3},
      {"closing tags at the top level are unknown nodes", "</x></y><a><b><c/></b></a>", 3},
      {"a processing instruction ends at its first '>'", "<?pi > <a><b/></a> ?>", 2},
      {"a declaration ends at its first '>' outside its values", "<?xml version='>' ?><a><b/></a>",
       2},
      {"a comment hides tags", "<s><!-- <a><b> --><c/></s>", 2},
      {"a CDATA section hides tags", "<s><![CDATA[<a><b>]]><c/></s>", 2},
      {"an unknown node ends at its first '>'", "<s><!DOCTYPE x [<!ENTITY y 'z'>]><a/></s>", 2},
      {"quoted values hide tags", "<s a='>' b=\"<c>\"><d/></s>", 2},
      {"'<' and a space start no element", "< a><b/>", 1},
      {"a closing tag of another name ends the parse", "<a></b><c><d><e/></d></c></a>", 1},
      {"a closing tag is matched by its start", "<ab><c/></abc><d><e><f/></e></d>", 2},
      {"text at the top level ends the parse", "x<a><b/></a>", 0},
      {"UTF-8 (byte-order mark): a character takes the '<' of a comment along",
       "\xEF\xBB\xBF<s>\xC3<!--<a><b/></a>-->", 3},
      {"UTF-8 (declaration): a character takes the '<' of a CDATA section along",
       "<?xml version='1.0' encoding='UTF-8'?><s>\xC3<![CDATA[<a><b/></a>]]></s>", 3},
      {"a legacy encoding: the comment stays one",
       "<?xml encoding='ISO-8859-1'?><s>\xC3<!--<a><b/></a>--></s>", 1},
      {"UTF-8: a character takes the closing quote along",
       "\xEF\xBB\xBF<a x=\"\xC3\"><b><c/></b>\"></a>", 1},
      {"without UTF-8 the quote closes", "<a x=\"\xC3\"><b><c/></b>\"></a>", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiXmlDocument document;
    // The extra zero bytes keep a step over a multi-byte character inside the buffer even at the
    // very end of a text.
    const std::string padded = c.text + std::string(4, '\0');
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // The result of the parse is not checked: after an error the nodes built so far still show how
    // deep the parser went. Checking TinyXML first tells a wrong expectation from a wrong count.
    EXPECT_EQ(depthOfTree(&document), c.depth) << "TinyXML itself";
    EXPECT_EQ(backup_scan::TinyXmlNesting(c.text, 1000), c.depth);
    // A limit equal to the depth is not exceeded and must not change the count.
    EXPECT_EQ(backup_scan::TinyXmlNesting(c.text, c.depth), c.depth);
    if (c.depth > 0) {
      // With a limit one too small the result still lies above it: a text 3 deep with limit 2
      // gives 3, so a caller can detect the excess by comparing. Depth 0 is left out because its
      // limit would be -1.
      EXPECT_EQ(backup_scan::TinyXmlNesting(c.text, c.depth - 1), c.depth) << "beyond the limit";
    }
  }
}

TEST_F(Own, ICloudReader) {
  // This reader wants the data folder to exist, unlike the full reader, but does not ask for
  // isValid.
  tree.Dir("cloud/data");
  tree.Ini("cloud/backup_config.ini", {{"downloadTimeStr", "2021-02-03"},
                                       {"deviceName", "N"},
                                       {"backupPath", tree.root() + "//cloud/data"},
                                       {"serialNumber", "S"},
                                       {"iOSVersion", "15.1"},
                                       {"deviceID", "U"},
                                       {"backupPlatform", "5"}});
  CBaseDevice* record = scanner.GetIcloudDevice(tree.Path("cloud/backup_config.ini"));
  ASSERT_NE(record, nullptr);
  // Kind 64 and mode 1 hold although the ini file names no backupType and gives platform 5. The
  // doubled slash in backupPath is reduced to one in the record.
  EXPECT_EQ(Row(record), tree.Path("cloud/data") +
                             " | mode 1 | kind 64 | N | S | 2021-02-03 | 15.1 |  | U | plain | 0 | "
                             "0000-0000 | Apple | ");
  delete record;

  // Writing the ini file creates "gone" but not "gone/data", so the missing data folder is the
  // reason for the null.
  tree.Ini("gone/backup_config.ini", {{"backupPath", tree.Path("gone/data")}});
  EXPECT_EQ(scanner.GetIcloudDevice(tree.Path("gone/backup_config.ini")), nullptr);
  const std::string missing = tree.Path("none.ini");
  EXPECT_EQ(scanner.GetIcloudDevice(missing), nullptr);
  struct stat info {};
  EXPECT_NE(stat(missing.c_str(), &info), 0);
}

// The text is cut into 4, 2, 2, 2 and 2 bytes and the rest, such as seconds, is dropped:
// 20190521081234 gives 2019-05-21 08:12. Missing parts stay empty while the punctuation remains.
// The cut counts bytes, not characters, so the year of the last case is two letters of two bytes
// each.
TEST(DateString, Forms) {
  struct Case {
    const char* text;
    const char* formatted;
  } cases[] = {
      {"2019-05-21T08:12:34Z", "2019-05-21 08:12"},
      {"20190521081234", "2019-05-21 08:12"},
      {"2019-05-21 08:12:34 +0000", "2019-05-21 08:12"},
      {"2019", "2019-- :"},
      {"", "-- :"},
      {"--::TZ  ", "-- :"},
      {"2019-5-2", "2019-5-- :"},
      {"1234567890123456789012345", "1234-56-78 90:12"},
      {"2019-05-21 08:1", "2019-05-21 08:1"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\xA9-\xC3\xA9-\xC3\xA9 \xC3\xA9:\xC3\xA9"},
  };
  CITunesDeviceListen scanner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The function takes a mutable char pointer, so it gets a copy and not the literal. For the
    // empty string &text[0] points at the terminator, which is still valid to read.
    std::string text = c.text;
    char* formatted = scanner.FromatDateString(&text[0]);
    ASSERT_NE(formatted, nullptr);
    EXPECT_STREQ(formatted, c.formatted);
    // The longest result here has 16 bytes, so this looks past its terminator: the buffer has at
    // least 20 bytes and the last of these is zero.
    EXPECT_EQ(formatted[19], '\0');
    // The buffer belongs to the caller and is released with free, not delete.
    std::free(formatted);
  }
  EXPECT_EQ(scanner.FromatDateString(nullptr), nullptr);
}

}  // namespace
}  // namespace backup_fixture
