#pragma once
// Settings files, registry and file utilities on the program's Windows-form paths.

#include <cstdint>
#include <string>

#include "environment/run_context.h"
#include "platform/registry.h"

namespace xfr {

class Environment;

// Private-profile read: at most size - 1 characters; empty when the file, section or key is missing (or
// the path is on an unmapped drive).
std::string ReadIni(Environment& env, const std::string& section, const std::string& key,
                    const std::string& file, int size);
// Private-profile write: changes only the key's line, creating section or file as needed. On failure shows
// message 90045 (%1 file, %2 key, %3 value) and answers false.
bool WriteIni(Environment& env, const std::string& section, const std::string& key, const std::string& file,
              const std::string& value);

// Registry of the host (root such as "HKEY_LOCAL_MACHINE"). A missing key or value gives std::monostate.
platform::RegistryValue ReadRegistry(Environment& env, const std::string& root, const std::string& key_path,
                                     const std::string& value_name);
// The text of a registry value: a number as decimal text, nothing as the empty text.
std::string RegistryText(const platform::RegistryValue& value);
bool WriteRegistry(Environment& env, const std::string& root, const std::string& key_path,
                   const std::string& value_name, const std::string& value);
bool WriteRegistry(Environment& env, const std::string& root, const std::string& key_path,
                   const std::string& value_name, int32_t value);
bool WriteRegistry(Environment& env, const std::string& root, const std::string& key_path,
                   const std::string& value_name, double value);

// True when a file or folder matches the path (wildcards allowed in the last component).
bool FileExists(Environment& env, const std::string& path);
// One trailing "\" is removed first; an empty path is false.
bool FolderExists(Environment& env, const std::string& path);
// The length, or -1 when the file does not exist.
int32_t FileLength(Environment& env, const std::string& path);
// Copies, overwriting; the error number (0 on success) goes to `error` and to the environment's last copy
// error.
void CopyFile(Environment& env, const std::string& source, const std::string& target, int* error);
// The character code of the first character of the current directory.
int CurrentDriveLetter(Environment& env);

// A file name in the archive's working folders: drive field + folder of the selector (0 LOG, 1 ELAB,
// 2 TMP, 3 CFG, other none) + "\" + base + user number as "000" (unless no_user_suffix) + extension.
std::string WorkFileName(const RunSettings& settings, const CurrentUser& user, int selector,
                         const std::string& base_name, const std::string& extension, bool no_user_suffix);

}  // namespace xfr
