#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/files.h"

namespace xfr::platform {
namespace {

constexpr char kSparePrefix[] = ".spare-";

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

bool PwriteAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A left-over file is emptied first, so that a reader never sees our record with the old one's tail. A
// fresh file is not truncated: on ext4 a truncation to zero makes the close flush the file's data to
// disk, and a lock file is removed before it is closed.
bool WriteAll(int fd, std::string_view text, off_t size) {
  if (size > 0 && ::ftruncate(fd, 0) != 0) return false;
  return PwriteAll(fd, text);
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

LockFileSpares::~LockFileSpares() { RemoveFree(); }

void LockFileSpares::RemoveFree() {
  for (Spare& spare : free_) {
    ::unlink(spare.path.c_str());
    ::close(spare.fd);
  }
  free_.clear();
}

void LockFileSpares::Open(const std::string& host_folder, const std::string& owner) {
  RemoveFree();
  folder_ = host_folder;
  owner_ = owner;
  linkable_ = true;
  for (const std::string& name : ListFolder(host_folder)) {
    if (name.compare(0, sizeof kSparePrefix - 1, kSparePrefix) == 0) (void)RemoveStaleLock(host_folder + "/" + name);
  }
}

std::optional<LockFileSpares::Spare> LockFileSpares::Take() {
  if (!linkable_ || folder_.empty()) return std::nullopt;
  if (!free_.empty()) {
    Spare spare = std::move(free_.back());
    free_.pop_back();
    return spare;
  }
  // A name still there is a live spare of a process with our tag before a restart: the next number does.
  for (int attempt = 0; attempt < 8; ++attempt) {
    Spare spare;
    spare.path = folder_ + "/" + kSparePrefix + owner_ + "-" + std::to_string(++made_);
    spare.fd = ::open(spare.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (spare.fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    if (SetLock(spare.fd, F_WRLCK)) return spare;
    ::unlink(spare.path.c_str());
    ::close(spare.fd);
    linkable_ = false;
    return std::nullopt;
  }
  return std::nullopt;
}

void LockFileSpares::Give(Spare spare) { free_.push_back(std::move(spare)); }

HeldLockFile::~HeldLockFile() { Release(); }

HeldLockFile::HeldLockFile(HeldLockFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), spares_(other.spares_), spare_(std::move(other.spare_)) {
  other.fd_ = -1;
  other.spares_ = nullptr;
}

HeldLockFile& HeldLockFile::operator=(HeldLockFile&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    spares_ = other.spares_;
    spare_ = std::move(other.spare_);
    other.fd_ = -1;
    other.spares_ = nullptr;
  }
  return *this;
}

bool HeldLockFile::LinkSpare(const std::string& host_path, std::string_view holder, LockFileSpares* spares) {
  std::optional<LockFileSpares::Spare> spare = spares->Take();
  if (!spare) return false;
  // The spare has no lock name yet: nobody reads it while its record changes.
  bool written = PwriteAll(spare->fd, holder) &&
                 (holder.size() >= spare->size || ::ftruncate(spare->fd, static_cast<off_t>(holder.size())) == 0);
  spare->size = written ? holder.size() : std::max(spare->size, holder.size() + 1);
  if (written && ::link(spare->path.c_str(), host_path.c_str()) == 0) {
    fd_ = spare->fd;
    path_ = host_path;
    spares_ = spares;
    spare_ = std::move(*spare);
    return true;
  }
  // A name already there is taken the ordinary way; a file system without hard links never uses spares.
  if (written && errno != EEXIST) spares->linkable_ = false;
  spares->Give(std::move(*spare));
  return false;
}

bool HeldLockFile::TryAcquire(const std::string& host_path, std::string_view holder, std::string* error,
                              LockFileSpares* spares) {
  Release();
  error->clear();
  if (spares != nullptr && LinkSpare(host_path, holder, spares)) return true;
  // A few passes cover a holder that removes the file between our open and our lock.
  for (int pass = 0; pass < 16; ++pass) {
    int fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      *error = host_path + ": " + std::strerror(errno);
      return false;
    }
    if (!SetLock(fd, F_WRLCK)) {
      int code = errno;
      // A holder whose lock was a spare keeps it locked after giving the name up: that file is no holder.
      bool named = (code == EAGAIN || code == EACCES) && StillNamed(fd, host_path);
      ::close(fd);
      if (named) return false;
      if (code == EAGAIN || code == EACCES) continue;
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
  if (spares_ != nullptr) {
    spares_->Give(std::move(spare_));
    spares_ = nullptr;
    spare_ = {};
  } else {
    ::close(fd_);
  }
  fd_ = -1;
  path_.clear();
}

std::optional<std::string> LockHolder(const std::string& host_path) {
  // A holder whose lock was a spare keeps the file locked after giving the name up: a file that lost its
  // name in between says nothing about the name, which is looked up again.
  for (int lookup = 0; lookup < 16; ++lookup) {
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
    bool named = !holder || StillNamed(fd, host_path);
    ::close(fd);
    if (named) return holder;
  }
  return std::nullopt;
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
