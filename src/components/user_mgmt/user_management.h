#pragma once
// The user-management component: users, their programs, the program entries (drives and paths of every
// program and procedure of the suite) and the locks that keep users out of each other's way. Its data is
// the store of user_store.h in the data folder given to Initialize; its locks are the lock files of
// lock_names.h, freed by the system when the holding process dies.
//
// Operations answer true/false or an empty value; LastError says why the last one failed.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "components/user_mgmt/user_records.h"
#include "components/user_mgmt/user_store.h"
#include "platform/lock_file.h"

namespace xfr::usermgmt {

// Temporary users take the numbers 1 to this.
inline constexpr int16_t kHighestTemporaryUser = 99;

class UserManagement {
 public:
  UserManagement() = default;
  // Gives up whatever this object still holds: program sessions, locks, its temporary user.
  ~UserManagement();
  UserManagement(const UserManagement&) = delete;
  UserManagement& operator=(const UserManagement&) = delete;

  // Opens the store in the host folder; `caller_code` names the calling application (six digits).
  bool Initialize(const std::string& host_folder, const std::string& caller_code);
  // A second object on the same store, acting for this object's current user with locks of its own (the
  // other connections of one run). It starts no program and makes no temporary user; null when the store
  // cannot be opened again (LastError says why).
  std::unique_ptr<UserManagement> NewSession(const std::string& caller_code);
  const std::string& LastError() const { return last_error_; }

  // Every program entry, by program key (Key + Year).
  std::map<std::string, ProgramEntry> GetAllPrograms();
  // Makes a temporary user (numbers 1 to 99) who may run the program of that Id, for this object's life.
  // Answers its name, which is also its password; empty when every number is taken or the Id is unknown.
  std::string NewUserTemp(int32_t program_id);
  // Checks name and password; the user becomes the current user. A temporary user logs in only from the
  // object that made it.
  bool Login(const std::string& user_name, const std::string& password);
  // Acts for an existing user without a login (a start by number); false when the number names nobody.
  bool SelectUser(int16_t number);
  std::optional<User> CurrentUser();
  std::optional<User> GetUserByNumber(int16_t number);
  std::string GetAlias(int16_t number);
  // The entry of the program key when the user may run it.
  std::optional<ProgramEntry> GetUserPrograms(int16_t user, const std::string& program_key);
  // The entry of the program key whether or not the user may run it.
  std::optional<ProgramEntry> GetUnknownProgram(int16_t user, const std::string& program_key);
  // The entry of a program number and year selector (procedures 16, 26, 37 with year 0; 2 with 1 or 2).
  std::optional<ProgramEntry> GetProgramByNumber(int16_t number, int16_t year_selector);

  // Removes the program's lock and session files that nobody holds any more.
  bool ReleaseLockFiles(const std::string& program_key);
  // True when somebody (this process included) holds the lock of that name.
  bool LockFileExists(const std::string& lock_name);
  // The name of the user holding the lock; empty when nobody does.
  std::string GetLockUserName(const std::string& lock_name);

  // Registers the running program for the user. Refused (fatal false) when the user may not run it or an
  // exclusive lock of the program is held by somebody else; fatal true when the data cannot be used.
  bool StartProgram(const User& user, const std::string& program_key, int32_t pid, bool* fatal);
  bool EndProgram(const User& user, const std::string& program_key);

  // The program-wide exclusive lock: taken only while nobody else runs the program; while it is held no
  // other start succeeds.
  bool LockProgram(const std::string& key, int32_t id, const std::string& lock_name);
  bool UnlockProgram(const std::string& key);
  // The same inside a workspace: `name` is key + "_" + workspace.
  bool LockOpExclusive(const std::string& name);
  bool UnLockOpExclusive(const std::string& name);

  // Operation locks (".ope"): taken for the current user and the process; taking one this object already
  // holds succeeds. The release of a lock held by somebody else is refused with an error text.
  bool LockOperation(const std::string& lock_name, int32_t pid);
  bool UnlockOperation(const std::string& lock_name);

 private:
  bool Ready();
  bool Fail(const std::string& error);
  std::string LockPath(const std::string& lock_name) const;
  std::string HolderText(int32_t pid, const std::string& program);
  // True when somebody other than this process runs the program.
  bool OthersRunning(const std::string& program_key, std::string* who);
  bool TakeExclusive(const std::string& key, const std::string& lock_name);
  void DropTemporaryUser();
  bool ReclaimStaleTemporaryUsers();
  // The spares of the lock folder, opened at the first lock taken there.
  platform::LockFileSpares* Spares();

  std::string folder_;
  UserStore store_;
  std::string last_error_;
  int16_t current_ = 0;
  int16_t temporary_ = 0;
  platform::LockFileSpares spares_;  // before the locks: they go back to it when they are freed
  platform::HeldLockFile temporary_session_;
  std::map<std::string, platform::HeldLockFile> sessions_;  // by program key
  std::map<std::string, platform::HeldLockFile> locks_;     // by lock name
  std::map<std::string, std::string> exclusive_;            // program key or workspace name -> lock name
  // The holder's name and host, asked once: a run takes a lock for every record it writes.
  int16_t holder_user_ = 0;
  std::string holder_name_;
  std::string host_name_;
};

}  // namespace xfr::usermgmt
