#pragma once
// The state of one run, owned by the program entry and passed by reference to every routine: two
// transfers in one process never see each other.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "archive/db_connection/cls_accesso_ado.h"
#include "archive/declaration_locks.h"
#include "archive/record_changes.h"
#include "archive/record_operations.h"
#include "archive/record_write.h"
#include "components/archive_db/record_set.h"
#include "components/form_state/form_state.h"
#include "components/form_state/progress_window.h"
#include "environment/environment.h"
#include "environment/launch.h"
#include "environment/run_context.h"
#include "environment/steps.h"
#include "environment/timing_log.h"
#include "environment/user_management_link.h"
#include "records/record_model.h"
#include "report/change_list.h"
#include "report/transfer_report.h"
#include "run/staged_marks_journal.h"
#include "run/user_management_session.h"
#include "sections/business/business_section.h"
#include "sections/business/marks.h"
#include "sections/return/front_page.h"
#include "sections/return/section_records.h"

namespace xfr {

// Ranks of the exit sequence, in the order its steps run.
enum ExitRank {
  kExitReleaseQuery = 10,
  kExitCloseArchiveFiles = 20,
  kExitUnloadHostForm = 30,
  kExitEndUserProgram = 40,
  kExitDisposeArchive = 50,
};

class TransferBindings;

struct Transfer {
  explicit Transfer(Environment& environment);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  Environment& env;
  RunSettings settings;
  CurrentUser user;
  RunFlags flags;
  RecordContext record;
  TimingLog timing;
  UserManagementSession user_management;
  FrmRidotto host_form;  // holds the form state (ClsFrm) from entry to exit
  FrmElab progress;
  ClsFrm form;

  // The record model, the archive and the sections of the run; made by BuildRunObjects.
  std::unique_ptr<records::RecordModel> model;
  std::unique_ptr<archive::UserManagementLocks> locks;
  std::unique_ptr<archive::RecordOperations> archive;
  std::unique_ptr<archive::RecordWriter> writer;
  std::unique_ptr<ArchiveStagedMarks> staged_marks;  // the marks' journal in the archive
  std::unique_ptr<sections::Marks> marks;
  std::unique_ptr<sections::FrontPage> front_page;
  std::unique_ptr<archive::RecordChanges> changes;  // the field changes of the current unit of work
  std::optional<ClsAccessoAdo> connection;          // the run's database connection

  TransferReport report;
  std::string report_path;  // Windows form; empty until the report exists
  ChangeList change_list;
  // The input record being processed: its file, section code and taxpayer key.
  struct InputSource {
    std::string file, section_code, taxpayer_key;
  } input;
  std::unique_ptr<archive_db::RecordSet> returns;               // the query of existing returns
  std::set<std::string> cleared_sections;                       // declaration number + "IS" / "RS"
  std::unordered_map<int64_t, std::string> field_descriptions;  // of the change list: table * 100000 + field
  int input_check_state = 0;
  bool control_record_new = false;  // the control record of the current return was not in the archive
  bool marks_pending = false;       // the current unit of work has marks to write
  // Units the archive refused one after the other, and the status they failed with (see RunRecordWork).
  int archive_failures_in_a_row = 0;
  int16_t archive_failure_status = 0;
  // How many input records are not yet walked (for the message of a run that stops); empty: unknown.
  std::function<long()> records_not_walked;
  long records_not_stored = 0;  // at the end of the walk: records whose lines say the archive refused them
  // Returns of which a record was refused because another user held them (code 2) or the archive did not
  // take it (code 30): their later records in the run get the same code and write nothing, since a record
  // carried without the one before it may fill what only the earlier one should have made (a building
  // made bare by its supplier, amounts only a new section takes). The next run carries them in order.
  std::map<int16_t, int16_t> held_back_returns;  // return number -> the code of its later records
  int exit_status = 0;  // a status of its own the run ends with (ExitStatus); 0 when none
  int64_t run_number = 0;  // the run's number in the archive's run table; 0 until known

  // Set in a worker of a run that works several records at once: waits until every earlier input record
  // is done; false when the run is stopping instead, and the record is not to be worked. Empty when the
  // run works alone.
  std::function<bool()> await_earlier_records;

  // Filled by the subsystems as they come into being; runs at the end of every run, also an early one.
  StepList exit_steps;

  // Makes the record model, the archive objects and the sections once the run settings exist.
  void BuildRunObjects();
  void StartTimingLog();
  void OpenDatabaseConnection();
  void CloseDatabaseConnection();

  UserManagementLink& users_link();
  ArchiveRefresh* archive_refresh();
  sections::SectionRecords& section_records();
  sections::SectionContext& section_context();

 private:
  std::unique_ptr<TransferBindings> bindings_;
};

}  // namespace xfr
