/*
 * Answers questions about the process and its host through POSIX calls, and holds a file lock with
 * flock. The folder lookups build on each other: the single-instance path lies in the runtime
 * folder, which falls back to the temporary one. That path is only a name; the lock exists once
 * ExclusiveFileLock takes it.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace xfr::platform {

int32_t ProcessId() { return static_cast<int32_t>(getpid()); }

// The cut to 32 bits wraps after about 49.7 days, so compare two ticks by unsigned subtraction.
uint32_t TickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::string TempFolder() {
  const char* v = std::getenv("TMPDIR");
  std::string folder = (v != nullptr && *v != '\0') ? v : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string RuntimeFolder() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  // A folder that is set but not writable counts as absent.
  if (v != nullptr && *v != '\0' && access(v, W_OK) == 0) return v;
  return TempFolder();
}

ExclusiveFileLock::~ExclusiveFileLock() { Release(); }

bool ExclusiveFileLock::TryAcquire(const std::string& host_path) {
  // An earlier lock is given up first, even when the new attempt then fails.
  Release();
  int fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // flock locks belong to the open file description: a second description in this process conflicts
  // too, which is what a single-instance or per-object lock wants.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void ExclusiveFileLock::Release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

bool ProcessRunning(int64_t pid) {
  // kill treats zero and negative ids as process groups, and a larger id would be changed by the
  // cast.
  if (pid <= 0 || pid > INT32_MAX) return false;
  // Signal 0 only checks; EPERM means the process exists but belongs to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool IsTerminal(std::FILE* stream) { return stream != nullptr && ::isatty(::fileno(stream)) == 1; }

std::string SingleInstanceLockPath(const std::string& program_name) {
  return RuntimeFolder() + "/" + program_name + "-" + std::to_string(getuid()) + ".instance.lock";
}

}  // namespace xfr::platform
