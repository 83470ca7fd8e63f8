/*
 * Small wrappers over POSIX calls give process facts and folders, and an flock lock built on one
 * descriptor. SingleInstanceLockPath builds its path from RuntimeFolder, which falls back to
 * TempFolder; a caller can pass that path to ExclusiveFileLock::TryAcquire and, when refused, read
 * the holder's text with LockFileText.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace xfr::platform {

int32_t ProcessId() { return static_cast<int32_t>(getpid()); }

uint32_t TickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; unsigned
  // subtraction of two counts still gives the right span across one wrap.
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
  if (v != nullptr && *v != '\0' && access(v, W_OK) == 0) return v;
  return TempFolder();
}

ExclusiveFileLock::~ExclusiveFileLock() { Release(); }

bool ExclusiveFileLock::TryAcquire(const std::string& host_path, const std::string& holder) {
  Release();
  error_.clear();
  int fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error_ = host_path + ": " + std::strerror(errno);
    return false;
  }
  // flock locks belong to the open file description: a second description in this process conflicts
  // too, which is what a single-instance or per-object lock wants.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // Who holds it is information only: a failed write leaves the lock as good.
  if (::ftruncate(fd, 0) == 0 && !holder.empty()) {
    (void)!::pwrite(fd, holder.data(), holder.size(), 0);
  }
  return true;
}

std::string LockFileText(const std::string& host_path) {
  std::string text;
  // An empty file is read up to 20 times with 10 ms between, some 190 ms in all; one that cannot
  // be opened ends the wait at once.
  for (int attempt = 0; attempt < 20 && text.empty(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buffer[1024];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n > 0) text.assign(buffer, static_cast<size_t>(n));
  }
  return text;
}

// The file and its text stay on disk, so text found there does not prove that the lock is held.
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
  if (pid <= 0 || pid > INT32_MAX) return false;
  // Signal 0 delivers nothing and only tests the id; EPERM means the process exists but this one
  // may not signal it.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool IsTerminal(std::FILE* stream) { return stream != nullptr && ::isatty(::fileno(stream)) == 1; }

std::string SingleInstanceLockPath(const std::string& program_name) {
  return RuntimeFolder() + "/" + program_name + "-" + std::to_string(getuid()) + ".instance.lock";
}

}  // namespace xfr::platform
