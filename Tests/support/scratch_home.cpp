// Linked into every test program: the program runs with HOME at a fresh scratch folder of its
// own, so that nothing a test does reaches the real home folder (the library derives the log
// folder, the backup folders and the scans' locations from HOME). Set before main, removed
// when the program ends. A process started from a test process (a fresh process of the same
// test, a program it runs) keeps what it was given.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kMarker = "QX_TEST_HOME";  // the scratch home of the test process above

class ScratchHome {
 public:
  ScratchHome() {
    if (getenv(kMarker) != nullptr) return;
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "qx_home_XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr) {
      std::perror("scratch home folder");
      std::_Exit(2);  // never fall back to the real home folder
    }
    path_ = pattern;
    owner_ = getpid();
    setenv("HOME", path_.c_str(), 1);
    setenv(kMarker, path_.c_str(), 1);
  }
  ~ScratchHome() {
    // Only the process that made it removes it (a forked child may run exit handlers too).
    if (path_.empty() || getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

 private:
  std::string path_;
  pid_t owner_ = 0;
};

ScratchHome g_scratchHome;

}  // namespace
