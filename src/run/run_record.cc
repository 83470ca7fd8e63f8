/*
 * Opens the run's row at the start and closes it at the end, with Transfer::run_number as the link
 * between the two calls. That number also decides what else happens: the undo images and the
 * backup are handled only after the row has been stored. Database problems become warnings and do
 * not stop the run.
 */
#include "run/run_record.h"

#include "archive/run_images.h"
#include "archive/run_table.h"
#include "environment/message_box.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "run/run_backup.h"
#include "run/transfer.h"

namespace xfr {
namespace {

// Null when the archive has no initialized component; both callers then leave without a warning.
// `t.archive` itself must already be set.
archive_db::ArchiveBackend* Backend(Transfer& t) {
  archive_db::clsBtrv* component = t.archive->component();
  return component && component->initialized() ? &component->backend() : nullptr;
}

// `problem` comes in code page 1252 while the literals are UTF-8, so it is converted first and the
// joined text is converted back as a whole.
void WarnRunTable(Transfer& t, const std::string& problem) {
  t.env.box().Show(platform::Utf8ToCp1252("Archivio: registro delle esecuzioni non aggiornato (" +
                                          platform::Cp1252ToUtf8(problem) + ")."),
                   kIconWarning, 0);
}

}  // namespace

void StartRunRecord(Transfer& t, const std::string& argument_string) {
  archive_db::ArchiveBackend* backend = Backend(t);
  if (!backend) return;
  archive::RunRow row;
  row.started = archive::RunTimeNow();
  row.workstation = platform::HostName();
  // User 7 without a name is stored as "7"; a name follows after one blank.
  row.user = std::to_string(t.user.Number) + (t.user.Name.empty() ? "" : " " + t.user.Name);
  row.command_line = argument_string;
  row.input_folder = t.settings.InputDrive + ":" + t.settings.InputFolder;
  archive::RunTable table(*backend);
  if (t.settings.Preview) {
    // A preview stores nothing, its row neither: it goes by the number the next run will take.
    if (table.NextNumber(&t.run_number) != archive_db::BackendCode::kOk) WarnRunTable(t, table.error());
    return;
  }
  // Start fills in `row.number`, which is read only after success. On failure the run number is
  // left as it was, and the images and the backup are skipped.
  if (table.Start(&row) != archive_db::BackendCode::kOk) {
    WarnRunTable(t, table.error());
    return;
  }
  t.run_number = row.number;
  // From here on the message log names the run by its number in the run table.
  t.env.box().SetRunLabel("esecuzione " + std::to_string(row.number) + " (pid " + std::to_string(platform::ProcessId()) +
                          ")");
  archive::RunImages images(*backend);
  int64_t dropped = 0;
  // Ensure comes first, and DropBefore runs only if it succeeded. With run 25 and 10 runs kept,
  // images of runs before 16 are dropped. A failure here only warns: the run keeps its number.
  if (images.Ensure() != archive_db::BackendCode::kOk ||
      images.DropBefore(row.number - t.env.host().keep_runs + 1, &dropped) != archive_db::BackendCode::kOk) {
    WarnRunTable(t, images.error());
  }
  // Must follow the assignment of the run number, which names the backup folder; with 0 no copy
  // would be made.
  BackUpBeforeRun(t);
}

void FinishRunRecord(Transfer& t, const RunCounts& counts, int exit_status) {
  archive_db::ArchiveBackend* backend = Backend(t);
  // A preview does carry a number, but one without a row behind it, so the test for 0 alone would
  // not stop it here.
  if (!backend || t.run_number == 0 || t.settings.Preview) return;
  // Built afresh: only the number ties it to the row opened at the start, and the starting fields
  // keep their defaults.
  archive::RunRow row;
  row.number = t.run_number;
  row.ended = archive::RunTimeNow();
  row.read = counts.read;
  row.transferred = counts.transferred;
  row.not_transferred = counts.refused;
  row.exit_status = exit_status;
  archive::RunTable table(*backend);
  if (table.Finish(row) != archive_db::BackendCode::kOk) WarnRunTable(t, table.error());
}

}  // namespace xfr
