/*
 * Answers questions about host files and folders, and changes them, through direct system calls,
 * with no state kept from one call to the next. The name searches build on each other: FirstMatch
 * filters what ListFolder returns through WildcardMatch, and EntryIgnoringCase tries the exact
 * name before it scans the same list. Failures come back as an empty result, false, -1, an errno
 * number or a Status with the system's text, depending on the method. An answer holds for the
 * moment of the call only, since another process may change the file right after.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstring>

namespace xfr::platform {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Walks both strings once and, on a mismatch, goes back to the last '*' instead of recursing.
// "*.XML" against "A.B.XML" first tries the dot after "A", fails at 'B', then lets the star grow
// until the second dot fits.
bool Match(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || Lower(p[pi]) == Lower(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      // The star starts out matching nothing. Only the latest one is remembered: an earlier star
      // already has its shortest run, and lengthening it could not help the rest.
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      // The star takes one more character of the name, and the pattern resumes just behind it.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The name is used up, so whatever pattern is left beyond stars is unmatched: "A?C" against "AC"
  // stops with 'C' left over and fails.
  return pi == p.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (Match(pattern, name)) return true;
  // Second trial for a name without a dot: "*.*" is cut to "*" and so takes "README", which the
  // first trial refuses for want of a dot.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return Match(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

std::vector<std::string> ListFolder(const std::string& host_folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(host_folder.empty() ? "." : host_folder.c_str());
  // A folder that cannot be opened gives the same empty list as one without entries.
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string EntryIgnoringCase(const std::string& host_folder, const std::string& name) {
  if (name.empty()) return "";
  // Without this first look, a folder holding both "740-E" and "740-e" would give "740-E" for
  // either spelling.
  if (PathExists((host_folder.empty() ? std::string(".") : host_folder) + "/" + name)) return name;
  std::string found;
  for (const std::string& entry : ListFolder(host_folder)) {
    // Equal lengths also keep the index into both strings in range below.
    if (entry.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = Lower(entry[i]) == Lower(name[i]);
    // Taking the smallest name makes the result independent of the listing order: of "aB" and
    // "Ab", a search for "AB" gives "Ab".
    if (same && (found.empty() || entry < found)) found = entry;
  }
  return found;
}

std::string FirstMatch(const std::string& host_pattern) {
  size_t slash = host_pattern.rfind('/');
  // A slash in first place is kept, so "/a*" searches "/" and not an empty folder name.
  std::string folder = slash == std::string::npos ? "." : host_pattern.substr(0, slash == 0 ? 1 : slash);
  std::string pattern = slash == std::string::npos ? host_pattern : host_pattern.substr(slash + 1);
  // A plain name is looked up as written, case included; only a pattern with wildcards goes
  // through the listing, which ignores case.
  if (pattern.find_first_of("*?") == std::string::npos) return PathExists(host_pattern) ? pattern : "";
  for (const std::string& name : ListFolder(folder)) {
    if (WildcardMatch(pattern, name)) return name;
  }
  return "";
}

bool PathExists(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& host_path) {
  struct stat st;
  // A folder counts as no file here and gives -1 too.
  if (::stat(host_path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t SecondsSinceChange(const std::string& host_path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link gives -1 even when it points to a regular
  // file.
  if (::lstat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const time_t now = ::time(nullptr);
  // A time stamp ahead of this clock counts as 0 seconds, which keeps -1 free to mean that there
  // is no file.
  return now > st.st_mtime ? static_cast<int64_t>(now - st.st_mtime) : 0;
}

int CopyHostFile(const std::string& source, const std::string& target) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st;
  if (::fstat(in, &st) != 0) {
    int err = errno;
    ::close(in);
    return err;
  }
  // The source's permission bits, less the umask, apply only when the target is created here; an
  // existing target keeps its own.
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return err;
  }
  char buffer[1 << 16];
  int err = 0;
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    // write may take fewer bytes than offered: if 40000 of 65536 go out, the next call starts at
    // offset 40000 with the remaining 25536.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += w;
    }
    if (err != 0) break;
  }
  ::close(in);
  // Some file systems report a failed write only at close, so its result counts, but it does not
  // replace an earlier error.
  if (::close(out) != 0 && err == 0) err = errno;
  return err;
}

Status CheckCanWrite(const std::string& host_path) {
  // Opened without O_TRUNC, so the content stays. O_NOCTTY keeps a terminal device at this path
  // from becoming the process's controlling terminal.
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  bool made = false;
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL makes `made` true only if this call created the file, so the unlink below does not
    // hit one that another process made in between.
    fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    made = fd >= 0;
  }
  if (fd < 0) return Status::Error(host_path + ": " + std::strerror(errno));
  ::close(fd);
  if (made) ::unlink(host_path.c_str());
  return Status::Ok();
}

Status MakeFolders(const std::string& host_folder) {
  // A name the system cannot take whole is refused as such, not created piecewise below it.
  if (host_folder.size() >= PATH_MAX) return Status::Error(host_folder.substr(0, 64) + "...: " + std::strerror(ENAMETOOLONG));
  if (IsFolder(host_folder)) return Status::Ok();
  // One step per component, each relative to the folder before it: the walk is linear in the path.
  int dir = ::open(host_folder.rfind('/', 0) == 0 ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Serves the error message only. Every component adds "/" and its name, so a relative "x/y" is
  // reported as "./x/y".
  std::string done = host_folder.rfind('/', 0) == 0 ? "" : ".";
  size_t i = 0;
  bool failed = dir < 0;
  while (!failed && i < host_folder.size()) {
    size_t next = host_folder.find('/', i);
    if (next == std::string::npos) next = host_folder.size();
    const std::string name = host_folder.substr(i, next - i);
    i = next + 1;
    // Leading, doubled and trailing slashes give empty components.
    if (name.empty()) continue;
    done += "/" + name;
    int rc;
    do rc = ::mkdirat(dir, name.c_str(), 0755);
    while (rc != 0 && errno == EINTR);
    // An existing entry is fine at this point; if it is not a folder, the openat below refuses it
    // with ENOTDIR.
    if (rc != 0 && errno != EEXIST) {
      failed = true;
      break;
    }
    const int child = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = child;
    // `dir` is now -1 on failure, which tells the cleanup below that no descriptor is left to
    // close.
    failed = dir < 0;
  }
  if (failed) {
    const std::string error = std::strerror(errno);
    if (dir >= 0) ::close(dir);
    return Status::Error(done + ": " + error);
  }
  ::close(dir);
  return Status::Ok();
}

Status SetReadOnly(const std::string& host_path, bool read_only) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return Status::Error(host_path + ": " + std::strerror(errno));
  // Clearing takes the write bit from everyone, setting returns it to the owner alone: 0666
  // becomes 0444 and then 0644.
  mode_t mode = read_only ? (st.st_mode & ~static_cast<mode_t>(0222)) : (st.st_mode | S_IWUSR);
  if (::chmod(host_path.c_str(), mode & 07777) != 0) return Status::Error(host_path + ": " + std::strerror(errno));
  return Status::Ok();
}

std::string WriteRefusal(const std::string& host_path) {
  // Asked of the system as this process's user: permissions, a file system mounted read-only, ACLs.
  const int wanted = IsFolder(host_path) ? W_OK | X_OK : W_OK;
  return ::access(host_path.c_str(), wanted) == 0 ? std::string() : std::string(std::strerror(errno));
}

// Looks at the permission bits alone, not at what this process may do, which is what WriteRefusal
// asks. A missing file is not read-only.
bool IsReadOnly(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

std::string NetworkFileSystemName(int64_t statfs_type) {
  // The magic numbers of linux/magic.h and of the file systems' own sources.
  struct Kind {
    int64_t type;
    const char* name;
  };
  static const Kind kKinds[] = {
      {0x6969, "nfs"},           {0x517B, "smb"},       {0xFF534D42, "cifs"}, {0xFE534D42, "smb2"},
      {0x65735546, "fuse"},      {0x5346414F, "afs"},   {0x73757245, "coda"}, {0x564C, "ncp"},
      {0x01021997, "9p"},        {0x00C36400, "ceph"},  {0x47504653, "gpfs"}, {0x0BD00BD0, "lustre"},
      {0x65735543, "fusectl"},   {0x013111A8, "ibrix"}, {0x19830326, "fhgfs"}, {0x6B414653, "kafs"},
  };
  for (const Kind& kind : kKinds) {
    if (kind.type == statfs_type) return kind.name;
  }
  return "";
}

std::string NetworkFileSystemOf(const std::string& host_path) {
  struct statfs info {};
  if (::statfs(host_path.c_str(), &info) != 0) return "";
  // Going through uint32_t stops sign extension where f_type is a signed 32-bit field: 0xFF534D42
  // (cifs) would turn negative and miss its entry.
  return NetworkFileSystemName(static_cast<int64_t>(static_cast<uint32_t>(info.f_type)));
}

}  // namespace xfr::platform
