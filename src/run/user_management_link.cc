/*
 * Answers the user-management interface from the run's session. Each call looks at the session
 * afresh, so a link made before the start begins to answer once the component and program key are
 * set. Until then lookups give nothing and locks are refused.
 */
#include "run/user_management_link.h"

namespace xfr {

// Returns a separate copy, so later changes to the session's entry do not show in a result already
// handed out.
UserProgram ToUserProgram(const usermgmt::ProgramEntry& entry) {
  UserProgram program;
  program.Key = entry.Key;
  program.Year = entry.Year;
  program.name = entry.name;
  program.Id = entry.Id;
  program.Drive = entry.Drive;
  program.DatiDrive = entry.DatiDrive;
  program.ArchiveDrive = entry.ArchiveDrive;
  program.CompletePath = entry.CompletePath;
  program.FileName = entry.FileName;
  return program;
}

std::optional<UserProgram> SessionUserManagementLink::CurrentProgram() {
  // Both are needed: the component exists before the entry has been chosen, and the key is set
  // only along with the entry.
  if (!session_.component || session_.program_key.empty()) return std::nullopt;
  return ToUserProgram(session_.program);
}

std::optional<UserProgram> SessionUserManagementLink::ProcedureEntry(int procedure, int year) {
  if (!session_.component) return std::nullopt;
  std::optional<usermgmt::ProgramEntry> entry =
      session_.component->GetProgramByNumber(static_cast<int16_t>(procedure), static_cast<int16_t>(year));
  if (!entry) return std::nullopt;
  return ToUserProgram(*entry);
}

bool SessionUserManagementLink::LockProgram(const std::string& key, int32_t id, const std::string& lock_file) {
  // The component is tested first, so without one the answer is false and no call is made; the
  // other lock operations do the same.
  return session_.component && session_.component->LockProgram(key, id, lock_file);
}

bool SessionUserManagementLink::UnlockProgram(const std::string& key) {
  return session_.component && session_.component->UnlockProgram(key);
}

bool SessionUserManagementLink::LockOpExclusive(const std::string& name) {
  return session_.component && session_.component->LockOpExclusive(name);
}

bool SessionUserManagementLink::UnLockOpExclusive(const std::string& name) {
  return session_.component && session_.component->UnLockOpExclusive(name);
}

}  // namespace xfr
