/*
 * Translates between drive-letter paths and host paths through one map from upper-case letter to
 * host folder. Set brings letter and folder into a fixed form, and both translations rely on it:
 * they join and cut paths at the folder's end without looking for a trailing slash.
 */
#include "platform/drive_map.h"

namespace xfr::platform {
namespace {
// ASCII letters only: 'd' (100) becomes 'D' (68), and other characters pass unchanged.
char UpperDrive(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

// "/srv/data/" is stored as "/srv/data", while a lone "/" stays. Setting a letter again replaces
// its folder.
void DriveMap::Set(char drive, std::string host_folder) {
  while (host_folder.size() > 1 && host_folder.back() == '/') host_folder.pop_back();
  drives_[UpperDrive(drive)] = std::move(host_folder);
}

bool DriveMap::Has(char drive) const { return drives_.count(UpperDrive(drive)) != 0; }

Status DriveMap::ToHost(std::string_view windows_path, std::string* host_path) const {
  if (windows_path.size() < 2 || windows_path[1] != ':') {
    return Status::Error("path without a drive letter: \"" + std::string(windows_path) + "\"");
  }
  auto it = drives_.find(UpperDrive(windows_path[0]));
  if (it == drives_.end()) {
    return Status::Error("drive " + std::string(1, UpperDrive(windows_path[0])) +
                         ": is not mapped in the host settings [Drives], path \"" + std::string(windows_path) + "\"");
  }
  std::string rest(windows_path.substr(2));
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  // A root folder adds nothing, as the rest brings its own slash: "D:\x" gives "/x", not "//x".
  std::string out = it->second == "/" ? "" : it->second;
  // "D:x" is taken from the drive's folder, as "D:\x" is.
  if (!rest.empty() && rest[0] != '/') out += '/';
  out += rest;
  if (out.empty()) out = "/";
  *host_path = out;
  return Status::Ok();
}

Status DriveMap::ToWindows(std::string_view host_path, std::string* windows_path) const {
  const std::pair<const char, std::string>* best = nullptr;
  for (const auto& entry : drives_) {
    const std::string& folder = entry.second;
    // The match must end at a slash or at the path's end, so "/srv/database" is not under
    // "/srv/data".
    bool under = folder == "/" ? !host_path.empty() && host_path[0] == '/'
                               : host_path.substr(0, folder.size()) == folder &&
                                     (host_path.size() == folder.size() || host_path[folder.size()] == '/');
    // The longest folder wins when mapped folders are nested; between equal ones the first letter
    // stays.
    if (under && (best == nullptr || folder.size() > best->second.size())) best = &entry;
  }
  if (best == nullptr) {
    return Status::Error("host path \"" + std::string(host_path) + "\" lies under no drive of the host settings");
  }
  std::string rest(host_path.substr(best->second == "/" ? 0 : best->second.size()));
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  *windows_path = std::string(1, best->first) + ":" + (rest.empty() ? "\\" : rest);
  return Status::Ok();
}

}  // namespace xfr::platform
