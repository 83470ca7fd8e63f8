#pragma once
// Test support: a temporary folder removed at the end of the test, and small file helpers.

#include <string>

namespace xfr::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// The folder of the source tree and of the build tree (from ctest, else the folders of this build).
std::string SourceDir();
std::string BinaryDir();

}  // namespace xfr::testing
