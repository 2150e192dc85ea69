// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qxtest {

// The constructor makes the folder and the destructor removes it, so a path taken from this object
// is good only while the object lives. Copies are deleted because two owners would both remove the
// same folder.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X's in place, so the pattern is a writable array and holds the real
    // name afterwards.
    char pattern[] = "/tmp/qx_test_XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Replaces earlier content. A name inside a subfolder needs that subfolder to exist, as ofstream
  // makes none.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

}  // namespace qxtest
