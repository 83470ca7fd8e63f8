#pragma once
// The archive database component: keyed record calls over an SQL archive. One instance per run.
//
// Every call works through a position block, a 128-character text that an open returns: it names the
// file and this component's cursor for it, and its last 4 characters are the position (Sys_Identity, 4
// bytes little-endian) of the record last read or written. Reads by key follow (key, position) order, so
// records with duplicate keys come in the order they were inserted. Statuses are those of status_codes.h.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "components/archive_db/archive_layout.h"
#include "components/archive_db/backend.h"
#include "components/archive_db/field_texts.h"
#include "components/archive_db/file_spec.h"
#include "components/archive_db/record_set.h"
#include "components/archive_db/sql_builder.h"
#include "components/archive_db/status_codes.h"
#include "environment/program_options.h"

namespace xfr::archive_db {

inline constexpr size_t kPositionBlockLength = 128;

// The 4-character position text of a record position, and back.
std::string PositionText(int64_t id);
int64_t PositionValue(std::string_view text);

class clsBtrv {
 public:
  // Windows-form path to host path (empty when the path cannot be mapped).
  using PathMapper = std::function<std::string(const std::string&)>;

  using BackendFactory = std::function<std::unique_ptr<ArchiveBackend>()>;

  explicit clsBtrv(PathMapper to_host, std::unique_ptr<ArchiveBackend> backend = NewSqliteBackend(),
                   BackendFactory external_backends = NewSqliteBackend);
  ~clsBtrv();
  clsBtrv(const clsBtrv&) = delete;
  clsBtrv& operator=(const clsBtrv&) = delete;

  // Set-up properties.
  std::string PartialNameDB;
  std::string Sys_NumArc;  // the archive whose records archive files show
  int32_t Sys_UserNumber = 0;
  int32_t Sys_ProcessId = 0;
  std::string PathProgramma;
  std::string Sys_ExternalNumArc;
  std::string Sys_ExternalProcedure;
  int16_t ILIN = 0;  // the table number of the next record call
  std::string ILINForFillDsGerarchica;
  // The database, as a Windows-form path; set before Initialize.
  std::string DatabaseFile;
  // Whether Initialize creates a missing database (else it fails and creates nothing).
  bool CreateDatabase = true;

  // The program version the archive's layout record names when this instance lays it out or upgrades it.
  std::string LayoutProgramVersion = ::xfr::ProgramVersion();

  // Opens the database and checks its layout record (archive_layout.h): an older archive is brought up to
  // this program's level, a newer one is refused and closed untouched. 0, or a status with TextERRORSQL
  // saying why.
  int16_t Initialize(const std::string& root, const std::string& procedure, const std::string& application);
  // What the layout check of the last Initialize found and did.
  const LayoutCheck& layout_check() const { return layout_check_; }
  bool initialized() const { return backend_->is_open(); }

  // Describes a file before it is created or opened; a second description of the same number replaces the
  // first (and ends its open handles). Empty, or the text of what is wrong with it.
  std::string DefineFile(FileSpec file_spec);
  const FileSpec* FileDescription(int16_t file) const;

  int16_t MyBtrCall_OpenExt(int16_t file, int16_t mode, std::string& pos_blk);
  int16_t MyBtrCall_CreateExt(int16_t file, int16_t mode, std::string& pos_blk);

  // The record calls. data_len and key_len are in and out; key_number counts from 0.
#define XFR_BTR_CALL(name)                                                                                          \
  int16_t name(int16_t& op, std::string& pos_blk, std::string& data, int& data_len, std::string& key, int& key_len, \
               int16_t& key_number)
  XFR_BTR_CALL(MyBtrCall_Close);
  XFR_BTR_CALL(MyBtrCall_Insert);
  XFR_BTR_CALL(MyBtrCall_Update);
  XFR_BTR_CALL(MyBtrCall_Delete);
  XFR_BTR_CALL(MyBtrCall_GetEqual);
  XFR_BTR_CALL(MyBtrCall_GetNext);
  XFR_BTR_CALL(MyBtrCall_GetPrevious);
  XFR_BTR_CALL(MyBtrCall_GetGreater);
  XFR_BTR_CALL(MyBtrCall_GetGreaterOrEqual);
  XFR_BTR_CALL(MyBtrCall_GetLessThan);
  XFR_BTR_CALL(MyBtrCall_GetLessOrEqual);
  XFR_BTR_CALL(MyBtrCall_GetFirst);
  XFR_BTR_CALL(MyBtrCall_GetLast);
  XFR_BTR_CALL(MyBtrCall_GetPosition);
  XFR_BTR_CALL(MyBtrCall_GetDirect);
  XFR_BTR_CALL(MyBtrCall_Unlock);
  XFR_BTR_CALL(MyBtrCall_GetNextExt);
  XFR_BTR_CALL(MyBtrCall_InsertExt);
  // The call of an operation code (the codes of each call above, with their key-only and lock biases);
  // a code without a call gives 0.
  XFR_BTR_CALL(MyBtrCall);
#undef XFR_BTR_CALL

  // The failure text of the last call, empty after a success.
  const std::string& TextERRORSQL() const {
    return error_;
  }

  // One unit of work: everything between begin and commit reaches the archive together or not at all.
  int16_t BeginTransaction();
  int16_t CommitTransaction();
  int16_t RollbackTransaction();
  bool InTransaction() const {
    return backend_->in_transaction();
  }
  // A trial (see ArchiveBackend::BeginTrial): every later unit is kept apart from the archive and undone
  // with it at EndTrial. BeginTransactionInTrial refuses a unit when no trial is open.
  int16_t BeginTrial();
  void EndTrial();
  bool InTrial() const {
    return backend_->in_trial();
  }
  int16_t BeginTransactionInTrial();
  // The reads up to EndReadSnapshot see one state of the archive; the next unit of work or change ends
  // the snapshot. A snapshot that cannot be opened only costs speed.
  void BeginReadSnapshot() {
    if (backend_->is_open()) (void)backend_->BeginReads();
  }
  void EndReadSnapshot() {
    backend_->EndReads();
  }

  // Field texts.
  bool LoadCodCampiAlternativo(const std::string& path, const std::string& name);
  bool ReadInfoCampoAlternativo(rs255& result, const std::string& key, const std::string& name) const;
  bool ReadInfoCampoApplicativo(rs255& result, const std::string& key) const;
  const std::vector<std::string>& field_text_problems() const {
    return field_text_problems_;
  }

  void ClearCache();
  // Makes written records visible and the database compact for foreign readers (a checkpoint).
  int16_t ExecuteUpdateQuery();
  // Empties a temporary file; other files are left alone.
  int16_t KillAllTmp(int16_t file, bool keep_structure);
  void Dispose();

  // SQL services.
  std::unique_ptr<SQLHelperObject> SQLHelper_GetObject(int16_t table, bool distinct, int32_t top,
                                                       const SelectColumnsObject* columns);
  std::unique_ptr<SelectColumnsObject> SQLHelperSelectColumns_GetObject();
  // The quoted SQL name of a table number's view, empty for a table no described file holds.
  std::string GetTabCompleteName(int16_t table) const;
  std::unique_ptr<RecordSet> SQLHelper_GetQueryRecorset(int16_t table, const SqlQuery& query);
  int64_t SQLHelper_GetCountResult(int16_t table, const SqlQuery& query);
  const std::string& SQLHelper_LastError() const {
    return sql_error_;
  }
  // The archive number and history value that queries on the file of the block must keep to; false for a
  // block that is not open.
  bool SQLHelper_GetPosBlk(const std::string& pos_blk, int16_t table, std::string* archive, int64_t* history);

  ArchiveBackend& backend() {
    return *backend_;
  }
  // The archive number of the file's rows (empty for files outside the archive folder).
  std::string Archive(const FileSpec& file_spec) const;
  // The row that stores `record` of `table` in the file: its keys and named columns made from it.
  RowData RowOf(const FileSpec& file_spec, int16_t table, std::string record) const;

 private:
  int16_t CheckLayout();

  struct Cursor {
    int16_t file = 0;
    bool positioned = false;
    bool deleted = false;  // the current record was deleted through this handle
    int64_t id = 0;
    std::vector<std::string> keys;  // compared forms of the current record's keys
    std::string record;             // the record as this handle last read or wrote it
    std::set<int64_t> locked;       // positions of the records locked through this handle
  };
  enum class Kind { kRead, kKeyOnly };

  int16_t Fail(int16_t status, const std::string& text);
  int16_t FromBackend(BackendCode code, int16_t not_found);
  int16_t FromBackend(ArchiveBackend& store, BackendCode code, int16_t not_found);
  Cursor* CursorOf(const std::string& pos_blk, const FileSpec** file_spec);
  std::string BlockText(int handle, const Cursor& cursor) const;
  int16_t Open(int16_t file, bool create, std::string& pos_blk);
  // Locks the record at `id` for the handle: 84 when another connection holds it.
  int16_t LockCurrent(Cursor& cursor, const FileSpec& file_spec, int64_t id);
  // The handle's lock of the record at `id` as the backend answered it (`code`): 84 when another
  // connection holds it; a lock the handle held already is given back, so that one release frees it.
  int16_t Locked(Cursor& cursor, const FileSpec& file_spec, int64_t id, BackendCode code);
  int16_t Read(Seek seek, Kind kind, bool lock, std::string& pos_blk, std::string& data, int& data_len,
               std::string& key, int& key_len, int16_t key_number);
  int16_t Write(bool insert, std::string& pos_blk, std::string& data, int& data_len, std::string& key, int& key_len,
                int16_t key_number);
  int16_t Remove(std::string& pos_blk);
  int16_t Direct(bool lock, std::string& pos_blk, std::string& data, int& data_len, std::string& key, int& key_len,
                 int16_t key_number);
  void Position(Cursor& cursor, const FileSpec& file_spec, const StoredRow& row);
  // The backend of the file's database: the archive's own or a sibling procedure's (opened on first use);
  // nullptr with error_ set when that database cannot be opened.
  ArchiveBackend* BackendOf(const FileSpec& file_spec);

  PathMapper to_host_;
  std::unique_ptr<ArchiveBackend> backend_;
  BackendFactory external_factory_;
  std::map<std::string, std::unique_ptr<ArchiveBackend>> external_;  // by the database's Windows path
  std::map<int16_t, FileSpec> files_;
  std::map<int16_t, bool> ensured_;
  std::map<int, Cursor> cursors_;
  int next_handle_ = 1;
  std::string error_;
  LayoutCheck layout_check_;
  std::string sql_error_;
  FieldTexts field_texts_;
  std::vector<std::string> field_text_problems_;
};

// The named-column values of a record of a table, in FileColumns(file_spec) order: text fields without trailing
// blanks (null when blank), integers, reals; null for fields of other tables.
std::vector<SqlValue> ColumnValues(const FileSpec& file_spec, int16_t table, const std::string& record);

}  // namespace xfr::archive_db
