/*
 * Starts the run in user management, by login or by a user number from the settings, and ends it
 * there again. Both ways open the component on the user data, settle user and program entry in the
 * session, clear left-over lock files and then run the caller's hooks. Only a login calls
 * StartProgram, and so only a login registers the steps that call EndUserProgram. A refusal
 * returns before the hooks run.
 */
#include "run/user_management_start.h"

#include "environment/environment.h"
#include "environment/message_box.h"
#include "environment/messages.h"
#include "environment/settings_files.h"
#include "platform/process.h"
#include "run/transfer.h"

namespace xfr {
namespace {

using usermgmt::ProgramEntry;
using usermgmt::User;
using usermgmt::UserManagement;

// A fatal message ends the process; when the shutdown already ran the caller simply stops.
UserStart Fatal(Transfer& t, int32_t number, const std::string& p1 = "", const std::string& p2 = "") {
  ShowUserManagementMessage(t.env, number, p1, p2);
  return UserStart::kRefused;
}

void Warn(Transfer& t, const std::string& text) { t.env.box().Show(text, kIconWarning | kStyleOk, 0); }

void TakeUser(Transfer& t, const User& user, const std::string& alias) {
  t.user.Number = user.Number;
  t.user.Name = user.name;
  t.user.Alias = alias;
}

void RunHooks(Transfer& t, const UserStartHooks& hooks) {
  // The order is fixed: the archive drive is taken over before the timing log and the archive
  // component are set up. A hook that is not set is skipped.
  for (const auto* hook : {&hooks.ApplyStartupEnvironment, &hooks.StartTimingLog, &hooks.CreateArchiveComponent}) {
    if (*hook) (*hook)(t);
  }
}

// Initialize with a Windows-form data path; false after the fatal message.
bool Initialize(Transfer& t, const std::string& windows_path) {
  UserManagementSession& s = t.user_management;
  s.component = std::make_unique<UserManagement>();
  std::string host;
  // The component works on host paths, so the Windows form is mapped first; a failed mapping is
  // reported under the same message as a failed Initialize.
  Status mapped = t.env.ToHost(windows_path, &host);
  if (!mapped.ok()) {
    Fatal(t, 95158, "Initialize", mapped.message());
    return false;
  }
  if (!s.component->Initialize(host, kUserManagementCallerCode)) {
    Fatal(t, 95158, "Initialize", windows_path + ": " + s.component->LastError());
    return false;
  }
  return true;
}

void RegisterEndProgram(Transfer& t) {
  t.user_management.started = true;
  // The same step goes into the normal exit and the fatal shutdown, as either may end the run. It
  // captures t by reference, so shutdown_env is kept for the session's destructor to remove the
  // step.
  t.exit_steps.Add(kExitEndUserProgram, kEndUserProgramStep, [&t] { EndUserProgram(t); });
  t.env.shutdown_steps().Add(kShutdownEndUserProgram, kEndUserProgramStep, [&t] { EndUserProgram(t); });
  t.user_management.shutdown_env = &t.env;
}

UserStart StartByLogin(Transfer& t, const UserStartHooks& hooks) {
  UserManagementSession& s = t.user_management;
  const std::string key = ReturnProgramKey();
  if (!Initialize(t, t.settings.DataDrive + "\\" + t.settings.RootFolder)) return UserStart::kRefused;
  UserManagement& um = *s.component;

  std::map<std::string, ProgramEntry> programs = um.GetAllPrograms();
  auto listed = programs.find(key);
  if (listed == programs.end()) return Fatal(t, 95184, key);
  // The temporary name is made from the listed program's id, so the program must be found first;
  // an empty name means that none could be made.
  std::string temporary = um.NewUserTemp(listed->second.Id);
  if (temporary.empty()) return Fatal(t, 95185);
  if (!um.Login(temporary, temporary)) {
    // A failed login is told apart from a refusal: no message is shown here, and the user number
    // is 0.
    t.user.Number = 0;
    return UserStart::kNotLoggedIn;
  }
  std::optional<User> user = um.CurrentUser();
  if (!user) return Fatal(t, 95158, "CurrentUser", um.LastError());
  TakeUser(t, *user, user->Alias);

  std::optional<ProgramEntry> entry = um.GetUserPrograms(user->Number, key);
  // The key is compared as well, so an entry returned for another program or year counts as
  // missing.
  if (!entry || entry->ProgramKey() != key) return Fatal(t, 95184, key);
  s.program = *entry;
  s.program_key = key;

  if (!um.ReleaseLockFiles(key)) return Fatal(t, 95158, "ReleaseLockFiles", um.LastError());
  // Left-over locks have just been released, so a lock file that is still there belongs to a
  // holder, who is named in the message.
  if (um.LockFileExists(key + ".lck")) {
    ShowUserManagementMessage(t.env, 95052, um.GetLockUserName(key + ".lck"));
    return UserStart::kRefused;
  }
  bool fatal = false;
  if (!um.StartProgram(*user, key, platform::ProcessId(), &fatal)) {
    // StartProgram tells through the flag how its failure is shown, as a fatal message or as a
    // warning; the start is refused in both cases.
    if (fatal) return Fatal(t, 95158, "StartProgram", um.LastError());
    Warn(t, um.LastError());
    return UserStart::kRefused;
  }
  // Registered before the hooks, so that a run which stops inside a hook already has its end step.
  RegisterEndProgram(t);
  RunHooks(t, hooks);
  return UserStart::kStarted;
}

// A user number on the command line is taken only for a user who exists and may run the program: anyone
// can write a number on a command line.
UserStart StartByNumber(Transfer& t, const UserStartHooks& hooks) {
  UserManagementSession& s = t.user_management;
  const std::string key = ReturnProgramKey();
  const int16_t number = t.settings.UserNumber;
  t.user.Number = number;
  if (!Initialize(t, UserDataPathForNumber(t.env))) return UserStart::kRefused;
  UserManagement& um = *s.component;

  if (!um.GetUnknownProgram(number, key)) return Fatal(t, 95184, key);
  std::optional<User> user = um.GetUserByNumber(number);
  std::optional<ProgramEntry> entry = user ? um.GetUserPrograms(number, key) : std::nullopt;
  // SelectUser comes last and is called only when both user and entry were found. The message
  // falls back to the number when there is no user to name.
  if (!user || !entry || !um.SelectUser(number)) {
    ShowUserManagementMessage(t.env, 95183, user ? user->name : std::to_string(number), kProgramName);
    return UserStart::kRefused;
  }
  TakeUser(t, *user, um.GetAlias(number));
  s.program = *entry;
  s.program_key = key;
  // Lock files of runs that were killed (operation locks above all) go now, not when some later run
  // happens to lock the same return; held ones stay. A missing lock folder is not this start's concern.
  (void)um.ReleaseLockFiles(key);
  // started stays false on this path, so EndUserProgram does nothing for such a run.
  RunHooks(t, hooks);
  return UserStart::kStarted;
}

}  // namespace

std::string ReturnProgramKey() { return std::string("740") + kTaxYear; }

std::string UserDataPathForNumber(Environment& env) {
  const std::string& current = env.host().current_directory;
  // For the current directory "D:\STUDIO\2022" the drive is "D:" and the folder "\STUDIO"; for
  // "D:\" the folder stays empty.
  std::string drive = current.substr(0, 2);
  std::string folder;
  if (current.size() > 3) {
    size_t end = current.find('\\', 3);
    folder = "\\" + current.substr(3, end == std::string::npos ? std::string::npos : end - 3);
  }
  const std::string first = drive + folder;
  // DbUtenti comes before ArchiviUNC. A value "E:\" loses its backslash and gives "E:\STUDIO";
  // when nothing is left, the current drive is used.
  std::string data_drive = ReadIni(env, "Drive", "DbUtenti", first + "\\DrvUte.ini", 256);
  if (data_drive.empty()) data_drive = ReadIni(env, "Drive", "ArchiviUNC", first + "\\drvArc.ini", 256);
  while (!data_drive.empty() && data_drive.back() == '\\') data_drive.pop_back();
  if (data_drive.empty()) data_drive = drive;
  return data_drive + folder;
}

UserStart StartInUserManagement(Transfer& t, const UserStartHooks& hooks) {
  // User number 0 stands for no number given, so it leads to the login.
  return t.settings.UserNumber != 0 ? StartByNumber(t, hooks) : StartByLogin(t, hooks);
}

void EndUserProgram(Transfer& t) {
  UserManagementSession& s = t.user_management;
  if (!s.started || !s.component) return;
  // Cleared before the call, so the program is ended at most once even when the exit and shutdown
  // steps both run or EndProgram fails.
  s.started = false;
  User user;
  user.Number = t.user.Number;
  if (!s.component->EndProgram(user, s.program_key)) Warn(t, "GestioneUtenti.EndProgram " + s.component->LastError());
}

}  // namespace xfr
