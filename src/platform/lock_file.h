#pragma once
// Named lock files that say who holds them. The lock is an open-file-description lock (fcntl OFD), so the
// kernel frees it the moment the holding process dies, and network file systems that carry POSIX locks
// (NFS, SMB with unix extensions) carry it between workstations. The file's content is the holder record;
// only a held file means anything: a file nobody holds is left-over clutter.

#include <optional>
#include <string>
#include <string_view>

namespace xfr::platform {

class HeldLockFile {
 public:
  HeldLockFile() = default;
  ~HeldLockFile();
  HeldLockFile(const HeldLockFile&) = delete;
  HeldLockFile& operator=(const HeldLockFile&) = delete;
  HeldLockFile(HeldLockFile&& other) noexcept;
  HeldLockFile& operator=(HeldLockFile&& other) noexcept;

  // Takes the lock without waiting and writes `holder` into the file. False when another holder has it;
  // false with *error set when the file cannot be created or locked at all.
  bool TryAcquire(const std::string& host_path, std::string_view holder, std::string* error);
  // Removes the file while still holding it, then frees the lock; a lock not held does nothing.
  void Release();
  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The holder record of a lock file that somebody holds now (this process included); nothing when the file
// is missing or nobody holds it.
std::optional<std::string> LockHolder(const std::string& host_path);

// Removes the lock file when nobody holds it. True when it is gone (or was never there).
bool RemoveStaleLock(const std::string& host_path);

}  // namespace xfr::platform
