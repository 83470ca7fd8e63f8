#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace xfr::platform {
namespace {

bool SetLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when the path still names the file behind fd: a holder that released it in between has removed the
// file, and a lock on the removed file would lock nothing. *size is the file's length.
bool StillNamed(int fd, const std::string& path, off_t* size = nullptr) {
  struct stat by_fd {};
  struct stat by_path {};
  if (::fstat(fd, &by_fd) != 0 || ::stat(path.c_str(), &by_path) != 0) return false;
  if (size != nullptr) *size = by_fd.st_size;
  return by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

// A left-over file is emptied first, so that a reader never sees our record with the old one's tail. A
// fresh file is not truncated: on ext4 a truncation to zero makes the close flush the file's data to
// disk, and a lock file is removed before it is closed.
bool WriteAll(int fd, std::string_view text, off_t size) {
  if (size > 0 && ::ftruncate(fd, 0) != 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

}  // namespace

HeldLockFile::~HeldLockFile() { Release(); }

HeldLockFile::HeldLockFile(HeldLockFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

HeldLockFile& HeldLockFile::operator=(HeldLockFile&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

bool HeldLockFile::TryAcquire(const std::string& host_path, std::string_view holder, std::string* error) {
  Release();
  error->clear();
  // A few passes cover a holder that removes the file between our open and our lock.
  for (int pass = 0; pass < 16; ++pass) {
    int fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      *error = host_path + ": " + std::strerror(errno);
      return false;
    }
    if (!SetLock(fd, F_WRLCK)) {
      int code = errno;
      ::close(fd);
      if (code == EAGAIN || code == EACCES) return false;
      *error = host_path + ": " + std::strerror(code);
      return false;
    }
    off_t size = 0;
    if (!StillNamed(fd, host_path, &size)) {
      ::close(fd);
      continue;
    }
    if (!WriteAll(fd, holder, size)) {
      *error = host_path + ": " + std::strerror(errno);
      ::unlink(host_path.c_str());
      ::close(fd);
      return false;
    }
    fd_ = fd;
    path_ = host_path;
    return true;
  }
  *error = host_path + ": the lock file keeps being replaced";
  return false;
}

void HeldLockFile::Release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

std::optional<std::string> LockHolder(const std::string& host_path) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> holder;
  // A new holder locks first and writes its record just after: give it a moment to appear.
  for (int pass = 0; pass < 100; ++pass) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) break;
    std::string text = ReadAll(fd);
    if (!text.empty() || pass == 99) {
      holder = std::move(text);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(fd);
  return holder;
}

bool RemoveStaleLock(const std::string& host_path) {
  int fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  bool removed = false;
  if (SetLock(fd, F_WRLCK)) {
    removed = !StillNamed(fd, host_path) || ::unlink(host_path.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace xfr::platform
