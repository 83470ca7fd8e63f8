/*
 * Keeps track of who works with which program: users and programs come from store_, while running
 * programs and locks are shown by held files in the lock folders. Initialize comes first, as it
 * opens the store and sets the folder the others build on. Login and SelectUser set current_,
 * whose name HolderText writes into lock files. Program sessions sit in sessions_, locks in locks_
 * by lock name, and exclusive_ maps a key to its lock name. Failures leave their text in
 * last_error_ through Fail.
 */
#include "components/user_mgmt/user_management.h"

#include "components/user_mgmt/lock_names.h"
#include "components/user_mgmt/password_hash.h"
#include "platform/files.h"
#include "platform/ini_document.h"
#include "platform/process.h"

namespace xfr::usermgmt {
namespace {

bool SixDigits(const std::string& code) {
  if (code.size() != 6) return false;
  for (char c : code) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string TwoDigits(int16_t n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Session files: "<program>@<pid>@<workstation>.run"; '@' never occurs in a lock file name.
std::string SessionPrefix(const std::string& program_key) {
  // The closing '@' keeps program "740" from matching the sessions of "7402022".
  return LockFileName(program_key) + "@";
}

std::string TemporarySessionName(int16_t number) {
  return "user@" + std::to_string(number) + ".session";
}

}  // namespace

UserManagement::~UserManagement() {
  // Sessions and locks end before the temporary user they may name. Dropping that user needs
  // store_, which is still alive here because members are destroyed only after this body.
  sessions_.clear();
  locks_.clear();
  DropTemporaryUser();
}

// Returns false so that callers can write "return Fail(...)"; methods with another return type
// call it and then return their own empty value.
bool UserManagement::Fail(const std::string& error) {
  last_error_ = error;
  return false;
}

bool UserManagement::Ready() {
  if (store_.is_open()) return true;
  return Fail("user management is not initialised");
}

bool UserManagement::Initialize(const std::string& host_folder, const std::string& caller_code) {
  last_error_.clear();
  if (!SixDigits(caller_code)) return Fail("caller code \"" + caller_code + "\" is not six digits");
  Status opened = store_.Open(host_folder);
  if (!opened.ok()) return Fail(opened.message());
  // The session folder lies inside the lock folder, so making it makes both.
  Status made = platform::MakeFolders(SessionFolder(host_folder));
  if (!made.ok()) return Fail(made.message());
  folder_ = host_folder;
  return true;
}

std::unique_ptr<UserManagement> UserManagement::NewSession(const std::string& caller_code) {
  if (!Ready()) return nullptr;
  auto session = std::make_unique<UserManagement>();
  if (!session->Initialize(folder_, caller_code)) {
    last_error_ = session->LastError();
    return nullptr;
  }
  // Only the folder and the current user pass to the new object; locks, program sessions and the
  // temporary user remain with this one.
  session->current_ = current_;
  return session;
}

std::map<std::string, ProgramEntry> UserManagement::GetAllPrograms() {
  std::map<std::string, ProgramEntry> all;
  if (!Ready()) return all;
  // emplace keeps the first entry when two share a key.
  for (ProgramEntry& entry : store_.Programs()) all.emplace(entry.ProgramKey(), std::move(entry));
  // What was read is returned even after a store error, so an empty map alone does not tell a
  // failure from a store without programs.
  if (!store_.last_error().empty()) last_error_ = store_.last_error();
  return all;
}

std::string UserManagement::HolderText(int32_t pid, const std::string& program) {
  LockHolderRecord record;
  record.user = current_;
  // The name is looked up once per user and kept with its number. A failed lookup sets
  // holder_user_ to 0, so the next call asks again and this record goes out without a name.
  if (current_ != 0 && current_ != holder_user_) {
    std::optional<std::string> name = store_.UserNameByNumber(current_);
    holder_user_ = name ? current_ : 0;
    holder_name_ = name.value_or("");
  }
  if (current_ != 0 && current_ == holder_user_) record.name = holder_name_;
  if (host_name_.empty()) host_name_ = platform::HostName();
  record.pid = pid;
  record.host = host_name_;
  record.program = program;
  return record.Text();
}

bool UserManagement::ReclaimStaleTemporaryUsers() {
  for (int16_t number : store_.TemporaryUsers()) {
    if (number == temporary_) continue;
    platform::HeldLockFile probe;
    std::string error;
    // A temporary user whose session nobody holds belongs to a process that has ended.
    if (!probe.TryAcquire(SessionFolder(folder_) + "/" + TemporarySessionName(number), "reclaim\n", &error)) {
      // A failure without error text means the session is held, so its user is in use and stays.
      // With a text the attempt itself went wrong, and the whole reclaim stops.
      if (!error.empty()) return Fail(error);
      continue;
    }
    // The probe still holds the session file here, so no other process can take this number's
    // session until its user is gone.
    Status removed = store_.RemoveUser(number);
    if (!removed.ok()) return Fail(removed.message());
  }
  return true;
}

std::string UserManagement::NewUserTemp(int32_t program_id) {
  if (!Ready()) return "";
  std::optional<ProgramEntry> entry = store_.ProgramById(program_id);
  if (!entry) {
    Fail("program id " + std::to_string(program_id) + " does not exist");
    return "";
  }
  DropTemporaryUser();
  // Without this, HolderText could write the cached name of an earlier user into new lock files.
  holder_user_ = 0;  // a user number can come back with another name
  std::string name;
  platform::HeldLockFile session;
  int16_t number = 0;
  Status made = store_.Transaction([&]() -> Status {
    if (!ReclaimStaleTemporaryUsers()) return Status::Error(last_error_);
    number = store_.FreeUserNumber(kHighestTemporaryUser);
    if (number == 0) return Status::Error("every user number from 1 to 99 is taken");
    std::string error;
    // The session is held before the user is added. Otherwise another process reclaiming at that
    // moment could find a temporary user without a holder and remove it.
    if (!session.TryAcquire(SessionFolder(folder_) + "/" + TemporarySessionName(number),
                            "temporary user " + std::to_string(number) + "\n", &error)) {
      return Status::Error(error.empty() ? "temporary user " + std::to_string(number) + " is in use" : error);
    }
    // Number 7 in process 4321 is named "TEMP07-4321".
    name = "TEMP" + TwoDigits(number) + "-" + std::to_string(platform::ProcessId());
    Status added = store_.AddUser(number, name, name, "", true);
    if (added.ok()) added = store_.EnableProgram(number, entry->ProgramKey());
    if (added.ok()) added = store_.EnableCatalogue(number, entry->Key, "*");
    return added;
  });
  if (!made.ok()) {
    session.Release();
    Fail(made.message());
    return "";
  }
  temporary_ = number;
  // Moving the session into the member keeps it held after this call. Left in the local it would
  // end here, and the next reclaim by another process would remove the user.
  temporary_session_ = std::move(session);
  return name;
}

void UserManagement::DropTemporaryUser() {
  if (temporary_ == 0) return;
  // The user is removed while its session is still held. Were the session released first, the
  // number could be reclaimed and given out again, and this call would then remove another
  // process's user.
  if (store_.is_open()) (void)store_.RemoveUser(temporary_);
  if (current_ == temporary_) current_ = 0;
  temporary_ = 0;
  temporary_session_.Release();
}

bool UserManagement::Login(const std::string& user_name, const std::string& password) {
  if (!Ready()) return false;
  std::optional<User> user = store_.UserByName(user_name);
  // An unknown name and a wrong password give the same message. A failed login leaves current_ as
  // it was.
  if (!user || !VerifyPassword(password, user->Password)) return Fail("wrong user name or password");
  if (user->Temporary && user->Number != temporary_) {
    return Fail("temporary user " + user->name + " belongs to another process");
  }
  current_ = user->Number;
  last_error_.clear();
  return true;
}

bool UserManagement::SelectUser(int16_t number) {
  if (!Ready()) return false;
  std::optional<User> user = store_.UserByNumber(number);
  if (!user) return Fail("user " + std::to_string(number) + " does not exist");
  // A temporary user can be selected only by the object that created it, the rule Login follows
  // too.
  if (user->Temporary && user->Number != temporary_) {
    return Fail("user " + std::to_string(number) + " is a temporary user of another process");
  }
  current_ = number;
  return true;
}

std::optional<User> UserManagement::CurrentUser() {
  if (!Ready() || current_ == 0) return std::nullopt;
  return store_.UserByNumber(current_);
}

std::optional<User> UserManagement::GetUserByNumber(int16_t number) {
  if (!Ready()) return std::nullopt;
  std::optional<User> user = store_.UserByNumber(number);
  // A store error takes precedence, so that a failed read is not reported as a missing user.
  if (!user)
    Fail(store_.last_error().empty() ? "user " + std::to_string(number) + " does not exist" : store_.last_error());
  return user;
}

std::string UserManagement::GetAlias(int16_t number) {
  std::optional<User> user = GetUserByNumber(number);
  return user ? user->Alias : std::string();
}

// The user number plays no part: this looks a program up without asking whether the user may run
// it. GetUserPrograms makes that check and then ends here.
std::optional<ProgramEntry> UserManagement::GetUnknownProgram(int16_t /*user*/, const std::string& program_key) {
  if (!Ready()) return std::nullopt;
  std::optional<ProgramEntry> entry = store_.ProgramByKey(program_key);
  if (!entry) Fail("program " + program_key + " does not exist");
  return entry;
}

std::optional<ProgramEntry> UserManagement::GetUserPrograms(int16_t user, const std::string& program_key) {
  std::optional<User> who = GetUserByNumber(user);
  if (!who) return std::nullopt;
  if (!who->HasProgram(program_key)) {
    Fail("user " + std::to_string(user) + " may not run program " + program_key);
    return std::nullopt;
  }
  return GetUnknownProgram(user, program_key);
}

std::optional<ProgramEntry> UserManagement::GetProgramByNumber(int16_t number, int16_t year_selector) {
  if (!Ready()) return std::nullopt;
  std::optional<ProgramEntry> entry = store_.ProgramByNumber(number, year_selector);
  if (!entry)
    Fail("program number " + std::to_string(number) + " year " + std::to_string(year_selector) + " does not exist");
  return entry;
}

std::string UserManagement::LockPath(const std::string& lock_name) const {
  return LockFolder(folder_) + "/" + LockFileName(lock_name);
}

platform::LockFileSpares* UserManagement::Spares() {
  // Opened on first use. Workstation and process id both go into the name, because two
  // workstations can have the same process id.
  if (!spares_.is_open()) {
    spares_.Open(LockFolder(folder_), LockFileName(platform::HostName()) + "-" + std::to_string(platform::ProcessId()));
  }
  return &spares_;
}

bool UserManagement::ReleaseLockFiles(const std::string& program_key) {
  if (!Ready()) return false;
  const std::string prefix = LockFileName(program_key);
  for (const std::string& folder : {LockFolder(folder_), SessionFolder(folder_)}) {
    if (!platform::IsFolder(folder)) return Fail(folder + ": the lock folder is missing");
    for (const std::string& name : platform::ListFolder(folder)) {
      // Matching by prefix takes in the different kinds of file of one program: for "7402022" its
      // ".lck" file, its operation locks "7402022-..." and its sessions "7402022@...".
      if (!StartsWith(name, prefix)) continue;
      std::string path = folder + "/" + name;
      if (platform::IsFolder(path)) continue;
      // A held lock stays; only files left by processes that have ended go.
      (void)platform::RemoveStaleLock(path);
    }
  }
  return true;
}

bool UserManagement::LockFileExists(const std::string& lock_name) {
  if (!Ready()) return false;
  // Despite the name, the test is for a holder, not for the file.
  return platform::LockHolder(LockPath(lock_name)).has_value();
}

std::string UserManagement::GetLockUserName(const std::string& lock_name) {
  if (!Ready()) return "";
  std::optional<std::string> holder = platform::LockHolder(LockPath(lock_name));
  return holder ? LockHolderRecord::Parse(*holder).name : std::string();
}

// Looks for a held session of the program outside this process; who is written only when the
// answer is true.
bool UserManagement::OthersRunning(const std::string& program_key, std::string* who) {
  const std::string prefix = SessionPrefix(program_key);
  const int32_t own_pid = platform::ProcessId();
  const std::string own_host = platform::HostName();
  for (const std::string& name : platform::ListFolder(SessionFolder(folder_))) {
    if (!StartsWith(name, prefix) || !EndsWith(name, ".run")) continue;
    std::optional<std::string> holder = platform::LockHolder(SessionFolder(folder_) + "/" + name);
    if (!holder) continue;
    LockHolderRecord record = LockHolderRecord::Parse(*holder);
    // The process id alone is not enough: the same number on another workstation is another
    // process.
    if (record.pid == own_pid && record.host == own_host) continue;
    *who = record.name;
    return true;
  }
  return false;
}

// Registers a running program for a user. fatal tells a broken setup from a refusal: true for a
// store that is not open, an unknown program or user, or a lock file error; false for a missing
// right, a session already taken or an exclusive operation under way.
bool UserManagement::StartProgram(const User& user, const std::string& program_key, int32_t pid, bool* fatal) {
  *fatal = true;
  if (!Ready()) return false;
  if (!store_.ProgramByKey(program_key)) return Fail("program " + program_key + " does not exist");
  std::optional<User> who = store_.UserByNumber(user.Number);
  if (!who) return Fail("user " + std::to_string(user.Number) + " does not exist");
  *fatal = false;
  if (!who->HasProgram(program_key)) {
    return Fail("user " + who->name + " may not run program " + program_key);
  }
  // A second start of the same program shares the first one's session, and a single EndProgram
  // ends it.
  if (sessions_.count(program_key) != 0) return true;
  // HolderText writes the name of current_, so the program's user takes that place for one call
  // and the acting user comes back right after.
  int16_t acting = current_;
  current_ = user.Number;
  std::string path = SessionFolder(folder_) + "/" + SessionPrefix(program_key) + std::to_string(pid) + "@" +
                     LockFileName(platform::HostName()) + ".run";
  platform::HeldLockFile session;
  std::string error;
  bool taken = session.TryAcquire(path, HolderText(pid, program_key), &error);
  current_ = acting;
  if (!taken) {
    *fatal = !error.empty();
    return Fail(error.empty() ? "program " + program_key + " is already running in process " + std::to_string(pid)
                              : error);
  }
  // The session exists before the exclusive lock is looked at, and the exclusive lock before the sessions
  // are: whichever comes second sees the other.
  const std::string lock_prefix = LockFileName(program_key);
  for (const std::string& name : platform::ListFolder(LockFolder(folder_))) {
    // For "7402022" this matches "7402022.lck" and names such as "7402022_X.lck"; '_' is also
    // where TakeExclusive cuts a key to get the program.
    bool exclusive = name == lock_prefix + ".lck" || (StartsWith(name, lock_prefix + "_") && EndsWith(name, ".lck"));
    if (!exclusive) continue;
    bool ours = false;
    for (const auto& [key, lock_name] : exclusive_) ours = ours || LockFileName(lock_name) == name;
    // An exclusive lock held by this same object does not keep its own program from starting.
    if (ours) continue;
    if (std::optional<std::string> holder = platform::LockHolder(LockFolder(folder_) + "/" + name)) {
      // The session is still a local here, so returning gives it up and the refused program does
      // not count as running.
      return Fail("an exclusive operation on the archives is under way by user " +
                  LockHolderRecord::Parse(*holder).name);
    }
  }
  sessions_.emplace(program_key, std::move(session));
  last_error_.clear();
  return true;
}

bool UserManagement::EndProgram(const User& user, const std::string& program_key) {
  auto it = sessions_.find(program_key);
  if (it == sessions_.end()) return Fail("program " + program_key + " was not started here");
  sessions_.erase(it);
  if (user.Number != 0 && user.Number == temporary_) DropTemporaryUser();
  last_error_.clear();
  return true;
}

bool UserManagement::TakeExclusive(const std::string& key, const std::string& lock_name) {
  if (!Ready()) return false;
  // Asking again for a key that is already held succeeds without a second lock.
  if (exclusive_.count(key) != 0) return true;
  platform::HeldLockFile lock;
  std::string error;
  if (!lock.TryAcquire(LockPath(lock_name), HolderText(platform::ProcessId(), key), &error, Spares())) {
    if (!error.empty()) return Fail(error);
    return Fail("the exclusive lock " + lock_name + " is held by user " + GetLockUserName(lock_name));
  }
  // "7402022_X" is cut to "7402022"; without '_' find gives npos and the whole key stays.
  std::string program_key = key.substr(0, key.find('_'));
  std::string who;
  // The lock is not yet in locks_, so a refusal here frees it again as the local goes out of
  // scope.
  if (OthersRunning(program_key, &who)) return Fail("program " + program_key + " is in use by user " + who);
  locks_.emplace(lock_name, std::move(lock));
  exclusive_[key] = lock_name;
  return true;
}

bool UserManagement::LockProgram(const std::string& key, int32_t id, const std::string& lock_name) {
  if (!Ready()) return false;
  if (!store_.ProgramById(id)) return Fail("program id " + std::to_string(id) + " does not exist");
  return TakeExclusive(key, lock_name);
}

bool UserManagement::UnlockProgram(const std::string& key) {
  auto it = exclusive_.find(key);
  if (it == exclusive_.end()) return Fail("program " + key + " is not locked here");
  // The lock goes first, because it->second is gone once the entry is erased.
  locks_.erase(it->second);
  exclusive_.erase(it);
  return true;
}

bool UserManagement::LockOpExclusive(const std::string& name) {
  return TakeExclusive(name, name + ".lck");
}

bool UserManagement::UnLockOpExclusive(const std::string& name) {
  // Works because LockOpExclusive registers its lock with the name as the key.
  return UnlockProgram(name);
}

bool UserManagement::LockOperation(const std::string& lock_name, int32_t pid) {
  if (!Ready()) return false;
  // Locks are not counted: taking one twice leaves one entry, and a single UnlockOperation frees
  // it.
  if (locks_.count(lock_name) != 0) return true;
  platform::HeldLockFile lock;
  std::string error;
  if (!lock.TryAcquire(LockPath(lock_name), HolderText(pid, lock_name), &error, Spares())) {
    return Fail(error.empty() ? lock_name + " is in use by user " + GetLockUserName(lock_name) : error);
  }
  locks_.emplace(lock_name, std::move(lock));
  last_error_.clear();
  return true;
}

bool UserManagement::UnlockOperation(const std::string& lock_name) {
  last_error_.clear();
  if (!Ready()) return false;
  auto it = locks_.find(lock_name);
  if (it != locks_.end()) {
    locks_.erase(it);
    return true;
  }
  // A lock that is not ours counts as unlocked when nobody holds it; one with another holder is a
  // failure that names the user.
  if (std::optional<std::string> holder = platform::LockHolder(LockPath(lock_name))) {
    return Fail(lock_name + " is held by user " + LockHolderRecord::Parse(*holder).name + ", not by this process");
  }
  return true;
}

}  // namespace xfr::usermgmt
