/*
 * Paths of installed files are derived from the running executable: /opt/x/bin/app gives
 * /opt/x/bin, then /opt/x/share/xfrcont. A step that fails yields an empty string, which the two
 * lookups ending in Or turn into the caller's built-in path.
 */
#include "platform/installed_paths.h"

#include <unistd.h>

#include <climits>

#include "platform/files.h"

namespace xfr::platform {
namespace {

// The folder part of a path, without the trailing '/'.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ExecutableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  return FolderOf(std::string(path, static_cast<size_t>(length)));
}

std::string InstalledDataFolder() {
  const std::string bin = ExecutableFolder();
  if (bin.empty()) return "";
  // bin/../share/xfrcont, written without the "..": messages and printed defaults name a plain path.
  const std::string prefix = FolderOf(bin);
  // For a program in /bin the prefix is "/" itself; dropping it gives /share/xfrcont rather than
  // //share/xfrcont.
  const std::string data = (prefix == "/" ? "" : prefix) + "/share/xfrcont";
  return IsFolder(data) ? data : "";
}

std::string InstalledOr(const std::string& part, const std::string& built_in) {
  const std::string data = InstalledDataFolder();
  if (data.empty()) return built_in;
  const std::string path = part.empty() ? data : data + "/" + part;
  return PathExists(path) ? path : built_in;
}

std::string SiblingProgramOr(const std::string& name, const std::string& built_in) {
  const std::string bin = ExecutableFolder();
  if (bin.empty()) return built_in;
  const std::string path = bin + "/" + name;
  return access(path.c_str(), X_OK) == 0 ? path : built_in;
}

}  // namespace xfr::platform
