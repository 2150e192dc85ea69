// Path functions of the STD_ group. A path is a narrow UTF-8 text (or a wide text for the W
// members) with '/' as separator. STD_PATH_FormatA is the one normalisation: backslashes
// become slashes and every run of slashes becomes one; nothing else changes (leading and
// trailing slashes, '.', '..', case and relative paths stay).
//
// Functions taking the path by value normalise their own copy; a non-const reference is
// changed in place. Nothing here reports errors, throws for bad input or logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The separator, "/": a constant text.
const char* STD_PATH_GetDefaultSeparatorA();
const wchar_t* STD_PATH_GetDefaultSeparatorW();

// Normalises `path` in place; an empty path stays empty.
void STD_PATH_FormatA(std::string& path);
void STD_PATH_FormatW(std::wstring& path);

// True when something can be reached at the normalised path (a dangling link, an empty path
// or an unsearchable folder count as missing). The wide member is always false.
bool STD_PATH_ExistA(std::string path);
bool STD_PATH_ExistW(std::wstring path);

// Normalise in place, then remove or add one trailing '/' on paths of two characters or
// more: '/' and 'a' never gain or lose a slash; an empty path is left unchanged.
void STD_PATH_RemoveSlashA(std::string& path);
void STD_PATH_RemoveSlashW(std::wstring& path);
void STD_PATH_AddSlashA(std::string& path);
void STD_PATH_AddSlashW(std::wstring& path);

// Sets `folder` to the normalised path's text before its last '/' and returns true; returns
// false and leaves `folder` untouched when the path holds no '/'.
bool STD_PATH_GetUpFolderA(std::string path, std::string& folder);
bool STD_PATH_GetUpFolderW(std::wstring path, std::wstring& folder);

// The normalised path's text after its last '/'; "" when it ends with '/' or holds no '/'.
std::string STD_PATH_GetNameA(std::string path);
std::wstring STD_PATH_GetNameW(std::wstring path);

// `first` and `second` joined by exactly one '/', normalised ('a' and '' give 'a/').
std::string STD_PATH_CombinedA(std::string first, const std::string& second);
std::wstring STD_PATH_CombinedW(std::wstring first, const std::wstring& second);

// Folder of the running executable; "" when its path is unknown. The wide member is "".
std::string STD_PATH_GetExeDirA();
std::wstring STD_PATH_GetExeDirW();

// Free space of the home folder's volume in units of 1024 bytes; the path is not used.
// The wide member is 0.
int64_t STD_PATH_GetDriverByteSizeA(std::string path);
int64_t STD_PATH_GetDriverByteSizeW(std::wstring path);

// Drive lists do not exist here: 0, and the output is left untouched.
int STD_PATH_GetAllDriverPathA(std::vector<std::string>& drives);
int STD_PATH_GetAllDriverPathW(std::vector<std::wstring>& drives);
int STD_PATH_GetMaximumFreeSpaceDiskA(std::string& drive);
int STD_PATH_GetMaximumFreeSpaceDiskW(std::wstring& drive);

// Does nothing and writes no output.
void STD_PATH_SplitA(const char* path, char* drive, char* dir, char* name, char* ext);
void STD_PATH_SplitW(const wchar_t* path, wchar_t* drive, wchar_t* dir, wchar_t* name,
                     wchar_t* ext);
