// Record locks and named locks: advisory locks of the session that every workstation sees.

#include <cstring>
#include <deque>

#include "components/archive_db/postgres/postgres_backend.h"

namespace xfr::archive_db::pg {

// One statement finds the row and takes its lock, after the row is chosen: the same order as a find
// and then a lock. In the same message, after it, the find is asked again, and so is every keyed read
// the unit (or the snapshot before it) asked since its last lock: their answers are then the latest
// committed rows, as reads after the lock would be, and answer the unit's next reads of them. The caller
// gets the row found after the lock when it is still the one locked.
BackendCode PostgresBackend::FindAndLock(const FileSpec& file_spec, int key_index, Seek seek,
                                         const std::string& archive, const std::string& key, int64_t id, StoredRow* row,
                                         BackendCode* lock) {
  if (!conn_) return NotOpen();
  const std::string name = Prepared(CacheKey(StatementKind::kFindAndLock, file_spec.number, key_index, seek), [&] {
    return "SELECT f.*, pg_try_advisory_lock($4::integer, f.sys_identity::bit(32)::integer) FROM (" +
           FindSql(file_spec, key_index, seek) + ") f";
  });
  const std::string find = FindStatement(file_spec, key_index, seek);
  if (name.empty() || find.empty()) return BackendCode::kError;
  Params params = FindParams(archive, key, id);
  std::vector<Asked> again;
  again.push_back({file_spec.number, file_spec.keys.size(), find, std::string(), archive, params});
  FindKey(key_index, seek, archive, key, id, &again.back().cache_key);
  for (Asked& asked : asked_) {
    const bool same = asked.file == file_spec.number && asked.cache_key == again.front().cache_key;
    if (transaction_ && !same && WorthAskingAgain(asked.file)) again.push_back(std::move(asked));
  }
  asked_.clear();
  params.Text(LockHash(file_spec, archive));
  std::vector<Request> more;
  for (Asked& asked : again) more.push_back({asked.statement.c_str(), nullptr, &asked.params, 1});
  std::vector<PGresult*> answers;
  const Request locking{name.c_str(), nullptr, &params, 1};
  Result result(Exchange(&locking, &more, &answers));
  std::deque<Result> fresh;  // results stay where they are made
  for (PGresult* answer : answers) fresh.emplace_back(answer);
  ForgetReads();
  if (!result.ok()) return Failure(result.get(), "find in " + FileTableName(file_spec.number));
  bool locked = false;
  const BackendCode code = RowFrom(result.get(), file_spec.keys.size(), row, &locked);
  for (size_t i = 0; i < fresh.size() && i < again.size(); ++i) {
    if (!fresh[i].ok()) continue;
    const Asked& asked = again[i];
    StoredRow read;
    const BackendCode read_code = RowFrom(fresh[i].get(), asked.keys, &read);
    if (i == 0 && code == BackendCode::kOk && read_code == BackendCode::kOk && read.id == row->id) *row = read;
    Remember(asked.file, asked.cache_key, read_code, read, asked.archive, i > 0);
    if (read_code == BackendCode::kOk) RememberAtPosition(asked.file, asked.archive, read, i > 0);
  }
  if (code != BackendCode::kOk) return code;
  NoteVersion(file_spec.number, archive, *row);
  *lock = locked ? BackendCode::kOk : Held(file_spec, row->id);
  return code;
}

BackendCode PostgresBackend::LockRecord(const FileSpec& file_spec, const std::string& archive, int64_t id) {
  if (!conn_) return NotOpen();
  const std::string name = LockStatement(StatementKind::kLock);
  if (name.empty()) return BackendCode::kError;
  Params params = LockKey(file_spec, archive, id);
  ForgetReads();
  Result result(Execute(name, params, 0));
  if (!result.ok()) return Failure(result.get(), "lock record");
  if (std::strcmp(PQgetvalue(result.get(), 0, 0), "t") == 0) return BackendCode::kOk;
  return Held(file_spec, id);
}

BackendCode PostgresBackend::Held(const FileSpec& file_spec, int64_t id) {
  error_ =
      "file " + std::to_string(file_spec.number) + ": record " + std::to_string(id) + " is held by another connection";
  return BackendCode::kBusy;
}

// Sent without a wait for its answer (a failure is reported by the next call). Inside a unit the
// release waits for the unit's end: a unit whose statement failed can run nothing more, and its locks
// must still be given back.
BackendCode PostgresBackend::UnlockRecord(const FileSpec& file_spec, const std::string& archive, int64_t id) {
  if (!conn_) return NotOpen();
  Params params = LockKey(file_spec, archive, id);
  if (transaction_) {
    after_unit_.push_back(std::move(params));
    return BackendCode::kOk;
  }
  return SendUnlock(params);
}

BackendCode PostgresBackend::HoldName(const std::string& name) {
  return NameLock(name, true);
}

BackendCode PostgresBackend::ReleaseName(const std::string& name) {
  return NameLock(name, false);
}

// A name's lock taken (waiting up to the busy timeout) or given back. Outside a unit the release goes
// without a wait for its answer (see SendLater): a workstation that wants the name waits for it on the
// server and gets it as soon as the server has run the release.
BackendCode PostgresBackend::NameLock(const std::string& name, bool hold) {
  if (!conn_) return NotOpen();
  const std::string statement = LockStatement(hold ? StatementKind::kHoldName : StatementKind::kReleaseName);
  if (statement.empty()) return BackendCode::kError;
  Params params;
  params.Value(SqlValue(name));
  if (hold) {
    ForgetReads();
  } else if (!transaction_) {
    return SendLater({statement.c_str(), nullptr, &params, 0}, "release a name");
  }
  Result result(Execute(statement, params, 0));
  return result.ok() ? BackendCode::kOk : Failure(result.get(), (hold ? "hold " : "release ") + name);
}

// The record locks released inside the unit just ended, sent now that its transaction is over. The
// unit's outcome stands: a connection that breaks here frees every lock it held, and the next call
// reports it.
BackendCode PostgresBackend::UnlockAfterUnit(BackendCode code) {
  std::vector<Params> unlocks = std::move(after_unit_);
  after_unit_.clear();
  const std::string error = error_;
  for (Params& unlock : unlocks) {
    if (!conn_ || SendUnlock(unlock) != BackendCode::kOk) break;
  }
  error_ = error;
  return code;
}

BackendCode PostgresBackend::SendUnlock(Params& lock_key) {
  const std::string name = LockStatement(StatementKind::kUnlock);
  if (name.empty()) return BackendCode::kError;
  return SendLater({name.c_str(), nullptr, &lock_key, 0}, "unlock record");
}

// The lock statements, prepared once per connection like every other: a record's lock by its two numbers
// (see LockKey), a name's by the server's hash of the name.
std::string PostgresBackend::LockStatement(StatementKind kind) {
  const char* sql = "SELECT pg_advisory_unlock(hashtext($1::text))";  // kReleaseName
  switch (kind) {
    case StatementKind::kLock: sql = "SELECT pg_try_advisory_lock($1::integer, $2::integer)"; break;
    case StatementKind::kUnlock: sql = "SELECT pg_advisory_unlock($1::integer, $2::integer)"; break;
    case StatementKind::kHoldName: sql = "SELECT pg_advisory_lock(hashtext($1::text))"; break;
    default: break;
  }
  return Prepared(CacheKey(kind, 0, 0, Seek::kEqual), [sql] { return std::string(sql); });
}

// The two numbers of a record's advisory lock: the file and archive hashed into one, the position.
Params PostgresBackend::LockKey(const FileSpec& file_spec, const std::string& archive, int64_t id) {
  Params params;
  params.Text(LockHash(file_spec, archive));
  params.Text(std::to_string(static_cast<int32_t>(id)));
  return params;
}

std::string PostgresBackend::LockHash(const FileSpec& file_spec, const std::string& archive) {
  uint32_t hash = 2166136261u;
  for (char c : std::to_string(file_spec.number) + ":" + archive) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return std::to_string(static_cast<int32_t>(hash));
}

}  // namespace xfr::archive_db::pg
