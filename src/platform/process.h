#pragma once
// Process facts of the host: id, monotonic tick count, temporary folder, single-instance lock.

#include <cstdint>
#include <cstdio>
#include <string>

namespace xfr::platform {

int32_t ProcessId();
// Milliseconds from an arbitrary start, monotonic.
uint32_t TickCount();
// $TMPDIR, else /tmp; no trailing '/'.
std::string TempFolder();
// $XDG_RUNTIME_DIR, else the temporary folder.
std::string RuntimeFolder();

// An exclusive lock on a file, held until the object dies or the process ends (the kernel releases it
// when the process is killed).
class ExclusiveFileLock {
 public:
  ExclusiveFileLock() = default;
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  // False when another open file description holds it (another process, or another lock object), or
  // when the file cannot be opened (then error() says why). Once held, the file holds `holder`, so that
  // a process refused can tell who holds it (LockFileText).
  bool TryAcquire(const std::string& host_path, const std::string& holder = "");
  // Why the last TryAcquire could not even try; empty when the lock was merely held by another.
  const std::string& error() const { return error_; }
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string error_;
};

// What an exclusive lock's holder wrote into its file; empty when the file is missing or empty. A holder
// that has just taken the lock may not have written yet: the file is read again for a moment then.
std::string LockFileText(const std::string& host_path);

// This workstation's name; empty when the system does not say.
std::string HostName();

// Whether a process of this workstation with that id exists (it may be another program that took the id).
bool ProcessRunning(int64_t pid);

// True when the stream is a terminal (a status line then makes sense on it).
bool IsTerminal(std::FILE* stream);

// The lock that keeps a second instance of a program for the same user from running.
std::string SingleInstanceLockPath(const std::string& program_name);

}  // namespace xfr::platform
