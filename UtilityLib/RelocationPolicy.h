// What the iTunes-backup relocation may touch: which texts name a backup, and the shared copy
// folder "/tmp/Backup", which every user of the machine can reach. Internal to the
// relocation; the Finder scripting in BackupRelocation.cpp asks these before it acts.
#pragma once

#include <string>

namespace relocation {

// The copy folder. The application reads the copies there, so the shared path stays.
extern const char kCopyRoot[];  // "/tmp/Backup"

// True when `name` is one folder name: not null or empty, not "." or "..", and holding no
// '/' and no zero byte.
bool IsBackupName(const std::string& name);
bool IsBackupName(const char* name);

// Makes the copy folder ready for copies: made with mode 0700 when missing, made private
// again when it is ours with a wider mode. False, touching nothing, when it is a link or
// anything but a folder of the current user's own (another user may have planted it).
bool PrepareCopyRoot();

// A private folder at `path` inside the copy folder: made with mode 0700, or already there
// as a real folder of the current user's own (then made private again).
bool PrivateFolder(const std::string& path);

// Removes the copy folder with all it holds; true when it is gone (or was never there).
// False, touching nothing, when it is a link or not a folder of the current user's own.
bool RemoveCopyRoot();

}  // namespace relocation
