#pragma once
// Drive letters of the program's Windows-form paths mapped to host folders.

#include <map>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace xfr::platform {

class DriveMap {
 public:
  // Maps a drive letter (either case) to a host folder.
  void Set(char drive, std::string host_folder);
  bool Has(char drive) const;

  // "D:\STUDIO\2022\X" -> "<folder of D>/STUDIO/2022/X". A path without a drive letter, or on a drive that
  // is not mapped, is an error naming the path.
  Status ToHost(std::string_view windows_path, std::string* host_path) const;
  // The inverse: a host path under one of the mapped folders -> "D:\...". Error when none holds it.
  Status ToWindows(std::string_view host_path, std::string* windows_path) const;

  const std::map<char, std::string>& drives() const { return drives_; }

 private:
  std::map<char, std::string> drives_;  // upper-case letter -> folder without trailing '/'
};

}  // namespace xfr::platform
