#pragma once
// Named lock files that say who holds them. The lock is an open-file-description lock (fcntl OFD), so the
// kernel frees it the moment the holding process dies, and network file systems that carry POSIX locks
// (NFS, SMB with unix extensions) carry it between workstations. The file's content is the holder record;
// only a held file means anything: a file nobody holds is left-over clutter.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xfr::platform {

// Spare files for the locks of one folder, each held by this process from its creation to its removal. A
// lock taken through them is a spare, its holder record already written, linked under the lock's name; its
// release unlinks that name and keeps the spare. No file is created or freed per lock (a run takes one for
// every record it writes), and a reader never finds a new lock file still empty. Spares are named
// ".spare-<owner>-<n>", which no lock name can be; those of ended processes go when a new pool starts.
class LockFileSpares {
 public:
  LockFileSpares() = default;
  ~LockFileSpares();
  LockFileSpares(const LockFileSpares&) = delete;
  LockFileSpares& operator=(const LockFileSpares&) = delete;

  // The folder of the locks and a tag unique to this process among its users (workstation and process).
  void Open(const std::string& host_folder, const std::string& owner);
  bool is_open() const { return !folder_.empty(); }

 private:
  friend class HeldLockFile;
  struct Spare {
    int fd = -1;
    std::string path;
    size_t size = 0;  // of its holder record
  };
  // A free spare, made when none is; nothing when the folder cannot have one.
  std::optional<Spare> Take();
  void Give(Spare spare);
  void RemoveFree();

  std::string folder_;
  std::string owner_;
  std::vector<Spare> free_;
  int made_ = 0;
  bool linkable_ = true;  // false once the folder's file system refused a hard link
};

class HeldLockFile {
 public:
  HeldLockFile() = default;
  ~HeldLockFile();
  HeldLockFile(const HeldLockFile&) = delete;
  HeldLockFile& operator=(const HeldLockFile&) = delete;
  HeldLockFile(HeldLockFile&& other) noexcept;
  HeldLockFile& operator=(HeldLockFile&& other) noexcept;

  // Takes the lock without waiting and writes `holder` into the file. False when another holder has it;
  // false with *error set when the file cannot be created or locked at all. With `spares` (of the path's
  // folder) a free name is taken by linking a spare; a name already there is taken as without them.
  bool TryAcquire(const std::string& host_path, std::string_view holder, std::string* error,
                  LockFileSpares* spares = nullptr);
  // Removes the file while still holding it, then frees the lock; a lock not held does nothing.
  void Release();
  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  bool LinkSpare(const std::string& host_path, std::string_view holder, LockFileSpares* spares);

  int fd_ = -1;
  std::string path_;
  LockFileSpares* spares_ = nullptr;  // where the file goes back to on release, when it is a spare
  LockFileSpares::Spare spare_;
};

// The holder record of a lock file that somebody holds now (this process included); nothing when the file
// is missing or nobody holds it.
std::optional<std::string> LockHolder(const std::string& host_path);

// Removes the lock file when nobody holds it. True when it is gone (or was never there).
bool RemoveStaleLock(const std::string& host_path);

}  // namespace xfr::platform
