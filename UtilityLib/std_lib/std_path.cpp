#include "std_path.h"

#include <unistd.h>

#include "std_objc.h"
#include "std_str.h"

namespace {

void Format(std::string& path) {
  while (path.find('\\') != std::string::npos) STD_ReplaceAllA(path, "\\", "/");
  // One pass turns '///' into '//', so repeat until no pair is left.
  while (path.find("//") != std::string::npos) STD_ReplaceAllA(path, "//", "/");
}

void Format(std::wstring& path) {
  while (path.find(L'\\') != std::wstring::npos) STD_ReplaceAllW(path, L"\\", L"/");
  while (path.find(L"//") != std::wstring::npos) STD_ReplaceAllW(path, L"//", L"/");
}

template <typename Text>
void RemoveSlash(Text& path) {
  if (path.empty()) return;
  Format(path);
  if (path.size() >= 2 && path.back() == '/') path.pop_back();
}

template <typename Text>
void AddSlash(Text& path) {
  if (path.empty()) return;
  Format(path);
  if (path.size() >= 2 && path.back() != '/') path.push_back('/');
}

template <typename Text>
bool GetUpFolder(Text path, Text& folder) {
  Format(path);
  const auto slash = path.rfind('/');
  if (slash == Text::npos) return false;
  folder = path.substr(0, slash);
  return true;
}

template <typename Text>
Text GetName(Text path) {
  Format(path);
  const auto slash = path.rfind('/');
  if (slash == Text::npos) return Text();
  return path.substr(slash + 1);
}

}  // namespace

const char* STD_PATH_GetDefaultSeparatorA() { return "/"; }
const wchar_t* STD_PATH_GetDefaultSeparatorW() { return L"/"; }

void STD_PATH_FormatA(std::string& path) { Format(path); }
void STD_PATH_FormatW(std::wstring& path) { Format(path); }

bool STD_PATH_ExistA(std::string path) {
  Format(path);
  if (path.empty()) return false;
  return access(path.c_str(), F_OK) == 0;
}
bool STD_PATH_ExistW(std::wstring path) { return false; }

void STD_PATH_RemoveSlashA(std::string& path) { RemoveSlash(path); }
void STD_PATH_RemoveSlashW(std::wstring& path) { RemoveSlash(path); }
void STD_PATH_AddSlashA(std::string& path) { AddSlash(path); }
void STD_PATH_AddSlashW(std::wstring& path) { AddSlash(path); }

bool STD_PATH_GetUpFolderA(std::string path, std::string& folder) {
  return GetUpFolder(std::move(path), folder);
}
bool STD_PATH_GetUpFolderW(std::wstring path, std::wstring& folder) {
  return GetUpFolder(std::move(path), folder);
}

std::string STD_PATH_GetNameA(std::string path) { return GetName(std::move(path)); }
std::wstring STD_PATH_GetNameW(std::wstring path) { return GetName(std::move(path)); }

std::string STD_PATH_CombinedA(std::string first, const std::string& second) {
  std::string joined = first + "\\" + second;
  Format(joined);
  return joined;
}
std::wstring STD_PATH_CombinedW(std::wstring first, const std::wstring& second) {
  std::wstring joined = first + L"\\" + second;
  Format(joined);
  return joined;
}

std::string STD_PATH_GetExeDirA() {
  std::string path = STD_OBJC_GetCurrentAppPath();
  std::string folder;
  if (STD_PATH_GetUpFolderA(path, folder)) path = folder;
  Format(path);
  return path;
}
std::wstring STD_PATH_GetExeDirW() { return std::wstring(); }

int64_t STD_PATH_GetDriverByteSizeA(std::string path) {
  return STD_OBJC_PATH_GetHomeDiskFreeSpace();
}
int64_t STD_PATH_GetDriverByteSizeW(std::wstring path) { return 0; }

int STD_PATH_GetAllDriverPathA(std::vector<std::string>& drives) { return 0; }
int STD_PATH_GetAllDriverPathW(std::vector<std::wstring>& drives) { return 0; }
int STD_PATH_GetMaximumFreeSpaceDiskA(std::string& drive) { return 0; }
int STD_PATH_GetMaximumFreeSpaceDiskW(std::wstring& drive) { return 0; }

void STD_PATH_SplitA(const char* path, char* drive, char* dir, char* name, char* ext) {}
void STD_PATH_SplitW(const wchar_t* path, wchar_t* drive, wchar_t* dir, wchar_t* name,
                     wchar_t* ext) {}
