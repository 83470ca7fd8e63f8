// The archive on a PostgreSQL server, for offices whose workstations share one archive. The schema is the
// SQLite one: a table per file with a bigint identity as the record position, bytea keys (compared byte by
// byte, as SQLite compares blobs) with their unique or duplicate indexes, the record, typed named columns
// and a view per table number. Names are folded to lower case, as PostgreSQL folds unquoted names, so
// that hand-written SQL finds "KeyDic" as keydic.
//
// Transactions run at READ COMMITTED. That is enough because nothing is decided on a stale read: a row
// about to change is read again FOR UPDATE (the check against the handle's copy then sees the last
// committed version and no other writer can slip in before the update), unique keys are enforced by their
// indexes, and a return is held by a record lock (an advisory lock of the session) that other workstations
// see. Every statement is prepared once per connection and reused.

#include <libpq-fe.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "components/archive_db/backend.h"
#include "platform/codepage.h"
#include "platform/socket_wait.h"

namespace xfr::archive_db {

namespace {

constexpr int kDefaultBusyTimeoutMs = 5000;
constexpr int kConnectTimeoutSeconds = 10;
// Reads answered from memory and row versions kept, at most (a unit reads a few dozen); past it they are
// forgotten, so memory stays flat however long the run.
constexpr size_t kMaxRemembered = 256;
// Keyed reads asked again with a lock, at most: a unit's lookup reads a handful.
constexpr size_t kMaxAsked = 8;
// Locks in a row whose reads of a file asked again went unused, after which that file is not asked again.
constexpr int kUnusedAskedAgain = 2;
// Serialises the schema changes of workstations that open the same new archive at once.
constexpr int64_t kSchemaLock = 0x58465253;  // "XFRS"

std::string Lower(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Quote(const std::string& name) {
  return DoubleQuoted(Lower(name));
}

std::string Literal(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

std::string KeyColumn(int key_index) {
  return "sys_key" + std::to_string(key_index + 1);
}

const char* SqlType(ColumnType type) {
  switch (type) {
    case ColumnType::kInteger: return "bigint";
    case ColumnType::kReal: return "double precision";
    case ColumnType::kText: break;
  }
  return "text";
}

const char* CastOf(ColumnType type) {
  switch (type) {
    case ColumnType::kInteger: return "::bigint";
    case ColumnType::kReal: return "::double precision";
    case ColumnType::kText: break;
  }
  return "::text";
}

// A server's or the client library's message ends in a line break.
void TrimLineEnd(std::string* message) {
  while (!message->empty() && (message->back() == '\n' || message->back() == ' ')) message->pop_back();
}

// SQLSTATE classes the component answers with its own codes.
BackendCode CodeOfState(const char* state) {
  if (!state) return BackendCode::kError;
  const std::string s = state;
  if (s == "23505") return BackendCode::kDuplicate;
  // A lock wait past lock_timeout, a serialization failure, a deadlock: another connection is in the way.
  if (s == "55P03" || s == "40001" || s == "40P01") return BackendCode::kBusy;
  return BackendCode::kError;
}

// A BEGIN that waits to go with the first statement after it: of a unit, or of a read snapshot.
// What goes with the next statement: the BEGIN of a unit or of a read snapshot, or a unit's savepoint
// inside a trial.
// The savepoint is named "xfr_unit".
enum class Waiting : uint8_t { kNone, kUnit, kReads, kSavepoint };

enum class StatementKind : uint8_t {
  kFind,
  kFindAndLock,
  kReadById,
  kReadForChange,
  kInsert,
  kInsertAt,
  kNumberOn,
  kUpdate,
  kUpdateIfSame,
  kDelete,
  kDeleteIfSame,
  kRefill,
  kStaged,
  kLock,
  kUnlock
};

// The statements of the staged-file journal (the key index of their cache key).
enum class Staged : uint8_t { kRecord, kOfTarget, kAll, kForget };
constexpr const char* kStagedTable = "sys_stagedfiles";

uint64_t CacheKey(StatementKind kind, int16_t file, int key_index, Seek seek) {
  return (static_cast<uint64_t>(kind) << 40) | (static_cast<uint64_t>(static_cast<uint16_t>(file)) << 24) |
         (static_cast<uint64_t>(key_index & 0xff) << 8) | static_cast<uint64_t>(seek);
}

int64_t BigEndian(const char* bytes, int length) {
  uint64_t value = 0;
  for (int i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  if (length == 4) return static_cast<int32_t>(static_cast<uint32_t>(value));
  if (length == 2) return static_cast<int16_t>(static_cast<uint16_t>(value));
  return static_cast<int64_t>(value);
}

// The text PostgreSQL reads back as the same double.
std::string RealText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// "?" placeholders become $1, $2 ...; text inside quotes is left alone.
std::string Numbered(const std::string& text) {
  std::string out;
  char quote = 0;
  int n = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += "$" + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Parameter values of one statement, kept alive until it has run.
class Params {
 public:
  void Text(std::string text) { Add(std::move(text), 0, false); }
  void Bytes(std::string bytes) { Add(std::move(bytes), 1, false); }
  void Null() { Add(std::string(), 0, true); }
  void Value(const SqlValue& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
      Text(std::to_string(*i));
    } else if (const auto* d = std::get_if<double>(&value)) {
      Text(RealText(*d));
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      // Text becomes UTF-8 here, where the archive meets SQL clients; NUL cannot be stored in text.
      std::string utf8 = platform::Cp1252ToUtf8(*s);
      for (char& c : utf8) {
        if (c == '\0') c = ' ';
      }
      Text(std::move(utf8));
    } else {
      Null();
    }
  }
  int count() const { return static_cast<int>(values_.size()); }
  const char* const* values() {
    pointers_.clear();
    for (size_t i = 0; i < values_.size(); ++i) pointers_.push_back(nulls_[i] ? nullptr : values_[i].data());
    return pointers_.data();
  }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  void Add(std::string value, int format, bool null) {
    lengths_.push_back(static_cast<int>(value.size()));
    values_.push_back(std::move(value));
    formats_.push_back(format);
    nulls_.push_back(null);
  }
  std::vector<std::string> values_;
  std::vector<const char*> pointers_;
  std::vector<int> lengths_, formats_;
  std::vector<bool> nulls_;
};

// A result that clears itself.
class Result {
 public:
  explicit Result(PGresult* result = nullptr) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(PGresult* result) {
    PQclear(result_);
    result_ = result;
    return *this;
  }
  PGresult* get() const { return result_; }
  PGresult* release() {
    PGresult* result = result_;
    result_ = nullptr;
    return result;
  }
  bool ok() const {
    ExecStatusType status = PQresultStatus(result_);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }

 private:
  PGresult* result_;
};

class PostgresBackend : public ArchiveBackend {
 public:
  explicit PostgresBackend(ServerLogin login) : login_(std::move(login)) {}
  ~PostgresBackend() override { Close(); }

  void SetBusyTimeout(int milliseconds) override {
    busy_timeout_ = milliseconds;
    if (conn_) Simple("SET lock_timeout = " + std::to_string(busy_timeout_), "busy timeout");
  }

  bool OpensFiles() const override { return false; }

  BackendCode OpenForReading(const std::string& database) override {
    BackendCode code = Open(database, false);
    if (code == BackendCode::kOk) code = Simple("SET default_transaction_read_only = on", "open for reading");
    if (code != BackendCode::kOk) Close();
    return code;
  }

  // The server keeps no check of its own storage; the amcheck extension, where the office installed it,
  // checks every B-tree index (and, from its version 1.3, every table). Without it only what reading
  // every row proves is known.
  BackendCode CheckIntegrity(std::vector<std::string>* faults, std::string* checked) override {
    faults->clear();
    RecordSet rows;
    BackendCode code = Query({"SELECT extversion FROM pg_extension WHERE extname = 'amcheck'", {}}, &rows);
    if (code != BackendCode::kOk) return code;
    rows.MoveFirst();
    if (rows.Eof()) {
      *checked = "amcheck not installed on the server: every record read, nothing more";
      return BackendCode::kOk;
    }
    const bool heap = Query({"SELECT 1 AS found FROM pg_proc WHERE proname = 'verify_heapam'", {}}, &rows) ==
                          BackendCode::kOk &&
                      (rows.MoveFirst(), !rows.Eof());
    *checked = heap ? "amcheck: bt_index_check of every index, verify_heapam of every table"
                    : "amcheck: bt_index_check of every index";
    code = Query({"SELECT c.oid::bigint AS id, c.relname AS name, c.relkind AS kind FROM pg_class c "
                  "JOIN pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_am a ON a.oid = c.relam "
                  "WHERE n.nspname = current_schema() AND ((c.relkind = 'i' AND a.amname = 'btree') OR "
                  "c.relkind = 'r') ORDER BY c.relname",
                  {}},
                 &rows);
    if (code != BackendCode::kOk) return code;
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
      const std::string id = std::to_string(static_cast<int64_t>(SqlNumber(rows.Field("id"))));
      const std::string name = SqlText(rows.Field("name"));
      const bool index = SqlText(rows.Field("kind")) == "i";
      if (!index && !heap) continue;
      RecordSet found;
      // An index check raises its fault as an error; the table check answers one row per fault.
      const std::string check = index ? "SELECT bt_index_check(" + id + "::oid) IS NULL AS done"
                                      : "SELECT msg AS fault FROM verify_heapam(" + id + "::oid)";
      if (Query({check, {}}, &found) != BackendCode::kOk) {
        faults->push_back(name + ": " + error_);
        continue;
      }
      for (found.MoveFirst(); !index && !found.Eof(); found.MoveNext()) {
        faults->push_back(name + ": " + SqlText(found.Field("fault")));
      }
    }
    return BackendCode::kOk;
  }

  BackendCode Open(const std::string& database, bool create) override {
    Close();
    broken_.clear();
    open_failure_ = OpenFailure::kOther;
    BackendCode code = Connect(database);
    if (code == BackendCode::kNotFound && create) {
      code = CreateDatabase(database);
      if (code == BackendCode::kOk) code = Connect(database);
    }
    if (code != BackendCode::kOk) {
      Close();
      return code;
    }
    for (const std::string& setting :
         {std::string("SET client_encoding = 'UTF8'"), std::string("SET client_min_messages = warning"),
          "SET lock_timeout = " + std::to_string(busy_timeout_),
          std::string("SET default_transaction_isolation = 'read committed'")}) {
      code = Simple(setting, "open");
      if (code != BackendCode::kOk) {
        Close();
        return code;
      }
    }
    code = UseSchema(create);
    if (code == BackendCode::kOk) code = ProbeAtOpen();
    if (code != BackendCode::kOk) {
      Close();
      return code;
    }
    open_failure_ = OpenFailure::kNone;
    return code;
  }

  void Close() override {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    waiting_ = Waiting::kNone;
    in_flight_.clear();
    queued_.clear();
    after_unit_.clear();
    late_failure_.clear();
    ForgetAll();
    prepared_.clear();
    transaction_ = reading_ = aborted_ = trial_ = false;
    trial_failure_.clear();
    staged_table_ready_ = false;
  }

  bool is_open() const override { return conn_ != nullptr; }
  const std::string& LastError() const override { return error_; }

  BackendCode EnsureFile(const FileSpec& file_spec, const ColumnFiller& filler) override {
    BeforeChange();
    ForgetAll();
    if (!conn_) return NotOpen();
    const bool temp = file_spec.scope == FileScope::kTemporary;
    // The common case, an archive made before: one look at the catalogue and nothing to change.
    std::set<std::string> present;
    bool views = false;
    BackendCode code = Inspect(file_spec, &present, &views);
    if (code != BackendCode::kOk) return code;
    bool complete = !present.empty() && views;
    for (const FileColumn& column : FileColumns(file_spec)) complete = complete && present.count(Lower(column.name));
    if (complete) return BackendCode::kOk;

    const bool own_transaction = !transaction_ && !trial_;
    if (own_transaction && (code = Simple("BEGIN", "begin schema change")) != BackendCode::kOk) return code;
    code = temp ? BackendCode::kOk
                : Simple("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")", "schema lock");
    if (code == BackendCode::kOk) code = Inspect(file_spec, &present, &views);
    if (code == BackendCode::kOk) code = CreateSchema(file_spec, present, filler);
    if (own_transaction) {
      if (code == BackendCode::kOk) return Simple("COMMIT", "commit schema change");
      Simple("ROLLBACK", "rollback schema change");
    }
    return code;
  }

  BackendCode ClearTemporary(const FileSpec& file_spec) override {
    BeforeChange();
    ForgetAll();
    if (!conn_) return NotOpen();
    if (file_spec.scope != FileScope::kTemporary) return BackendCode::kOk;
    return Simple("DELETE FROM " + Quote(FileTableName(file_spec.number)), "clear " + FileTableName(file_spec.number));
  }

  BackendCode Find(const FileSpec& file_spec, int key_index, Seek seek, const std::string& archive,
                   const std::string& key, int64_t id, StoredRow* row) override {
    std::string* cache_key = nullptr;
    if (Caching()) {
      std::string& made = scratch_key_;
      FindKey(key_index, seek, archive, key, id, &made);
      if (CachedRead* cached = Cached(file_spec.number, made)) return Served(file_spec.number, *cached, row);
      cache_key = &made;
    }
    const std::string name = FindStatement(file_spec, key_index, seek);
    if (name.empty()) return BackendCode::kError;
    Params params = FindParams(archive, key, id);
    if (cache_key && seek == Seek::kEqual) {
      NoteAsked(file_spec, name, *cache_key, archive, params);
      AskedFromServer(file_spec.number);
    }
    BackendCode code = RowOf(name, params, file_spec, archive, row, "find in");
    if (cache_key) {
      Remember(file_spec.number, *cache_key, code, *row, archive);
      // A record found is usually read again at its position before it is written.
      if (code == BackendCode::kOk) RememberAtPosition(file_spec.number, archive, *row);
    }
    return code;
  }

  static void FindKey(int key_index, Seek seek, const std::string& archive, const std::string& key, int64_t id,
                      std::string* made) {
    made->assign(1, static_cast<char>('F' + key_index));
    *made += static_cast<char>(seek);
    *made += archive;
    *made += '\0';
    if (seek == Seek::kNext || seek == Seek::kPrevious) *made += std::to_string(id) + ":";
    *made += key;
  }

  static Params FindParams(const std::string& archive, const std::string& key, int64_t id) {
    Params params;
    params.Text(archive);
    params.Bytes(key);
    params.Text(std::to_string(id));
    return params;
  }

  BackendCode ReadById(const FileSpec& file_spec, const std::string& archive, int64_t id, StoredRow* row) override {
    std::string* cache_key = nullptr;
    if (Caching()) {
      std::string& made = scratch_key_;
      PositionKey(archive, id, &made);
      if (CachedRead* cached = Cached(file_spec.number, made)) return Served(file_spec.number, *cached, row);
      cache_key = &made;
    }
    BackendCode code = ReadOne(StatementKind::kReadById, file_spec, archive, id, row);
    if (cache_key) Remember(file_spec.number, *cache_key, code, *row, archive);
    return code;
  }

  void ReadAfresh() override { ForgetReads(); }

  // One statement finds the row and takes its lock, after the row is chosen: the same order as a find
  // and then a lock. In the same message, after it, the find is asked again, and so is every keyed read
  // the unit (or the snapshot before it) asked since its last lock: their answers are then the latest
  // committed rows, as reads after the lock would be, and answer the unit's next reads of them. The caller
  // gets the row found after the lock when it is still the one locked.
  BackendCode FindAndLock(const FileSpec& file_spec, int key_index, Seek seek, const std::string& archive,
                          const std::string& key, int64_t id, StoredRow* row, BackendCode* lock) override {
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

  // The version this connection last read or wrote of the row, when it has one: the update or delete
  // that follows changes the row only if it is still that version (see Update), so no read of its own
  // is needed. Without one, the row is read again, locked inside a unit.
  BackendCode ReadForChange(const FileSpec& file_spec, const std::string& archive, int64_t id,
                            StoredRow* row) override {
    auto known = versions_.find(VersionKey(file_spec.number, id));
    if (known != versions_.end() && known->second.archive == archive) {
      *row = known->second.row;
      return BackendCode::kOk;
    }
    return ReadOne(transaction_ ? StatementKind::kReadForChange : StatementKind::kReadById, file_spec, archive, id,
                   row);
  }

  BackendCode LockRecord(const FileSpec& file_spec, const std::string& archive, int64_t id) override {
    if (!conn_) return NotOpen();
    const std::string name = Prepared(CacheKey(StatementKind::kLock, 0, 0, Seek::kEqual),
                                      [] { return "SELECT pg_try_advisory_lock($1::integer, $2::integer)"; });
    if (name.empty()) return BackendCode::kError;
    Params params = LockKey(file_spec, archive, id);
    ForgetReads();
    Result result(Execute(name, params, 0));
    if (!result.ok()) return Failure(result.get(), "lock record");
    if (std::strcmp(PQgetvalue(result.get(), 0, 0), "t") == 0) return BackendCode::kOk;
    return Held(file_spec, id);
  }

  BackendCode Held(const FileSpec& file_spec, int64_t id) {
    error_ = "file " + std::to_string(file_spec.number) + ": record " + std::to_string(id) +
             " is held by another connection";
    return BackendCode::kBusy;
  }

  // Sent without a wait for its answer (a failure is reported by the next call). Inside a unit the
  // release waits for the unit's end: a unit whose statement failed can run nothing more, and its locks
  // must still be given back.
  BackendCode UnlockRecord(const FileSpec& file_spec, const std::string& archive, int64_t id) override {
    if (!conn_) return NotOpen();
    if (transaction_) {
      after_unit_.push_back(LockKey(file_spec, archive, id));
      return BackendCode::kOk;
    }
    Params params = LockKey(file_spec, archive, id);
    return SendUnlock(params);
  }

  BackendCode HoldName(const std::string& name) override {
    if (!conn_) return NotOpen();
    Params params;
    params.Value(SqlValue(name));
    ForgetReads();
    Result result(ExecuteText("SELECT pg_advisory_lock(hashtext($1::text))", &params));
    return result.ok() ? BackendCode::kOk : Failure(result.get(), "hold " + name);
  }

  BackendCode ReleaseName(const std::string& name) override {
    if (!conn_) return NotOpen();
    Params params;
    params.Value(SqlValue(name));
    // Outside a unit the release goes without a wait for its answer (see SendLater): a workstation that
    // wants the name waits for it on the server and gets it as soon as the server has run the release.
    static const char kRelease[] = "SELECT pg_advisory_unlock(hashtext($1::text))";
    if (!transaction_) return SendLater({nullptr, kRelease, &params, 0}, "release a name");
    Result result(ExecuteText(kRelease, &params));
    return result.ok() ? BackendCode::kOk : Failure(result.get(), "release " + name);
  }

  BackendCode Insert(const FileSpec& file_spec, const RowData& data, int64_t* id) override {
    BeforeChange();
    ForgetReads(file_spec.number);
    const std::string name = Prepared(CacheKey(StatementKind::kInsert, file_spec.number, 0, Seek::kEqual), [&] {
      std::string names = "sys_tab, sys_record", values = "$1::integer, $2::bytea";
      AddInsertColumns(file_spec, FileColumns(file_spec), 2, &names, &values);
      // A taken unique key gives no row rather than an error, which would end the whole transaction.
      return "INSERT INTO " + Quote(FileTableName(file_spec.number)) + " (" + names + ") VALUES (" + values +
             ") ON CONFLICT DO NOTHING RETURNING sys_identity";
    });
    if (name.empty()) return BackendCode::kError;
    Params params;
    params.Text(std::to_string(data.table));
    params.Bytes(data.record);
    if (file_spec.scope == FileScope::kArchive) params.Text(data.archive);
    for (const std::string& key : data.keys) params.Bytes(key);
    for (const SqlValue& value : data.columns) params.Value(value);
    Result result(Execute(name, params, 1));
    if (!result.ok()) return Failure(result.get(), "insert into " + FileTableName(file_spec.number));
    if (PQntuples(result.get()) == 0) {
      error_ = "insert into " + FileTableName(file_spec.number) + ": a record with that key exists";
      return BackendCode::kDuplicate;
    }
    *id = BigEndian(PQgetvalue(result.get(), 0, 0), PQgetlength(result.get(), 0, 0));
    StoredRow written{*id, data.table, data.record, data.keys};
    RememberAtPosition(file_spec.number, data.archive, written);
    NoteVersion(file_spec.number, data.archive, written);
    return BackendCode::kOk;
  }

  BackendCode InsertAt(const FileSpec& file_spec, int64_t id, const RowData& data) override {
    BeforeChange();
    ForgetReads(file_spec.number);
    if (!conn_) return NotOpen();
    const std::vector<FileColumn> columns = FileColumns(file_spec);
    const std::string insert = Prepared(CacheKey(StatementKind::kInsertAt, file_spec.number, 0, Seek::kEqual), [&] {
      std::string names = "sys_identity, sys_tab, sys_record", values = "$1::bigint, $2::integer, $3::bytea";
      AddInsertColumns(file_spec, columns, 3, &names, &values);
      return "INSERT INTO " + Quote(FileTableName(file_spec.number)) + " (" + names + ") VALUES (" + values + ")";
    });
    if (insert.empty()) return BackendCode::kError;
    Params params;
    params.Text(std::to_string(id));
    params.Text(std::to_string(data.table));
    params.Bytes(data.record);
    if (file_spec.scope == FileScope::kArchive) params.Text(data.archive);
    for (size_t k = 0; k < file_spec.keys.size(); ++k)
      params.Bytes(k < data.keys.size() ? data.keys[k] : std::string());
    for (size_t c = 0; c < columns.size(); ++c) params.Value(c < data.columns.size() ? data.columns[c] : SqlValue());
    Result result(Execute(insert, params, 0));
    if (!result.ok()) return Failure(result.get(), "copy into " + FileTableName(file_spec.number));
    // The identity's sequence goes on after the copied position.
    const std::string number_on = Prepared(CacheKey(StatementKind::kNumberOn, file_spec.number, 0, Seek::kEqual), [&] {
      const std::string table = Lower(FileTableName(file_spec.number));
      return "SELECT setval(pg_get_serial_sequence(" + Literal(table) +
             ", 'sys_identity'), GREATEST($1::bigint, (SELECT last_value FROM pg_sequences WHERE sequencename = " +
             Literal(table + "_sys_identity_seq") + " AND schemaname = current_schema())))";
    });
    if (number_on.empty()) return BackendCode::kError;
    Params position;
    position.Text(std::to_string(id));
    result = Execute(number_on, position, 0);
    return result.ok() ? BackendCode::kOk : Failure(result.get(), "number on after the copy");
  }

  // The archive, key and field columns of an insert and their parameters, numbered on after the first `n`.
  static void AddInsertColumns(const FileSpec& file_spec, const std::vector<FileColumn>& columns, int n,
                               std::string* names, std::string* values) {
    if (file_spec.scope == FileScope::kArchive) {
      *names += ", sys_numarc";
      *values += ", $" + std::to_string(++n) + "::text";
    }
    for (size_t k = 0; k < file_spec.keys.size(); ++k) {
      *names += ", " + KeyColumn(static_cast<int>(k));
      *values += ", $" + std::to_string(++n) + "::bytea";
    }
    for (const FileColumn& column : columns) {
      *names += ", " + Quote(column.name);
      *values += ", $" + std::to_string(++n) + CastOf(column.type);
    }
  }

  // A row whose version this connection knows (it read or wrote it) changes only while it is still that
  // version: the server checks it after waiting for the row, so another connection's change since
  // gives no row (80 above, never a lost update) and a wait past the limit gives 85.
  BackendCode Update(const FileSpec& file_spec, int64_t id, const RowData& data) override {
    BeforeChange();
    ForgetReads(file_spec.number);
    auto known = versions_.find(VersionKey(file_spec.number, id));
    const bool guarded = known != versions_.end() && known->second.row.id == id;
    const StatementKind kind = guarded ? StatementKind::kUpdateIfSame : StatementKind::kUpdate;
    const std::string name = Prepared(CacheKey(kind, file_spec.number, 0, Seek::kEqual), [&] {
      std::string set = "sys_tab = $2::integer, sys_record = $3::bytea";
      int n = 3;
      for (size_t k = 0; k < file_spec.keys.size(); ++k) {
        set += ", " + KeyColumn(static_cast<int>(k)) + " = $" + std::to_string(++n) + "::bytea";
      }
      for (const FileColumn& column : FileColumns(file_spec)) {
        set += ", " + Quote(column.name) + " = $" + std::to_string(++n) + CastOf(column.type);
      }
      std::string where = " WHERE sys_identity = $1::bigint";
      if (guarded) where += " AND sys_record = $" + std::to_string(++n) + "::bytea";
      return "UPDATE " + Quote(FileTableName(file_spec.number)) + " SET " + set + where;
    });
    if (name.empty()) return BackendCode::kError;
    Params params;
    params.Text(std::to_string(id));
    params.Text(std::to_string(data.table));
    params.Bytes(data.record);
    for (const std::string& key : data.keys) params.Bytes(key);
    for (const SqlValue& value : data.columns) params.Value(value);
    std::string archive = data.archive;
    if (guarded) {
      params.Bytes(known->second.row.record);
      archive = known->second.archive;
    }
    // Whatever the answer, the version known before is no longer to be trusted.
    versions_.erase(VersionKey(file_spec.number, id));
    Result result(Execute(name, params, 0));
    if (!result.ok()) return Failure(result.get(), "update " + FileTableName(file_spec.number));
    if (std::strcmp(PQcmdTuples(result.get()), "0") == 0) return BackendCode::kNotFound;
    StoredRow written{id, data.table, data.record, data.keys};
    RememberAtPosition(file_spec.number, archive, written);
    NoteVersion(file_spec.number, archive, written);
    return BackendCode::kOk;
  }

  BackendCode Delete(const FileSpec& file_spec, int64_t id) override {
    BeforeChange();
    ForgetReads(file_spec.number);
    auto known = versions_.find(VersionKey(file_spec.number, id));
    const bool guarded = known != versions_.end() && known->second.row.id == id;
    const StatementKind kind = guarded ? StatementKind::kDeleteIfSame : StatementKind::kDelete;
    const std::string name = Prepared(CacheKey(kind, file_spec.number, 0, Seek::kEqual), [&] {
      return "DELETE FROM " + Quote(FileTableName(file_spec.number)) + " WHERE sys_identity = $1::bigint" +
             (guarded ? " AND sys_record = $2::bytea" : "");
    });
    if (name.empty()) return BackendCode::kError;
    Params params;
    params.Text(std::to_string(id));
    if (guarded) params.Bytes(known->second.row.record);
    versions_.erase(VersionKey(file_spec.number, id));
    Result result(Execute(name, params, 0));
    if (!result.ok()) return Failure(result.get(), "delete from " + FileTableName(file_spec.number));
    return std::strcmp(PQcmdTuples(result.get()), "0") == 0 ? BackendCode::kNotFound : BackendCode::kOk;
  }

  // The BEGIN waits for the unit's first statement and goes with it; a unit that asks nothing of the
  // server costs nothing.
  BackendCode Begin() override {
    if (!conn_) return NotOpen();
    if (transaction_) {
      error_ = "begin: a transaction is already open";
      return BackendCode::kError;
    }
    if (trial_ && !TrialWhole()) {
      error_ = "begin: the trial can no longer be used (" + trial_failure_ + ")";
      return BackendCode::kError;
    }
    EndReads();
    ForgetReads();
    waiting_ = trial_ ? Waiting::kSavepoint : Waiting::kUnit;
    transaction_ = true;
    aborted_ = false;
    first_failure_.clear();
    return BackendCode::kOk;
  }

  BackendCode Commit() override {
    if (!conn_ || !transaction_) {
      error_ = conn_ || broken_.empty() ? "commit: no transaction is open" : broken_;
      return BackendCode::kError;
    }
    transaction_ = false;
    // The next unit reads its rows again (in its snapshot or in itself): nothing is kept across units.
    ForgetAll();
    if (waiting_ == Waiting::kUnit || waiting_ == Waiting::kSavepoint) {
      waiting_ = Waiting::kNone;
      return UnlockAfterUnit(BackendCode::kOk);
    }
    if (trial_) return UnlockAfterUnit(ReleaseUnitInTrial());
    Result result(Exchange({nullptr, "COMMIT", nullptr, 0, true}));
    // A transaction that met an error is rolled back by its COMMIT: that is a failure, not a success.
    if (result.ok() && std::strcmp(PQcmdStatus(result.get()), "COMMIT") == 0 && !aborted_) {
      return UnlockAfterUnit(BackendCode::kOk);
    }
    if (result.ok() || aborted_) {
      error_ = "commit: the transaction was rolled back after an earlier failure" +
               (first_failure_.empty() ? "" : " (" + first_failure_ + ")");
      return UnlockAfterUnit(BackendCode::kError);
    }
    return UnlockAfterUnit(Failure(result.get(), "commit"));
  }

  BackendCode Rollback() override {
    if (!conn_ || !transaction_) {
      error_ = "rollback: no transaction is open";
      return BackendCode::kError;
    }
    transaction_ = false;
    aborted_ = false;
    staged_table_ready_ = false;  // its creation may have been part of the unit
    ForgetAll();
    // What the unit left to go with its next statement is undone with it, unsent.
    bool begun = waiting_ != Waiting::kUnit && waiting_ != Waiting::kSavepoint;
    waiting_ = Waiting::kNone;
    for (size_t i = 0; i < queued_.size(); ++i) {
      if (queued_[i].begins_unit) {
        queued_.erase(queued_.begin() + static_cast<std::ptrdiff_t>(i), queued_.end());
        begun = false;
        break;
      }
    }
    if (begun) queued_.clear();
    if (!begun) return UnlockAfterUnit(BackendCode::kOk);
    if (trial_) return UnlockAfterUnit(UndoUnitInTrial());
    Result result(Exchange({nullptr, "ROLLBACK", nullptr, 0, true}));
    return UnlockAfterUnit(result.ok() ? BackendCode::kOk : Failure(result.get(), "rollback"));
  }

  bool in_transaction() const override { return transaction_; }

  // Record locks and names stay the connection's own, outside the trial's transaction: they are given back
  // after each record as in any run. The rows a trial changes stay held against other connections' changes
  // until it ends.
  BackendCode BeginTrial() override {
    if (!conn_) return NotOpen();
    if (transaction_ || trial_) {
      error_ = "begin a trial: a transaction is already open";
      return BackendCode::kError;
    }
    EndReads();
    ForgetAll();
    BackendCode code = Simple("BEGIN", "begin a trial");
    trial_ = code == BackendCode::kOk;
    trial_failure_.clear();
    return code;
  }

  void EndTrial() override {
    if (!trial_) return;
    if (transaction_) (void)Rollback();
    trial_ = false;
    trial_failure_.clear();
    ForgetAll();
    // A failure the settling of earlier answers reports is no failure of the rollback: it is asked again.
    if (conn_ && Simple("ROLLBACK", "end a trial") != BackendCode::kOk && conn_)
      (void)Simple("ROLLBACK", "end a trial");
  }

  bool in_trial() const override { return trial_ && conn_ != nullptr; }

  // The snapshot's BEGIN goes with its first read, and its end without a wait for the answer: a snapshot
  // costs no round trip of its own, and one that read nothing costs nothing.
  BackendCode BeginReads() override {
    if (!conn_) return NotOpen();
    if (transaction_ || reading_ || trial_) return BackendCode::kOk;
    ForgetReads();
    asked_.clear();
    waiting_ = Waiting::kReads;
    reading_ = true;
    return BackendCode::kOk;
  }

  void EndReads() override {
    if (!reading_) return;
    reading_ = false;
    ForgetReads();
    if (waiting_ == Waiting::kReads) {
      waiting_ = Waiting::kNone;
      return;
    }
    if (conn_) queued_.push_back({std::string(), "COMMIT", Params(), "end reads"});
  }

  BackendCode Query(const SqlQuery& query, RecordSet* rows) override {
    if (!conn_) return NotOpen();
    Params params;
    for (const SqlValue& value : query.params) params.Value(value);
    const std::string text = Numbered(query.text);
    Result result(ExecuteText(text, &params));
    if (!result.ok()) return Failure(result.get(), "query");
    PGresult* r = result.get();
    const int count = PQnfields(r);
    std::vector<std::string> names;
    for (int c = 0; c < count; ++c) names.push_back(platform::Utf8ToCp1252(PQfname(r, c)));
    std::vector<std::vector<SqlValue>> values;
    values.reserve(static_cast<size_t>(PQntuples(r)));
    for (int i = 0; i < PQntuples(r); ++i) {
      std::vector<SqlValue>& row = values.emplace_back();
      row.reserve(static_cast<size_t>(count));
      for (int c = 0; c < count; ++c) row.push_back(ValueOf(r, i, c));
    }
    *rows = RecordSet(std::move(names), std::move(values));
    return BackendCode::kOk;
  }

  BackendCode Execute(const SqlQuery& query, int64_t* changed) override {
    BeforeChange();
    ForgetAll();
    if (!conn_) return NotOpen();
    Params params;
    for (const SqlValue& value : query.params) params.Value(value);
    const std::string text = Numbered(query.text);
    Result result(ExecuteText(text, &params));
    if (!result.ok()) return Failure(result.get(), "execute");
    if (changed) *changed = std::atoll(PQcmdTuples(result.get()));
    return BackendCode::kOk;
  }

  BackendCode TableNames(std::vector<std::string>* names) override {
    names->clear();
    RecordSet rows;
    BackendCode code = Query({"SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                              "AND table_type = 'BASE TABLE'",
                              {}},
                             &rows);
    for (rows.MoveFirst(); code == BackendCode::kOk && !rows.Eof(); rows.MoveNext()) {
      names->push_back(SqlText(rows.Field("table_name")));
    }
    return code;
  }

  std::string QuoteIdentifier(const std::string& name) const override { return Quote(name); }

  // Statements prepared on the server stay there until the connection closes; forgetting them here only
  // means they are prepared again under new names.
  void ClearStatementCache() override {
    if (conn_ && !transaction_ && !prepared_.empty()) Simple("DEALLOCATE ALL", "forget statements");
    prepared_.clear();
    asked_.clear();
  }

  // The server makes committed rows visible to every reader at once: nothing to do.
  BackendCode Checkpoint() override {
    BeforeChange();
    return conn_ ? BackendCode::kOk : NotOpen();
  }

  BackendCode RecordStagedFile(const StagedFileRow& row) override {
    const std::string name = StagedStatement(Staged::kRecord);
    if (name.empty()) return BackendCode::kError;
    Params params;
    for (const std::string* text : {&row.staged, &row.target, &row.checksum, &row.workstation}) {
      params.Value(SqlValue(*text));
    }
    params.Text(std::to_string(row.pid));
    if (transaction_) return Queue({name, std::string(), std::move(params), "record a staged file"});
    Result result(Execute(name, params, 0));
    return result.ok() ? BackendCode::kOk : Failure(result.get(), "record a staged file");
  }

  BackendCode StagedFiles(const std::string& target, std::vector<StagedFileRow>* rows) override {
    rows->clear();
    const std::string name = StagedStatement(target.empty() ? Staged::kAll : Staged::kOfTarget);
    if (name.empty()) return BackendCode::kError;
    Params params;
    if (!target.empty()) params.Value(SqlValue(target));
    Result result(Execute(name, params, 0));
    if (!result.ok()) return Failure(result.get(), "list the staged files");
    for (int i = 0; i < PQntuples(result.get()); ++i) {
      auto text = [&](int column) { return platform::Utf8ToCp1252(PQgetvalue(result.get(), i, column)); };
      StagedFileRow& row = rows->emplace_back();
      row.staged = text(0);
      row.target = text(1);
      row.checksum = text(2);
      row.workstation = text(3);
      row.pid = std::atoll(PQgetvalue(result.get(), i, 4));
    }
    return BackendCode::kOk;
  }

  BackendCode ForgetStagedFile(const std::string& staged) override {
    const std::string name = StagedStatement(Staged::kForget);
    if (name.empty()) return BackendCode::kError;
    Params params;
    params.Value(SqlValue(staged));
    if (transaction_) return Queue({name, std::string(), std::move(params), "forget a staged file"});
    Result result(Execute(name, params, 0));
    return result.ok() ? BackendCode::kOk : Failure(result.get(), "forget a staged file");
  }

 private:
  // The journal's table is made on first use, like a file's table, under the schema lock.
  std::string StagedStatement(Staged which) {
    BeforeChange();
    if (!conn_) {
      NotOpen();
      return std::string();
    }
    if (!staged_table_ready_) {
      Result exists(ExecuteText("SELECT to_regclass('" + std::string(kStagedTable) + "') IS NOT NULL", nullptr));
      if (!exists.ok()) {
        Failure(exists.get(), "look for the staged-file journal");
        return std::string();
      }
      if (std::strcmp(PQgetvalue(exists.get(), 0, 0), "t") != 0) {
        const bool own_transaction = !transaction_ && !trial_;
        const std::string table = kStagedTable;
        BackendCode code = own_transaction ? Simple("BEGIN", "create the staged-file journal") : BackendCode::kOk;
        if (code == BackendCode::kOk) {
          code = Simple("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")", "schema lock");
        }
        if (code == BackendCode::kOk) {
          code = Simple("CREATE TABLE IF NOT EXISTS " + table +
                            " (staged text PRIMARY KEY, target text NOT NULL, checksum text NOT NULL, "
                            "workstation text NOT NULL, pid bigint NOT NULL)",
                        "create the staged-file journal");
        }
        if (code == BackendCode::kOk) {
          code = Simple("CREATE INDEX IF NOT EXISTS " + table + "_target ON " + table + " (target)",
                        "create the staged-file journal");
        }
        if (own_transaction) {
          if (code == BackendCode::kOk) {
            code = Simple("COMMIT", "create the staged-file journal");
          } else {
            Simple("ROLLBACK", "create the staged-file journal");
          }
        }
        if (code != BackendCode::kOk) return std::string();
      }
      staged_table_ready_ = true;
    }
    return Prepared(CacheKey(StatementKind::kStaged, 0, static_cast<int>(which), Seek::kEqual), [which] {
      const std::string table = kStagedTable;
      const std::string columns = "staged, target, checksum, workstation, pid";
      switch (which) {
        case Staged::kRecord:
          return "INSERT INTO " + table + " (" + columns +
                 ") VALUES ($1::text, $2::text, $3::text, $4::text, $5::bigint) ON CONFLICT (staged) DO UPDATE SET "
                 "target = EXCLUDED.target, checksum = EXCLUDED.checksum, workstation = EXCLUDED.workstation, "
                 "pid = EXCLUDED.pid";
        case Staged::kOfTarget:
          return "SELECT " + columns + " FROM " + table + " WHERE target = $1::text ORDER BY staged";
        case Staged::kAll: return "SELECT " + columns + " FROM " + table + " ORDER BY staged";
        case Staged::kForget: break;
      }
      return "DELETE FROM " + table + " WHERE staged = $1::text";
    });
  }

  BackendCode NotOpen() {
    error_ = broken_.empty() ? "the archive database is not open" : broken_;
    return BackendCode::kError;
  }

  // The connection's parameters as libpq takes them; the password goes only here.
  BackendCode Connect(const std::string& database) {
    const std::string port = std::to_string(login_.port), timeout = std::to_string(kConnectTimeoutSeconds);
    const char* keys[] = {
        "host", "port", "user", "password", "dbname", "connect_timeout", "client_encoding", "application_name",
        nullptr};
    const char* values[] = {login_.host.c_str(),
                            port.c_str(),
                            login_.user.c_str(),
                            login_.password.c_str(),
                            database.c_str(),
                            timeout.c_str(),
                            "UTF8",
                            "xfrcont",
                            nullptr};
    conn_ = PQconnectdbParams(keys, values, 0);
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return BackendCode::kOk;
    std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
    TrimLineEnd(&message);
    if (!login_.password.empty()) {
      for (size_t at; (at = message.find(login_.password)) != std::string::npos;)
        message.erase(at, login_.password.size());
    }
    error_ = "connect to " + login_.Shown() + " database \"" + database + "\": " + message;
    PQfinish(conn_);
    conn_ = nullptr;
    const std::string state = RefusalState(keys, values);
    const bool missing = state == "3D000" || (message.find("does not exist") != std::string::npos &&
                                              message.find("database") != std::string::npos);
    open_failure_ = missing                          ? OpenFailure::kMissing
                    : state.empty()                  ? OpenFailure::kUnreachable
                    : state.compare(0, 2, "28") == 0 ? OpenFailure::kLoginRefused
                                                     : OpenFailure::kOther;
    return missing ? BackendCode::kNotFound : BackendCode::kError;
  }

  // The error code with which the server refused the connection; empty when no server answered. libpq tells
  // a refused connection's code only in its message, and only when asked before connecting: so the
  // connection is tried once more, asking for it.
  static std::string RefusalState(const char* const* keys, const char* const* values) {
    PGconn* probe = PQconnectStartParams(keys, values, 0);
    if (!probe) return "";
    PQsetErrorVerbosity(probe, PQERRORS_SQLSTATE);
    PostgresPollingStatusType polling =
        PQstatus(probe) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (polling == PGRES_POLLING_READING || polling == PGRES_POLLING_WRITING) {
      if (!platform::WaitForSocket(PQsocket(probe), polling == PGRES_POLLING_WRITING, kConnectTimeoutSeconds * 1000))
        break;
      polling = PQconnectPoll(probe);
    }
    const std::string message = PQerrorMessage(probe);
    const bool refused = polling == PGRES_POLLING_FAILED;
    PQfinish(probe);
    // "FATAL:  28P01": the severity and the five characters of the code.
    const size_t at = message.find("FATAL:");
    if (!refused || at == std::string::npos) return "";
    size_t code = message.find_first_not_of(' ', at + 6);
    if (code == std::string::npos || message.size() < code + 5) return "";
    return message.substr(code, 5);
  }

  OpenFailure LastOpenFailure() const override { return open_failure_; }

  // The probe of RequireRowAtOpen.
  BackendCode ProbeAtOpen() {
    if (open_probe_.empty()) return BackendCode::kOk;
    Result found(PQexec(conn_, open_probe_.text.c_str()));
    if (found.ok() && PQntuples(found.get()) > 0) return BackendCode::kOk;
    if (found.ok()) {
      error_ = probe_absent_;
    } else {
      Failure(found.get(), "open");
    }
    open_failure_ = OpenFailure::kNotAnArchive;
    return BackendCode::kError;
  }

  // The login's schema becomes the first place names are looked for; made when missing and `create`.
  BackendCode UseSchema(bool create) {
    if (login_.schema.empty()) return BackendCode::kOk;
    const std::string schema = Quote(login_.schema);
    Result found(PQexec(conn_, ("SELECT to_regnamespace(" + Literal(Lower(login_.schema)) + ") IS NOT NULL").c_str()));
    if (!found.ok()) return Failure(found.get(), "look for schema " + login_.schema);
    if (std::strcmp(PQgetvalue(found.get(), 0, 0), "t") != 0) {
      if (!create) {
        error_ = "database on " + login_.Shown() + ": no archive schema " + login_.schema;
        open_failure_ = OpenFailure::kMissing;
        return BackendCode::kNotFound;
      }
      BackendCode code = Simple("BEGIN", "create schema");
      if (code == BackendCode::kOk)
        code = Simple("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")", "schema lock");
      if (code == BackendCode::kOk)
        code = Simple("CREATE SCHEMA IF NOT EXISTS " + schema, "create schema " + login_.schema);
      if (code != BackendCode::kOk) {
        Simple("ROLLBACK", "create schema " + login_.schema);
        return code;
      }
      code = Simple("COMMIT", "create schema " + login_.schema);
      if (code != BackendCode::kOk) return code;
    }
    return Simple("SET search_path = " + schema, "use schema " + login_.schema);
  }

  // A new archive database, made from the server's maintenance database. Another workstation making it
  // at the same moment is no failure.
  BackendCode CreateDatabase(const std::string& database) {
    BackendCode code = Connect("postgres");
    if (code != BackendCode::kOk) return code == BackendCode::kNotFound ? BackendCode::kError : code;
    Result result(
        PQexec(conn_, ("CREATE DATABASE " + DoubleQuoted(database) + " ENCODING 'UTF8' TEMPLATE template0").c_str()));
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    code = result.ok() || (state && std::strcmp(state, "42P04") == 0)
               ? BackendCode::kOk
               : Failure(result.get(), "create database " + database);
    PQfinish(conn_);
    conn_ = nullptr;
    return code;
  }

  BackendCode Failure(PGresult* result, const std::string& what) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = result ? PQresultErrorMessage(result) : "";
    if (message.empty() && !late_failure_.empty()) message = "after " + late_failure_;
    if (message.empty() && !broken_.empty()) message = broken_;
    if (message.empty() && conn_) message = PQerrorMessage(conn_);
    late_failure_.clear();
    TrimLineEnd(&message);
    error_ = what + ": " + message;
    if (transaction_ && !aborted_) {
      aborted_ = true;
      first_failure_ = error_;
    }
    return CodeOfState(state);
  }

  // Every statement that cannot go into a pipeline (several in one text, or the catalogue's) goes alone,
  // after what waits or is in flight.
  BackendCode Simple(const std::string& sql, const std::string& what) {
    BackendCode settled = Settle();
    if (settled != BackendCode::kOk) return settled;
    Result result(PQexec(conn_, sql.c_str()));
    return result.ok() ? BackendCode::kOk : Failure(result.get(), what);
  }

  // Reads are answered again from memory only inside one unit of work or one read snapshot, and only
  // until this connection changes the file or takes a lock (after which a read must see what other
  // connections committed). Inside a unit at READ COMMITTED that is the answer the server gave a moment
  // before; every change is still checked against the row's version on the server.
  bool Caching() const { return (transaction_ || reading_) && conn_; }

  struct CachedRead {
    BackendCode code = BackendCode::kNotFound;
    StoredRow row;
    std::string archive;
    bool asked_again = false;  // answered in the message of a lock (see FindAndLock)
    bool served = false;
  };

  CachedRead* Cached(int16_t file, const std::string& key) {
    auto of_file = reads_.find(file);
    if (of_file == reads_.end()) return nullptr;
    auto found = of_file->second.find(key);
    return found == of_file->second.end() ? nullptr : &found->second;
  }

  // A row handed to the caller is the version its change will name (a row remembered after a lock may
  // be newer than the one the caller holds).
  BackendCode Served(int16_t file, CachedRead& cached, StoredRow* row) {
    cached.served = true;
    if (cached.code == BackendCode::kOk) {
      *row = cached.row;
      NoteVersion(file, cached.archive, cached.row);
    }
    return cached.code;
  }

  void Remember(int16_t file, const std::string& key, BackendCode code, const StoredRow& row,
                const std::string& archive, bool asked_again = false) {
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

  // A keyed read the server answered, to be asked again with the next lock (see FindAndLock).
  struct Asked {
    int16_t file = 0;
    size_t keys = 0;
    std::string statement;
    std::string cache_key;
    std::string archive;
    Params params;
  };

  void NoteAsked(const FileSpec& file_spec, const std::string& statement, const std::string& cache_key,
                 const std::string& archive, const Params& params) {
    for (const Asked& asked : asked_) {
      if (asked.file == file_spec.number && asked.cache_key == cache_key) return;
    }
    if (asked_.size() >= kMaxAsked) asked_.erase(asked_.begin());
    asked_.push_back({file_spec.number, file_spec.keys.size(), statement, cache_key, archive, params});
  }

  static void PositionKey(const std::string& archive, int64_t id, std::string* key) {
    key->assign("I");
    *key += archive;
    *key += '\0';
    *key += std::to_string(id);
  }

  void RememberAtPosition(int16_t file, const std::string& archive, const StoredRow& row, bool asked_again = false) {
    std::string key;
    PositionKey(archive, row.id, &key);
    Remember(file, key, BackendCode::kOk, row, archive, asked_again);
  }

  void ForgetReads() {
    for (const auto& [file, of_file] : reads_) TallyAskedAgain(file, of_file);
    reads_.clear();
    remembered_ = 0;
  }

  void ForgetReads(int16_t file) {
    auto of_file = reads_.find(file);
    if (of_file == reads_.end()) return;
    TallyAskedAgain(file, of_file->second);
    remembered_ -= of_file->second.size();
    reads_.erase(of_file);
  }

  // Whether the reads of a file asked again with a lock were of use before they were forgotten: a file
  // whose answers went unused twice in a row is no longer asked again, until a unit reads it from the
  // server after a lock (see AskedFromServer).
  void TallyAskedAgain(int16_t file, const std::unordered_map<std::string, CachedRead>& of_file) {
    bool asked = false, used = false;
    for (const auto& [key, cached] : of_file) {
      asked = asked || cached.asked_again;
      used = used || (cached.asked_again && cached.served);
    }
    if (!asked) return;
    int& unused = unused_asked_again_[file];
    unused = used ? 0 : unused + 1;
  }

  bool WorthAskingAgain(int16_t file) const {
    auto found = unused_asked_again_.find(file);
    return found == unused_asked_again_.end() || found->second < kUnusedAskedAgain;
  }

  // A unit's keyed read that went to the server: the file's reads are worth asking again with a lock.
  void AskedFromServer(int16_t file) {
    if (!transaction_) return;
    auto found = unused_asked_again_.find(file);
    if (found != unused_asked_again_.end()) found->second = 0;
  }

  // The versions of rows this connection read or wrote, by file and position (the row keeps the
  // position, to tell two that share a key apart).
  struct KnownVersion {
    std::string archive;
    StoredRow row;
  };

  static uint64_t VersionKey(int16_t file, int64_t id) {
    return (static_cast<uint64_t>(static_cast<uint16_t>(file)) << 48) ^ static_cast<uint64_t>(id);
  }

  void NoteVersion(int16_t file, const std::string& archive, const StoredRow& row) {
    if (versions_.size() >= kMaxRemembered) versions_.clear();
    KnownVersion& known = versions_[VersionKey(file, row.id)];
    known.archive = archive;
    known.row = row;
  }

  // Nothing remembered of the archive: after a rollback, or a change this backend cannot follow.
  void ForgetAll() {
    ForgetReads();
    versions_.clear();
    asked_.clear();
  }

  // A change outside a transaction ends the snapshot of BeginReads first: that snapshot is read-only.
  void BeforeChange() {
    if (!transaction_) EndReads();
  }

  // The statement's server-side name, prepared on first use; empty (error_ set) when it cannot be.
  template <typename MakeSql>
  std::string Prepared(uint64_t key, MakeSql make_sql) {
    auto found = prepared_.find(key);
    if (found != prepared_.end()) return found->second;
    if (Settle() != BackendCode::kOk) return std::string();
    std::string name = "x" + std::to_string(++statement_number_);
    const std::string sql = make_sql();
    Result result(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
    if (!result.ok()) {
      Failure(result.get(), "prepare " + sql);
      return std::string();
    }
    prepared_.emplace(key, name);
    return name;
  }

  PGresult* Execute(const std::string& name, Params& params, int result_format) {
    return Exchange({name.c_str(), nullptr, &params, result_format});
  }

  PGresult* ExecuteText(const std::string& text, Params* params) {
    return Exchange({nullptr, text.c_str(), params, 0});
  }

  // One statement for the server: a prepared one by name, or the text of a single statement.
  struct Request {
    const char* name = nullptr;
    const char* text = nullptr;
    Params* params = nullptr;
    int result_format = 0;
    bool ends_transaction = false;  // COMMIT or ROLLBACK
  };

  // A statement kept for the next message, with its own name, text and values.
  struct Queued {
    std::string name;  // of a prepared statement, or empty
    std::string text;  // when not prepared
    Params params;
    std::string what;
    bool begins_unit = false;  // the BEGIN of a unit, that a rollback before it was sent takes back
    Request AsRequest() {
      return {name.empty() ? nullptr : name.c_str(), name.empty() ? text.c_str() : nullptr, &params, 0, false};
    }
  };

  static const char* BeginText(Waiting waiting) {
    if (waiting == Waiting::kSavepoint) return "SAVEPOINT xfr_unit";
    return waiting == Waiting::kReads ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN";
  }

  bool Send(const Request& request) {
    Params none;
    Params& params = request.params ? *request.params : none;
    if (request.name) {
      return PQsendQueryPrepared(conn_, request.name, params.count(), params.values(), params.lengths(),
                                 params.formats(), request.result_format) == 1;
    }
    return PQsendQueryParams(conn_, request.text, params.count(), nullptr, params.values(), params.lengths(),
                             params.formats(), request.result_format) == 1;
  }

  PGresult* RunAlone(const Request& request) {
    Params none;
    Params& params = request.params ? *request.params : none;
    if (request.name) {
      return PQexecPrepared(conn_, request.name, params.count(), params.values(), params.lengths(), params.formats(),
                            request.result_format);
    }
    return PQexecParams(conn_, request.text, params.count(), nullptr, params.values(), params.lengths(),
                        params.formats(), request.result_format);
  }

  // The request's result. What waits for the next message goes before it in the same one: statements
  // queued by Queue, then a BEGIN that waits for the unit's (or snapshot's) first statement. So a unit
  // costs no round trip of its own, nor do the statements whose answer only its commit needs. When one
  // of them fails the server skips the rest, and the failure is the request's. The answers of statements
  // sent before are read first. Without a request, only what waits is sent (see Settle).
  PGresult* Exchange(const Request& request) { return Exchange(&request); }

  PGresult* Exchange(const Request* request, std::vector<Request>* more = nullptr,
                     std::vector<PGresult*>* answers = nullptr) {
    const bool alone = !more || more->empty();
    if (waiting_ == Waiting::kNone && in_flight_.empty() && queued_.empty() && alone) {
      return request ? RunAlone(*request) : PQmakeEmptyPGresult(conn_, PGRES_COMMAND_OK);
    }
    const bool begin = waiting_ != Waiting::kNone;
    const char* begin_text = BeginText(waiting_);
    waiting_ = Waiting::kNone;
    std::deque<Queued> queued = std::move(queued_);
    queued_.clear();
    bool sent = EnterPipeline();
    for (Queued& q : queued) sent = sent && Send(q.AsRequest());
    sent = sent && (!begin || PQsendQueryParams(conn_, begin_text, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1);
    // The end of a transaction runs whatever failed before it, so the server never keeps it open.
    const bool ends = request && request->ends_transaction && !queued.empty();
    sent = sent && (!ends || PQpipelineSync(conn_) == 1);
    sent = sent && (!request || Send(*request));
    if (!alone) {
      for (const Request& next : *more) sent = sent && Send(next);
    }
    const bool synced = queued.empty() && !begin && !request;  // only answers in flight to read
    sent = sent && (synced || PQpipelineSync(conn_) == 1);
    if (!sent || !CollectInFlight()) return Broken();
    std::string queued_failure;
    for (const Queued& q : queued) {
      Result answer(NextResult());
      if (!answer.get()) return Broken();
      if (!answer.ok() && queued_failure.empty()) queued_failure = q.what + ": " + MessageOf(answer.get());
    }
    Result begun(begin ? NextResult() : nullptr);
    if (ends && !ReadSync()) return Broken();
    Result result(request ? NextResult() : nullptr);
    if (!alone) {
      for (size_t i = 0; i < more->size(); ++i) {
        PGresult* answer = NextResult();
        if (!answer) return Broken();
        answers->push_back(answer);
      }
    }
    if (!synced && !ReadSync()) return Broken();
    if (PQexitPipelineMode(conn_) != 1) return Broken();
    if (!queued_failure.empty()) {
      if (late_failure_.empty()) late_failure_ = queued_failure;
      return nullptr;
    }
    if (begin && !begun.ok()) return begun.release();
    if (!late_failure_.empty()) return nullptr;
    return request ? result.release() : PQmakeEmptyPGresult(conn_, PGRES_COMMAND_OK);
  }

  // A server's message of a failed result, without its line end.
  static std::string MessageOf(PGresult* result) {
    std::string message = PQresultErrorMessage(result);
    if (message.empty()) message = "skipped after an earlier failure";
    TrimLineEnd(&message);
    return message;
  }

  // A statement whose answer only the unit's commit needs: it goes with the unit's next statement, whose
  // call (or the commit) reports its failure.
  BackendCode Queue(Queued statement) {
    if (!conn_) return NotOpen();
    if (waiting_ != Waiting::kNone) {
      Queued begin{std::string(), BeginText(waiting_), Params(), "begin"};
      begin.begins_unit = waiting_ == Waiting::kUnit || waiting_ == Waiting::kSavepoint;
      queued_.push_back(std::move(begin));
      waiting_ = Waiting::kNone;
    }
    queued_.push_back(std::move(statement));
    return BackendCode::kOk;
  }

  // Sent at once, its answer read with the next exchange: for statements that leave nothing to decide
  // (the release of a lock), which then cost the program no wait. A failure of one is reported by the
  // next call, which meets the broken connection in turn.
  BackendCode SendLater(const Request& request, const char* what) {
    if (!EnterPipeline() || !Send(request) || PQpipelineSync(conn_) != 1) {
      return Failure(Broken(), what);
    }
    in_flight_.push_back(what);
    return BackendCode::kOk;
  }

  // A unit of a trial kept: its savepoint let go. A unit that failed, or whose release fails, is undone
  // instead and the commit fails.
  BackendCode ReleaseUnitInTrial() {
    std::string failure;
    if (aborted_) {
      failure = "commit: the unit was undone after an earlier failure" +
                (first_failure_.empty() ? "" : " (" + first_failure_ + ")");
    } else {
      Result result(Exchange({nullptr, "RELEASE SAVEPOINT xfr_unit", nullptr, 0, true}));
      if (result.ok()) return BackendCode::kOk;
      Failure(result.get(), "commit");
      failure = error_;
    }
    aborted_ = false;
    (void)UndoUnitInTrial();
    error_ = failure;
    return BackendCode::kError;
  }

  // The unit's savepoint rolled back to and let go; the trial goes on as it was before the unit.
  BackendCode UndoUnitInTrial() {
    Result back(Exchange({nullptr, "ROLLBACK TO SAVEPOINT xfr_unit", nullptr, 0, true}));
    Result release(back.ok() ? Exchange({nullptr, "RELEASE SAVEPOINT xfr_unit", nullptr, 0, false}) : nullptr);
    if (back.ok() && release.ok()) return BackendCode::kOk;
    const BackendCode code = Failure(back.ok() ? release.get() : back.get(), "rollback");
    if (!TrialWhole()) return code;
    // Only an answer of an earlier statement failed: the undo itself went through.
    return BackendCode::kOk;
  }

  // Whether the trial's transaction can still run statements: outside a unit a failed statement spoils
  // it for good, having no savepoint to go back to. The cause is kept for the units that follow.
  bool TrialWhole() {
    if (!conn_) {
      if (trial_failure_.empty()) trial_failure_ = broken_.empty() ? "the connection is closed" : broken_;
      return false;
    }
    if (!trial_failure_.empty()) return false;
    if (Settle() != BackendCode::kOk) late_failure_.clear();
    if (conn_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS) return true;
    trial_failure_ = error_.empty() ? "a statement of the trial failed" : error_;
    return false;
  }

  // The record locks released inside the unit just ended, sent now that its transaction is over. The
  // unit's outcome stands: a connection that breaks here frees every lock it held, and the next call
  // reports it.
  BackendCode UnlockAfterUnit(BackendCode code) {
    std::vector<Params> unlocks = std::move(after_unit_);
    after_unit_.clear();
    const std::string error = error_;
    for (Params& unlock : unlocks) {
      if (!conn_ || SendUnlock(unlock) != BackendCode::kOk) break;
    }
    error_ = error;
    return code;
  }

  BackendCode SendUnlock(Params& lock_key) {
    const std::string name = Prepared(CacheKey(StatementKind::kUnlock, 0, 0, Seek::kEqual),
                                      [] { return "SELECT pg_advisory_unlock($1::integer, $2::integer)"; });
    if (name.empty()) return BackendCode::kError;
    return SendLater({name.c_str(), nullptr, &lock_key, 0}, "unlock record");
  }

  // Whatever waits sent, and every answer in flight read, before a statement that goes alone.
  BackendCode Settle() {
    if (waiting_ == Waiting::kNone && in_flight_.empty() && queued_.empty()) return BackendCode::kOk;
    Result answer(Exchange(nullptr));
    if (!answer.ok()) return Failure(answer.get(), answer.get() ? "begin" : "send");
    return BackendCode::kOk;
  }

  bool EnterPipeline() { return PQpipelineStatus(conn_) != PQ_PIPELINE_OFF || PQenterPipelineMode(conn_) == 1; }

  // The next statement's result in a pipeline (null when the connection broke), past its closing null.
  PGresult* NextResult() {
    PGresult* result = PQgetResult(conn_);
    if (!result || PQresultStatus(result) == PGRES_PIPELINE_SYNC) {
      PQclear(result);
      return nullptr;
    }
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    return result;
  }

  // Past the end of a pipeline's segment; false when the connection broke.
  bool ReadSync() {
    for (int nulls = 0; nulls < 2;) {
      PGresult* result = PQgetResult(conn_);
      if (!result) {
        if (PQstatus(conn_) == CONNECTION_BAD) return false;
        ++nulls;
        continue;
      }
      const bool sync = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
      PQclear(result);
      if (sync) return true;
      nulls = 0;
    }
    return false;
  }

  // The answers of the statements sent ahead; the first failure among them is kept for the next call.
  bool CollectInFlight() {
    while (!in_flight_.empty()) {
      const std::string what = in_flight_.front();
      in_flight_.pop_front();
      Result answer(NextResult());
      if (!ReadSync()) return false;
      if (!answer.ok() && late_failure_.empty()) {
        std::string message = PQresultErrorMessage(answer.get());
        TrimLineEnd(&message);
        late_failure_ = what + ": " + message;
      }
    }
    return true;
  }

  // A connection whose exchange broke off cannot be trusted with another statement: it is closed, which
  // ends its transaction without a commit and frees its locks. The result says why.
  PGresult* Broken() {
    std::string message = conn_ ? PQerrorMessage(conn_) : "";
    TrimLineEnd(&message);
    broken_ = "the connection to the server broke off" + (message.empty() ? "" : ": " + message);
    PQfinish(conn_);
    conn_ = nullptr;
    in_flight_.clear();
    queued_.clear();
    after_unit_.clear();
    waiting_ = Waiting::kNone;
    ForgetAll();
    return nullptr;
  }

  // Rows of Find and ReadById come in binary: identity, table, record, keys. The row's version is noted.
  BackendCode RowOf(const std::string& name, Params& params, const FileSpec& file_spec, const std::string& archive,
                    StoredRow* row, const char* verb, bool* locked = nullptr) {
    if (!conn_) return NotOpen();
    Result result(Execute(name, params, 1));
    if (!result.ok()) return Failure(result.get(), std::string(verb) + " " + FileTableName(file_spec.number));
    const BackendCode code = RowFrom(result.get(), file_spec.keys.size(), row, locked);
    if (code == BackendCode::kOk) NoteVersion(file_spec.number, archive, *row);
    return code;
  }

  // The row of a read's result (identity, table, record, `keys` keys, then the lock taken or not).
  static BackendCode RowFrom(PGresult* r, size_t keys, StoredRow* row, bool* locked = nullptr) {
    if (PQntuples(r) == 0) return BackendCode::kNotFound;
    row->id = BigEndian(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
    row->table = static_cast<int16_t>(BigEndian(PQgetvalue(r, 0, 1), PQgetlength(r, 0, 1)));
    row->record.assign(PQgetvalue(r, 0, 2), static_cast<size_t>(PQgetlength(r, 0, 2)));
    row->keys.resize(keys);
    for (size_t k = 0; k < keys; ++k) {
      const int column = 3 + static_cast<int>(k);
      row->keys[k].assign(PQgetvalue(r, 0, column), static_cast<size_t>(PQgetlength(r, 0, column)));
    }
    if (locked) {
      const int column = 3 + static_cast<int>(keys);
      *locked = PQgetlength(r, 0, column) == 1 && PQgetvalue(r, 0, column)[0] == 1;
    }
    return BackendCode::kOk;
  }

  static std::string SelectRow(const FileSpec& file_spec) {
    std::string sql = "SELECT sys_identity, sys_tab, sys_record";
    for (size_t k = 0; k < file_spec.keys.size(); ++k) sql += ", " + KeyColumn(static_cast<int>(k));
    return sql + " FROM " + Quote(FileTableName(file_spec.number));
  }

  BackendCode ReadOne(StatementKind kind, const FileSpec& file_spec, const std::string& archive, int64_t id,
                      StoredRow* row) {
    if (!conn_) return NotOpen();
    const std::string name = Prepared(CacheKey(kind, file_spec.number, 0, Seek::kEqual), [&] {
      std::string where = " WHERE sys_identity = $1::bigint";
      if (file_spec.scope == FileScope::kArchive) where += " AND sys_numarc = $2::text";
      return SelectRow(file_spec) + where + (kind == StatementKind::kReadForChange ? " FOR UPDATE" : "");
    });
    if (name.empty()) return BackendCode::kError;
    Params params;
    params.Text(std::to_string(id));
    if (file_spec.scope == FileScope::kArchive) params.Text(archive);
    return RowOf(name, params, file_spec, archive, row, "read");
  }

  std::string FindStatement(const FileSpec& file_spec, int key_index, Seek seek) {
    if (!conn_) {
      NotOpen();
      return std::string();
    }
    return Prepared(CacheKey(StatementKind::kFind, file_spec.number, key_index, seek),
                    [&] { return FindSql(file_spec, key_index, seek); });
  }

  static std::string FindSql(const FileSpec& file_spec, int key_index, Seek seek) {
    const std::string key = KeyColumn(key_index);
    // Every statement names all three parameters, so that one binding serves every seek.
    std::vector<std::string> conditions;
    conditions.push_back(file_spec.scope == FileScope::kArchive ? "sys_numarc = $1::text" : "$1::text IS NOT NULL");
    bool descending = false;
    std::string uses_key = "$2::bytea IS NOT NULL", uses_id = "$3::bigint IS NOT NULL";
    switch (seek) {
      case Seek::kEqual: uses_key = key + " = $2::bytea"; break;
      case Seek::kGreater: uses_key = key + " > $2::bytea"; break;
      case Seek::kGreaterOrEqual: uses_key = key + " >= $2::bytea"; break;
      case Seek::kLess:
        uses_key = key + " < $2::bytea";
        descending = true;
        break;
      case Seek::kLessOrEqual:
        uses_key = key + " <= $2::bytea";
        descending = true;
        break;
      case Seek::kFirst: break;
      case Seek::kLast: descending = true; break;
      case Seek::kNext:
        uses_key = "(" + key + ", sys_identity) > ($2::bytea, $3::bigint)";
        uses_id.clear();
        break;
      case Seek::kPrevious:
        uses_key = "(" + key + ", sys_identity) < ($2::bytea, $3::bigint)";
        uses_id.clear();
        descending = true;
        break;
    }
    conditions.push_back(uses_key);
    if (!uses_id.empty()) conditions.push_back(uses_id);
    std::string sql = SelectRow(file_spec);
    for (size_t c = 0; c < conditions.size(); ++c) sql += (c == 0 ? " WHERE " : " AND ") + conditions[c];
    const char* order = descending ? " DESC" : "";
    return sql + " ORDER BY " + key + order + ", sys_identity" + order + " LIMIT 1";
  }

  // A value of a query's result (text format) by the column's type.
  static SqlValue ValueOf(PGresult* r, int row, int column) {
    if (PQgetisnull(r, row, column)) return SqlValue();
    const char* text = PQgetvalue(r, row, column);
    switch (PQftype(r, column)) {
      case 20:  // int8
      case 21:  // int2
      case 23:  // int4
      case 26:  // oid
        return SqlValue(static_cast<int64_t>(std::atoll(text)));
      case 700:   // float4
      case 701:   // float8
      case 1700:  // numeric
        return SqlValue(std::strtod(text, nullptr));
      case 16:  // bool
        return SqlValue(static_cast<int64_t>(text[0] == 't' ? 1 : 0));
      case 17: {  // bytea: the bytes themselves
        size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        std::string value(reinterpret_cast<const char*>(bytes), length);
        PQfreemem(bytes);
        return SqlValue(std::move(value));
      }
      default: return SqlValue(platform::Utf8ToCp1252(text));
    }
  }

  // The file's table columns (lower case; empty when there is no table) and whether its views all exist.
  BackendCode Inspect(const FileSpec& file_spec, std::set<std::string>* columns, bool* views) {
    columns->clear();
    const std::string table = Lower(FileTableName(file_spec.number));
    // The temporary schema of this session comes first in the search path, so pg_table_is_visible finds
    // the file's own table whichever schema holds it.
    RecordSet rows;
    BackendCode code = Query({"SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                              "WHERE c.relname = ? AND c.relkind = 'r' AND pg_table_is_visible(c.oid) "
                              "AND a.attnum > 0 AND NOT a.attisdropped",
                              {SqlValue(table)}},
                             &rows);
    if (code != BackendCode::kOk) return code;
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) columns->insert(SqlText(rows.Field("attname")));
    std::string names;
    for (int16_t number : file_spec.tables) names += (names.empty() ? "" : ",") + Literal(Lower(TableViewName(number)));
    if (names.empty()) {
      *views = true;
      return BackendCode::kOk;
    }
    code = Query({"SELECT count(*) AS n FROM pg_class c WHERE c.relkind = 'v' AND pg_table_is_visible(c.oid) "
                  "AND c.relname IN (" +
                      names + ")",
                  {}},
                 &rows);
    if (code != BackendCode::kOk) return code;
    rows.MoveFirst();
    *views = static_cast<size_t>(SqlNumber(rows.Field("n"))) == file_spec.tables.size();
    return BackendCode::kOk;
  }

  BackendCode CreateSchema(const FileSpec& file_spec, const std::set<std::string>& present,
                           const ColumnFiller& filler) {
    const bool temp = file_spec.scope == FileScope::kTemporary;
    const std::string table = Quote(FileTableName(file_spec.number));
    const std::string bare = Lower(FileTableName(file_spec.number));
    BackendCode code = BackendCode::kOk;
    if (present.empty()) {
      std::string sql = std::string("CREATE ") + (temp ? "TEMP " : "") + "TABLE IF NOT EXISTS " + table +
                        " (sys_identity bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
      if (file_spec.scope == FileScope::kArchive) sql += ", sys_numarc text NOT NULL";
      if (file_spec.history) sql += ", sys_storico integer NOT NULL DEFAULT 0";
      sql += ", sys_tab integer NOT NULL";
      for (size_t k = 0; k < file_spec.keys.size(); ++k)
        sql += ", " + KeyColumn(static_cast<int>(k)) + " bytea NOT NULL";
      sql += ", sys_record bytea NOT NULL";
      for (const FileColumn& column : FileColumns(file_spec))
        sql += ", " + Quote(column.name) + " " + SqlType(column.type);
      code = Simple(sql + ")", "create " + bare);
      if (code != BackendCode::kOk) return code;
    }
    bool added = false;
    for (const FileColumn& column : FileColumns(file_spec)) {
      if (present.empty() || present.count(Lower(column.name))) continue;
      code = Simple(
          "ALTER TABLE " + table + " ADD COLUMN IF NOT EXISTS " + Quote(column.name) + " " + SqlType(column.type),
          "add column " + column.name + " to " + bare);
      if (code != BackendCode::kOk) return code;
      added = true;
    }
    for (size_t k = 0; k < file_spec.keys.size(); ++k) {
      const KeySpec& key = file_spec.keys[k];
      std::string columns =
          (file_spec.scope == FileScope::kArchive ? "sys_numarc, " : "") + KeyColumn(static_cast<int>(k));
      if (key.duplicates) columns += ", sys_identity";
      code = Simple(std::string("CREATE ") + (key.duplicates ? "" : "UNIQUE ") + "INDEX IF NOT EXISTS " +
                        Quote(bare + "_k" + std::to_string(k + 1)) + " ON " + table + " (" + columns + ")",
                    "index of key " + std::to_string(k + 1) + " of " + bare);
      if (code != BackendCode::kOk) return code;
    }
    // Named columns are there to be queried by (the query of returns joins on one), as in the SQLite schema.
    for (const FileColumn& column : FileColumns(file_spec)) {
      std::string columns = Quote(column.name) + (file_spec.scope == FileScope::kArchive ? ", sys_numarc" : "");
      code = Simple(
          "CREATE INDEX IF NOT EXISTS " + Quote(bare + "_c_" + column.name) + " ON " + table + " (" + columns + ")",
          "index of column " + column.name + " of " + bare);
      if (code != BackendCode::kOk) return code;
    }
    // A view lists the table's columns as they were when it was made: after new columns it is made again.
    for (int16_t number : file_spec.tables) {
      code = Simple(std::string("CREATE OR REPLACE ") + (temp ? "TEMP " : "") + "VIEW " + Quote(TableViewName(number)) +
                        " AS SELECT * FROM " + table + " WHERE sys_tab = " + std::to_string(number),
                    "view " + TableViewName(number));
      if (code != BackendCode::kOk) return code;
    }
    if (added) {
      ClearStatementCache();
      return Refill(file_spec, filler);
    }
    return BackendCode::kOk;
  }

  // A column added to an existing table is filled from the stored records, so old rows answer queries too.
  BackendCode Refill(const FileSpec& file_spec, const ColumnFiller& filler) {
    const std::string table = Quote(FileTableName(file_spec.number));
    RecordSet rows;
    BackendCode code = Query({"SELECT sys_identity, sys_tab, sys_record FROM " + table, {}}, &rows);
    if (code != BackendCode::kOk) return code;
    const std::string update = Prepared(CacheKey(StatementKind::kRefill, file_spec.number, 0, Seek::kEqual), [&] {
      const std::vector<FileColumn> columns = FileColumns(file_spec);
      std::string set;
      for (size_t c = 0; c < columns.size(); ++c)
        set += (c ? ", " : "") + Quote(columns[c].name) + " = $" + std::to_string(c + 1) + CastOf(columns[c].type);
      return "UPDATE " + table + " SET " + set + " WHERE sys_identity = $" + std::to_string(columns.size() + 1) +
             "::bigint";
    });
    if (update.empty()) return BackendCode::kError;
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
      Params params;
      for (const SqlValue& value :
           filler(static_cast<int16_t>(SqlNumber(rows.Field("sys_tab"))), SqlText(rows.Field("sys_record")))) {
        params.Value(value);
      }
      params.Value(rows.Field("sys_identity"));
      Result result(Execute(update, params, 0));
      if (!result.ok()) return Failure(result.get(), "execute");
    }
    return BackendCode::kOk;
  }

  // The two numbers of a record's advisory lock: the file and archive hashed into one, the position.
  static Params LockKey(const FileSpec& file_spec, const std::string& archive, int64_t id) {
    Params params;
    params.Text(LockHash(file_spec, archive));
    params.Text(std::to_string(static_cast<int32_t>(id)));
    return params;
  }

  static std::string LockHash(const FileSpec& file_spec, const std::string& archive) {
    uint32_t hash = 2166136261u;
    for (char c : std::to_string(file_spec.number) + ":" + archive) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return std::to_string(static_cast<int32_t>(hash));
  }

  ServerLogin login_;
  PGconn* conn_ = nullptr;
  int busy_timeout_ = kDefaultBusyTimeoutMs;
  bool transaction_ = false;
  bool reading_ = false;
  bool staged_table_ready_ = false;
  bool aborted_ = false;       // a statement of the open transaction failed: the server will not commit it
  bool trial_ = false;         // BeginTrial's transaction holds every unit as a savepoint
  std::string trial_failure_;  // why the trial can no longer be used
  std::string first_failure_;
  std::string error_;
  OpenFailure open_failure_ = OpenFailure::kNone;
  std::unordered_map<uint64_t, std::string> prepared_;
  std::unordered_map<int16_t, std::unordered_map<std::string, CachedRead>> reads_;
  size_t remembered_ = 0;
  std::string scratch_key_;
  std::unordered_map<uint64_t, KnownVersion> versions_;
  std::vector<Asked> asked_;                             // keyed reads since the last lock, oldest first
  std::unordered_map<int16_t, int> unused_asked_again_;  // by file, see TallyAskedAgain
  Waiting waiting_ = Waiting::kNone;
  std::deque<std::string> in_flight_;  // what the statements sent ahead were, oldest first
  std::deque<Queued> queued_;          // statements for the next message, in order
  std::vector<Params> after_unit_;     // record locks released inside the open unit
  std::string late_failure_;           // the first of them that failed, for the next call to report
  std::string broken_;                 // why the connection was closed under the program
  int statement_number_ = 0;
};

}  // namespace

std::unique_ptr<ArchiveBackend> NewPostgresBackend(const ServerLogin& login) {
  return std::make_unique<PostgresBackend>(login);
}

}  // namespace xfr::archive_db
