#pragma once
// Test support: a user-management link with fixed program entries and locks that are granted or refused.

#include <map>
#include <optional>
#include <string>

#include "environment/user_management_link.h"

namespace xfr::testing {

// Entries by procedure; program locks granted unless `refuse_locks`; every call is counted.
class FixedUsers : public UserManagementLink {
 public:
  std::optional<UserProgram> current;
  std::map<int, UserProgram> procedures;
  bool refuse_locks = false;
  int locks = 0, unlocks = 0;
  std::string last_lock;

  std::optional<UserProgram> CurrentProgram() override { return current; }
  std::optional<UserProgram> ProcedureEntry(int procedure, int) override;
  bool LockProgram(const std::string& key, int32_t id, const std::string& lock_file) override;
  bool UnlockProgram(const std::string& key) override;
  bool LockOpExclusive(const std::string& name) override;
  bool UnLockOpExclusive(const std::string& name) override;
};

}  // namespace xfr::testing
