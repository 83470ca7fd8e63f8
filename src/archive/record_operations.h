#pragma once
// The record operations: the only road to the tax-return archive. They create and configure the archive
// component, keep one position block per archive file, and read and write the record buffer of the
// current table of the areas, returning the component's 16-bit status. Failures are shown as message
// 90016 unless the archive-error suppression flag is raised (statuses 0, 4, 9, 25 and 59 never are).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_check.h"
#include "archive/operation_locks.h"
#include "components/archive_db/btrv.h"
#include "environment/run_context.h"
#include "environment/steps.h"
#include "environment/timing_log.h"
#include "records/table_areas.h"

namespace xfr {
class Environment;
}

namespace xfr::archive {

class clsSQLHelper;
class clsSelectColumns;

// Lock value of the reads that take the record's operation lock.
inline constexpr int16_t kLockOperation = 400;
// Status given when the operation lock is refused, and when its release is.
inline constexpr int16_t kStatusLockRefused = 84;
inline constexpr int16_t kStatusReleaseRefused = 81;
inline constexpr int16_t kStatusExclusiveOpen = 88;

// What the record operations need of the installation that other parts own.
struct ArchiveHooks {
  // The user-management shared folder (ArchiveDrive + CompletePath); empty when not known.
  std::function<std::string()> shared_folder;
  // The folder of a sibling procedure's archive for a file's PATH code, or empty.
  std::function<std::string(const std::string& path_code, const std::string& path)> sibling_folder;
  // The database connection's single-database facts.
  bool db_unico = false;
  std::string codice_studio;
  // The run's timing log, when there is one: the creation of the component is a timed step.
  TimingLog* timing = nullptr;
  // Whether a missing archive database is created. Only the setup tool lays out an archive: a transfer
  // whose database is missing creates neither it nor the folders around it (ArchiveMissing).
  bool create_database = true;
  // Whether the folders of the installation that are missing are made (ARCHIVI with its LOG, ELAB, TMP
  // and CFG, the archive number's folder). A tool that only reads makes none.
  bool make_folders = true;
  // Whether the archive number's own folder is made. A transfer allows it once the number is known to
  // name an archive: a mistyped number must not leave the folder of a new archive behind.
  bool make_archive_folder = true;
  // The database server that holds the archive (its database and login), when the server settings put it
  // there; otherwise the archive is its SQLite file.
  std::optional<archive_db::ServerLogin> server;
  std::string server_database;
  // Whether the run is to write the archive: an SQLite archive that cannot take writes is then not opened
  // at all (see CheckArchive).
  bool for_writing = false;
  // The network file system that holds a host folder, empty for a local one (platform's by default).
  std::function<std::string(const std::string& host_folder)> network_file_system;
};

// Told of the records that the operations read, write and delete, each with its table, its file and its
// position in the file: the change list of a run is made from the records as read and as written.
class RecordTraffic {
 public:
  virtual ~RecordTraffic() = default;
  // The reads of a new input record begin (BeginRecordReads).
  virtual void ReadsBegun() = 0;
  virtual void RecordRead(int16_t table, int16_t file, const std::string& position, std::string_view record) = 0;
  virtual void RecordWritten(int16_t table, int16_t file, const std::string& position, std::string_view record,
                             bool inserted) = 0;
  virtual void RecordDeleted(int16_t table, int16_t file, const std::string& position) = 0;
};

class RecordOperations {
 public:
  RecordOperations(Environment& env, const RunSettings& settings, RunFlags& flags,
                   records::TableAreas& areas, OperationLocks& locks);
  ~RecordOperations();
  RecordOperations(const RecordOperations&) = delete;
  RecordOperations& operator=(const RecordOperations&) = delete;

  ArchiveHooks& hooks() { return hooks_; }
  // Null: nobody listens.
  void SetTraffic(RecordTraffic* traffic) { traffic_ = traffic; }
  records::TableAreas& areas() { return areas_; }

  // Component set-up and services.
  void CreateArchiveComponent();
  archive_db::clsBtrv* component() { return component_.get(); }
  // The component was created without its database, which was missing and not to be created.
  bool ArchiveMissing() const { return archive_missing_; }
  // The name of the archive database ("cbstudio", "-" + the studio code or workspace when there is one)
  // and its file (Windows form), as the component will use them.
  std::string PartialNameDB() const;
  std::string DatabaseFile() const;
  bool OnServer() const { return hooks_.server.has_value(); }
  // The archive as messages name it: its file, or its database and server (never the password).
  std::string ArchiveShownName() const;
  // True when the archive was refused at the component's creation (a message said why); the run ends.
  bool ArchiveRefused() const { return archive_refused_; }
  // Why the archive cannot take the run's records (missing, read only, not an archive of this program,
  // its server unreachable or refusing the login); none when it can, or when the cause has no name of
  // its own (the probe of the run finds it then).
  std::optional<ArchiveFault> CheckArchive();
  void SetArchiveNumber(const std::string& number);
  const std::string& ArchiveNumberValue() const { return archive_number_; }
  void SetExternalArchiveNumber(const std::string& number);
  const std::string& ExternalArchiveNumber() const { return external_archive_number_; }
  void SetExternalProcedure(const std::string& value);
  void SetProgramPathPrefix(const std::string& prefix) { program_path_prefix_ = prefix; }
  void SetHierarchyTables(const std::string& tables);
  bool LoadFieldDescriptions(const std::string& path, const std::string& name);
  bool ReadFieldDescription(archive_db::rs255& result, const std::string& key, const std::string& name);
  void ClearCache();
  void ExecuteUpdateQuery();
  void DisposeComponent();
  // Creates a folder and its missing parents; a failure shows message 95205 and the walk goes on.
  void CreateFolderPath(const std::string& path);
  // Adds CloseAllFiles and DisposeComponent to the exit sequence (at the given ranks) and to the fatal
  // shutdown.
  void RegisterSteps(StepList& exit_steps, int close_rank, int dispose_rank);

  // One unit of work on the archive (the driver makes one per input record).
  int16_t BeginRecordWork();
  int16_t CommitRecordWork();
  int16_t RollbackRecordWork();
  // The first write, insert or delete of the open unit that the archive refused: such a unit cannot land
  // whole and is to be rolled back. Empty while every change of the unit went in.
  struct WriteFailure {
    int16_t table = 0;
    int16_t operation = 0;  // the operation code (2 insert, 3 update, 4 delete)
    int16_t status = 0;
    std::string text;  // the component's words (Windows-1252)
  };
  const std::optional<WriteFailure>& unit_write_failure() const { return unit_write_failure_; }
  // Counts a failure the caller met outside the writes (a read the unit cannot do without).
  void FailUnit(int16_t operation, int16_t status);
  // While one lives, an insert refused for a duplicate key is an answer its caller acts on (it tries the
  // next free key), not a failure of the unit.
  class DuplicateKeysExpected {
   public:
    explicit DuplicateKeysExpected(RecordOperations& ops) : ops_(ops), before_(ops.duplicates_expected_) {
      ops_.duplicates_expected_ = true;
    }
    ~DuplicateKeysExpected() { ops_.duplicates_expected_ = before_; }
    DuplicateKeysExpected(const DuplicateKeysExpected&) = delete;
    DuplicateKeysExpected& operator=(const DuplicateKeysExpected&) = delete;

   private:
    RecordOperations& ops_;
    bool before_;
  };
  // A preview: from BeginPreview on, every unit is done inside one archive transaction that EndPreview
  // undoes, so that later units see what earlier ones did and nothing reaches the archive. Once asked for,
  // a unit that would be outside that transaction (it could not begin, or was lost) is refused.
  int16_t BeginPreview();
  void EndPreview();
  // Holds a taxpayer against other workstations while its return is looked for and perhaps made (the
  // archive's named lock; nothing to hold on an engine that keeps one writer at a time). False when
  // another workstation kept it past the busy timeout.
  bool HoldTaxpayer(const std::string& taxpayer_key);
  void ReleaseTaxpayer(const std::string& taxpayer_key);
  // The lookups of one input record read one snapshot (see clsBtrv::BeginReadSnapshot).
  void BeginRecordReads();
  void EndRecordReads();

  // Files.
  int16_t OpenFile(int16_t f, int16_t mode);
  int16_t CreateFile(int16_t f);
  int16_t CloseFile(int16_t f);
  int16_t OpenTableFile();
  int16_t CreateTableFile();
  int16_t CloseTableFile();
  void CloseAllFiles();
  std::string FilePath(int16_t f);
  // The file's position block; empty when it is not open.
  const std::string& PositionBlock(int16_t f);

  // Record operations on the current table. k counts from 1.
  int16_t GetEqual(std::string& position, int16_t k, std::string& key, std::string& key_found, int16_t lock = 0,
                   int32_t prog = 0, int32_t year = 0, const std::string& archive = "");
  int16_t GetGreaterOrEqual(std::string& position, int16_t k, std::string& key, std::string& key_found,
                            int16_t lock = 0, int32_t prog = 0, int32_t year = 0, const std::string& archive = "");
  int16_t GetLessThan(std::string& position, int16_t k, std::string& key, std::string& key_found, int16_t lock = 0,
                      int32_t prog = 0, int32_t year = 0, const std::string& archive = "");
  int16_t GetNext(std::string& position, int16_t k, std::string& key, std::string& key_found, int32_t prog = 0,
                  int32_t year = 0, const std::string& archive = "");
  int16_t GetFirst(std::string& position, int16_t k, std::string& key_found);
  int16_t GetDirect(std::string& position, int16_t k, std::string& key_found, int16_t lock = 0, int32_t prog = 0,
                    int32_t year = 0, const std::string& archive = "");
  int16_t GetKeyEqual(int16_t k, std::string& key, std::string& key_found);
  int16_t GetKeyGreaterOrEqual(int16_t k, std::string& key, std::string& key_found);
  int16_t GetKeyLessThan(int16_t k, std::string& key, std::string& key_found);
  int16_t GetKeyLessOrEqual(int16_t k, std::string& key, std::string& key_found);
  int16_t InsertRecord(std::string& position, int16_t k, std::string& key_found);
  int16_t UpdateRecord(std::string& position, int16_t k, std::string& key_found);
  int16_t DeleteRecord(std::string& position, int16_t k);
  int16_t UnlockRecord(int32_t prog = 0, int32_t year = 0, const std::string& archive = "");

  // The record identity of the current record: key 1 built from it, else its KeyPadre; empty when both
  // are blank.
  std::string RecordIdentity();

  // SQL services.
  std::unique_ptr<clsSQLHelper> NewSqlHelper(int16_t main_table, bool distinct, int32_t top,
                                             const clsSelectColumns* columns);
  std::unique_ptr<clsSelectColumns> NewColumnList();
  int32_t CountRecords(clsSQLHelper& builder, bool report, const archive_db::SqlQuery& query = {});
  std::unique_ptr<archive_db::RecordSet> QueryRecordset(int16_t table, const archive_db::SqlQuery& query,
                                                        bool report);
  // Message 90016 for a failed SQL service, unless errors are suppressed.
  void ReportSqlError(int16_t table, const std::string& operation, const std::string& error);

  // The description the component got for a file (built on first use).
  const archive_db::FileSpec* Describe(int16_t f);
  // The SQL name of a table's view, its file described first; empty for a table without file.
  std::string TableCompleteName(int16_t t);

 private:
  struct Prepared {
    int16_t table = 0;
    int16_t file = 0;
    int key_length = 0;
    int data_length = 0;
    int record_length = 0;  // RECLEN of the file
    bool text_table = false;
  };
  enum class Loading { kExact, kFitted, kNone };

  Prepared Prepare(int16_t k);
  int16_t Call(int16_t code, int16_t f, std::string& data, int& data_len, std::string& key, int& key_len,
               int16_t key_number);
  int16_t Read(int16_t code, Loading loading, bool blanks_key, bool reclen_data, std::string* position,
               int16_t k, std::string& key, std::string& key_found, int16_t lock, int32_t prog, int32_t year,
               const std::string& archive);
  int16_t ReadKeyOnly(int16_t code, int16_t k, std::string& key, std::string& key_found);
  // Upper-cases the case-insensitive segments of key k of the current table's file.
  std::string FoundKey(int16_t k, std::string key);
  // The lock of a read with lock 400: 0, or 84 when refused.
  int16_t TakeLock(int32_t prog, int32_t year, const std::string& archive);
  int16_t WriteRecord(int16_t code, std::string& position, int16_t k, std::string& key_found);
  void BlankKeySegments(int16_t f);
  std::string InsertText(int data_length);
  void ReportStatus(int16_t operation, int16_t status);
  std::string FailureWhere(int16_t status, const std::string& engine_words);
  std::string Position(int16_t f);
  std::string& Block(int16_t f);

  Environment& env_;
  const RunSettings& settings_;
  RunFlags& flags_;
  records::TableAreas& areas_;
  OperationLocks& locks_;
  ArchiveHooks hooks_;
  bool archive_missing_ = false;
  RecordTraffic* traffic_ = nullptr;
  // Shows why and answers true when the SQLite archive's folder is on a network file system.
  bool RefusedOnNetworkFolder();
  bool ReportLayoutCheck(const archive_db::LayoutCheck& check);

  std::unique_ptr<archive_db::clsBtrv> component_;
  bool archive_refused_ = false;
  bool in_unit_ = false;
  bool duplicates_expected_ = false;
  std::optional<WriteFailure> unit_write_failure_;
  // Found before the database was opened, which it then was not.
  std::optional<ArchiveFault> fault_;
  bool preview_ = false;  // BeginPreview was asked: no unit may land
  std::vector<std::string> POSBLK;
  std::vector<bool> described_;
  std::string archive_number_;
  std::string external_archive_number_;
  std::string program_path_prefix_;
};

}  // namespace xfr::archive
