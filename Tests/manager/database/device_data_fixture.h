// Test fixture helpers: a scratch folder holding "DeviceData.infor" built from
// Tests/fixtures/device_data.sql, and the executable path pointed into it so that the
// library's database instance opens that file.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "qxp_testing/process_overrides.h"

namespace qxtest {

class DeviceDataFolder {
 public:
  DeviceDataFolder() {
    char tmpl[] = "/tmp/qx-devicedata-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = tmpl;
  }
  ~DeviceDataFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  DeviceDataFolder(const DeviceDataFolder&) = delete;
  DeviceDataFolder& operator=(const DeviceDataFolder&) = delete;

  const std::string& Folder() const { return folder_; }
  std::string DbPath() const { return folder_ + "/DeviceData.infor"; }

  // Builds DeviceData.infor from the fixture SQL text; throws when SQLite refuses it.
  void BuildFromFixture() {
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/Tests/fixtures/device_data.sql");
    std::stringstream sql;
    sql << in.rdbuf();
    if (sql.str().empty()) throw std::runtime_error("fixture SQL missing");
    sqlite3* db = nullptr;
    if (sqlite3_open(DbPath().c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &err);
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("fixture SQL: " + message);
  }

  // Makes the library believe its executable lives in this folder.
  void BecomeExecutableFolder() const {
    qxp::testing::OverrideExecutablePath(folder_ + "/host-app");
  }

 private:
  std::string folder_;
};

}  // namespace qxtest
