// Moving backups aside and back through the fake Finder, on a scratch home.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "broken_listing.h"
#include "relocation_fixture.h"

namespace reloc {
namespace {

using qxp::testing::FakeFinder;

class RelocationMoves : public Home {};

TEST_F(RelocationMoves, LinuxDefaultRunsNothingAndTouchesNothing) {
  qxp::testing::ClearSystemVersionOverride();
  MakeBackup(Backups(), kOne, "one");
  MakeBackup(BakBackups(), kTwo, "two");
  const auto before = Snapshot(home_);
  FakeFinder finder(home_);
  EXPECT_FALSE(IsMajaveOS());
  EXPECT_EQ(CreatelAllBackupList(), nullptr);
  EXPECT_EQ(MoveiTunesBackupToBak(kOne.c_str()), nullptr);
  EXPECT_EQ(RestoreiTunesBackupFromBak(kTwo.c_str()), nullptr);
  EXPECT_EQ(MoveAlliTunesBackupToBak(), nullptr);
  EXPECT_FALSE(RestoreAlliTunesBackupFromBak());
  EXPECT_EQ(GetDefualtiTunesBackupDir(), BakBackups());
  EXPECT_TRUE(finder.Calls().empty());
  EXPECT_EQ(Snapshot(home_), before);
}

TEST_F(RelocationMoves, TheRealRunnerFindsNoOsascriptHere) {
  MakeBackup(Backups(), kOne, "one");
  qxp::testing::ConsoleCapture console;
  EXPECT_EQ(ListiTunesBackup(), std::nullopt);
  EXPECT_EQ(MoveiTunesBackupToBak(kOne.c_str()), nullptr);
  EXPECT_TRUE(fs::is_directory(Backups() + "/" + kOne));
  EXPECT_FALSE(fs::exists(BakBackups() + "/" + kOne));
}

TEST_F(RelocationMoves, MissingBackupRunsNothing) {
  MakeBackup(Backups(), kOne, "one");
  FakeFinder finder(home_);
  EXPECT_EQ(MoveiTunesBackupToBak(kTwo.c_str()), nullptr);
  EXPECT_EQ(MoveiTunesBackupToBak(nullptr), nullptr);
  EXPECT_EQ(RestoreiTunesBackupFromBak(kTwo.c_str()), nullptr);
  EXPECT_EQ(RestoreiTunesBackupFromBak(nullptr), nullptr);
  EXPECT_TRUE(finder.Calls().empty());
}

TEST_F(RelocationMoves, MoveReplacesAnOlderBakCopy) {
  MakeBackup(Backups(), kOne, "new");
  MakeBackup(BakBackups(), kOne, "old");
  qxtest::WriteFile(BakBackups() + "/" + kOne + "/only-old", "x");
  FakeFinder finder(home_);
  const char* result = MoveiTunesBackupToBak(kOne.c_str());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result, BakBackups());
  EXPECT_FALSE(fs::exists(Backups() + "/" + kOne));
  EXPECT_EQ(qxtest::ReadFile(BakBackups() + "/" + kOne + "/Info.plist"), "info new");
  EXPECT_FALSE(fs::exists(BakBackups() + "/" + kOne + "/only-old"));
  // Nothing of the older copy is left under another name.
  EXPECT_EQ(Snapshot(BakBackups()).size(), 3u);
  EXPECT_EQ(finder.Scripts().size(), 1u);
}

TEST_F(RelocationMoves, MoveIntoAMissingBakFolder) {
  MakeBackup(Backups(), kOne, "new");
  FakeFinder finder(home_);
  ASSERT_NE(MoveiTunesBackupToBak(kOne.c_str()), nullptr);
  EXPECT_EQ(qxtest::ReadFile(BakBackups() + "/" + kOne + "/Info.plist"), "info new");
}

// A move Finder does not carry out keeps the older bak copy where it was.
TEST_F(RelocationMoves, FailedMoveKeepsTheOlderCopy) {
  for (Mode mode : {Mode::Failing, Mode::Refusing}) {
    MakeBackup(Backups(), kOne, "new");
    MakeBackup(BakBackups(), kOne, "old");
    const auto before = Snapshot(home_);
    FakeFinder finder(home_, mode);
    EXPECT_EQ(MoveiTunesBackupToBak(kOne.c_str()), nullptr);
    EXPECT_EQ(finder.Scripts().size(), 1u);
    EXPECT_EQ(Snapshot(home_), before);
  }
}

TEST_F(RelocationMoves, NamesThatAreNotOneFolderTouchNothing) {
  MakeBackup(Backups(), kOne, "one");
  MakeBackup(BakBackups(), kTwo, "two");
  // What a name escaping the folders would reach.
  qxtest::WriteFile(home_ + "/Documents/letter.txt", "dear");
  qxtest::WriteFile(home_ + "/Library/Application Support/keep", "k");
  const auto before = Snapshot(home_);
  FakeFinder finder(home_);
  for (const char* name :
       {"", ".", "..", "../../../../Documents", "a/b", "/", "x/", "../MobileSyncBak"}) {
    EXPECT_EQ(MoveiTunesBackupToBak(name), nullptr) << name;
    EXPECT_EQ(RestoreiTunesBackupFromBak(name), nullptr) << name;
    EXPECT_FALSE(MoveiTunesDir(std::string(name), false)) << name;
    EXPECT_FALSE(MoveiTunesDir(std::string(name), true)) << name;
    EXPECT_FALSE(CopyiTunesDir(name)) << name;
    EXPECT_FALSE(CopyiTunesFiles(name, "Info.plist")) << name;
    EXPECT_FALSE(CopyiTunesFiles(kOne, name)) << name;
  }
  EXPECT_FALSE(MoveiTunesDir(std::string("a\0b", 3), false));
  EXPECT_TRUE(finder.Calls().empty());
  EXPECT_EQ(Snapshot(home_), before);
}

TEST_F(RelocationMoves, RestoreOneHeldByBothFolders) {
  MakeBackup(Backups(), kOne, "current");
  MakeBackup(BakBackups(), kOne, "moved");
  FakeFinder finder(home_);
  const char* result = RestoreiTunesBackupFromBak(kOne.c_str());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result, BakBackups() + "/" + kOne);
  EXPECT_EQ(qxtest::ReadFile(Backups() + "/" + kOne + "/Info.plist"), "info current");
  std::vector<std::string> restored;
  for (const auto& e : fs::directory_iterator(Backups())) {
    const std::string name = e.path().filename().string();
    if (name != kOne) restored.push_back(name);
  }
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      restored[0], std::regex(kOne + "-[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << restored[0];
  EXPECT_EQ(qxtest::ReadFile(Backups() + "/" + restored[0] + "/Info.plist"), "info moved");
  EXPECT_TRUE(fs::is_empty(BakBackups()));
}

TEST_F(RelocationMoves, RestoreOne) {
  MakeBackup(BakBackups(), kOne, "moved");
  fs::create_directories(Backups());
  FakeFinder finder(home_);
  const char* result = RestoreiTunesBackupFromBak(kOne.c_str());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result, BakBackups() + "/" + kOne);
  EXPECT_EQ(qxtest::ReadFile(Backups() + "/" + kOne + "/Info.plist"), "info moved");
  finder.SetMode(Mode::Refusing);
  MakeBackup(BakBackups(), kTwo, "two");
  EXPECT_EQ(RestoreiTunesBackupFromBak(kTwo.c_str()), nullptr);
  EXPECT_TRUE(fs::exists(BakBackups() + "/" + kTwo));
}

TEST_F(RelocationMoves, MoveAllUnderARefusingFinder) {
  MakeBackup(Backups(), kOne, "one");
  const auto before = Snapshot(home_);
  qxp::testing::ConsoleCapture console;
  FakeFinder finder(home_, Mode::Refusing);
  EXPECT_EQ(MoveAlliTunesBackupToBak(), nullptr);
  EXPECT_EQ(finder.ResetCount(), 2);
  EXPECT_EQ(finder.ListCount(), 3);
  EXPECT_EQ(finder.Scripts().size(), 3u);
  EXPECT_EQ(Snapshot(home_), before);
  const auto lines = console.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "ListiTunesBackup not authorized"), 3);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "open appleevent try again"), 2);
  for (const auto& call : finder.Calls()) {
    if (call.program != "/usr/bin/osascript") {
      EXPECT_EQ(call.program, "/usr/bin/tccutil");
      EXPECT_EQ(call.arguments, (std::vector<std::string>{"reset", "AppleEvents"}));
    }
  }
}

TEST_F(RelocationMoves, MoveAllOnceAllowedAfterTheReset) {
  MakeBackup(Backups(), kOne, "one");
  MakeBackup(Backups(), kTwo, "two");
  FakeFinder finder(home_, Mode::AllowedAfterReset);
  const char* result = MoveAlliTunesBackupToBak();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result, BakBackups());
  EXPECT_EQ(finder.ResetCount(), 1);
  EXPECT_EQ(finder.ListCount(), 2);
  EXPECT_FALSE(fs::exists(Backups()));
  EXPECT_EQ(qxtest::ReadFile(BakBackups() + "/" + kTwo + "/Info.plist"), "info two");
}

TEST_F(RelocationMoves, MoveAllMergesAnOlderBakFolder) {
  MakeBackup(Backups(), kOne, "new one");
  MakeBackup(Backups(), kTwo, "two");
  MakeBackup(BakBackups(), kOne, "old one");
  const std::string third = "ffffffffffffffffffffffffffffffff00000003";
  MakeBackup(BakBackups(), third, "three");
  qxtest::WriteFile(BakBackups() + "/short", "not a backup");
  FakeFinder finder(home_);
  ASSERT_NE(MoveAlliTunesBackupToBak(), nullptr);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(BakBackups()))
    names.insert(e.path().filename().string());
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names.count(kOne) + names.count(kTwo) + names.count(third), 3u);
  EXPECT_EQ(qxtest::ReadFile(BakBackups() + "/" + kOne + "/Info.plist"), "info new one");
  std::string dated;
  for (const std::string& n : names) {
    if (n != kOne && n != kTwo && n != third) dated = n;
  }
  EXPECT_TRUE(std::regex_match(dated, std::regex(kOne + "-[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}")))
      << dated;
  EXPECT_EQ(qxtest::ReadFile(BakBackups() + "/" + dated + "/Info.plist"), "info old one");
  // The numbered folder is gone with its short entry.
  std::set<std::string> bak;
  for (const auto& e : fs::directory_iterator(Bak())) bak.insert(e.path().filename().string());
  EXPECT_EQ(bak, std::set<std::string>{"Backup"});
}

// A listing of the older bak folder that a read error ends may have missed backups: the
// numbered folder stays with them instead of being removed.
TEST_F(RelocationMoves, MoveAllKeepsTheOlderFolderWhenItsListingBreaksOff) {
  MakeBackup(Backups(), kOne, "new one");
  MakeBackup(BakBackups(), kTwo, "old two");
  FakeFinder finder(home_);
  qxtest::BreakNextListingOf(BakBackups());
  ASSERT_NE(MoveAlliTunesBackupToBak(), nullptr);
  ASSERT_TRUE(qxtest::ListingWasBroken());
  EXPECT_EQ(qxtest::ReadFile(BakBackups() + "/" + kOne + "/Info.plist"), "info new one");
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(Bak())) {
    if (e.path().filename() != "Backup" && fs::exists(e.path() / kTwo / "Info.plist"))
      kept.push_back(e.path().filename().string());
  }
  ASSERT_EQ(kept.size(), 1u) << "the older backup is gone";
  EXPECT_EQ(qxtest::ReadFile(Bak() + "/" + kept[0] + "/" + kTwo + "/Info.plist"), "info old two");
}

TEST_F(RelocationMoves, FailedMoveAllPutsTheOlderBakFolderBack) {
  MakeBackup(Backups(), kOne, "new one");
  MakeBackup(BakBackups(), kTwo, "old");
  const auto before = Snapshot(home_);
  FakeFinder finder(home_, Mode::Failing);
  EXPECT_EQ(MoveAlliTunesBackupToBak(), nullptr);
  EXPECT_EQ(Snapshot(home_), before);
}

// A move Finder gave up half way leaves a folder where the older copy was; the older copy
// then cannot go back and stays under its numbered name, and the console says where.
TEST_F(RelocationMoves, OlderCopyThatCannotGoBackIsNamedOnTheConsole) {
  struct Case {
    const char* what;
    std::function<const char*()> move;
    std::string prefix;
    std::string place;  // where the older copy was
    std::string info;   // its Info.plist, relative to the older copy
  } cases[] = {
      {"one backup", [] { return MoveiTunesBackupToBak(kOne.c_str()); },
       "MoveiTunesBackupToBak could not put the older copy back to ", BakBackups() + "/" + kOne,
       "Info.plist"},
      {"all backups", [] { return MoveAlliTunesBackupToBak(); },
       "MoveAlliTunesBackupToBak could not put the older copy back to ", BakBackups(),
       kOne + "/Info.plist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_ + "/Library");
    MakeBackup(Backups(), kOne, "new");
    MakeBackup(BakBackups(), kOne, "old");
    qxp::testing::ConsoleCapture console;
    FakeFinder finder(home_, Mode::HalfMoving);
    EXPECT_EQ(c.move(), nullptr);
    std::string aside;
    const std::string start = c.prefix + c.place + "; it is at ";
    for (const std::string& line : console.Lines()) {
      if (line.rfind(start, 0) == 0) aside = line.substr(start.size());
    }
    if (aside.empty()) {
      ADD_FAILURE() << "no console line names the older copy";
      continue;
    }
    EXPECT_NE(aside, c.place);
    EXPECT_EQ(qxtest::ReadFile(aside + "/" + c.info), "info old");
    EXPECT_EQ(qxtest::ReadFile(Backups() + "/" + kOne + "/Info.plist"), "info new");
  }
}

TEST_F(RelocationMoves, MoveAllNeedsBackups) {
  FakeFinder finder(home_);
  EXPECT_EQ(MoveAlliTunesBackupToBak(), nullptr);  // no backup folder
  EXPECT_TRUE(finder.Calls().empty());
  fs::create_directories(Backups());
  EXPECT_EQ(MoveAlliTunesBackupToBak(), nullptr);  // an empty one gives no listing
  EXPECT_FALSE(fs::exists(Bak()));
}

TEST_F(RelocationMoves, RestoreAllIntoAMissingBackupFolder) {
  MakeBackup(BakBackups(), kOne, "one");
  fs::create_directories(Sync());
  FakeFinder finder(home_);
  EXPECT_TRUE(RestoreAlliTunesBackupFromBak());
  EXPECT_EQ(qxtest::ReadFile(Backups() + "/" + kOne + "/Info.plist"), "info one");
  EXPECT_FALSE(fs::exists(BakBackups()));
  finder.SetMode(Mode::Refusing);
  fs::remove_all(Backups());
  MakeBackup(BakBackups(), kOne, "one");
  EXPECT_FALSE(RestoreAlliTunesBackupFromBak());
}

TEST_F(RelocationMoves, RestoreAllEntryByEntry) {
  MakeBackup(Backups(), kOne, "current");
  MakeBackup(BakBackups(), kOne, "moved one");
  MakeBackup(BakBackups(), kTwo, "moved two");
  qxtest::WriteFile(BakBackups() + "/short", "stays");
  FakeFinder finder(home_);
  EXPECT_TRUE(RestoreAlliTunesBackupFromBak());
  EXPECT_EQ(qxtest::ReadFile(Backups() + "/" + kOne + "/Info.plist"), "info current");
  EXPECT_EQ(qxtest::ReadFile(Backups() + "/" + kTwo + "/Info.plist"), "info moved two");
  size_t dated = 0;
  for (const auto& e : fs::directory_iterator(Backups())) {
    const std::string n = e.path().filename().string();
    if (n.rfind(kOne + "-", 0) == 0) {
      ++dated;
      EXPECT_EQ(qxtest::ReadFile(e.path().string() + "/Info.plist"), "info moved one");
    }
  }
  EXPECT_EQ(dated, 1u);
  EXPECT_EQ(Snapshot(BakBackups()), (std::map<std::string, std::string>{{"short", "stays"}}));
  // Refused entries are reported one by one, and the call still succeeds.
  MakeBackup(BakBackups(), kTwo, "again");
  qxp::testing::ConsoleCapture console;
  finder.SetMode(Mode::Refusing);
  EXPECT_TRUE(RestoreAlliTunesBackupFromBak());
  const auto lines = console.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.rfind("RestoreAlliTunesBackupFromBak ", 0) == 0 &&
                                   l.find("failed!") != std::string::npos;
                          }),
            1);
}

TEST_F(RelocationMoves, RenameCounterIsProcessWide) {
  fs::create_directories(scratch_ / "a/x");
  fs::create_directories(scratch_ / "b/y");
  const std::optional<std::string> first = RenameFile(scratch_ / "a/x");
  const std::optional<std::string> second = RenameFile(scratch_ / "b/y");
  ASSERT_TRUE(first && second);
  const std::string n1 = first->substr((scratch_ / "a/x").size());
  const std::string n2 = second->substr((scratch_ / "b/y").size());
  EXPECT_LT(std::stoi(n1), std::stoi(n2));
  EXPECT_TRUE(fs::is_directory(*first));
  EXPECT_FALSE(RenameFile(scratch_ / "missing").has_value());
}

TEST_F(RelocationMoves, RenameCounterSkipsTakenNames) {
  fs::create_directories(scratch_ / "c");
  // Take the next few candidate names so the counter has to step over them.
  const std::optional<std::string> probe = RenameFile(scratch_ / "c");
  ASSERT_TRUE(probe);
  const int next = std::stoi(probe->substr((scratch_ / "c").size())) + 1;
  for (int i = next; i < next + 3; ++i)
    fs::create_directories(scratch_ / ("d" + std::to_string(i)));
  fs::create_directories(scratch_ / "d");
  const std::optional<std::string> renamed = RenameFile(scratch_ / "d");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(*renamed, scratch_ / ("d" + std::to_string(next + 3)));
}

// Two threads renaming at once still get different names.
TEST_F(RelocationMoves, RenameFromTwoThreads) {
  for (int i = 0; i < 20; ++i) {
    fs::create_directories(scratch_ / ("t/a" + std::to_string(i)));
    fs::create_directories(scratch_ / ("t/b" + std::to_string(i)));
  }
  std::vector<std::string> a, b;
  std::thread other([&] {
    for (int i = 0; i < 20; ++i)
      b.push_back(RenameFile(scratch_ / ("t/b" + std::to_string(i))).value_or(""));
  });
  for (int i = 0; i < 20; ++i)
    a.push_back(RenameFile(scratch_ / ("t/a" + std::to_string(i))).value_or(""));
  other.join();
  std::set<std::string> suffixes;
  for (int i = 0; i < 20; ++i) {
    suffixes.insert(a[i].substr((scratch_ / ("t/a" + std::to_string(i))).size()));
    suffixes.insert(b[i].substr((scratch_ / ("t/b" + std::to_string(i))).size()));
  }
  EXPECT_EQ(suffixes.size(), 40u);
}

}  // namespace
}  // namespace reloc
