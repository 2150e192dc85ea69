// Process and system functions of the STD_ group: run a shell command, start a program,
// run work on the global queue, end a process, look a process up by name, copy a file or
// folder, the home volume's free space and the running executable's path.
// None of them keeps state between calls or takes a lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Runs `command` through "/bin/sh -c". Returns -1 for a null command (nothing runs) and -2
// when no child could be made (no out-parameter is written); else 0, whatever the
// command's exit code. `outPid` receives the child's id. With `wait` the call blocks until
// the child ends and `outStatus` receives its raw wait status (exit code * 256), or -1 when
// no status could be collected (as when the process ignores SIGCHLD: the system then reaps
// the child itself); without `wait` `outStatus` receives 0 and the child is not reaped: the
// caller holds its pid.
// The command runs as written: a caller that pastes outside text into it quotes that text.
int STD_OBJC_System(const char* command, int* outPid, bool wait, int* outStatus);

// Starts the program at `launchPath` without a shell, with the one argument `argument`,
// the caller's environment, working folder and standard streams, and does not wait; the
// child is reaped when it ends (no zombie stays behind). True once started; false when it
// cannot be started (missing or not executable).
bool STD_OBJC_CreateProcess(std::string launchPath, std::string argument);

// Queues a task that calls fn(context) on the global queue and returns at once; with a null
// `fn` the task does nothing. The caller keeps `context` alive until `fn` has run.
void STD_OBJC_ExcuteAsyncTask(void (*fn)(void*), void* context);

// Queues a task that sends `pid` the terminate signal through "kill <pid>" in the shell and
// returns at once; nothing is reported. A pid of 0 or below does nothing (the shell would
// signal a whole process group, or every process).
void STD_OBJC_KillProcessByPid(int pid);

// True when a running process has exactly this short command name (case-sensitive; the
// table keeps 16 characters of a name, so longer names never match).
bool STD_OBJC_ProcessExist(std::string name);

// Copies the file or folder (with all it holds) at `source` to `target`, replacing what was
// at `target`. False, touching nothing, when either is null, nothing exists at `source`,
// `target` is `source` itself or a folder that holds it, or `target` lies inside the
// folder `source`; else the copy's success. The copy is made beside the target and takes
// its place only when complete: a failed copy leaves the old target as it was.
bool STD_OBJC_FILE_CopyFile(const char* source, const char* target);

// Free space of the home folder's volume in units of 1024 bytes (0 when unknown). Writes the
// total and free sizes, in bytes and in GB, as four console-log lines.
int64_t STD_OBJC_PATH_GetHomeDiskFreeSpace();

// Full path of the running executable; "" when there is none.
std::string STD_OBJC_GetCurrentAppPath();

// The UTF-8 text of a platform text; "" when there is none.
std::string toString(const char* text);
std::string toString(const std::optional<std::string>& text);
