/*
 * Answers program lookups from a map and grants locks unless told to refuse, leaving counters and
 * a text trail for the test to check. Each lock call starts last_lock anew and each unlock appends
 * to it, so the text shows the order of a lock and its release.
 */
#include "support/fixed_users.h"

namespace xfr::testing {

std::optional<UserProgram> FixedUsers::ProcedureEntry(int procedure, int) {
  auto it = procedures.find(procedure);
  if (it == procedures.end()) return std::nullopt;
  return it->second;
}

bool FixedUsers::LockProgram(const std::string& key, int32_t id, const std::string& lock_file) {
  last_lock = "program " + key + " " + std::to_string(id) + " " + lock_file;
  // A refused lock is recorded in last_lock but not counted in locks.
  if (refuse_locks) return false;
  ++locks;
  return true;
}

bool FixedUsers::UnlockProgram(const std::string& key) {
  last_lock += " unlock " + key;
  ++unlocks;
  return true;
}

bool FixedUsers::LockOpExclusive(const std::string& name) {
  last_lock = "operation " + name;
  if (refuse_locks) return false;
  ++locks;
  return true;
}

bool FixedUsers::UnLockOpExclusive(const std::string& name) {
  last_lock += " unlock " + name;
  ++unlocks;
  return true;
}

}  // namespace xfr::testing
