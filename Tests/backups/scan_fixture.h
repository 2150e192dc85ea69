// One home folder holding an iTunes/Finder backup folder, the products' settings files and
// own backups of every sort the scan distinguishes, with the rows a whole scan reports.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backup_fixture.h"
#include "qxp_testing/process_overrides.h"

namespace backup_fixture {

class ScanFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // Names of the iTunes/Finder backup folder's entries.
  static std::string Name(char letter, size_t length) { return std::string(length, letter); }

  // The rows of the iTunes/Finder listing, and of the own-backup scan, sorted by path.
  std::vector<std::string> ITunesRows() const;
  std::vector<std::string> OwnRows() const;
  std::vector<std::string> AllRows() const;

  // The edition test runs under the real executable name instead.
  bool overrideExecutable = true;
  TempTree tree;
  std::string home;
  std::string mobileSync;  // the iTunes/Finder backup folder
  std::string bakBackup;   // the bak backup folder beside it
  std::string ownRoot;     // "Own Backups", named by two settings files
};

}  // namespace backup_fixture
