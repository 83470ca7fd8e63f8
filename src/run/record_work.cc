#include "run/record_work.h"

#include "environment/message_box.h"
#include "platform/codepage.h"
#include "run/transfer.h"
#include "run/unit_changes.h"

namespace xfr {

bool RunRecordWork(Transfer& t, const std::function<bool()>& work) {
  t.marks_pending = false;
  if (t.archive->BeginRecordWork() != 0) {
    t.env.box().Show(platform::Utf8ToCp1252("Archivio: impossibile iniziare la registrazione del record di " +
                                            t.record.CurrentFiscalCode + "; il record non è trasferito."),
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
  if (t.settings.Preview) {
    // A preview does the unit to its end and undoes it: its rows and lines are those a real run leaves.
    std::vector<ChangeRow> rows = UnitChangeRows(t);
    t.archive->RollbackRecordWork();
    t.change_list.Append(rows);
    if (t.marks_pending) t.marks->DiscardMarks();
    t.marks_pending = false;
    t.report.Release(true);
    return true;
  }
  bool marks_ready = !t.marks_pending || t.marks->PrepareMarks();
  const std::vector<ChangeRow> rows = UnitChangeRows(t);
  int16_t status = t.archive->CommitRecordWork();
  if (status != 0) {
    t.archive->RollbackRecordWork();
    t.changes->Discard();
    t.marks->DiscardMarks();
    // The record's lines say that nothing of it was stored.
    t.report.ReleaseNotStored();
    t.env.box().Show(platform::Utf8ToCp1252("Archivio: la registrazione dei dati di " + t.record.CurrentFiscalCode +
                                            " non è riuscita (stato " + std::to_string(status) +
                                            "); l'archivio resta com'era prima del record."),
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
  if (t.archive->BeginRecordWork() == 0) {
    t.marks->FinishStagedMarks("");
    if (t.archive->CommitRecordWork() != 0) t.archive->RollbackRecordWork();
  }
  t.marks->RemoveStaleTemporaryFiles();
}

}  // namespace xfr
