// A program with functions of its own under names the library exports (the three folder
// helpers of the relocation, as an application may well have them): the library's calls to
// its own functions stay inside it, so the relocation works as it does without them.
#include <gtest/gtest.h>

#include <atomic>

#include "relocation_fixture.h"

namespace {
std::atomic<int> gNamesakeCalls{0};
}  // namespace

// The program's own helpers, each failing, as a differently meant function of the same name.
bool RmFile(const std::string&) {
  ++gNamesakeCalls;
  return false;
}
bool CreateDir(const std::string&) {
  ++gNamesakeCalls;
  return false;
}
std::optional<std::string> RenameFile(const std::string&) {
  ++gNamesakeCalls;
  return std::nullopt;
}

namespace reloc {
namespace {

using qxp::testing::FakeFinder;

class RelocationNamesakes : public Home {};

// The move makes the bak folder (CreateDir), puts the older copy aside (RenameFile) and
// removes it once the move succeeded (RmFile).
TEST_F(RelocationNamesakes, ProgramsOwnHelpersDoNotReplaceTheLibrarys) {
  MakeBackup(Backups(), kOne, "new");
  MakeBackup(BakBackups(), kOne, "old");
  FakeFinder finder(home_);
  const char* result = MoveiTunesBackupToBak(kOne.c_str());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result, BakBackups());
  EXPECT_EQ(qxtest::ReadFile(BakBackups() + "/" + kOne + "/Info.plist"), "info new");
  EXPECT_EQ(Snapshot(BakBackups()).size(), 3u);  // the older copy is gone, not left aside

  MakeBackup(Backups(), kTwo, "two");
  fs::remove_all(Bak());
  EXPECT_NE(MoveAlliTunesBackupToBak(), nullptr);  // makes the missing MobileSyncBak
  EXPECT_TRUE(fs::is_directory(BakBackups() + "/" + kTwo));
  EXPECT_EQ(gNamesakeCalls.load(), 0);
}

}  // namespace
}  // namespace reloc
