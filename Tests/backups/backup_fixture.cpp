/*
 * Turns C++ values into backup folders on disk, and scan records back into text. The text,
 * property list and ini writers all end in File, which resolves its relative path through Path
 * against the one scratch folder. On the reading side the collector formats a record with Row and
 * then destroys it, so tests are left with plain strings to compare.
 */
#include "backup_fixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "plistCpp/Plist.hpp"

namespace backup_fixture {

namespace fs = std::filesystem;

std::string TempTree::Path(const std::string& relative) const { return folder_ / relative; }

void TempTree::Dir(const std::string& relative) const { fs::create_directories(Path(relative)); }

void TempTree::File(const std::string& relative, const std::string& bytes) const {
  qxtest::WriteFile(Path(relative), bytes);
}

std::string BinaryPlist(const PlistDictionary& dictionary) {
  std::vector<char> bytes;
  Plist::writePlistBinary(bytes, PlistValue(dictionary));
  return std::string(bytes.begin(), bytes.end());
}

void TempTree::Plist(const std::string& relative, const PlistDictionary& dictionary,
                     bool binary) const {
  std::vector<char> bytes;
  if (binary) {
    Plist::writePlistBinary(bytes, PlistValue(dictionary));
  } else {
    Plist::writePlistXML(bytes, PlistValue(dictionary));
  }
  File(relative, std::string(bytes.begin(), bytes.end()));
}

void TempTree::Ini(const std::string& relative, const Keys& keys, const std::string& extra) const {
  std::string text = "[backup_info]\n";
  // Pairs keep the order given and duplicates stay; {"isValid", "1"} becomes the line "isValid =
  // 1".
  for (const auto& [key, value] : keys) text += key + " = " + value + "\n";
  File(relative, text + extra);
}

std::string Row(IBaseDevice* record) {
  std::ostringstream row;
  row << record->GetDevicePath() << " | mode " << record->GetDeviceModel() << " | kind "
      << record->GetBackupSourceKind() << " | " << record->GetDeviceName() << " | "
      << record->GetDeviceSerial() << " | " << record->GetDeviceBackupDate() << " | "
      << record->GetiOSVersion() << " | " << record->GetDevicePhoneModel() << " | "
      << record->GetDeviceUUID() << " | " << (record->GetIsEncrypted() ? "encrypted" : "plain")
      << " | " << record->GetBackupAllFileSize() << " | " << record->GetWhatsAppAccount() << " | "
      << record->GetDeviceBrandName() << " | "
      << record->GetProtocolBackupPath(eBackupSourceProtocolApp);
  return row.str();
}

int Collector::AppleDevCallback(int event, IBaseDevice* record, void* user) {
  // The row must be taken before the delete below; onReport also still sees a live record, but
  // must not keep or delete it.
  rows.push_back(Row(record));
  events.push_back(event);
  users.push_back(user);
  const int result = onReport ? onReport(record) : 0;
  delete record;
  return result;
}

std::vector<std::string> Collector::Sorted() const {
  // Sorting a copy keeps rows[i], events[i] and users[i] on the same report.
  std::vector<std::string> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace backup_fixture
