#pragma once
// The operation locks that a read with lock 400 takes and UnlockRecord releases. User management keeps
// them; the record operations only ask.

#include <cstdint>
#include <string>

namespace xfr::archive {

class OperationLocks {
 public:
  virtual ~OperationLocks() = default;
  // True when the lock of the record identity was taken for this process. prog and year name the program
  // whose locks are meant (0: this program); an empty archive means the current one.
  virtual bool TakeOperationLock(const std::string& identity, int32_t prog, int32_t year,
                                 const std::string& archive) = 0;
  // True when released (or when there was nothing to release).
  virtual bool ReleaseOperationLock(const std::string& identity, int32_t prog, int32_t year,
                                    const std::string& archive) = 0;
};

}  // namespace xfr::archive
