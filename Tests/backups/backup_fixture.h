// Backup trees made at test time (backup_config.ini files hold absolute paths), and the
// reports of a scan as comparable text rows.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "IBaseDevice.h"
#include "plistCpp/PlistValue.hpp"
#include "scratch_folder.h"

namespace backup_fixture {

using Keys = std::vector<std::pair<std::string, std::string>>;

// A fresh scratch folder, removed with everything in it at the end.
class TempTree {
 public:
  const std::string& root() const { return folder_.path(); }
  // root + "/" + relative.
  std::string Path(const std::string& relative) const;
  // Creates the folder with every missing level.
  void Dir(const std::string& relative) const;
  // Writes the file (creating its folders).
  void File(const std::string& relative, const std::string& bytes) const;
  // A property list in binary (default) or XML form.
  void Plist(const std::string& relative, const PlistDictionary& dictionary,
             bool binary = true) const;
  // An ini file: section "backup_info" with `keys`, then `extra` as written.
  void Ini(const std::string& relative, const Keys& keys, const std::string& extra = "") const;

 private:
  qxtest::ScratchFolder folder_;
};

// The binary property list of a dictionary (our own writer).
std::string BinaryPlist(const PlistDictionary& dictionary);

// One record as one line: path, mode, kind, name, serial, date, version, model, uuid,
// encrypted, size, account, brand, extra path.
std::string Row(IBaseDevice* record);

// Collects every report as a row and destroys the record; `onReport` (optional) decides the
// result given to the scan.
class Collector : public CDeviceConnectCallBack {
 public:
  int AppleDevCallback(int event, IBaseDevice* record, void* user) override;
  // The rows sorted (the scan's order is the listing's, which the file system chooses).
  std::vector<std::string> Sorted() const;

  std::vector<std::string> rows;
  std::vector<int> events;
  std::vector<void*> users;
  std::function<int(IBaseDevice*)> onReport;
};

}  // namespace backup_fixture
