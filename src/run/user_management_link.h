#pragma once
// The user-management operations of the environment services and the database connection, answered by
// the run's user-management session.

#include "environment/user_management_link.h"
#include "run/user_management_session.h"

namespace xfr {

// The fields of a program entry that the environment services read.
UserProgram ToUserProgram(const usermgmt::ProgramEntry& entry);

class SessionUserManagementLink : public UserManagementLink {
 public:
  explicit SessionUserManagementLink(UserManagementSession& session) : session_(session) {}

  std::optional<UserProgram> CurrentProgram() override;
  std::optional<UserProgram> ProcedureEntry(int procedure, int year) override;
  bool LockProgram(const std::string& key, int32_t id, const std::string& lock_file) override;
  bool UnlockProgram(const std::string& key) override;
  bool LockOpExclusive(const std::string& name) override;
  bool UnLockOpExclusive(const std::string& name) override;

 private:
  UserManagementSession& session_;
};

}  // namespace xfr
