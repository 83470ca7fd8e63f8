#pragma once
// File and folder facts of the host, on host paths.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace xfr::platform {

// Windows wildcard match of one file name, without regard to ASCII case: '*' any run, '?' one character, and
// a pattern ending in ".*" also matches the name without any extension ("740-E.*" matches "740-E").
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The entry names of a folder in the order the folder lists them ("." and ".." left out).
std::vector<std::string> ListFolder(const std::string& host_folder);

// The entry of the folder named `name` as Windows finds it: the name as written when it is there, else the
// first in byte order of the entries that equal it without regard to ASCII case (a folder copied from a
// Windows share keeps the case its author typed). Empty when there is none.
std::string EntryIgnoringCase(const std::string& host_folder, const std::string& name);

// The first entry of the folder of the path whose name matches the path's last component.
// Empty when nothing matches.
std::string FirstMatch(const std::string& host_pattern);

bool PathExists(const std::string& host_path);  // a file or a folder
bool IsFolder(const std::string& host_path);
// The kind of network file system that holds the path ("nfs", "smb", "cifs", "fuse", ...), asked of the
// file system itself; empty for a local one or when the path cannot be asked.
std::string NetworkFileSystemOf(const std::string& host_path);
// The name of a network file system by its statfs type number; empty for any other.
std::string NetworkFileSystemName(int64_t statfs_type);
// The length in bytes, or -1 when the file does not exist.
int64_t FileSize(const std::string& host_path);
// Seconds since a regular file was last written, or -1 when there is none at the path.
int64_t SecondsSinceChange(const std::string& host_path);
// Copies, overwriting the target. 0 on success, else the errno of the failure.
int CopyHostFile(const std::string& source, const std::string& target);
// Whether the file can be written, asked without changing it: a file that is there is opened for writing
// and closed, a missing one made and removed at once. Not ok, with the reason, when it cannot.
Status CheckCanWrite(const std::string& host_path);
// Creates the folder and its missing parents.
Status MakeFolders(const std::string& host_folder);
// Why this process may not write the file (or create files in the folder), in the system's words; empty
// when it may.
std::string WriteRefusal(const std::string& host_path);
// The read-only attribute of a file: no write permission for anyone, or the owner's write permission back.
Status SetReadOnly(const std::string& host_path, bool read_only);
bool IsReadOnly(const std::string& host_path);

}  // namespace xfr::platform
