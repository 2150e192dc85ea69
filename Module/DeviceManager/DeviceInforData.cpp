#include "DeviceInforData.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>

#include "IBaseDevice.h"
#include "qxp/process_info.h"
#include "std_path.h"

namespace {

const char* const kConfigDBFileName = "DeviceData.infor";
// How long a lookup waits for another connection's write lock.
constexpr int kBusyTimeoutMs = 1000;

#ifndef QX_DATA_DIR_FROM_LIBDIR
#define QX_DATA_DIR_FROM_LIBDIR "../share/qxdriver"
#endif

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The database installed with the library (<prefix>/share/qxdriver beside <prefix>/lib);
// "" when the library's folder is unknown or no database was installed there.
std::string InstalledDatabase() {
  std::string libFolder = qxp::LibraryFolder();
  if (libFolder.empty()) return std::string();
  std::string path = libFolder + "/" + QX_DATA_DIR_FROM_LIBDIR + "/" + kConfigDBFileName;
  return IsRegularFile(path) ? path : std::string();
}

// A prepared statement that is finalised on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (db != nullptr && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds `value` as text to parameter `index`; false when the statement is not usable.
  bool BindText(int index, const std::string& value) {
    return stmt_ != nullptr &&
           sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
  }
  // True when a row is ready to be read.
  bool StepRow() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_ROW; }
  // Column `index` of the current row; "" when it is null.
  std::string Text(int index) {
    const unsigned char* text = sqlite3_column_text(stmt_, index);
    if (text == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The first row of t_deviceinfo's Android rows for the pair; the pid condition only when a
// pid is given.
bool SelectAndroidRow(Statement& st, const std::string& vid, const std::string& pid) {
  if (!st.BindText(1, vid)) return false;
  if (!pid.empty() && !st.BindText(2, pid)) return false;
  return st.StepRow();
}

const char* AndroidRowSql(bool withPid, bool columns) {
  if (columns)
    return withPid ? "SELECT manufacturer, model, alias FROM t_deviceinfo"
                     " WHERE vid = ?1 AND pid = ?2 AND osplatform = 1"
                   : "SELECT manufacturer, model, alias FROM t_deviceinfo"
                     " WHERE vid = ?1 AND osplatform = 1";
  return withPid ? "SELECT 1 FROM t_deviceinfo WHERE vid = ?1 AND pid = ?2 AND osplatform = 1"
                   " LIMIT 1"
                 : "SELECT 1 FROM t_deviceinfo WHERE vid = ?1 AND osplatform = 1 LIMIT 1";
}

}  // namespace

CDeviceInforData* CDeviceInforData::GetInstance() {
  // Constructed once, even when threads race to the first call, and deliberately never
  // destroyed: the "androidQueue" worker can still be asking while the process exits.
  static CDeviceInforData* const m_DeviceInforData = new CDeviceInforData();
  return m_DeviceInforData;
}

CDeviceInforData::CDeviceInforData() : mpDB(nullptr) { OpenDB(); }

CDeviceInforData::CDeviceInforData(const std::string& dbPath) : mpDB(nullptr) { OpenPath(dbPath); }

CDeviceInforData::~CDeviceInforData() {
  if (mpDB != nullptr) sqlite3_close(mpDB);
}

void CDeviceInforData::OpenDB() {
  // The application's own database beside its executable comes first; an application that
  // ships none reads the one installed with the library. Without either, the open below
  // creates an empty database beside the executable.
  std::string path = STD_PATH_GetExeDirA() + "/" + kConfigDBFileName;
  if (!IsRegularFile(path)) {
    std::string installed = InstalledDatabase();
    if (!installed.empty()) path = installed;
  }
  OpenPath(path);
}

void CDeviceInforData::OpenPath(const std::string& path) {
  if (mpDB != nullptr) {
    sqlite3_close(mpDB);
    mpDB = nullptr;
  }
  // Read-write with create, as the plain open call does; the full mutex makes one
  // connection serve the listener's queue and the application's threads together.
  int rc =
      sqlite3_open_v2(path.c_str(), &mpDB,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::fputs("open DeviceData fail", stdout);
    std::fflush(stdout);
    return;
  }
  // Another program writing the database holds it for a moment: a lookup waits that out
  // instead of answering "no phone" for a phone plugged in meanwhile.
  sqlite3_busy_timeout(mpDB, kBusyTimeoutMs);
}

bool CDeviceInforData::CheckDeviceIsAndroidDevice(std::string vid, std::string pid) {
  Statement st(mpDB, AndroidRowSql(!pid.empty(), false));
  return SelectAndroidRow(st, vid, pid);
}

void CDeviceInforData::SelectAndroidDeviceManuAndModle(std::string vid, std::string pid,
                                                       IBaseDevice* device) {
  Statement st(mpDB, AndroidRowSql(!pid.empty(), true));
  if (!SelectAndroidRow(st, vid, pid) || device == nullptr) return;
  std::string model = st.Text(1);
  std::string alias = st.Text(2);
  if (!alias.empty())
    device->SetPhoneModel(alias);
  else if (!model.empty())
    device->SetPhoneModel(model);
}

void CDeviceInforData::GetAndroidDeviceData(std::string vid, std::string pid, IBaseDevice* device) {
  if (device != nullptr) SelectAndroidDeviceManuAndModle(vid, pid, device);
}

std::string CDeviceInforData::GetManufactor(std::string vid) {
  if (vid.empty()) return std::string();
  Statement st(mpDB, "SELECT manufacturer FROM t_devicebaseinfo WHERE vid = ?1");
  if (!st.BindText(1, vid) || !st.StepRow()) return std::string();
  return st.Text(0);
}

void CDeviceInforData::SelectAndroidDeviceDriverUrl(std::string, std::string, IBaseDevice*) {}

void CDeviceInforData::SelectAndroidDeviceInstallDriverName(IBaseDevice*) {}
