#pragma once
// The start of the run in user management: by login when the command line gives no user number, else for
// the given user. Fatal conditions end the run through the fatal shutdown (messages 95158, 95184, 95185).

#include <functional>
#include <string>

namespace xfr {

class Environment;
struct Transfer;

// What a successful start goes on with. The driver wires them; a hook left empty is skipped.
struct UserStartHooks {
  std::function<void(Transfer&)> ApplyStartupEnvironment;  // takes over the archive drive of the entry
  std::function<void(Transfer&)> StartTimingLog;
  std::function<void(Transfer&)> CreateArchiveComponent;
};

enum class UserStart {
  kStarted,      // the current user is known; the hooks ran
  kNotLoggedIn,  // the login did not succeed: user number 0, nothing is to be transferred
  kRefused,      // message 95183, 95052 or a refused StartProgram was shown; the run ends
};

// Identifies this program to user management.
inline constexpr const char* kUserManagementCallerCode = "220740";

// "740" + the tax year: the program entry this run works under.
std::string ReturnProgramKey();

// Starts the run in user management and fills the current-user record; a start by login registers
// EndProgram in the exit sequence and the fatal shutdown.
UserStart StartInUserManagement(Transfer& transfer, const UserStartHooks& hooks);

// The data folder of a start by number: the drive that "DrvUte.ini" ([Drive] DbUtenti) or else
// "drvArc.ini" ([Drive] ArchiviUNC) names, both in the first folder of the current directory, followed by
// that folder; the current directory's own drive when neither names one.
std::string UserDataPathForNumber(Environment& env);

// Ends the program in user management when the start registered it (warning on a refusal).
void EndUserProgram(Transfer& transfer);

}  // namespace xfr
