#pragma once
// Locks on returns and records. Before a return is changed its root record is read with lock 400, which
// takes an operation lock named after the record in user management; a return another user holds is left
// alone. Also the allocation of a new movement number under lock.

#include <cstdint>
#include <string>

#include "archive/operation_locks.h"
#include "archive/record_operations.h"
#include "components/user_mgmt/user_management.h"

namespace xfr {
class Environment;
struct RunFlags;
}

namespace xfr::archive {

// Status of LockOrCreateReturn when the new return was inserted but could not be read back with its lock.
inline constexpr int16_t kStatusInsertedNotLocked = 999;

// The operation locks, kept as lock files of user management.
class UserManagementLocks : public OperationLocks {
 public:
  UserManagementLocks(Environment& env, RunFlags& flags, records::TableAreas& areas);

  // The component and this program's own code ("740" + tax year). Until attached every lock is refused.
  void Attach(usermgmt::UserManagement* component, std::string own_program);
  // Where the current archive number is read (the record operations).
  void SetArchiveSource(const RecordOperations* ops) { ops_ = ops; }

  // The lock name of the current table's record identity; empty when the program of (prog, year) is not
  // known to user management or nothing is attached.
  std::string LockName(const std::string& identity, int32_t prog, int32_t year, const std::string& archive);

  // Refused: message 95255 naming the holder, unless archive errors are suppressed.
  bool TakeOperationLock(const std::string& identity, int32_t prog, int32_t year,
                         const std::string& archive) override;
  // Refused with an error text: message 95158, which ends the run.
  bool ReleaseOperationLock(const std::string& identity, int32_t prog, int32_t year,
                            const std::string& archive) override;

 private:
  int16_t LockTable() const;

  Environment& env_;
  RunFlags& flags_;
  records::TableAreas& areas_;
  usermgmt::UserManagement* component_ = nullptr;
  std::string own_program_;
  const RecordOperations* ops_ = nullptr;
};

// Reads the current table's record by key 1 with its lock, or creates it (the caller makes the root table
// current). 0 existed and locked; 4 created and locked; 999 created, not locked; 84 held by another user
// (the area then holds a new empty record without position); other: the failed read's or insert's status.
// Archive errors are suppressed while it works and not afterwards, whatever the flag was before.
int16_t LockOrCreateReturn(RecordOperations& ops, RunFlags& flags, int32_t prog, int32_t year,
                           const std::string& archive);
int16_t UnlockReturnRecord(RecordOperations& ops, int32_t prog, int32_t year, const std::string& archive);

// Inserts and locks the current table's record (as the area holds it) with the next free key by key k, then
// releases the lock: the key is the prefix followed by the movement number after the highest one below the
// search key (the prefix and `movement_length` nines). Another process inserting the same key first makes
// it try the next one. When the record cannot be reserved, message 90034 asks whether to go on; No ends the
// run.
void NextMovementNumber(RecordOperations& ops, RunFlags& flags, Environment& env, const std::string& search_key,
                        const std::string& prefix, int segment_count, int movement_length, int16_t k);

// Gives table t (made the current table) the movement number after the highest one of the current return's
// records of t (1 when it has none), by the same rule as NextMovementNumber; a new record built afterwards
// carries it. Nothing for a table whose key has no movement part.
void SetNextMovementNumber(RecordOperations& ops, RunFlags& flags, int16_t t);

}  // namespace xfr::archive
