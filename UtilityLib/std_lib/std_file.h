// File functions: open, size, list, read, write, delete, copy and rename files and folders.
// A-variants take UTF-8 paths; W-variants take wide paths and do nothing useful here.
// Every function reports failure by its result and never throws for a bad path.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// fopen(path, mode) on the path exactly as given; null when it cannot be opened.
FILE* STD_FILE_OpenA(std::string path, std::string mode);

// Makes sure a folder exists at path, creating every missing level (mode 0755).
// True when something (also a file) exists at the path afterwards; false for "".
bool STD_FILE_EnsureDirExistA(std::string path);

// Size in bytes of the regular file at path (taken exactly as given); 0 when it cannot be
// opened or is no regular file (a FIFO is not waited for). Sizes beyond INT_MAX are given
// as INT_MAX.
int STD_FILE_GetFileSizeA(std::string path);
int STD_FILE_CalcSizeA(std::string path);

// Lists folder, appending full paths ("folder/name") to files and folders and adding the
// lstat sizes of non-folder entries to total; with recursive, each subfolder is listed right
// after it is appended. Links are never followed. False when the folder cannot be listed.
bool STD_FILE_GetDirInfoA(std::string folder, std::vector<std::string>& files,
                          std::vector<std::string>& folders, long long& total, bool recursive);
// Total size of all non-folder entries below folder; 0 when it cannot be listed.
long long STD_FILE_GetDirSizeA(std::string folder);
// Appends every non-folder entry below folder, at any depth.
bool STD_FILE_GetDirFileListA(std::string folder, std::vector<std::string>& files);
// True when the folder holds no entry, or cannot be listed.
bool STD_FILE_IsDirEmptyA(std::string folder);

// Reads the whole regular file at path, to its end, into a new block of the bytes read + 1
// (the data, then a zero byte); the caller releases it with free. *length (when given)
// receives the number of bytes read. Null, with *length untouched, for a missing, empty,
// unreadable or non-regular file (a FIFO is not waited for), a read error, or more bytes
// than fit an int.
void* STD_FILE_ReadBufA(std::string path, int* length);

// Creates or empties the file at path and writes length bytes from data. True only when
// every byte was written and the file was flushed and closed without error. False, with
// nothing written, when path is no regular file (a FIFO, which would block, or a device).
bool STD_FILE_WriteBufA(std::string path, const void* data, int length);

// Removes the file, link or empty folder at path; true when it was removed.
bool STD_FILE_DeleteFileA(std::string path);

// Copies the bytes of the regular file source to target (created or replaced). False, with
// nothing touched, when source is missing or no regular file, when target and source are
// the same file, when target is no regular file (a FIFO, which would block, or a device),
// or (failIfExists) when something exists at target. False also when any
// read, write or close fails, e.g. on a full disk.
bool STD_FILE_CopyFileA(std::string source, std::string target, bool failIfExists);

// Removes whatever is at path with everything below it, going on past entries that cannot
// be removed; links are removed themselves. True when nothing exists at path afterwards.
bool STD_FILE_DeleteDirA(std::string path);
// Removes the folder at path only when it is empty; true when nothing exists there after.
bool STD_FILE_DeleteEmptyDirA(std::string path);

// Copies the folder tree source to target with the system's cp (recursive, no shell): into
// target under the source's name when target is an existing folder, else as target.
// *processId (when given) receives the copying child's id. Waits for the child. True when
// cp exited with 0 and something exists at target.
bool STD_FILE_CopyDirA(std::string source, std::string target, int* processId);

// Moves source to target (into it under the source's name when target is an existing
// folder). Nothing that stands at the destination is replaced: false then, on the same
// volume as across volumes. Across volumes the tree is copied and the source removed only
// after a complete copy. True when the paths are equal, or the move succeeded and target
// exists.
bool STD_FILE_RenameDirA(std::string source, std::string target);

// Does nothing; 0.
int STD_FILE_SHFileOperationA(int operation, const char* from, const char* to);

// SHA-1 digests. The digest text is the 20 digest bytes as 40 lower-case hex digits.
// A raw digest is a new array of 20 bytes (new unsigned char[20]) that the caller releases
// with delete[] through an unsigned char pointer. When the digest library fails, the text
// forms give "" and STD_FILE_CalcFileSha1A false, with no raw digest handed out.
//
// Digest of the length bytes at data. When digest is given it receives a raw digest and then,
// only then, *digestLength (when given) receives 20. "" with nothing stored for a negative
// length.
std::string STD_FILE_CalcSha1A(const void* data, int length, void** digest, int* digestLength);
// Digest text of every byte of text, zero bytes included.
std::string STD_FILE_CalcStringSha1A(std::string text);
// A backup's file id: the digest text of domain, "-" and the relative path, unchanged.
std::string STD_FILE_CalcDomainPathSha1A(std::string domain, std::string relativePath);
// Digest of the whole file at path (read with STD_FILE_ReadBufA): digest receives a raw
// digest and digestLength 20. False, with both untouched, when the file is missing,
// unreadable or empty, or the digest fails.
bool STD_FILE_CalcFileSha1A(std::string path, void*& digest, int& digestLength);

// Reads the text template folder/name (normalised) up to its first zero byte and, for i from
// 1 to count in that order, replaces every "$$i" by the i-th of the count const char*
// arguments (a null one counts as ""). Placeholders are plain text, so "$$1" also matches the
// start of "$$10", and text an argument brings in is searched by the later steps. "" when the
// file is missing, unreadable or empty.
std::string STD_FILE_LoadTextTempleteA(std::string folder, std::string name, int count, ...);

// Wide members: no file access on this platform; each returns a fixed value.
FILE* STD_FILE_OpenW(std::wstring path, std::wstring mode);  // null
bool STD_FILE_EnsureDirExistW(std::wstring path);            // false
int STD_FILE_GetFileSizeW(std::wstring path);                // 0
int STD_FILE_CalcSizeW(std::wstring path);                   // 0
bool STD_FILE_GetDirInfoW(std::wstring folder, std::vector<std::wstring>& files,
                          std::vector<std::wstring>& folders, long long& total,
                          bool recursive);                                             // false
long long STD_FILE_GetDirSizeW(std::wstring folder);                                   // 0
bool STD_FILE_GetDirFileListW(std::wstring folder, std::vector<std::wstring>& files);  // false
bool STD_FILE_IsDirEmptyW(std::wstring folder);                                        // true
void* STD_FILE_ReadBufW(std::wstring path, int* length);                               // null
bool STD_FILE_WriteBufW(std::wstring path, const void* data, int length);              // false
bool STD_FILE_DeleteFileW(std::wstring path);                                          // false
bool STD_FILE_CopyFileW(std::wstring source, std::wstring target, bool failIfExists);  // false
bool STD_FILE_DeleteDirW(std::wstring path);                                           // false
bool STD_FILE_DeleteEmptyDirW(std::wstring path);                                      // true
bool STD_FILE_CopyDirW(std::wstring source, std::wstring target, int* processId);      // false
// Moves nothing; true when both paths, normalised and without one trailing slash, are equal.
bool STD_FILE_RenameDirW(std::wstring source, std::wstring target);
int STD_FILE_SHFileOperationW(int operation, const wchar_t* from, const wchar_t* to);  // 0
// Computes and hands out the raw digest as STD_FILE_CalcSha1A does, but returns "".
std::wstring STD_FILE_CalcSha1W(const void* data, int length, void** digest, int* digestLength);
bool STD_FILE_CalcFileSha1W(std::wstring path, void*& digest, int& digestLength);  // false
std::wstring STD_FILE_LoadTextTempleteW(std::wstring folder, std::wstring name, int count,
                                        ...);  // ""

// Configuration file location: the path itself, unchanged.
std::string STD_PATH_InitConfigFileA(std::string path);
std::wstring STD_PATH_InitConfigFileW(std::wstring path);
