/*
 * Keeps the Sys_Runs rows through SQL calls on the backend. Start makes sure the table is there,
 * takes the highest number plus one and inserts a row whose end is still open; Finish later finds
 * that row by its number and fills in the rest. NextNumber and List only look: they ask Present
 * first, so reading an archive does not create the table. A failed call leaves its text in error_,
 * which a later success does not clear, so the returned code decides and the text only explains.
 */
#include "archive/run_table.h"

#include <cstdio>

#include "platform/clock.h"

namespace xfr::archive {
namespace {

using archive_db::BackendCode;
using archive_db::SqlNumber;
using archive_db::SqlText;
using archive_db::SqlValue;

// Types both engines take as they are.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS Sys_Runs (Run BIGINT PRIMARY KEY, Started TEXT NOT NULL, Ended TEXT NOT NULL, "
    "Workstation TEXT NOT NULL, UserName TEXT NOT NULL, CommandLine TEXT NOT NULL, InputFolder TEXT NOT NULL, "
    "RecordsRead BIGINT NOT NULL, Transferred BIGINT NOT NULL, NotTransferred BIGINT NOT NULL, "
    "ExitStatus BIGINT NOT NULL)";

// Two workstations that start at once may pick the same number; the second tries the next.
constexpr int kNumberTries = 5;

}  // namespace

// Fields are zero-padded to a fixed width, as in "2024-03-05 07:08:09", so comparing two of these
// texts as strings also orders them in time.
std::string RunTimeNow() {
  const platform::LocalTime now = platform::Now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
  return text;
}

// Takes the backend's last error at once, so call it before any other backend call; the code
// passes through unchanged for the caller to return.
BackendCode RunTable::Failed(BackendCode code, const char* what) {
  error_ = std::string(what) + ": " + backend_.LastError();
  return code;
}

BackendCode RunTable::Ensure() {
  if (ready_) return BackendCode::kOk;
  // A server's concurrent first runs may race on the creation; the loser finds the table made.
  BackendCode code = backend_.Execute({kCreate, {}}, nullptr);
  if (code != BackendCode::kOk) code = backend_.Execute({kCreate, {}}, nullptr);
  if (code != BackendCode::kOk) return Failed(code, "create the run table");
  // Set only after a success, so a failed creation is tried again on the next call.
  ready_ = true;
  return code;
}

// Each attempt is a whole transaction: read the maximum, insert maximum plus one, commit. With 41
// as the highest run the row gets 42; if another workstation commits 42 first, the primary key
// refuses this insert and the next attempt reads 42 and tries 43. Ensure runs before the first
// Begin, so the table's creation stays out of these transactions.
BackendCode RunTable::Start(RunRow* row) {
  BackendCode code = Ensure();
  for (int attempt = 0; code == BackendCode::kOk && attempt < kNumberTries; ++attempt) {
    code = backend_.Begin();
    archive_db::RecordSet last;
    if (code == BackendCode::kOk) code = backend_.Query({"SELECT MAX(Run) AS last FROM Sys_Runs", {}}, &last);
    if (code == BackendCode::kOk) {
      last.MoveFirst();
      row->number = static_cast<int64_t>(SqlNumber(last.Field("last"))) + 1;
      code = backend_.Execute(
          {"INSERT INTO Sys_Runs (Run, Started, Ended, Workstation, UserName, CommandLine, InputFolder, RecordsRead, "
           "Transferred, NotTransferred, ExitStatus) VALUES (?, ?, '', ?, ?, ?, ?, 0, 0, 0, -1)",
           {SqlValue(row->number), SqlValue(row->started), SqlValue(row->workstation), SqlValue(row->user),
            SqlValue(row->command_line), SqlValue(row->input_folder)}},
          nullptr);
    }
    if (code == BackendCode::kOk) code = backend_.Commit();
    if (code == BackendCode::kOk) return code;
    // The text is read before the rollback, which is a backend call of its own and could replace
    // it.
    error_ = "number the run: " + backend_.LastError();
    if (backend_.in_transaction()) (void)backend_.Rollback();
    // Only a number already taken or a busy archive is worth another attempt; other failures go
    // straight back to the caller.
    if (code != BackendCode::kDuplicate && code != BackendCode::kBusy) return code;
    // The loop runs only while the code is kOk, so a lost attempt has to reset it.
    code = BackendCode::kOk;
  }
  row->number = 0;
  // A code of kOk here means that every attempt was lost, which must not look like success; any
  // other code is the failure of Ensure.
  return code == BackendCode::kOk ? BackendCode::kError : code;
}

BackendCode RunTable::Present(bool* present) {
  *present = ready_;
  if (ready_) return BackendCode::kOk;
  std::vector<std::string> tables;
  const BackendCode code = backend_.TableNames(&tables);
  if (code != BackendCode::kOk) return Failed(code, "list the archive's tables");
  // Both spellings count because some engines fold unquoted names to lower case.
  for (const std::string& name : tables) *present = *present || name == "Sys_Runs" || name == "sys_runs";
  return code;
}

// Nothing is reserved: a run started in the meantime can take the same number. Without the table
// the answer is 1.
BackendCode RunTable::NextNumber(int64_t* number) {
  *number = 1;
  bool present = false;
  BackendCode code = Present(&present);
  if (code != BackendCode::kOk || !present) return code;
  archive_db::RecordSet last;
  code = backend_.Query({"SELECT MAX(Run) AS last FROM Sys_Runs", {}}, &last);
  if (code != BackendCode::kOk) return Failed(code, "read the run table");
  last.MoveFirst();
  *number = static_cast<int64_t>(SqlNumber(last.Field("last"))) + 1;
  return code;
}

BackendCode RunTable::Finish(const RunRow& row) {
  BackendCode code = Ensure();
  if (code != BackendCode::kOk) return code;
  int64_t changed = 0;
  code = backend_.Execute({"UPDATE Sys_Runs SET Ended = ?, RecordsRead = ?, Transferred = ?, NotTransferred = ?, "
                           "ExitStatus = ? WHERE Run = ?",
                           {SqlValue(row.ended), SqlValue(row.read), SqlValue(row.transferred),
                            SqlValue(row.not_transferred), SqlValue(row.exit_status), SqlValue(row.number)}},
                          &changed);
  if (code != BackendCode::kOk) return Failed(code, "complete the run's row");
  // Run is the primary key, so the update reaches one row or none; none means the number was never
  // stored, which the engine itself does not report as an error.
  if (changed != 1) {
    error_ = "complete the run's row: run " + std::to_string(row.number) + " is not in the run table";
    return BackendCode::kNotFound;
  }
  return code;
}

BackendCode RunTable::List(std::vector<RunRow>* rows) {
  rows->clear();
  bool present = false;
  BackendCode code = Present(&present);
  if (code != BackendCode::kOk || !present) return code;  // no run yet: nothing to make for a reader
  archive_db::RecordSet found;
  code = backend_.Query({"SELECT * FROM Sys_Runs ORDER BY Run", {}}, &found);
  if (code != BackendCode::kOk) return Failed(code, "read the run table");
  for (found.MoveFirst(); !found.Eof(); found.MoveNext()) {
    RunRow& row = rows->emplace_back();
    // Reads from the row the record set stands on, so it follows MoveNext; columns are found by
    // name, whatever order SELECT * gives.
    auto number = [&found](const char* name) { return static_cast<int64_t>(SqlNumber(found.Field(name))); };
    row.number = number("Run");
    row.started = SqlText(found.Field("Started"));
    row.ended = SqlText(found.Field("Ended"));
    row.workstation = SqlText(found.Field("Workstation"));
    row.user = SqlText(found.Field("UserName"));
    row.command_line = SqlText(found.Field("CommandLine"));
    row.input_folder = SqlText(found.Field("InputFolder"));
    row.read = number("RecordsRead");
    row.transferred = number("Transferred");
    row.not_transferred = number("NotTransferred");
    row.exit_status = number("ExitStatus");
  }
  return code;
}

}  // namespace xfr::archive
