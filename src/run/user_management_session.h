#pragma once
// The run's link to user management: the component, the program entry the run works under, and whether
// the program must be ended there at exit.

#include <memory>
#include <string>

#include "components/user_mgmt/user_management.h"
#include "environment/environment.h"

namespace xfr {

// Name of the step that ends the program in user management, in the exit sequence and the fatal shutdown.
inline constexpr const char* kEndUserProgramStep = "EndProgram";

struct UserManagementSession {
  UserManagementSession() = default;
  UserManagementSession(const UserManagementSession&) = delete;
  UserManagementSession& operator=(const UserManagementSession&) = delete;
  // A fatal shutdown after this run must not call into a session that no longer exists.
  ~UserManagementSession() {
    if (shutdown_env != nullptr) shutdown_env->shutdown_steps().Remove(kEndUserProgramStep);
  }

  std::unique_ptr<usermgmt::UserManagement> component;
  usermgmt::ProgramEntry program;  // the entry of "740" + TaxYear
  std::string program_key;         // "7402022"
  bool started = false;            // StartProgram succeeded (a start by login); EndProgram is due
  Environment* shutdown_env = nullptr;  // where the fatal-shutdown step was registered
};

}  // namespace xfr
