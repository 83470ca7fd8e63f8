#include "run/record_work.h"

#include "components/archive_db/status_codes.h"
#include "environment/message_box.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "run/return_lookup.h"
#include "run/transfer.h"
#include "run/unit_changes.h"

namespace xfr {

namespace {

// Why the archive refused the unit, for the warning: the status, what it means when it is the lock of
// another program, and the database's own words (UTF-8).
std::string ArchiveProblem(Transfer& t, int16_t status) {
  std::string text = "stato " + std::to_string(status);
  if (status == archive_db::kStatusFileLocked) text += ", archivio bloccato da un altro programma";
  const archive_db::clsBtrv* component = t.archive->component();
  if (component && !component->TextERRORSQL().empty()) text += ": " + platform::Cp1252ToUtf8(component->TextERRORSQL());
  return text;
}

}  // namespace

bool RunRecordWork(Transfer& t, const std::function<bool()>& work) {
  t.marks_pending = false;
  if (int16_t status = t.archive->BeginRecordWork(); status != 0) {
    // Nothing of the record was done: its report line says it was not stored, the warning why.
    std::string section = t.input.section_code;
    WriteReportLine(t.report, t.record, CurrentReturnNumber(t), kReportNotStored, section, t.input.taxpayer_key);
    t.env.box().Show(platform::Utf8ToCp1252("Archivio: impossibile iniziare la registrazione del record di " +
                                            TrimBlanks(t.input.taxpayer_key) + " (" + ArchiveProblem(t, status) +
                                            "); il record non è trasferito."),
                     kIconWarning, 0);
    return false;
  }
  t.report.Hold();
  if (!work()) {
    // Nothing of the record is to land (a refusal, or a return that could not be made whole): its lines
    // say so, and whatever it began in the archive is undone.
    t.archive->RollbackRecordWork();
    t.changes->Discard();
    if (t.marks_pending) t.marks->DiscardMarks();
    t.marks_pending = false;
    t.report.Release(true);
    return false;
  }
  bool marks_ready = !t.marks_pending || t.marks->PrepareMarks();
  const std::vector<ChangeRow> rows = UnitChangeRows(t);
  int16_t status = t.archive->CommitRecordWork();
  if (status != 0) {
    const std::string problem = ArchiveProblem(t, status);
    t.archive->RollbackRecordWork();
    t.changes->Discard();
    t.marks->DiscardMarks();
    // The record's lines say that nothing of it was stored.
    t.report.ReleaseNotStored();
    t.env.box().Show(
        platform::Utf8ToCp1252("Archivio: la registrazione dei dati di " + t.record.CurrentFiscalCode +
                               " non è riuscita (" + problem + "); l'archivio resta com'era prima del record."),
        kIconWarning, 0);
    return false;
  }
  t.change_list.Append(rows);
  if (t.marks_pending && marks_ready && !t.marks->CommitMarks()) t.marks->DiscardMarks();
  t.marks_pending = false;
  t.report.Release(true);
  return true;
}

void FinishInterruptedUnits(Transfer& t) {
  if (int16_t status = t.archive->BeginRecordWork(); status != 0) {
    // Another program holds the archive: the user is told at once. What an interrupted run left is
    // finished by the unit of its return, or by a later run. An archive that is not open at all is
    // refused by what follows.
    if (status == archive_db::kStatusFileLocked)
      t.env.box().Show(platform::Utf8ToCp1252("Archivio: all'avvio non è possibile scrivere nell'archivio (" +
                                              ArchiveProblem(t, status) +
                                              "); l'elaborazione prosegue e il rapporto indica ogni record non "
                                              "registrato."),
                       kIconWarning, 0);
  } else {
    t.marks->FinishStagedMarks("");
    if (t.archive->CommitRecordWork() != 0) t.archive->RollbackRecordWork();
  }
  t.marks->RemoveStaleTemporaryFiles();
}

bool BeginPreviewUnits(Transfer& t) {
  const int16_t status = t.archive->BeginPreview();
  if (status == 0) return true;
  t.env.box().Show(platform::Utf8ToCp1252("Archivio: l'anteprima non può iniziare (" + ArchiveProblem(t, status) +
                                          "); nessun record è elaborato."),
                   kIconWarning, 0);
  return false;
}

}  // namespace xfr
