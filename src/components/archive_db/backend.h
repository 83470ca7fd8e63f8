#pragma once
// The seam between the archive component and one SQL engine. Everything that is SQL text lives behind it,
// one implementation per engine (sqlite/, postgres/), so another engine is an addition, not a rewrite. The
// component above keeps positions, currency, status codes and the record layout.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/archive_db/file_spec.h"
#include "components/archive_db/record_set.h"
#include "components/archive_db/sql_value.h"

namespace xfr::archive_db {

enum class BackendCode {
  kOk,
  kNotFound,   // no row meets the condition
  kDuplicate,  // a unique key already holds that value
  kBusy,       // another connection holds the lock the statement needs
  kError,      // anything else; LastError() says what
};

// Why the last Open failed, in the terms an office is told: each has its own remedy.
enum class OpenFailure {
  kNone,
  kMissing,       // no database there, and none made
  kNotADatabase,  // the file is something else
  kNotAnArchive,  // a database that fails the probe of RequireRowAtOpen
  kUnreachable,   // no server answers at the address
  kLoginRefused,  // the server answers and refuses the login
  kOther,
};

// Where a keyed search moves, relative to a key value (and, for next/previous, to a position).
enum class Seek { kEqual, kGreater, kGreaterOrEqual, kLess, kLessOrEqual, kFirst, kLast, kNext, kPrevious };

// One stored row as the component reads it back.
struct StoredRow {
  int64_t id = 0;     // Sys_Identity: the record's position
  int16_t table = 0;  // Sys_Tab: the table number the record was written as
  std::string record;
  std::vector<std::string> keys;  // the compared form of every key, in key order
};

// One row to store: keys in compared form, one value per column of FileColumns(file_spec).
struct RowData {
  int16_t table = 0;
  std::string archive;  // Sys_NumArc (archive-scoped files only)
  std::string record;
  std::vector<std::string> keys;
  std::vector<SqlValue> columns;
};

// A named column of a file's SQL table: one per distinct field name of its tables.
struct FileColumn {
  std::string name;
  ColumnType type = ColumnType::kText;
};
std::vector<FileColumn> FileColumns(const FileSpec& file_spec);

// A file that a unit of work wrote beside the archive under a temporary name, to be renamed over its
// target once the unit commits (the mark files). Recorded inside the unit's transaction, so that after a
// crash the next start knows which staged files belong to committed units. Paths are Windows-form.
struct StagedFileRow {
  std::string staged;
  std::string target;
  std::string checksum;     // of the staged content
  std::string workstation;  // of the writer
  int64_t pid = 0;          // of the writer
};

class ArchiveBackend {
 public:
  virtual ~ArchiveBackend() = default;

  // How long a statement waits for another connection's write lock before it answers kBusy.
  virtual void SetBusyTimeout(int milliseconds) = 0;
  // Whether Open takes a host path (a database file) rather than the name of a database on a server.
  virtual bool OpensFiles() const { return true; }
  // Opens the database (a host path, or a database name on the backend's server); with `create` false a
  // missing database is kNotFound and nothing is created.
  virtual BackendCode Open(const std::string& host_path, bool create = true) = 0;
  // Opens an existing database for reading only: nothing is created, set or written, and every later
  // change fails. A missing database is kNotFound.
  virtual BackendCode OpenForReading(const std::string& host_path) = 0;
  virtual void Close() = 0;
  virtual bool is_open() const = 0;
  // The engine's text of the last failure, with the statement's purpose.
  virtual const std::string& LastError() const = 0;
  virtual OpenFailure LastOpenFailure() const = 0;
  // From the next Open on, a database on which `probe` answers no row (or fails) is not opened: kError,
  // kNotAnArchive, and `absent` (or the engine's words) as LastError. Asked before Open changes anything
  // in the database, so a foreign database is left as it was.
  void RequireRowAtOpen(const SqlQuery& probe, const std::string& absent) {
    open_probe_ = probe;
    probe_absent_ = absent;
  }
  // The database is open for reading only (a file system mounted read-only); writes will fail.
  virtual bool read_only() const { return false; }

  // The named-column values of a stored record, in FileColumns order.
  using ColumnFiller = std::function<std::vector<SqlValue>(int16_t table, const std::string& record)>;
  // Creates the file's table, key indexes and table views when missing, and adds missing named columns,
  // filled from the stored records. Never drops anything.
  virtual BackendCode EnsureFile(const FileSpec& file_spec, const ColumnFiller& filler) = 0;
  // Empties a temporary file.
  virtual BackendCode ClearTemporary(const FileSpec& file_spec) = 0;

  // The first row in (key, position) order that the seek reaches. `key` is in compared form; `id` counts
  // only for next and previous. `archive` scopes archive files.
  virtual BackendCode Find(const FileSpec& file_spec, int key_index, Seek seek, const std::string& archive,
                           const std::string& key, int64_t id, StoredRow* row) = 0;
  virtual BackendCode ReadById(const FileSpec& file_spec, const std::string& archive, int64_t id, StoredRow* row) = 0;
  // The next read goes to the database even where an engine answers a repeated read from memory: a read
  // that locks its record must see its last committed version.
  virtual void ReadAfresh() {}
  // The row about to be updated or deleted, kept from other connections' changes until the transaction ends
  // (an engine whose transactions exclude every other writer needs no more than the read).
  virtual BackendCode ReadForChange(const FileSpec& file_spec, const std::string& archive, int64_t id, StoredRow* row) {
    return ReadById(file_spec, archive, id, row);
  }
  // Record locks that other connections see, held by this connection until released or closed: kBusy when
  // another connection holds the record. A release inside a transaction takes effect when it ends; an
  // engine may report a failed release at the next call. An engine whose users share one machine leaves
  // exclusion to the operation locks of user management and takes none.
  virtual BackendCode LockRecord(const FileSpec& /*file_spec*/, const std::string& /*archive*/, int64_t /*id*/) {
    return BackendCode::kOk;
  }
  virtual BackendCode UnlockRecord(const FileSpec& /*file_spec*/, const std::string& /*archive*/, int64_t /*id*/) {
    return BackendCode::kOk;
  }
  // Find, and the row found locked as LockRecord locks it, in one step (an engine may ask both at once):
  // the find's code, and in `lock` the lock's when a row was found. A lock this connection held already
  // is taken again.
  virtual BackendCode FindAndLock(const FileSpec& file_spec, int key_index, Seek seek, const std::string& archive,
                                  const std::string& key, int64_t id, StoredRow* row, BackendCode* lock) {
    const BackendCode code = Find(file_spec, key_index, seek, archive, key, id, row);
    if (code == BackendCode::kOk) *lock = LockRecord(file_spec, archive, row->id);
    return code;
  }
  // A named lock of the same kind, for what has no record yet (a taxpayer whose return may be made): waits
  // up to the busy timeout for another connection's hold, then kBusy.
  virtual BackendCode HoldName(const std::string& /*name*/) { return BackendCode::kOk; }
  virtual BackendCode ReleaseName(const std::string& /*name*/) { return BackendCode::kOk; }
  virtual BackendCode Insert(const FileSpec& file_spec, const RowData& row, int64_t* id) = 0;
  // A row copied from another archive at its position; later inserts are numbered after the highest.
  virtual BackendCode InsertAt(const FileSpec& file_spec, int64_t id, const RowData& row) = 0;
  virtual BackendCode Update(const FileSpec& file_spec, int64_t id, const RowData& row) = 0;
  virtual BackendCode Delete(const FileSpec& file_spec, int64_t id) = 0;

  // One unit of work. Inside a trial a unit is a savepoint of the trial's transaction: its commit keeps its
  // changes for the later units and the trial's own reads, its rollback undoes it alone.
  virtual BackendCode Begin() = 0;
  virtual BackendCode Commit() = 0;
  virtual BackendCode Rollback() = 0;
  // Whether a unit is open (a trial alone is not one).
  virtual bool in_transaction() const = 0;
  // A trial: one transaction, never committed, around every later unit and read; EndTrial undoes all of it,
  // as closing the connection does. A trial the engine lost, or one that failed outside its units, makes
  // every later Begin fail rather than write to the archive.
  virtual BackendCode BeginTrial() = 0;
  virtual void EndTrial() = 0;
  // Whether a trial has begun on this connection and has not ended (nor the connection closed).
  virtual bool in_trial() const = 0;
  // Reads that share one snapshot of the archive (and the cost of one read transaction) until EndReads,
  // the next Begin or the next change outside a transaction. Nothing inside a transaction or a trial.
  virtual BackendCode BeginReads() = 0;
  virtual void EndReads() = 0;

  // Runs a query with its values bound; text comes back as Windows-1252, blobs as bytes.
  virtual BackendCode Query(const SqlQuery& query, RecordSet* rows) = 0;
  // Runs a statement that changes data; the number of rows it changed goes to `changed`.
  virtual BackendCode Execute(const SqlQuery& statement, int64_t* changed) = 0;
  // The names of the archive's own tables, for what must know how the archive was laid out.
  virtual BackendCode TableNames(std::vector<std::string>* names) = 0;
  // An identifier as the engine quotes it.
  virtual std::string QuoteIdentifier(const std::string& name) const = 0;
  // Forgets prepared statements (they are prepared again on next use).
  virtual void ClearStatementCache() = 0;
  // The engine's own check of the database's storage, without changing it: one text per fault found in
  // `faults`, and in `checked` what the engine could check. kError when the check could not run.
  virtual BackendCode CheckIntegrity(std::vector<std::string>* faults, std::string* checked) = 0;
  // Makes what was written visible and compact for readers of the file (a checkpoint).
  virtual BackendCode Checkpoint() = 0;
  // An online copy of the whole database into a new file at `host_path` (outside any transaction). An
  // engine that keeps its database on a server answers kError: its own tools copy it.
  virtual BackendCode BackupTo(const std::string& /*host_path*/) { return BackendCode::kError; }

  // The journal of staged files (see StagedFileRow). Record replaces a row of the same staged name;
  // StagedFiles lists the rows of one target, or all rows when `target` is empty. Inside a transaction
  // an engine may report a failed Record or Forget at the next call or at Commit, which then fails.
  virtual BackendCode RecordStagedFile(const StagedFileRow& row) = 0;
  virtual BackendCode StagedFiles(const std::string& target, std::vector<StagedFileRow>* rows) = 0;
  virtual BackendCode ForgetStagedFile(const std::string& staged) = 0;

 protected:
  SqlQuery open_probe_;
  std::string probe_absent_;
};

std::unique_ptr<ArchiveBackend> NewSqliteBackend();

// A database server and the login the archive connects with. The password is never part of an error text.
struct ServerLogin {
  std::string host = "127.0.0.1";
  int port = 5432;
  std::string user;
  std::string password;
  // The schema of the database that holds the archive's tables (made when the database is); empty for the
  // database's default.
  std::string schema;
  // Text for messages: "host:port", user, never the password.
  std::string Shown() const;
};
// The archive on a PostgreSQL server: Open takes the database's name.
std::unique_ptr<ArchiveBackend> NewPostgresBackend(const ServerLogin& login);

}  // namespace xfr::archive_db
