#pragma once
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
//
// One class, its parts in files named for their jobs: connection.cc (open, close, failures), pipeline.cc
// (the exchange of statements), transactions.cc (units, trials, read snapshots), statements.cc (the prepared
// statements per file), read_memory.cc (reads answered again and row versions), advisory_locks.cc,
// staged_files.cc (the staged-file journal) and schema.cc.

#include <libpq-fe.h>

#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/archive_db/backend.h"
#include "components/archive_db/postgres/libpq_values.h"

namespace xfr::archive_db::pg {

constexpr int kDefaultBusyTimeoutMs = 5000;
// Serialises the schema changes of workstations that open the same new archive at once.
constexpr int64_t kSchemaLock = 0x58465253;  // "XFRS"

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
  kUnlock,
  kHoldName,
  kReleaseName
};

// The statements of the staged-file journal (the key index of their cache key).
enum class Staged : uint8_t { kRecord, kOfTarget, kAll, kForget };

inline uint64_t CacheKey(StatementKind kind, int16_t file, int key_index, Seek seek) {
  return (static_cast<uint64_t>(kind) << 40) | (static_cast<uint64_t>(static_cast<uint16_t>(file)) << 24) |
         (static_cast<uint64_t>(key_index & 0xff) << 8) | static_cast<uint64_t>(seek);
}

class PostgresBackend : public ArchiveBackend {
 public:
  explicit PostgresBackend(ServerLogin login) : login_(std::move(login)) {}
  ~PostgresBackend() override { Close(); }
  void SetBusyTimeout(int milliseconds) override;
  bool OpensFiles() const override { return false; }
  BackendCode Open(const std::string& database, bool create) override;
  BackendCode OpenForReading(const std::string& database) override;
  BackendCode CheckIntegrity(std::vector<std::string>* faults, std::string* checked) override;
  void Close() override;
  bool is_open() const override { return conn_ != nullptr; }
  const std::string& LastError() const override { return error_; }
  BackendCode EnsureFile(const FileSpec& file_spec, const ColumnFiller& filler) override;
  BackendCode ClearTemporary(const FileSpec& file_spec) override;
  BackendCode Find(const FileSpec& file_spec, int key_index, Seek seek, const std::string& archive,
                   const std::string& key, int64_t id, StoredRow* row) override;
  static void FindKey(int key_index, Seek seek, const std::string& archive, const std::string& key, int64_t id,
                      std::string* made);
  static Params FindParams(const std::string& archive, const std::string& key, int64_t id);
  BackendCode ReadById(const FileSpec& file_spec, const std::string& archive, int64_t id, StoredRow* row) override;
  void ReadAfresh() override { ForgetReads(); }
  BackendCode FindAndLock(const FileSpec& file_spec, int key_index, Seek seek, const std::string& archive,
                          const std::string& key, int64_t id, StoredRow* row, BackendCode* lock) override;
  BackendCode ReadForChange(const FileSpec& file_spec, const std::string& archive, int64_t id, StoredRow* row) override;
  BackendCode LockRecord(const FileSpec& file_spec, const std::string& archive, int64_t id) override;
  BackendCode Held(const FileSpec& file_spec, int64_t id);
  BackendCode UnlockRecord(const FileSpec& file_spec, const std::string& archive, int64_t id) override;
  BackendCode HoldName(const std::string& name) override;
  BackendCode ReleaseName(const std::string& name) override;
  BackendCode Insert(const FileSpec& file_spec, const RowData& data, int64_t* id) override;
  BackendCode InsertAt(const FileSpec& file_spec, int64_t id, const RowData& data) override;
  static void AddInsertColumns(const FileSpec& file_spec, const std::vector<FileColumn>& columns, int n,
                               std::string* names, std::string* values);
  BackendCode Update(const FileSpec& file_spec, int64_t id, const RowData& data) override;
  BackendCode Delete(const FileSpec& file_spec, int64_t id) override;
  BackendCode Begin() override;
  BackendCode Commit() override;
  BackendCode Rollback() override;
  bool in_transaction() const override { return transaction_; }
  BackendCode BeginTrial() override;
  void EndTrial() override;
  bool in_trial() const override { return trial_ && conn_ != nullptr; }
  BackendCode BeginReads() override;
  void EndReads() override;
  BackendCode Query(const SqlQuery& query, RecordSet* rows) override;
  BackendCode Execute(const SqlQuery& query, int64_t* changed) override;
  BackendCode TableNames(std::vector<std::string>* names) override;
  std::string QuoteIdentifier(const std::string& name) const override { return Quote(name); }
  void ClearStatementCache() override;
  BackendCode Checkpoint() override;
  BackendCode RecordStagedFile(const StagedFileRow& row) override;
  BackendCode StagedFiles(const std::string& target, std::vector<StagedFileRow>* rows) override;
  BackendCode ForgetStagedFile(const std::string& staged) override;

 private:
  std::string StagedStatement(Staged which);
  BackendCode NotOpen();
  BackendCode Connect(const std::string& database);
  static std::string RefusalState(const char* const* keys, const char* const* values);
  OpenFailure LastOpenFailure() const override { return open_failure_; }
  BackendCode ProbeAtOpen();
  BackendCode UseSchema(bool create);
  BackendCode CreateDatabase(const std::string& database);
  BackendCode Failure(PGresult* result, const std::string& what);
  BackendCode Simple(const std::string& sql, const std::string& what);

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
  CachedRead* Cached(int16_t file, const std::string& key);
  BackendCode Served(int16_t file, CachedRead& cached, StoredRow* row);
  void Remember(int16_t file, const std::string& key, BackendCode code, const StoredRow& row,
                const std::string& archive, bool asked_again = false);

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
                 const std::string& archive, const Params& params);
  static void PositionKey(const std::string& archive, int64_t id, std::string* key);
  void RememberAtPosition(int16_t file, const std::string& archive, const StoredRow& row, bool asked_again = false);
  void ForgetReads();
  void ForgetReads(int16_t file);
  void TallyAskedAgain(int16_t file, const std::unordered_map<std::string, CachedRead>& of_file);
  bool WorthAskingAgain(int16_t file) const;
  void AskedFromServer(int16_t file);

  // The versions of rows this connection read or wrote, by file and position (the row keeps the
  // position, to tell two that share a key apart).
  struct KnownVersion {
    std::string archive;
    StoredRow row;
  };
  static uint64_t VersionKey(int16_t file, int64_t id);
  void NoteVersion(int16_t file, const std::string& archive, const StoredRow& row);
  void ForgetAll();
  void BeforeChange();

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
  PGresult* Execute(const std::string& name, Params& params, int result_format);
  PGresult* ExecuteText(const std::string& text, Params* params);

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
  static const char* BeginText(Waiting waiting);
  bool Send(const Request& request);
  PGresult* RunAlone(const Request& request);

  // The request's result. What waits for the next message goes before it in the same one: statements
  // queued by Queue, then a BEGIN that waits for the unit's (or snapshot's) first statement. So a unit
  // costs no round trip of its own, nor do the statements whose answer only its commit needs. When one
  // of them fails the server skips the rest, and the failure is the request's. The answers of statements
  // sent before are read first. Without a request, only what waits is sent (see Settle).
  PGresult* Exchange(const Request& request) { return Exchange(&request); }
  PGresult* Exchange(const Request* request, std::vector<Request>* more = nullptr,
                     std::vector<PGresult*>* answers = nullptr);
  static std::string MessageOf(PGresult* result);
  BackendCode Queue(Queued statement);
  BackendCode SendLater(const Request& request, const char* what);
  BackendCode ReleaseUnitInTrial();
  BackendCode UndoUnitInTrial();
  bool TrialWhole();
  BackendCode UnlockAfterUnit(BackendCode code);
  BackendCode SendUnlock(Params& lock_key);
  BackendCode NameLock(const std::string& name, bool hold);
  std::string LockStatement(StatementKind kind);
  BackendCode Settle();
  bool EnterPipeline() { return PQpipelineStatus(conn_) != PQ_PIPELINE_OFF || PQenterPipelineMode(conn_) == 1; }
  PGresult* NextResult();
  bool ReadSync();
  bool CollectInFlight();
  PGresult* Broken();
  BackendCode RowOf(const std::string& name, Params& params, const FileSpec& file_spec, const std::string& archive,
                    StoredRow* row, const char* verb, bool* locked = nullptr);
  static BackendCode RowFrom(PGresult* r, size_t keys, StoredRow* row, bool* locked = nullptr);
  static std::string SelectRow(const FileSpec& file_spec);
  BackendCode ReadOne(StatementKind kind, const FileSpec& file_spec, const std::string& archive, int64_t id,
                      StoredRow* row);
  std::string FindStatement(const FileSpec& file_spec, int key_index, Seek seek);
  static std::string FindSql(const FileSpec& file_spec, int key_index, Seek seek);
  static SqlValue ValueOf(PGresult* r, int row, int column);
  BackendCode Inspect(const FileSpec& file_spec, std::set<std::string>* columns, bool* views);
  BackendCode CreateSchema(const FileSpec& file_spec, const std::set<std::string>& present, const ColumnFiller& filler);
  BackendCode Refill(const FileSpec& file_spec, const ColumnFiller& filler);
  static Params LockKey(const FileSpec& file_spec, const std::string& archive, int64_t id);
  static std::string LockHash(const FileSpec& file_spec, const std::string& archive);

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

}  // namespace xfr::archive_db::pg
