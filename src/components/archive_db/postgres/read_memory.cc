// Reads answered again from memory inside a unit or snapshot, the reads asked again with a lock, and
// the versions of rows this connection last read or wrote.

#include "components/archive_db/postgres/postgres_backend.h"

namespace xfr::archive_db::pg {

namespace {

// Reads answered from memory and row versions kept, at most (a unit reads a few dozen); past it they are
// forgotten, so memory stays flat however long the run.
constexpr size_t kMaxRemembered = 256;
// Keyed reads asked again with a lock, at most: a unit's lookup reads a handful.
constexpr size_t kMaxAsked = 8;
// Locks in a row whose reads of a file asked again went unused, after which that file is not asked again.
constexpr int kUnusedAskedAgain = 2;

}  // namespace

PostgresBackend::CachedRead* PostgresBackend::Cached(int16_t file, const std::string& key) {
  auto of_file = reads_.find(file);
  if (of_file == reads_.end()) return nullptr;
  auto found = of_file->second.find(key);
  return found == of_file->second.end() ? nullptr : &found->second;
}

// A row handed to the caller is the version its change will name (a row remembered after a lock may
// be newer than the one the caller holds).
BackendCode PostgresBackend::Served(int16_t file, CachedRead& cached, StoredRow* row) {
  cached.served = true;
  if (cached.code == BackendCode::kOk) {
    *row = cached.row;
    NoteVersion(file, cached.archive, cached.row);
  }
  return cached.code;
}

void PostgresBackend::Remember(int16_t file, const std::string& key, BackendCode code, const StoredRow& row,
                               const std::string& archive, bool asked_again) {
  if ((code != BackendCode::kOk && code != BackendCode::kNotFound) || !Caching()) return;
  if (remembered_ >= kMaxRemembered) ForgetReads();
  CachedRead& cached = reads_[file][key];
  cached.code = code;
  cached.asked_again = asked_again;
  cached.served = false;
  if (code == BackendCode::kOk) {
    cached.row = row;
    cached.archive = archive;
  }
  ++remembered_;
}

void PostgresBackend::NoteAsked(const FileSpec& file_spec, const std::string& statement, const std::string& cache_key,
                                const std::string& archive, const Params& params) {
  for (const Asked& asked : asked_) {
    if (asked.file == file_spec.number && asked.cache_key == cache_key) return;
  }
  if (asked_.size() >= kMaxAsked) asked_.erase(asked_.begin());
  asked_.push_back({file_spec.number, file_spec.keys.size(), statement, cache_key, archive, params});
}

void PostgresBackend::PositionKey(const std::string& archive, int64_t id, std::string* key) {
  key->assign("I");
  *key += archive;
  *key += '\0';
  *key += std::to_string(id);
}

void PostgresBackend::RememberAtPosition(int16_t file, const std::string& archive, const StoredRow& row,
                                         bool asked_again) {
  std::string key;
  PositionKey(archive, row.id, &key);
  Remember(file, key, BackendCode::kOk, row, archive, asked_again);
}

void PostgresBackend::ForgetReads() {
  for (const auto& [file, of_file] : reads_) TallyAskedAgain(file, of_file);
  reads_.clear();
  remembered_ = 0;
}

void PostgresBackend::ForgetReads(int16_t file) {
  auto of_file = reads_.find(file);
  if (of_file == reads_.end()) return;
  TallyAskedAgain(file, of_file->second);
  remembered_ -= of_file->second.size();
  reads_.erase(of_file);
}

// Whether the reads of a file asked again with a lock were of use before they were forgotten: a file
// whose answers went unused twice in a row is no longer asked again, until a unit reads it from the
// server after a lock (see AskedFromServer).
void PostgresBackend::TallyAskedAgain(int16_t file, const std::unordered_map<std::string, CachedRead>& of_file) {
  bool asked = false, used = false;
  for (const auto& [key, cached] : of_file) {
    asked = asked || cached.asked_again;
    used = used || (cached.asked_again && cached.served);
  }
  if (!asked) return;
  int& unused = unused_asked_again_[file];
  unused = used ? 0 : unused + 1;
}

bool PostgresBackend::WorthAskingAgain(int16_t file) const {
  auto found = unused_asked_again_.find(file);
  return found == unused_asked_again_.end() || found->second < kUnusedAskedAgain;
}

// A unit's keyed read that went to the server: the file's reads are worth asking again with a lock.
void PostgresBackend::AskedFromServer(int16_t file) {
  if (!transaction_) return;
  auto found = unused_asked_again_.find(file);
  if (found != unused_asked_again_.end()) found->second = 0;
}

uint64_t PostgresBackend::VersionKey(int16_t file, int64_t id) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(file)) << 48) ^ static_cast<uint64_t>(id);
}

void PostgresBackend::NoteVersion(int16_t file, const std::string& archive, const StoredRow& row) {
  if (versions_.size() >= kMaxRemembered) versions_.clear();
  KnownVersion& known = versions_[VersionKey(file, row.id)];
  known.archive = archive;
  known.row = row;
}

// Nothing remembered of the archive: after a rollback, or a change this backend cannot follow.
void PostgresBackend::ForgetAll() {
  ForgetReads();
  versions_.clear();
  asked_.clear();
}

// A change outside a transaction ends the snapshot of BeginReads first: that snapshot is read-only.
void PostgresBackend::BeforeChange() {
  if (!transaction_) EndReads();
}

}  // namespace xfr::archive_db::pg
