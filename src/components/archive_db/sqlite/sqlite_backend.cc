// The archive on SQLite: one database file, WAL journal (foreign readers may read at any time), one
// prepared statement per navigation operation, file and key, kept until the connection closes.

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "components/archive_db/backend.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace xfr::archive_db {

namespace {

// Milliseconds a statement waits on another connection's lock before it comes back as busy; it
// holds until SetBusyTimeout replaces it.
constexpr int kDefaultBusyTimeoutMs = 5000;
// A run commits once per input record, a new return some 70 journal pages. Checkpoints, each one a flush
// to the disk, come every 32,768 journal pages (128 MB) rather than every 1,000: a page that many records
// change (index pages above all) reaches the file once per checkpoint.
constexpr const char* kAutoCheckpoint = "PRAGMA wal_autocheckpoint=32768";
// The savepoint of a unit inside a trial.
constexpr const char* kUnitSavepoint = "xfr_unit";

std::string Quote(const std::string& name) {
  return DoubleQuoted(name);
}

// Key indexes count from 0 in the code and from 1 in the schema: index 0 is "Sys_Key1". The bound
// names ":k1", ":k2" follow the same shift, so both must change together.
std::string KeyColumn(int key_index) {
  return "Sys_Key" + std::to_string(key_index + 1);
}

const char* SqlType(ColumnType type) {
  switch (type) {
    case ColumnType::kInteger: return "INTEGER";
    case ColumnType::kReal: return "REAL";
    case ColumnType::kText: break;
  }
  return "TEXT";
}

// SQLite's extended codes carry the primary code in their low byte, so the mask folds them
// together: 2067 (a unique constraint) is 8 * 256 + 19, and 19 is SQLITE_CONSTRAINT. Every
// constraint failure comes out as kDuplicate, a NOT NULL one included.
BackendCode CodeOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return BackendCode::kOk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return BackendCode::kBusy;
    case SQLITE_CONSTRAINT: return BackendCode::kDuplicate;
    default: return BackendCode::kError;
  }
}

// Prepared statements keyed by what they do.
enum class StatementKind : uint8_t {
  kFind,
  kReadById,
  kInsert,
  kInsertAt,
  kUpdate,
  kDelete,
  kControl,
  kStoredColumns,
  kStaged
};

// The statements of the staged-file journal (the key index of their cache key).
enum class Staged : uint8_t { kRecord, kOfTarget, kAll, kForget };
// Stands unquoted in the SQL of StagedStatement, and the name of the index is built by appending
// to it, so it must stay a plain identifier.
constexpr const char* kStagedTable = "Sys_StagedFiles";

// Updates that set only some columns, per file and set of columns: past this many the full update serves.
constexpr size_t kMostPartialUpdates = 256;

// The transaction statements, prepared once like the rest (the key index of their cache key).
enum class Control : uint8_t { kBeginImmediate, kBeginDeferred, kCommit };

// Packs four fields into one number: seek in the low byte, key index from bit 8, file number from
// bit 24, kind from bit 40. The file passes through uint16_t first, since a negative number would
// otherwise extend its sign over the kind. Key index and seek have eight bits each; a larger seek
// would run into the key index and fetch another statement.
uint64_t CacheKey(StatementKind kind, int16_t file, int key_index, Seek seek) {
  return (static_cast<uint64_t>(kind) << 40) | (static_cast<uint64_t>(static_cast<uint16_t>(file)) << 24) |
         (static_cast<uint64_t>(key_index & 0xff) << 8) | static_cast<uint64_t>(seek);
}

// A host path as the path of an SQLite URI: the characters that would end or escape it percent-encoded.
std::string UriPath(const std::string& host_path) {
  // For example "a#1%.db" becomes "a%231%25.db": '#' is 0x23 and '%' is 0x25. The percent sign
  // itself has to be encoded, or a name that holds "%41" would be decoded into another name.
  std::string path;
  for (char c : host_path) {
    if (c == '%' || c == '?' || c == '#') {
      static const char kDigits[] = "0123456789ABCDEF";
      path += '%';
      path += kDigits[static_cast<unsigned char>(c) >> 4];
      path += kDigits[c & 15];
    } else {
      path += c;
    }
  }
  return path;
}

// Each navigation or write call takes a cached statement rewound, binds the row's values by
// parameter name, steps it and resets it; free queries are prepared and finalized per call. Three
// flags shadow the engine's transaction state: a unit of work, a read snapshot and a trial, in
// which units are savepoints. Writes pass through BeforeWrite, which ends a snapshot and refuses
// work once the engine has dropped the transaction. Open or OpenForReading comes first, and
// EnsureFile must have made a file's table before its rows are used. Failures leave their text in
// error_.
class SqliteBackend : public ArchiveBackend {
 public:
  ~SqliteBackend() override { Close(); }

  // The value is remembered even while closed, because Open and OpenForReading apply it to each
  // new connection.
  void SetBusyTimeout(int milliseconds) override {
    busy_timeout_ = milliseconds;
    if (db_) sqlite3_busy_timeout(db_, busy_timeout_);
  }

  BackendCode Open(const std::string& host_path, bool create) override {
    Close();
    open_failure_ = OpenFailure::kOther;
    // NOMUTEX leaves out SQLite's own lock on the connection, so one backend object must not be
    // used by two threads at the same time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(host_path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      error_ = "open " + host_path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
      // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
      // The message is read from it beforehand; closing a null handle does nothing.
      sqlite3_close(db_);
      db_ = nullptr;
      // Only a file that cannot be opened, when the caller did not ask to create it, counts as not
      // found. With create set the same code is an error, since the file could not be made either.
      if (rc != SQLITE_CANTOPEN || create) return BackendCode::kError;
      open_failure_ = OpenFailure::kMissing;
      return BackendCode::kNotFound;
    }
    sqlite3_busy_timeout(db_, busy_timeout_);
    if (BackendCode probed = ProbeAtOpen(); probed != BackendCode::kOk) {
      Close();
      return probed;
    }
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=OFF", kAutoCheckpoint}) {
      BackendCode code = Exec(pragma, "open");
      if (code != BackendCode::kOk) {
        // The first statement reads the file's header: anything but a database is told here.
        if (sqlite3_errcode(db_) == SQLITE_NOTADB) open_failure_ = OpenFailure::kNotADatabase;
        // The error code is read before Close, which gives up the handle. Close leaves error_ and
        // open_failure_ alone, so the reason for the failure outlives it.
        Close();
        return code;
      }
    }
    open_failure_ = OpenFailure::kNone;
    return BackendCode::kOk;
  }

  OpenFailure LastOpenFailure() const override { return open_failure_; }

  BackendCode OpenForReading(const std::string& host_path) override {
    Close();
    open_failure_ = OpenFailure::kOther;
    // A database that no connection has open has no write-ahead journal beside it: it is read as it
    // lies, since a reading connection would otherwise make the journal and its shared memory there and
    // leave them behind. Where a journal is, another connection keeps it and its shared memory.
    const bool closed = !platform::PathExists(host_path + "-wal");
    // With mode=ro the file is not created or written. immutable=1 makes SQLite skip locks and
    // change checks, which holds only while nobody writes the file; hence the test for the
    // journal. A path "/d/a#b.db" without one gives "file:/d/a%23b.db?mode=ro&immutable=1".
    const std::string uri = "file:" + UriPath(host_path) + "?mode=ro" + (closed ? "&immutable=1" : "");
    int rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
      error_ = "open " + host_path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
      sqlite3_close(db_);
      db_ = nullptr;
      if (rc != SQLITE_CANTOPEN) return BackendCode::kError;
      open_failure_ = OpenFailure::kMissing;
      return BackendCode::kNotFound;
    }
    sqlite3_busy_timeout(db_, busy_timeout_);
    // The first read of the file's header tells anything but a database.
    if (BackendCode code = Exec("SELECT count(*) FROM sqlite_master", "open"); code != BackendCode::kOk) {
      if (sqlite3_errcode(db_) == SQLITE_NOTADB) open_failure_ = OpenFailure::kNotADatabase;
      Close();
      return code;
    }
    open_failure_ = OpenFailure::kNone;
    return BackendCode::kOk;
  }

  // The result code tells whether the check ran, and faults what it found: kOk together with a
  // filled list means a damaged database. An intact one yields the single row "ok", which is left
  // out, so the list stays empty.
  BackendCode CheckIntegrity(std::vector<std::string>* faults, std::string* checked) override {
    faults->clear();
    *checked = "PRAGMA integrity_check";
    RecordSet rows;
    BackendCode code = Query({"PRAGMA integrity_check", {}}, &rows);
    for (rows.MoveFirst(); code == BackendCode::kOk && !rows.Eof(); rows.MoveNext()) {
      const std::string line = SqlText(rows.Field("integrity_check"));
      if (line != "ok") faults->push_back(line);
    }
    return code;
  }

  // The probe of RequireRowAtOpen, before the journal mode is set (which would rewrite a foreign file's
  // header). Its statement is the first to read the file: anything but a database is told here.
  BackendCode ProbeAtOpen() {
    // Without a probe any database is accepted. With one, the statement must yield at least one
    // row: no row means a readable database that is not an archive, reported with probe_absent_,
    // while an error carries SQLite's own text.
    if (open_probe_.empty()) return BackendCode::kOk;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, open_probe_.text.c_str(), -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    // Finalized before the outcome is judged, so that no path leaves the statement behind.
    // Finalizing null, as after a failed prepare, does nothing, and rc still holds the result of
    // the step.
    sqlite3_finalize(statement);
    if (rc == SQLITE_ROW) return BackendCode::kOk;
    open_failure_ = sqlite3_errcode(db_) == SQLITE_NOTADB ? OpenFailure::kNotADatabase : OpenFailure::kNotAnArchive;
    error_ = rc == SQLITE_DONE ? probe_absent_ : std::string("open: ") + sqlite3_errmsg(db_);
    return BackendCode::kError;
  }
  bool read_only() const override { return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1; }

  void Close() override {
    // The order matters: sqlite3_close refuses a connection that still has prepared statements, so
    // the caches are emptied first, and an open transaction is rolled back before the handle goes.
    // Uncommitted work is thereby dropped. On a closed backend the call only resets the flags,
    // which is why the open methods can begin with it.
    ClearStatementCache();
    if (db_) {
      if (transaction_ || reading_ || trial_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db_);
    }
    db_ = nullptr;
    transaction_ = false;
    trial_ = false;
    reading_ = false;
    staged_table_ready_ = false;
  }

  bool is_open() const override { return db_ != nullptr; }
  const std::string& LastError() const override { return error_; }

  // Can be repeated on an existing archive, since each object is made only if absent. The steps
  // build on each other: table, key indexes, table views, columns the stored table lacks, and last
  // the indexes on named columns, which could not be created before those columns exist. It stops
  // at the first failure and leaves what was made so far to the surrounding transaction, if there
  // is one.
  BackendCode EnsureFile(const FileSpec& file_spec, const ColumnFiller& filler) override {
    if (BackendCode lost = BeforeWrite(); lost != BackendCode::kOk) return lost;
    if (!db_) return NotOpen();
    const bool temp = file_spec.scope == FileScope::kTemporary;
    const std::string table = FileTableName(file_spec.number);
    const std::string schema = temp ? "temp." : "";
    // AUTOINCREMENT keeps the number of a deleted row from being given out again, so a position a
    // caller remembers cannot come to mean a different record.
    std::string sql = std::string("CREATE ") + (temp ? "TEMP " : "") + "TABLE IF NOT EXISTS " + Quote(table) +
                      " (Sys_Identity INTEGER PRIMARY KEY AUTOINCREMENT";
    if (file_spec.scope == FileScope::kArchive) sql += ", Sys_NumArc TEXT NOT NULL";
    if (file_spec.history) sql += ", Sys_Storico INTEGER NOT NULL DEFAULT 0";
    sql += ", Sys_Tab INTEGER NOT NULL";
    for (size_t k = 0; k < file_spec.keys.size(); ++k) sql += ", " + KeyColumn(static_cast<int>(k)) + " BLOB NOT NULL";
    sql += ", Sys_Record BLOB NOT NULL";
    for (const FileColumn& column : FileColumns(file_spec))
      sql += ", " + Quote(column.name) + " " + SqlType(column.type);
    sql += ")";
    BackendCode code = Exec(sql, "create " + table);
    if (code != BackendCode::kOk) return code;

    for (size_t k = 0; k < file_spec.keys.size(); ++k) {
      const KeySpec& key = file_spec.keys[k];
      std::string index = table + "_K" + std::to_string(k + 1);
      std::string columns =
          (file_spec.scope == FileScope::kArchive ? "Sys_NumArc, " : "") + KeyColumn(static_cast<int>(k));
      // A key that allows duplicates gets the row number as its last index column, giving equal
      // keys a fixed order that Find's ORDER BY can read straight from the index. The second key
      // of an archive file is then indexed on (Sys_NumArc, Sys_Key2, Sys_Identity). Without
      // duplicates the index is UNIQUE, and it is what makes an insert return kDuplicate.
      if (key.duplicates) columns += ", Sys_Identity";
      code = Exec(std::string("CREATE ") + (key.duplicates ? "" : "UNIQUE ") + "INDEX IF NOT EXISTS " + schema +
                      Quote(index) + " ON " + Quote(table) + " (" + columns + ")",
                  "index " + index);
      if (code != BackendCode::kOk) return code;
    }
    for (int16_t number : file_spec.tables) {
      std::string view = TableViewName(number);
      code = Exec(std::string("CREATE ") + (temp ? "TEMP " : "") + "VIEW IF NOT EXISTS " + Quote(view) +
                      " AS SELECT * FROM " + Quote(table) + " WHERE Sys_Tab = " + std::to_string(number),
                  "view " + view);
      if (code != BackendCode::kOk) return code;
    }
    // CREATE TABLE IF NOT EXISTS leaves an older table as it is, so columns that the specification
    // has gained since are added here.
    code = AddMissingColumns(file_spec, schema, filler);
    if (code != BackendCode::kOk) return code;
    // Named columns are there to be queried by: the query of returns joins every return to its control
    // record on one, and without an index that join reads the whole control file once per return.
    for (const FileColumn& column : FileColumns(file_spec)) {
      std::string index = table + "_C_" + column.name;
      // The column first: it serves a join or condition on the column with or without the archive number.
      std::string columns = Quote(column.name) + (file_spec.scope == FileScope::kArchive ? ", Sys_NumArc" : "");
      code = Exec("CREATE INDEX IF NOT EXISTS " + schema + Quote(index) + " ON " + Quote(table) + " (" + columns + ")",
                  "index " + index);
      if (code != BackendCode::kOk) return code;
    }
    return BackendCode::kOk;
  }

  BackendCode ClearTemporary(const FileSpec& file_spec) override {
    BeforeChange();
    if (!db_) return NotOpen();
    // A file of another scope is left untouched and reported as done. The "temp." prefix below
    // keeps the deletion in the connection's temporary schema even if the main database has a
    // table of the same name.
    if (file_spec.scope != FileScope::kTemporary) return BackendCode::kOk;
    return Exec("DELETE FROM temp." + Quote(FileTableName(file_spec.number)),
                "clear " + FileTableName(file_spec.number));
  }

  // Positions on one row by key order. Only the statements of kNext and kPrevious hold ":i", so id
  // matters for those two alone; kFirst and kLast ignore the key as well. Returns kNotFound when
  // no row lies in that direction and leaves *row unchanged.
  BackendCode Find(const FileSpec& file_spec, int key_index, Seek seek, const std::string& archive,
                   const std::string& key, int64_t id, StoredRow* row) override {
    sqlite3_stmt* statement = FindStatement(file_spec, key_index, seek);
    if (!statement) return BackendCode::kError;
    BindText(statement, ":a", archive);
    BindBlob(statement, ":k", key);
    int at = sqlite3_bind_parameter_index(statement, ":i");
    if (at > 0) sqlite3_bind_int64(statement, at, id);
    return StepRow(statement, file_spec, row, "find in " + FileTableName(file_spec.number));
  }

  BackendCode ReadById(const FileSpec& file_spec, const std::string& archive, int64_t id, StoredRow* row) override {
    uint64_t cache_key = CacheKey(StatementKind::kReadById, file_spec.number, 0, Seek::kEqual);
    sqlite3_stmt* statement = Cached(cache_key, [&] {
      std::string where = " WHERE Sys_Identity = :i";
      // With the archive number in the condition, a position that belongs to another archive is
      // reported as not found instead of being read across archives.
      if (file_spec.scope == FileScope::kArchive) where += " AND Sys_NumArc = :a";
      return SelectRow(file_spec) + where;
    });
    if (!statement) return BackendCode::kError;
    BindText(statement, ":a", archive);
    sqlite3_bind_int64(statement, sqlite3_bind_parameter_index(statement, ":i"), id);
    return StepRow(statement, file_spec, row, "read " + FileTableName(file_spec.number));
  }

  BackendCode Insert(const FileSpec& file_spec, const RowData& data, int64_t* id) override {
    if (BackendCode lost = BeforeWrite(); lost != BackendCode::kOk) return lost;
    uint64_t cache_key = CacheKey(StatementKind::kInsert, file_spec.number, 0, Seek::kEqual);
    sqlite3_stmt* statement = Cached(cache_key, [&] { return InsertText(file_spec, false); });
    if (!statement) return BackendCode::kError;
    BindRow(statement, data);
    BackendCode code = StepDone(statement, "insert into " + FileTableName(file_spec.number));
    // The new position is taken right after the step, before another insert on this connection can
    // replace it. On failure *id keeps its old value.
    if (code == BackendCode::kOk) *id = sqlite3_last_insert_rowid(db_);
    return code;
  }

  // The numbering (AUTOINCREMENT) goes on after the highest position ever stored by itself.
  BackendCode InsertAt(const FileSpec& file_spec, int64_t id, const RowData& data) override {
    if (BackendCode lost = BeforeWrite(); lost != BackendCode::kOk) return lost;
    uint64_t cache_key = CacheKey(StatementKind::kInsertAt, file_spec.number, 0, Seek::kEqual);
    sqlite3_stmt* statement = Cached(cache_key, [&] { return InsertText(file_spec, true); });
    if (!statement) return BackendCode::kError;
    BindRow(statement, data);
    sqlite3_bind_int64(statement, sqlite3_bind_parameter_index(statement, ":i"), id);
    return StepDone(statement, "copy into " + FileTableName(file_spec.number));
  }

  // Every key and named column has an index (the root file has 26), and an update that sets a column
  // rewrites its index even when the value stays. Inside a transaction the stored values are read under
  // the same write lock, so none can change before the update, and only the columns whose values change
  // are set; the record itself always is. Outside a transaction every column is set.
  BackendCode Update(const FileSpec& file_spec, int64_t id, const RowData& data) override {
    if (BackendCode lost = BeforeWrite(); lost != BackendCode::kOk) return lost;
    sqlite3_stmt* statement = nullptr;
    if (transaction_) {
      // One character per key and then per named column. A row that does not exist is already told
      // here as kNotFound, before an update is prepared.
      std::string changed;
      BackendCode code = ChangedColumns(file_spec, id, data, &changed);
      if (code != BackendCode::kOk) return code;
      statement = PartialUpdate(file_spec, changed);
    }
    // PartialUpdate gives null when its cache is full or its statement cannot be prepared. Setting
    // every column leads to the same stored row, only with more index writes.
    if (!statement) statement = FullUpdate(file_spec);
    if (!statement) return BackendCode::kError;
    BindRow(statement, data);
    sqlite3_bind_int64(statement, sqlite3_bind_parameter_index(statement, ":i"), id);
    BackendCode code = StepDone(statement, "update " + FileTableName(file_spec.number));
    // SQLite counts the rows matched, not those whose values differ, and Sys_Record is set in
    // every variant. So 0 means that the position does not exist, not that the data was already
    // the same.
    if (code == BackendCode::kOk && sqlite3_changes(db_) == 0) return BackendCode::kNotFound;
    return code;
  }

  BackendCode Delete(const FileSpec& file_spec, int64_t id) override {
    if (BackendCode lost = BeforeWrite(); lost != BackendCode::kOk) return lost;
    uint64_t cache_key = CacheKey(StatementKind::kDelete, file_spec.number, 0, Seek::kEqual);
    sqlite3_stmt* statement = Cached(cache_key, [&] {
      return "DELETE FROM " + Quote(FileTableName(file_spec.number)) + " WHERE Sys_Identity = :i";
    });
    if (!statement) return BackendCode::kError;
    sqlite3_bind_int64(statement, 1, id);
    BackendCode code = StepDone(statement, "delete from " + FileTableName(file_spec.number));
    if (code == BackendCode::kOk && sqlite3_changes(db_) == 0) return BackendCode::kNotFound;
    return code;
  }

  BackendCode Begin() override {
    if (!db_) return NotOpen();
    if (transaction_) {
      error_ = "begin: a transaction is already open";
      return BackendCode::kError;
    }
    // The trial already holds the engine's transaction and SQLite does not nest BEGIN, so the unit
    // becomes a savepoint inside it. If the engine has dropped the trial, the unit is refused: a
    // savepoint outside a transaction would start one of its own, and releasing it would commit.
    if (trial_) {
      if (TransactionLost()) return LostTransaction();
      BackendCode code = Exec("SAVEPOINT " + std::string(kUnitSavepoint), "begin");
      transaction_ = code == BackendCode::kOk;
      return code;
    }
    EndReads();
    // BEGIN IMMEDIATE takes the write lock now. A competing writer therefore shows up as kBusy
    // here, before any work is done, and not at some later statement of the unit. The snapshot had
    // to end first, as it is a transaction too.
    BackendCode code = RunControl(Control::kBeginImmediate, "begin");
    transaction_ = code == BackendCode::kOk;
    return code;
  }

  BackendCode Commit() override {
    if (!db_ || !transaction_) {
      error_ = "commit: no transaction is open";
      return BackendCode::kError;
    }
    // A lost unit keeps transaction_ set, so later writes and this commit stay refused until the
    // caller calls Rollback (or EndTrial or Close).
    if (TransactionLost()) return LostTransaction();
    // Inside a trial, RELEASE only merges the unit into the outer transaction; nothing becomes
    // permanent and EndTrial undoes it. On failure transaction_ stays set, so the caller can still
    // roll back.
    BackendCode code =
        trial_ ? Exec("RELEASE " + std::string(kUnitSavepoint), "commit") : RunControl(Control::kCommit, "commit");
    if (code == BackendCode::kOk) transaction_ = false;
    return code;
  }

  BackendCode Rollback() override {
    if (!db_ || !transaction_) {
      error_ = "rollback: no transaction is open";
      return BackendCode::kError;
    }
    // No cached statement may be left in the middle of a step when the changes under it are
    // undone.
    ResetAll();
    staged_table_ready_ = false;             // its creation may have been part of the unit
    if (sqlite3_get_autocommit(db_) != 0) {  // the engine rolled it back already (a trial with it)
      transaction_ = false;
      return BackendCode::kOk;
    }
    if (trial_) {
      // Undone and then let go, so that a long trial does not pile up the savepoints of refused units.
      const std::string name = kUnitSavepoint;
      BackendCode code = Exec("ROLLBACK TO " + name, "rollback");
      if (code == BackendCode::kOk) code = Exec("RELEASE " + name, "rollback");
      transaction_ = false;
      return code;
    }
    BackendCode code = Exec("ROLLBACK", "rollback");
    // The flag is taken from the engine and not simply cleared: if the ROLLBACK failed and the
    // transaction is still open, the unit remains open here too and can be rolled back again.
    transaction_ = sqlite3_get_autocommit(db_) == 0;
    return code;
  }

  bool in_transaction() const override { return transaction_; }

  // The trial takes the write lock at once and keeps it to its end: what it reads is what it alone wrote.
  BackendCode BeginTrial() override {
    if (!db_) return NotOpen();
    if (transaction_ || trial_) {
      error_ = "begin a trial: a transaction is already open";
      return BackendCode::kError;
    }
    EndReads();
    BackendCode code = RunControl(Control::kBeginImmediate, "begin a trial");
    trial_ = code == BackendCode::kOk;
    return code;
  }

  bool in_trial() const override { return trial_; }

  void EndTrial() override {
    if (!trial_) return;
    if (db_) {
      ResetAll();
      // Asked first because the engine may have ended the transaction by itself after a failure,
      // and a ROLLBACK with none open is an error.
      if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    staged_table_ready_ = false;
    transaction_ = trial_ = false;
  }

  BackendCode BeginReads() override {
    if (!db_) return NotOpen();
    // A unit or trial already gives its reads a steady view, and a second snapshot cannot be
    // nested, so these cases succeed without doing anything. reading_ then stays false, and a
    // later EndReads leaves the outer transaction alone.
    if (transaction_ || reading_ || trial_) return BackendCode::kOk;
    // BEGIN DEFERRED takes no lock yet. The snapshot is fixed by the first read that follows, and
    // it is that state which later reads see until EndReads.
    BackendCode code = RunControl(Control::kBeginDeferred, "begin reads");
    reading_ = code == BackendCode::kOk;
    return code;
  }

  void EndReads() override {
    if (!reading_) return;
    reading_ = false;
    // Nothing was written: the commit only lets the snapshot go. Should it fail, the rollback does.
    if (RunControl(Control::kCommit, "end reads") != BackendCode::kOk && sqlite3_get_autocommit(db_) == 0) {
      ResetAll();
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }

  // Runs any statement and reads its whole result into memory, so the rows stay usable after later
  // changes. *rows is replaced only on full success; an error halfway through discards what was
  // read. It does not end the snapshot of BeginReads and therefore reads within it.
  BackendCode Query(const SqlQuery& query, RecordSet* rows) override {
    sqlite3_stmt* statement = nullptr;
    BackendCode code = PrepareQuery(query, &statement);
    if (code != BackendCode::kOk) return code;
    std::vector<std::string> names;
    int count = sqlite3_column_count(statement);
    for (int c = 0; c < count; ++c) names.push_back(platform::Utf8ToCp1252(sqlite3_column_name(statement, c)));
    std::vector<std::vector<SqlValue>> values;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<SqlValue>& row = values.emplace_back();
      row.reserve(static_cast<size_t>(count));
      for (int c = 0; c < count; ++c) row.push_back(ColumnValue(statement, c));
    }
    if (rc != SQLITE_DONE) {
      code = Failure(rc, "query");
      sqlite3_finalize(statement);
      return code;
    }
    sqlite3_finalize(statement);
    *rows = RecordSet(std::move(names), std::move(values));
    return BackendCode::kOk;
  }

  BackendCode Execute(const SqlQuery& query, int64_t* changed) override {
    if (BackendCode lost = BeforeWrite(); lost != BackendCode::kOk) return lost;
    sqlite3_stmt* statement = nullptr;
    BackendCode code = PrepareQuery(query, &statement);
    if (code != BackendCode::kOk) return code;
    int rc;
    // Rows that a statement happens to return are stepped over, because its work is complete only
    // at SQLITE_DONE.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    code = rc == SQLITE_DONE ? BackendCode::kOk : Failure(rc, "execute");
    sqlite3_finalize(statement);
    if (code == BackendCode::kOk && changed) *changed = sqlite3_changes64(db_);
    return code;
  }

  std::string QuoteIdentifier(const std::string& name) const override { return Quote(name); }

  // Pointers obtained from Cached or PartialUpdate are dead after this, so it must not run between
  // fetching a statement and its last use. Later calls prepare their statements anew.
  void ClearStatementCache() override {
    for (auto& entry : statements_) sqlite3_finalize(entry.second);
    statements_.clear();
    for (auto& entry : partial_updates_) sqlite3_finalize(entry.second);
    partial_updates_.clear();
  }

  BackendCode TableNames(std::vector<std::string>* names) override {
    names->clear();
    RecordSet rows;
    // The pattern leaves out SQLite's internal tables, such as sqlite_sequence, which
    // AUTOINCREMENT brings along. Temporary tables are listed in another catalogue and do not
    // appear; the staged-file journal does once it has been created.
    BackendCode code =
        Query({"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", {}}, &rows);
    for (rows.MoveFirst(); code == BackendCode::kOk && !rows.Eof(); rows.MoveNext()) {
      names->push_back(SqlText(rows.Field("name")));
    }
    return code;
  }

  BackendCode Checkpoint() override {
    // This connection's own snapshot would hold the checkpoint back, since pages newer than an
    // open reader's view cannot be moved into the file. PASSIVE waits for nobody, so kOk does not
    // promise that the whole journal was copied.
    BeforeChange();
    if (!db_) return NotOpen();
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return rc == SQLITE_OK ? BackendCode::kOk : Failure(rc, "checkpoint");
  }

  BackendCode BackupTo(const std::string& host_path) override {
    BeforeChange();
    if (!db_) return NotOpen();
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(host_path.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_backup* backup = rc == SQLITE_OK ? sqlite3_backup_init(copy, "main", db_, "main") : nullptr;
    if (backup) {
      // -1 copies all pages in a single step, so other writers cannot change the source between
      // portions. Whatever database was at the destination is overwritten.
      rc = sqlite3_backup_step(backup, -1);
      // Finish stands first in the condition so that it runs whatever the step returned; it frees
      // the backup object. A complete copy gives SQLITE_DONE from the step and SQLITE_OK from
      // finish, and any other pair takes its code from the destination, where the backup functions
      // record their errors.
      rc = sqlite3_backup_finish(backup) == SQLITE_OK && rc == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(copy);
    } else if (rc == SQLITE_OK) {
      rc = sqlite3_errcode(copy);
    }
    if (rc != SQLITE_OK) error_ = "copy the archive to " + host_path + ": " + (copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc));
    sqlite3_close(copy);
    return rc == SQLITE_OK ? BackendCode::kOk : BackendCode::kError;
  }

  BackendCode RecordStagedFile(const StagedFileRow& row) override {
    if (BackendCode lost = BeforeWrite(); lost != BackendCode::kOk) return lost;
    sqlite3_stmt* statement = StagedStatement(Staged::kRecord);
    if (!statement) return BackendCode::kError;
    // The converted texts need names of their own: BindText passes SQLite a pointer without
    // copying, so they must live until StepDone has run. The staged path is the primary key, and
    // recording it again replaces the earlier row.
    const std::string staged = platform::Cp1252ToUtf8(row.staged), target = platform::Cp1252ToUtf8(row.target);
    const std::string workstation = platform::Cp1252ToUtf8(row.workstation);
    BindText(statement, ":s", staged);
    BindText(statement, ":t", target);
    BindText(statement, ":c", row.checksum);
    BindText(statement, ":w", workstation);
    sqlite3_bind_int64(statement, sqlite3_bind_parameter_index(statement, ":p"), row.pid);
    return StepDone(statement, "record a staged file");
  }

  BackendCode StagedFiles(const std::string& target, std::vector<StagedFileRow>* rows) override {
    rows->clear();
    // An empty target asks for all rows. That statement has no ":t", and BindText passes over a
    // parameter the statement does not name, so both variants share the code below.
    sqlite3_stmt* statement = StagedStatement(target.empty() ? Staged::kAll : Staged::kOfTarget);
    if (!statement) return BackendCode::kError;
    const std::string utf8 = platform::Cp1252ToUtf8(target);
    BindText(statement, ":t", utf8);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      auto text = [statement](int column) {
        const unsigned char* value = sqlite3_column_text(statement, column);
        return platform::Utf8ToCp1252(value ? reinterpret_cast<const char*>(value) : "");
      };
      StagedFileRow& row = rows->emplace_back();
      row.staged = text(0);
      row.target = text(1);
      row.checksum = text(2);
      row.workstation = text(3);
      row.pid = sqlite3_column_int64(statement, 4);
    }
    BackendCode code = rc == SQLITE_DONE ? BackendCode::kOk : Failure(rc, "list the staged files");
    // The reset ends the read that the cached statement holds open; without it the statement would
    // keep its view of the database until its next use.
    sqlite3_reset(statement);
    return code;
  }

  BackendCode ForgetStagedFile(const std::string& staged) override {
    if (BackendCode lost = BeforeWrite(); lost != BackendCode::kOk) return lost;
    sqlite3_stmt* statement = StagedStatement(Staged::kForget);
    if (!statement) return BackendCode::kError;
    const std::string utf8 = platform::Cp1252ToUtf8(staged);
    BindText(statement, ":s", utf8);
    return StepDone(statement, "forget a staged file");
  }

 private:
  // After some failures (a full disk, an I/O error) the engine rolls the whole transaction back by itself.
  // What the unit would change after that must not land outside it, one statement at a time.
  // A trial is lost the same way, and then no change may land at all.
  bool TransactionLost() const { return (transaction_ || trial_) && db_ && sqlite3_get_autocommit(db_) != 0; }
  BackendCode LostTransaction() {
    const char* what = trial_ ? "the trial was rolled back by the database after a failure"
                              : "the unit of work was rolled back by the database after a failure";
    // The earlier message, usually the failure that made the engine roll back, is kept in
    // parentheses so that the cause still reaches the caller.
    error_ = what + (error_.empty() ? std::string() : " (" + error_ + ")");
    return BackendCode::kError;
  }

  // The journal's table is created on first use, like a file's table.
  sqlite3_stmt* StagedStatement(Staged which) {
    // Listing goes through here as well and may have to create the table, so even that call ends a
    // read snapshot when no unit is open.
    BeforeChange();
    if (!db_) {
      NotOpen();
      return nullptr;
    }
    // Spares the two CREATE statements on every later call. Creating a table is undone by a
    // rollback like any other change, so Rollback, EndTrial and Close clear the flag, and the next
    // call creates whatever is gone.
    if (!staged_table_ready_) {
      const std::string table = kStagedTable;
      if (Exec("CREATE TABLE IF NOT EXISTS " + table +
                   " (Staged TEXT PRIMARY KEY, Target TEXT NOT NULL, Checksum TEXT NOT NULL, Workstation TEXT NOT "
                   "NULL, Pid INTEGER NOT NULL)",
               "create the staged-file journal") != BackendCode::kOk ||
          Exec("CREATE INDEX IF NOT EXISTS " + table + "_Target ON " + table + " (Target)",
               "create the staged-file journal") != BackendCode::kOk) {
        return nullptr;
      }
      staged_table_ready_ = true;
    }
    return Cached(CacheKey(StatementKind::kStaged, 0, static_cast<int>(which), Seek::kEqual), [which] {
      const std::string table = kStagedTable;
      const std::string columns = "Staged, Target, Checksum, Workstation, Pid";
      switch (which) {
        case Staged::kRecord:
          return "INSERT OR REPLACE INTO " + table + " (" + columns + ") VALUES (:s, :t, :c, :w, :p)";
        case Staged::kOfTarget: return "SELECT " + columns + " FROM " + table + " WHERE Target = :t ORDER BY Staged";
        case Staged::kAll: return "SELECT " + columns + " FROM " + table + " ORDER BY Staged";
        case Staged::kForget: break;
      }
      return "DELETE FROM " + table + " WHERE Staged = :s";
    });
  }

  BackendCode NotOpen() {
    error_ = "the archive database is not open";
    return BackendCode::kError;
  }

  BackendCode Failure(int rc, const std::string& what) {
    error_ = what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    // Used where the caller expected something else, so a success code must not pass for success.
    // A step that returns SQLITE_ROW where SQLITE_DONE was due maps to kOk in CodeOf and is turned
    // into kError here.
    return CodeOf(rc) == BackendCode::kOk ? BackendCode::kError : CodeOf(rc);
  }

  BackendCode Exec(const std::string& sql, const std::string& what) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return BackendCode::kOk;
    error_ = what + ": " + (message ? message : sqlite3_errstr(rc));
    // The message is allocated by SQLite and has to go back through its own free function; null is
    // accepted.
    sqlite3_free(message);
    return CodeOf(rc) == BackendCode::kOk ? BackendCode::kError : CodeOf(rc);
  }

  BackendCode RunControl(Control which, const std::string& what) {
    sqlite3_stmt* statement =
        Cached(CacheKey(StatementKind::kControl, 0, static_cast<int>(which), Seek::kEqual), [which] {
          switch (which) {
            case Control::kBeginImmediate: return std::string("BEGIN IMMEDIATE");
            case Control::kBeginDeferred: return std::string("BEGIN DEFERRED");
            case Control::kCommit: break;
          }
          return std::string("COMMIT");
        });
    if (!statement) return BackendCode::kError;
    return StepDone(statement, what);
  }

  // A change outside a transaction ends the snapshot of BeginReads first: a deferred transaction that
  // has read cannot always become a writing one.
  void BeforeChange() {
    // Inside a unit there is no snapshot to end, as Begin has already done so and BeginReads
    // starts none there.
    if (!transaction_) EndReads();
  }

  // What every write does first: the read snapshot ends, and a unit the engine lost refuses the write.
  BackendCode BeforeWrite() {
    BeforeChange();
    return TransactionLost() ? LostTransaction() : BackendCode::kOk;
  }

  void ResetAll() {
    for (auto& entry : statements_) sqlite3_reset(entry.second);
    for (auto& entry : partial_updates_) sqlite3_reset(entry.second);
  }

  static sqlite3_stmt* Rewound(sqlite3_stmt* statement) {
    // Reset alone keeps the earlier bindings. Clearing them makes a parameter that is not bound
    // again NULL, and drops pointers to caller strings that may no longer exist.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return statement;
  }

  sqlite3_stmt* PreparePersistent(const std::string& text) {
    if (!db_) {
      NotOpen();
      return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    // The persistent flag tells SQLite that the statement will be kept for long, so that it does
    // not use up the small fast memory meant for short-lived ones.
    int rc = sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                                nullptr);
    if (rc != SQLITE_OK) {
      Failure(rc, "prepare " + text);
      return nullptr;
    }
    return statement;
  }

  // The text is built only on a miss, so a hit costs one lookup. The cache owns the statement:
  // callers reset it but never finalize it. A failed prepare is not stored, and the next call
  // tries again. The key must cover everything the text depends on, or a statement with the wrong
  // text would be returned.
  sqlite3_stmt* Cached(uint64_t key, const std::function<std::string()>& sql) {
    auto found = statements_.find(key);
    if (found != statements_.end()) return Rewound(found->second);
    sqlite3_stmt* statement = PreparePersistent(sql());
    if (statement) statements_.emplace(key, statement);
    return statement;
  }

  // The parameter names are a contract with BindRow: ":t", ":r", ":a", then ":k1" and ":c1"
  // upwards in the order of the keys and of FileColumns. An archive file with one key yields
  // "(Sys_Tab, Sys_Record, Sys_NumArc, Sys_Key1) VALUES (:t, :r, :a, :k1)" before its named
  // columns. Sys_Storico is not set, so it takes its default of 0.
  static std::string InsertText(const FileSpec& file_spec, bool at_position) {
    std::string names = at_position ? "Sys_Identity, Sys_Tab, Sys_Record" : "Sys_Tab, Sys_Record";
    std::string values = at_position ? ":i, :t, :r" : ":t, :r";
    if (file_spec.scope == FileScope::kArchive) names += ", Sys_NumArc", values += ", :a";
    for (size_t k = 0; k < file_spec.keys.size(); ++k) {
      names += ", " + KeyColumn(static_cast<int>(k));
      values += ", :k" + std::to_string(k + 1);
    }
    std::vector<FileColumn> columns = FileColumns(file_spec);
    for (size_t c = 0; c < columns.size(); ++c) {
      names += ", " + Quote(columns[c].name);
      values += ", :c" + std::to_string(c + 1);
    }
    return "INSERT INTO " + Quote(FileTableName(file_spec.number)) + " (" + names + ") VALUES (" + values + ")";
  }

  // StepRow reads these columns by position: 0 to 2 are fixed and the keys start at 3. A column
  // added here must also be added there.
  static std::string SelectRow(const FileSpec& file_spec) {
    std::string sql = "SELECT Sys_Identity, Sys_Tab, Sys_Record";
    for (size_t k = 0; k < file_spec.keys.size(); ++k) sql += ", " + KeyColumn(static_cast<int>(k));
    return sql + " FROM " + Quote(FileTableName(file_spec.number));
  }

  sqlite3_stmt* FindStatement(const FileSpec& file_spec, int key_index, Seek seek) {
    return Cached(CacheKey(StatementKind::kFind, file_spec.number, key_index, seek), [&] {
      const std::string key = KeyColumn(key_index);
      std::vector<std::string> conditions;
      if (file_spec.scope == FileScope::kArchive) conditions.push_back("Sys_NumArc = :a");
      bool descending = false;
      switch (seek) {
        case Seek::kEqual: conditions.push_back(key + " = :k"); break;
        case Seek::kGreater: conditions.push_back(key + " > :k"); break;
        case Seek::kGreaterOrEqual: conditions.push_back(key + " >= :k"); break;
        case Seek::kLess:
          conditions.push_back(key + " < :k");
          descending = true;
          break;
        case Seek::kLessOrEqual:
          conditions.push_back(key + " <= :k");
          descending = true;
          break;
        case Seek::kFirst: break;
        case Seek::kLast: descending = true; break;
        // Compares pairs, key first and row number second, so stepping through equal keys neither
        // repeats nor skips a row. From key B at row 7, next accepts (B, 9) and (C, 2) but not (B,
        // 5); the ordering below then takes (B, 9).
        case Seek::kNext: conditions.push_back("(" + key + ", Sys_Identity) > (:k, :i)"); break;
        case Seek::kPrevious:
          conditions.push_back("(" + key + ", Sys_Identity) < (:k, :i)");
          descending = true;
          break;
      }
      std::string sql = SelectRow(file_spec);
      for (size_t c = 0; c < conditions.size(); ++c) sql += (c == 0 ? " WHERE " : " AND ") + conditions[c];
      const char* order = descending ? " DESC" : "";
      // Key and row number must run in the same direction. Among equal keys, ascending seeks land
      // on the lowest row number and descending ones on the highest, so kLast followed by
      // kPrevious walks back through what kFirst and kNext walk forward.
      return sql + " ORDER BY " + key + order + ", Sys_Identity" + order + " LIMIT 1";
    });
  }

  static void BindText(sqlite3_stmt* statement, const char* name, const std::string& text) {
    int at = sqlite3_bind_parameter_index(statement, name);
    // SQLITE_STATIC means no copy is made: the caller's string must stay alive and unchanged until
    // the statement has been stepped. An index of 0 means the statement has no such parameter, as
    // ":a" in a file without archive numbers.
    if (at > 0) sqlite3_bind_text(statement, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }

  static void BindBlob(sqlite3_stmt* statement, const char* name, const std::string& bytes) {
    int at = sqlite3_bind_parameter_index(statement, name);
    if (at <= 0) return;
    if (bytes.empty()) {
      // An empty string is bound as a blob of length zero and not as NULL, which the NOT NULL key
      // and record columns would refuse.
      sqlite3_bind_zeroblob(statement, at, 0);
    } else {
      sqlite3_bind_blob(statement, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    }
  }

  // Text values become UTF-8 here, the edge where the archive meets SQL clients.
  void BindValue(sqlite3_stmt* statement, int at, const SqlValue& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
      sqlite3_bind_int64(statement, at, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      sqlite3_bind_double(statement, at, *d);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      std::string utf8 = platform::Cp1252ToUtf8(*s);
      // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 ends with this block, before the
      // statement is stepped.
      sqlite3_bind_text(statement, at, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(statement, at);
    }
  }

  // Serves inserts and both kinds of update. A partial update names only some parameters, and the
  // others are passed over because their index is 0. Keys and record are not copied, so data must
  // live until the step.
  void BindRow(sqlite3_stmt* statement, const RowData& data) {
    sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":t"), data.table);
    BindBlob(statement, ":r", data.record);
    BindText(statement, ":a", data.archive);
    for (size_t k = 0; k < data.keys.size(); ++k) {
      BindBlob(statement, (":k" + std::to_string(k + 1)).c_str(), data.keys[k]);
    }
    for (size_t c = 0; c < data.columns.size(); ++c) {
      int at = sqlite3_bind_parameter_index(statement, (":c" + std::to_string(c + 1)).c_str());
      if (at > 0) BindValue(statement, at, data.columns[c]);
    }
  }

  static std::string Bytes(sqlite3_stmt* statement, int column) {
    // The blob is fetched before its size, since the size then refers to the form just fetched. A
    // zero-length blob comes back as a null pointer and becomes an empty string.
    const void* data = sqlite3_column_blob(statement, column);
    int size = sqlite3_column_bytes(statement, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
  }

  static SqlValue ColumnValue(sqlite3_stmt* statement, int column) {
    // Decided by how this value is stored, not by the declared type of its column. Text is
    // converted to Windows-1252, whereas blobs keep their bytes, so a record read through Query
    // arrives exactly as it was stored.
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_INTEGER: return SqlValue(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
      case SQLITE_FLOAT: return SqlValue(sqlite3_column_double(statement, column));
      case SQLITE_TEXT: {
        const unsigned char* text = sqlite3_column_text(statement, column);
        int size = sqlite3_column_bytes(statement, column);
        return SqlValue(
            platform::Utf8ToCp1252(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(size))));
      }
      case SQLITE_BLOB: return SqlValue(Bytes(statement, column));
      default: return SqlValue();
    }
  }

  BackendCode StepRow(sqlite3_stmt* statement, const FileSpec& file_spec, StoredRow* row, const std::string& what) {
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) {
      sqlite3_reset(statement);
      return BackendCode::kNotFound;
    }
    if (rc != SQLITE_ROW) {
      BackendCode code = Failure(rc, what);
      sqlite3_reset(statement);
      return code;
    }
    row->id = sqlite3_column_int64(statement, 0);
    row->table = static_cast<int16_t>(sqlite3_column_int(statement, 1));
    row->record = Bytes(statement, 2);
    row->keys.resize(file_spec.keys.size());
    for (size_t k = 0; k < file_spec.keys.size(); ++k) row->keys[k] = Bytes(statement, 3 + static_cast<int>(k));
    // Done only after the fields are copied out, as the column pointers end with the reset. It
    // also ends the statement's read, which would otherwise stay open until its next use.
    sqlite3_reset(statement);
    return BackendCode::kOk;
  }

  BackendCode StepDone(sqlite3_stmt* statement, const std::string& what) {
    int rc = sqlite3_step(statement);
    BackendCode code = rc == SQLITE_DONE ? BackendCode::kOk : Failure(rc, what);
    sqlite3_reset(statement);
    return code;
  }

  BackendCode PrepareQuery(const SqlQuery& query, sqlite3_stmt** statement) {
    if (!db_) return NotOpen();
    int rc = sqlite3_prepare_v2(db_, query.text.c_str(), static_cast<int>(query.text.size()), statement, nullptr);
    if (rc != SQLITE_OK) return Failure(rc, "prepare " + query.text);
    // SQLite would run unbound parameters as NULL without complaint, so the counts must agree
    // exactly. Two "?" with one value are refused with "1 values for 2 parameters", and the
    // statement is released here. On success it belongs to the caller, who finalizes it.
    if (sqlite3_bind_parameter_count(*statement) != static_cast<int>(query.params.size())) {
      error_ = "prepare " + query.text + ": " + std::to_string(query.params.size()) + " values for " +
               std::to_string(sqlite3_bind_parameter_count(*statement)) + " parameters";
      sqlite3_finalize(*statement);
      *statement = nullptr;
      return BackendCode::kError;
    }
    for (size_t p = 0; p < query.params.size(); ++p) BindValue(*statement, static_cast<int>(p + 1), query.params[p]);
    return BackendCode::kOk;
  }

  // A column added to an existing table is filled from the stored records, so old rows answer queries too.
  BackendCode AddMissingColumns(const FileSpec& file_spec, const std::string& schema, const ColumnFiller& filler) {
    const std::string table = FileTableName(file_spec.number);
    RecordSet info;
    BackendCode code = Query({"PRAGMA " + schema + "table_info(" + Quote(table) + ")", {}}, &info);
    if (code != BackendCode::kOk) return code;
    std::set<std::string> present;
    for (info.MoveFirst(); !info.Eof(); info.MoveNext())
      present.insert(platform::UpperCp1252(SqlText(info.Field("name"))));
    bool added = false;
    for (const FileColumn& column : FileColumns(file_spec)) {
      // Both sides are put in upper case because SQLite treats column names without regard to
      // case; adding a name that differs only in case would fail as a duplicate.
      if (present.count(platform::UpperCp1252(column.name))) continue;
      code = Exec(
          "ALTER TABLE " + schema + Quote(table) + " ADD COLUMN " + Quote(column.name) + " " + SqlType(column.type),
          "add column " + column.name + " to " + table);
      if (code != BackendCode::kOk) return code;
      added = true;
    }
    if (!added) return BackendCode::kOk;
    // The cache key holds only the file number, not its set of columns, so statements prepared for
    // the earlier set would otherwise be used again.
    ClearStatementCache();
    return Refill(file_spec, filler);
  }

  // Sets all named columns of every row, not just the added ones, from values the filler derives
  // from the stored table number and record. The rows are read completely before the first update.
  // Each update runs by itself unless a transaction is open, and the first failure ends the pass.
  BackendCode Refill(const FileSpec& file_spec, const ColumnFiller& filler) {
    const std::string table = Quote(FileTableName(file_spec.number));
    RecordSet rows;
    BackendCode code = Query({"SELECT Sys_Identity, Sys_Tab, Sys_Record FROM " + table, {}}, &rows);
    if (code != BackendCode::kOk) return code;
    std::vector<FileColumn> columns = FileColumns(file_spec);
    std::string set;
    for (size_t c = 0; c < columns.size(); ++c) set += (c ? ", " : "") + Quote(columns[c].name) + " = ?";
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
      SqlQuery update{
          "UPDATE " + table + " SET " + set + " WHERE Sys_Identity = ?",
          filler(static_cast<int16_t>(SqlNumber(rows.Field("Sys_Tab"))), SqlText(rows.Field("Sys_Record")))};
      // The last "?" is the row number, after the filler's values. The filler must return one
      // value per column in the order of FileColumns; PrepareQuery refuses another count.
      update.params.push_back(rows.Field("Sys_Identity"));
      code = Execute(update, nullptr);
      if (code != BackendCode::kOk) return code;
    }
    return BackendCode::kOk;
  }

  // The statement of every column: "Sys_Key<n> = :k<n>" and each named column "= :c<n>".
  static std::vector<std::string> Assignments(const FileSpec& file_spec) {
    std::vector<std::string> assignments;
    for (size_t k = 0; k < file_spec.keys.size(); ++k) {
      assignments.push_back(KeyColumn(static_cast<int>(k)) + " = :k" + std::to_string(k + 1));
    }
    std::vector<FileColumn> columns = FileColumns(file_spec);
    for (size_t c = 0; c < columns.size(); ++c)
      assignments.push_back(Quote(columns[c].name) + " = :c" + std::to_string(c + 1));
    return assignments;
  }

  static std::string UpdateText(const FileSpec& file_spec, const std::string& changed) {
    std::string set = "Sys_Tab = :t, Sys_Record = :r";
    std::vector<std::string> assignments = Assignments(file_spec);
    for (size_t a = 0; a < assignments.size(); ++a) {
      // Positions beyond the end of the text count as changed, so an empty string sets everything,
      // which is how FullUpdate uses it. With two keys and one named column, "010" sets Sys_Key2
      // alone besides the table number and the record.
      if (a >= changed.size() || changed[a] == '1') set += ", " + assignments[a];
    }
    return "UPDATE " + Quote(FileTableName(file_spec.number)) + " SET " + set + " WHERE Sys_Identity = :i";
  }

  sqlite3_stmt* FullUpdate(const FileSpec& file_spec) {
    return Cached(CacheKey(StatementKind::kUpdate, file_spec.number, 0, Seek::kEqual),
                  [&] { return UpdateText(file_spec, std::string()); });
  }

  // One statement per file and set of changed columns (few: a run changes the same fields of each file).
  sqlite3_stmt* PartialUpdate(const FileSpec& file_spec, const std::string& changed) {
    const std::string key = std::to_string(file_spec.number) + ":" + changed;
    auto found = partial_updates_.find(key);
    if (found != partial_updates_.end()) return Rewound(found->second);
    // Nothing is evicted: once full, the combinations already known keep their statements and new
    // ones go to the full update. This bounds the statements held open.
    if (partial_updates_.size() >= kMostPartialUpdates) return nullptr;
    sqlite3_stmt* statement = PreparePersistent(UpdateText(file_spec, changed));
    if (statement) partial_updates_.emplace(key, statement);
    return statement;  // without it the full update serves, and says what is wrong
  }

  // Whether the stored value of a named column is the one about to be bound, as BindValue binds it.
  static bool SameValue(sqlite3_stmt* statement, int column, const SqlValue& value) {
    const int type = sqlite3_column_type(statement, column);
    if (std::holds_alternative<std::monostate>(value)) return type == SQLITE_NULL;
    if (const auto* i = std::get_if<int64_t>(&value))
      return type == SQLITE_INTEGER && sqlite3_column_int64(statement, column) == *i;
    if (const auto* d = std::get_if<double>(&value)) {
      const double stored = sqlite3_column_double(statement, column);
      return type == SQLITE_FLOAT && std::memcmp(&stored, d, sizeof stored) == 0;
    }
    if (type != SQLITE_TEXT) return false;
    const std::string utf8 = platform::Cp1252ToUtf8(std::get<std::string>(value));
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return static_cast<size_t>(sqlite3_column_bytes(statement, column)) == utf8.size() &&
           std::memcmp(text, utf8.data(), utf8.size()) == 0;
  }

  // *changed gets '1' for every key, then named column, whose stored value differs from `data`'s.
  BackendCode ChangedColumns(const FileSpec& file_spec, int64_t id, const RowData& data, std::string* changed) {
    // The order of the select list, first the row number, then keys, then named columns, must
    // match that of Assignments, since UpdateText pairs the characters with the assignments by
    // position alone.
    const size_t keys = file_spec.keys.size();
    sqlite3_stmt* statement = Cached(CacheKey(StatementKind::kStoredColumns, file_spec.number, 0, Seek::kEqual), [&] {
      std::string sql = "SELECT Sys_Identity";
      for (size_t k = 0; k < keys; ++k) sql += ", " + KeyColumn(static_cast<int>(k));
      for (const FileColumn& column : FileColumns(file_spec)) sql += ", " + Quote(column.name);
      return sql + " FROM " + Quote(FileTableName(file_spec.number)) + " WHERE Sys_Identity = :i";
    });
    if (!statement) return BackendCode::kError;
    sqlite3_bind_int64(statement, 1, id);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) {
      sqlite3_reset(statement);
      return BackendCode::kNotFound;
    }
    if (rc != SQLITE_ROW) {
      BackendCode code = Failure(rc, "update " + FileTableName(file_spec.number));
      sqlite3_reset(statement);
      return code;
    }
    const size_t columns = static_cast<size_t>(sqlite3_column_count(statement)) - 1 - keys;
    // Starts with everything marked as changed and clears only what was compared and found equal.
    // With two keys and one named column where only the second key differs, "111" ends as "010".
    changed->assign(keys + columns, '1');
    for (size_t k = 0; k < keys && k < data.keys.size(); ++k) {
      const int at = static_cast<int>(1 + k);
      const std::string& key = data.keys[k];
      const bool same = static_cast<size_t>(sqlite3_column_bytes(statement, at)) == key.size() &&
                        (key.empty() || std::memcmp(sqlite3_column_blob(statement, at), key.data(), key.size()) == 0);
      if (same) (*changed)[k] = '0';
    }
    for (size_t c = 0; c < columns && c < data.columns.size(); ++c) {
      if (SameValue(statement, static_cast<int>(1 + keys + c), data.columns[c])) (*changed)[keys + c] = '0';
    }
    sqlite3_reset(statement);
    return BackendCode::kOk;
  }

  sqlite3* db_ = nullptr;
  int busy_timeout_ = kDefaultBusyTimeoutMs;
  // A unit of work is open as far as the caller is concerned. It can stay true after the engine
  // has rolled back, and that difference is what TransactionLost detects.
  bool transaction_ = false;
  bool reading_ = false;  // a snapshot of BeginReads is open
  bool trial_ = false;    // BeginTrial's transaction holds every unit as a savepoint
  bool staged_table_ready_ = false;
  // Text of the latest failure. Success does not clear it, so it means something only after a call
  // that reported an error.
  std::string error_;
  OpenFailure open_failure_ = OpenFailure::kNone;
  // Owns its statements as raw pointers; ClearStatementCache is where they are finalized, and it
  // must run before the connection closes.
  std::unordered_map<uint64_t, sqlite3_stmt*> statements_;
  std::unordered_map<std::string, sqlite3_stmt*> partial_updates_;  // by file and changed columns
};

}  // namespace

// The backend is returned closed; calls that need the database report an error until Open or
// OpenForReading has succeeded.
std::unique_ptr<ArchiveBackend> NewSqliteBackend() {
  return std::make_unique<SqliteBackend>();
}

}  // namespace xfr::archive_db
