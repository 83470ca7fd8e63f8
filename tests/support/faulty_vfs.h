#pragma once
// Test support: an SQLite VFS that wraps the default one and fails the n-th write or sync of the database
// and journal files with an I/O or disk-full error, as a failing disk would. While an object lives it is
// the default VFS of the process, so every connection the code under test opens goes through it.

#include <sqlite3.h>

namespace xfr::testing {

class FaultyVfs {
 public:
  enum class Call { kWrite, kSync };
  FaultyVfs();
  ~FaultyVfs();
  FaultyVfs(const FaultyVfs&) = delete;
  FaultyVfs& operator=(const FaultyVfs&) = delete;

  // From now on the n-th call of that kind (1 = the next one) and every later one answers `code`
  // (SQLITE_IOERR_WRITE, SQLITE_FULL, SQLITE_IOERR_FSYNC, ...), until Heal.
  void FailFrom(Call call, int n, int code);
  void Heal();
  int failures() const { return failures_; }

  struct State;

 private:
  State* state_ = nullptr;  // the registered VFS and its fault
  sqlite3_vfs* base_ = nullptr;
  int failures_ = 0;
};

}  // namespace xfr::testing
