// Temporary declarations until the relocation functions land.
#pragma once
extern "C" {
bool IsMajaveOS();
const char* GetDefualtiTunesBackupDir();
}
