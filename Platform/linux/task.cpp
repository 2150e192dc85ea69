// Running programs on Linux with posix_spawn. Nothing but exec runs in the child, so the
// runner is safe in a multithreaded process; every descriptor above standard error is
// closed in the child, so no pipe or socket of this process leaks into it.
#include "qxp/task.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>

extern char** environ;

namespace qxp {
namespace {

// argv for exec, built before the spawn; points into `args`, which must outlive it.
std::vector<char*> BuildArgv(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  if (args.empty()) {
    argv.push_back(const_cast<char*>(path.c_str()));
  } else {
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// Spawn attributes: the child starts with no blocked signals and SIGPIPE at its default,
// whatever this process has set for itself.
struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() {
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads both pipes until each reports end of file, whichever fills first.
void DrainPipes(int& outFd, int& errFd, std::string& out, std::string& err) {
  char buf[65536];
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[2];
    int count = 0;
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
    int ready = poll(fds, static_cast<nfds_t>(count), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      bool isOut = fds[i].fd == outFd;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        CloseFd(isOut ? outFd : errFd);
        continue;
      }
      (isOut ? out : err).append(buf, static_cast<size_t>(n));
    }
  }
  CloseFd(outFd);
  CloseFd(errFd);
}

// Reaps launched children: one thread polls a pidfd per child (and an eventfd that says a
// child was added) and waits for each child whose pidfd turns readable. Never destroyed.
class Reaper {
 public:
  static Reaper& Instance() {
    static Reaper* reaper = new Reaper;
    return *reaper;
  }

  // False when the child cannot be watched (no pidfd on this kernel); the caller reaps it.
  bool Watch(pid_t pid) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      added_.push_back({pid, fd});
    }
    uint64_t one = 1;
    while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    return true;
  }

 private:
  struct Child {
    pid_t pid;
    int fd;
  };

  Reaper() : wake_(eventfd(0, EFD_CLOEXEC)) {
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    std::vector<Child> children;
    for (;;) {
      std::vector<pollfd> fds{{wake_, POLLIN, 0}};
      for (const Child& c : children) fds.push_back({c.fd, POLLIN, 0});
      if (poll(fds.data(), static_cast<nfds_t>(fds.size()), -1) < 0) continue;
      if (fds[0].revents) {
        uint64_t count;
        while (read(wake_, &count, sizeof count) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(mu_);
        children.insert(children.end(), added_.begin(), added_.end());
        added_.clear();
      }
      std::vector<Child> running;
      for (size_t i = 0; i < children.size(); ++i) {
        bool ended = i + 1 < fds.size() && fds[i + 1].fd == children[i].fd && fds[i + 1].revents;
        if (ended && waitpid(children[i].pid, nullptr, WNOHANG) != 0) {
          close(children[i].fd);
        } else {
          running.push_back(children[i]);
        }
      }
      children.swap(running);
    }
  }

  int wake_;
  std::mutex mu_;
  std::vector<Child> added_;
};

}  // namespace

int WaitForChild(int pid) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(static_cast<pid_t>(pid), &status, 0);
    if (done == pid) return status;
    if (done < 0 && errno == EINTR) continue;
    return -1;
  }
}

TaskResult RunTask(const std::string& path, const std::vector<std::string>& args) {
  TaskResult result;
  std::vector<char*> argv = BuildArgv(path, args);
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    CloseFd(outPipe[0]);
    CloseFd(outPipe[1]);
    return result;
  }
  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa.actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, STDERR_FILENO + 1);
  SpawnAttr sa;
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &fa.actions, &sa.attr, argv.data(), environ);
  CloseFd(outPipe[1]);
  CloseFd(errPipe[1]);
  if (rc != 0) {
    CloseFd(outPipe[0]);
    CloseFd(errPipe[0]);
    return result;
  }
  result.started = true;
  DrainPipes(outPipe[0], errPipe[0], result.out, result.err);
  result.status = WaitForChild(pid);
  return result;
}

int SpawnTask(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv = BuildArgv(path, args);
  FileActions fa;
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, STDERR_FILENO + 1);
  SpawnAttr sa;
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &fa.actions, &sa.attr, argv.data(), environ);
  return rc == 0 ? static_cast<int>(pid) : -1;
}

int LaunchTask(const std::string& path, const std::vector<std::string>& args) {
  int pid = SpawnTask(path, args);
  if (pid <= 0) return pid;
  if (!Reaper::Instance().Watch(pid)) {
    // A kernel without pidfds: a waiting thread for this child alone.
    std::thread([pid] { WaitForChild(pid); }).detach();
  }
  return pid;
}

}  // namespace qxp
