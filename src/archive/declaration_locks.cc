#include "archive/declaration_locks.h"

#include "components/archive_db/status_codes.h"
#include "environment/environment.h"
#include "environment/message_box.h"
#include "environment/messages.h"
#include "environment/run_context.h"
#include "environment/text.h"
#include "platform/process.h"
#include "records/record_keys.h"

namespace xfr::archive {
namespace {

// Passes of the free-key search after which the user is asked whether to go on (a broken archive would
// otherwise keep the search turning for ever).
constexpr int kSearchPasses = 100;
constexpr int kLockedReads = 10;
// The operation code of a read by key with the record's lock.
constexpr int16_t kOpLockedGetEqual = 5 + kLockOperation;

// Message 90034; false once the run is to end. Nobody to answer it, the run ends at the first asking: its
// default would keep the search turning for ever.
bool AskToGoOn(Environment& env) {
  if (AskMessage(env, 90034, kAnswerNo) != kAnswerNo) return true;
  env.FatalShutdown();
  return false;
}

// Writes the key over the segments of key k of the current table's record.
void WriteKey(records::TableAreas& areas, int16_t k, const std::string& key) {
  const records::TableDefinitions& defs = areas.definitions();
  const int16_t t = areas.current_table();
  size_t at = 0;
  for (const records::DesSeg& seg : defs.KeySegments(defs.NRTABIDX(t), k)) {
    std::string part = at < key.size() ? key.substr(at, static_cast<size_t>(seg.LEN)) : std::string();
    part.resize(static_cast<size_t>(seg.LEN), '\0');
    areas.WriteSlice(t, seg.POS, seg.LEN, part);
    at += static_cast<size_t>(seg.LEN);
  }
}

// The key after the highest key of the current table below `search_key` by key k: the prefix followed by
// that key's movement number plus 1, zero-filled to `movement_length` (the number alone for a key of one
// segment), or by 1 when the prefix has no key yet. A read that fails otherwise gives `previous`.
std::string FollowingKey(RecordOperations& ops, const std::string& search_key, const std::string& prefix,
                         int segment_count, int movement_length, int16_t k, const std::string& previous) {
  const size_t length = static_cast<size_t>(movement_length);
  const std::string own_prefix = segment_count == 1 ? std::string() : prefix;
  std::string search = search_key, found;
  int16_t status = ops.GetKeyLessThan(k, search, found);
  if (status == 0) {
    std::string last = found.size() > length ? found.substr(found.size() - length) : found;
    std::string number = ZeroPad(ToInteger32(NumericValue(last)) + 1, movement_length);
    if (segment_count == 1 || records::KeyPrefix(ops.areas(), found) == prefix) return own_prefix + number;
    return own_prefix + ZeroPad(1, movement_length);
  }
  if (status == archive_db::kStatusKeyNotFound || status == archive_db::kStatusEndOfFile) {
    return own_prefix + ZeroPad(1, movement_length);
  }
  return previous;
}

}  // namespace

UserManagementLocks::UserManagementLocks(Environment& env, RunFlags& flags, records::TableAreas& areas)
    : env_(env), flags_(flags), areas_(areas) {}

void UserManagementLocks::Attach(usermgmt::UserManagement* component, std::string own_program) {
  component_ = component;
  own_program_ = std::move(own_program);
}

int16_t UserManagementLocks::LockTable() const {
  const int16_t t = areas_.current_table();
  const records::DesTree* tree = areas_.definitions().Tree(t);
  if (tree != nullptr && NumericValue(tree->ID_RACC) == 1) return kRootTable;
  return t;
}

std::string UserManagementLocks::LockName(const std::string& identity, int32_t prog, int32_t year,
                                          const std::string& archive) {
  if (component_ == nullptr) return "";
  std::string program = own_program_;
  if (prog != 0) {
    std::optional<usermgmt::ProgramEntry> entry =
        component_->GetProgramByNumber(static_cast<int16_t>(prog), static_cast<int16_t>(year));
    if (!entry) return "";
    program = entry->ProgramKey();
  }
  std::string number = !archive.empty() ? archive : (ops_ != nullptr ? ops_->ArchiveNumberValue() : std::string());
  const int16_t table = LockTable();
  const records::TableDefinitions& defs = areas_.definitions();
  const std::string path = TrimBlanks(defs.FilePath(defs.NRTABIDX(table)));
  if (path == "ARC" && table == kRootTable) return program + "-" + number + "-" + identity + ".ope";
  return program + "-T" + ZeroPad(table, 3) + "-" + (path == "ARC" ? number : path) + "-" + identity + ".ope";
}

bool UserManagementLocks::TakeOperationLock(const std::string& identity, int32_t prog, int32_t year,
                                            const std::string& archive) {
  std::string name = LockName(identity, prog, year, archive);
  if (name.empty()) return false;
  if (component_->LockOperation(name, platform::ProcessId())) return true;
  if (!flags_.SuppressArchiveErrors) {
    std::string what = (LockTable() == kRootTable ? "La dichiarazione " : "Il record ") + identity;
    ShowUserManagementMessage(env_, 95255, what, component_->GetLockUserName(name));
  }
  return false;
}

bool UserManagementLocks::ReleaseOperationLock(const std::string& identity, int32_t prog, int32_t year,
                                               const std::string& archive) {
  std::string name = LockName(identity, prog, year, archive);
  if (name.empty()) return false;
  if (component_->UnlockOperation(name) || component_->LastError().empty()) return true;
  ShowUserManagementMessage(env_, 95158, "UnlockOperationInternal", component_->LastError());
  return false;  // reached only when the shutdown was already under way
}

int16_t LockOrCreateReturn(RecordOperations& ops, RunFlags& flags, int32_t prog, int32_t year,
                           const std::string& archive) {
  records::TableAreas& areas = ops.areas();
  const int16_t t = areas.current_table();
  std::string key = records::TableKey(areas, 1);
  std::string position, found;
  int16_t status = ops.GetEqual(position, 1, key, found, kLockOperation, prog, year, archive);
  flags.SuppressArchiveErrors = true;
  int16_t result = status;
  if (status == 0) {
    areas.SetPosition(t, position);
  } else if (status == archive_db::kStatusKeyNotFound) {
    areas.NewRecord(t);
    std::string inserted_at, inserted_key;
    int16_t inserted = ops.InsertRecord(inserted_at, 1, inserted_key);
    if (inserted != 0) {
      areas.ClearPosition(t);
      areas.NewRecord(t);
      result = inserted;
    } else {
      std::string again = records::TableKey(areas, 1);
      std::string read_at, read_key;
      int16_t reread = ops.GetEqual(read_at, 1, again, read_key, kLockOperation, prog, year, archive);
      result = reread == 0 ? archive_db::kStatusKeyNotFound : kStatusInsertedNotLocked;
      // Without the read the position of the insert still names the new record.
      areas.SetPosition(t, reread == 0 ? read_at : inserted_at);
    }
  } else {
    areas.ClearPosition(t);
    areas.NewRecord(t);
  }
  flags.SuppressArchiveErrors = false;
  return result;
}

int16_t UnlockReturnRecord(RecordOperations& ops, int32_t prog, int32_t year, const std::string& archive) {
  return ops.UnlockRecord(prog, year, archive);
}

void NextMovementNumber(RecordOperations& ops, RunFlags& flags, Environment& env, const std::string& search_key,
                        const std::string& prefix, int segment_count, int movement_length, int16_t k) {
  records::TableAreas& areas = ops.areas();
  const int16_t t = areas.current_table();
  const size_t length = static_cast<size_t>(movement_length);
  flags.SuppressArchiveErrors = true;
  std::string next;
  for (int pass = 1;; ++pass) {
    next = FollowingKey(ops, search_key, prefix, segment_count, movement_length, k, next);
    std::string probe = next, probe_found;
    int16_t free = ops.GetKeyEqual(k, probe, probe_found);
    if (!next.empty() && (free == archive_db::kStatusKeyNotFound || free == archive_db::kStatusEndOfFile)) {
      areas.SetKeyPadre(t, next);
      areas.SetKeyMov(t, next.size() > length ? next.substr(next.size() - length) : next);
      // The area's record, as the caller built it, goes in under the free key whatever the key parts of
      // the area made of it: an empty record in its place would lose the fields of a new row.
      WriteKey(areas, k, next);
      std::string position, inserted;
      RecordOperations::DuplicateKeysExpected taken_meanwhile(ops);
      const int16_t status = ops.InsertRecord(position, k, inserted);
      if (status == 0) break;
      // Only another writer's key is mended by the next one; any other refusal fails the unit, which
      // is then rolled back whole.
      if (status != archive_db::kStatusDuplicateKey) {
        flags.SuppressArchiveErrors = false;
        return;
      }
    }
    if (pass % kSearchPasses == 0 && !AskToGoOn(env)) {
      flags.SuppressArchiveErrors = false;
      return;
    }
  }
  std::string position;
  for (int attempt = 1;; ++attempt) {
    std::string key = next, found;
    const int16_t status = ops.GetEqual(position, k, key, found, kLockOperation);
    if (status == 0) break;
    // Another user's lock may go; an archive that cannot read the record it has just taken will not.
    if (status != kStatusLockRefused) {
      ops.FailUnit(kOpLockedGetEqual, status);
      flags.SuppressArchiveErrors = false;
      return;
    }
    if (attempt % kLockedReads == 0 && !AskToGoOn(env)) {
      flags.SuppressArchiveErrors = false;
      return;
    }
  }
  areas.SetPosition(t, position);
  ops.UnlockRecord();
  flags.SuppressArchiveErrors = false;
}

void SetNextMovementNumber(RecordOperations& ops, RunFlags& flags, int16_t t) {
  records::TableAreas& areas = ops.areas();
  const records::TableDefinitions& defs = areas.definitions();
  areas.SetCurrentTable(t);
  if ((defs.GETFLAGKEY(t) & records::kDefMovement) == 0) return;
  auto [segments, length] = records::MovementSegment(defs, t);
  const std::string prefix = records::BaseKey(areas);
  const std::string nines(static_cast<size_t>(length), '9');
  // A missing key is the expected answer for a return's first row.
  const bool suppressed = flags.SuppressArchiveErrors;
  flags.SuppressArchiveErrors = true;
  std::string next = FollowingKey(ops, segments == 1 ? nines : prefix + nines, prefix, segments, length, 1,
                                  ZeroPad(1, length));
  flags.SuppressArchiveErrors = suppressed;
  areas.SetKeyMov(t, records::MovementPart(areas, next));
}

}  // namespace xfr::archive
