/*
 * Gives the program its INI, registry and file operations on Windows-form paths. The INI and file
 * functions first turn the path into a host path through the environment; an empty result means
 * the path cannot be mapped and becomes that function's failure value. The registry functions pass
 * straight to the environment's registry, differing only in how they convert the value.
 * WorkFileName only composes text and touches no file.
 */
#include "environment/settings_files.h"

#include <cstdio>
#include <sstream>

#include "environment/environment.h"
#include "environment/messages.h"
#include "environment/text.h"
#include "platform/files.h"
#include "platform/ini_document.h"

namespace xfr {

std::string ReadIni(Environment& env, const std::string& section, const std::string& key, const std::string& file,
                    int size) {
  std::string host = env.HostPathOrEmpty(file);
  std::string text;
  if (host.empty() || size <= 0 || !platform::ReadWholeFile(host, &text).ok()) return "";
  std::string value = platform::IniDocument::Parse(text).Get(section, key).value_or("");
  // The size counts a closing zero as in a C buffer: size 100 keeps 99 characters, and size 1
  // gives the empty text.
  if (static_cast<int>(value.size()) > size - 1) value.resize(static_cast<size_t>(size - 1));
  return value;
}

bool WriteIni(Environment& env, const std::string& section, const std::string& key, const std::string& file,
              const std::string& value) {
  std::string host = env.HostPathOrEmpty(file);
  bool ok = false;
  if (!host.empty()) {
    std::string text;
    (void)platform::ReadWholeFile(host, &text);  // a missing file is created
    // The whole file is parsed, changed in memory and written back; with no file the document
    // starts from empty text.
    platform::IniDocument doc = platform::IniDocument::Parse(text);
    doc.Set(section, key, value);
    ok = platform::WriteWholeFile(host, doc.Text()).ok();
  }
  if (!ok) ShowMessage(env, 90045, file, key, value);
  return ok;
}

platform::RegistryValue ReadRegistry(Environment& env, const std::string& root, const std::string& key_path,
                                     const std::string& value_name) {
  return env.registry().Read(root, key_path, value_name);
}

std::string RegistryText(const platform::RegistryValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* n = std::get_if<uint32_t>(&value)) return std::to_string(*n);
  return "";
}

bool WriteRegistry(Environment& env, const std::string& root, const std::string& key_path,
                   const std::string& value_name, const std::string& value) {
  return env.registry().Write(root, key_path, value_name, value);
}

bool WriteRegistry(Environment& env, const std::string& root, const std::string& key_path,
                   const std::string& value_name, int32_t value) {
  // The value is stored as an unsigned 32-bit number, so -1 goes in as 4294967295.
  return env.registry().Write(root, key_path, value_name, static_cast<uint32_t>(value));
}

bool WriteRegistry(Environment& env, const std::string& root, const std::string& key_path,
                   const std::string& value_name, double value) {
  std::ostringstream text;
  // Fifteen significant digits without trailing zeros: 2.50 is stored as the text "2.5", not as a
  // number.
  text.precision(15);
  text << value;
  return env.registry().Write(root, key_path, value_name, TrimBlanks(text.str()));
}

bool FileExists(Environment& env, const std::string& path) {
  std::string host = env.HostPathOrEmpty(path);
  return !host.empty() && !platform::FirstMatch(host).empty();
}

bool FolderExists(Environment& env, const std::string& path) {
  if (path.empty()) return false;
  std::string p = path;
  // A lone "\" becomes empty here and is answered with false on the next line.
  if (p.back() == '\\') p.pop_back();
  if (p.empty()) return false;
  // "C:\" was cut to "C:" above; the backslash goes back on so that the root of the drive is
  // tested.
  if (p.size() == 2 && p[1] == ':') p += "\\";
  std::string host = env.HostPathOrEmpty(p);
  return !host.empty() && platform::IsFolder(host);
}

int32_t FileLength(Environment& env, const std::string& path) {
  std::string host = env.HostPathOrEmpty(path);
  if (host.empty()) return -1;
  return static_cast<int32_t>(platform::FileSize(host));
}

void CopyFile(Environment& env, const std::string& source, const std::string& target, int* error) {
  std::string from = env.HostPathOrEmpty(source);
  std::string to = env.HostPathOrEmpty(target);
  // A path that cannot be mapped counts as a missing file, and no copy is tried.
  int err = (from.empty() || to.empty()) ? ENOENT : platform::CopyHostFile(from, to);
  env.last_copy_error = err;
  if (error != nullptr) *error = err;
}

int CurrentDriveLetter(Environment& env) {
  const std::string& cwd = env.host().current_directory;
  // The cast keeps a byte above 127 from turning negative.
  return cwd.empty() ? 0 : static_cast<unsigned char>(cwd[0]);
}

std::string WorkFileName(const RunSettings& settings, const CurrentUser& user, int selector,
                         const std::string& base_name, const std::string& extension, bool no_user_suffix) {
  std::string folder;
  switch (selector) {
    case 0: folder = settings.LogPath; break;
    case 1: folder = settings.ElabPath; break;
    case 2: folder = settings.TmpPath; break;
    case 3: folder = settings.CfgPath; break;
    default: break;
  }
  std::string name = user.Drive + folder;
  // With drive "D:", folder "\LOG", base "IMPOR", user 7 and "TXT" the result is
  // "D:\LOG\IMPOR007.TXT". Selector 9 adds no folder, so "D:" becomes "D:\".
  if (name.empty() || name.back() != '\\') name += "\\";
  name += base_name;
  if (!no_user_suffix) name += ZeroPad(user.Number, 3);
  if (!extension.empty() && extension[0] != '.') name += ".";
  name += extension;
  return name;
}

}  // namespace xfr
