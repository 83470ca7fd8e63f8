#include "run/record_work.h"

#include "archive/archive_status_cause.h"
#include "archive/record_operations.h"
#include "components/archive_db/status_codes.h"
#include "environment/message_box.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "run/return_lookup.h"
#include "run/transfer.h"
#include "run/unit_changes.h"
#include "run/unit_undo_images.h"

namespace xfr {

namespace {

// Why the archive refused the unit, for the warning: the status and its cause, then the database's own
// words in parentheses (UTF-8).
std::string ArchiveProblem(int16_t status, const std::string& engine_words) {
  return "stato " + std::to_string(status) + ", " +
         archive::ArchiveFailureCause(status, platform::Cp1252ToUtf8(engine_words));
}

// The status and the database's words alone, where the text says the cause itself.
std::string StatusAndWords(Transfer& t, int16_t status) {
  const archive_db::clsBtrv* component = t.archive->component();
  std::string text = "stato " + std::to_string(status);
  if (component && !component->TextERRORSQL().empty()) text += ": " + platform::Cp1252ToUtf8(component->TextERRORSQL());
  return text;
}

std::string ArchiveProblem(Transfer& t, int16_t status) {
  const archive_db::clsBtrv* component = t.archive->component();
  return ArchiveProblem(status, component ? component->TextERRORSQL() : std::string());
}

std::string TableOperation(int16_t table, int16_t operation) {
  const char* what = operation == 2   ? "inserimento"
                     : operation == 3 ? "aggiornamento"
                     : operation == 4 ? "cancellazione"
                                      : "lettura";
  return std::string(what) + " nella tabella " + ZeroPad(table, 3);
}

// A unit that landed ends a row of refused ones.
void NoteUnitLanded(Transfer& t) {
  t.archive_failures_in_a_row = 0;
}

// A unit the archive refused. Once as many in a row as the host settings allow failed the same way, the
// archive is taken to be unusable (gone, read-only, held): the run stops, rather than refusing every
// record of the export one after the other.
void NoteUnitRefused(Transfer& t, int16_t status, const std::string& problem) {
  // The return's later records wait for the run that brings this one (see Transfer::held_back_returns).
  if (const int16_t number = CurrentReturnNumber(t); number > 0) t.held_back_returns.emplace(number, kReportNotStored);
  if (t.archive_failures_in_a_row > 0 && status != t.archive_failure_status) t.archive_failures_in_a_row = 0;
  t.archive_failure_status = status;
  if (++t.archive_failures_in_a_row < t.env.host().failures_to_stop) return;
  std::string rest;
  if (t.records_not_walked) {
    rest = " Non sono stati elaborati " + std::to_string(t.records_not_walked()) +
           " record dell'esportazione, che restano da trasferire.";
  }
  t.env.box().Show(platform::Utf8ToCp1252("Archivio " + t.archive->ArchiveShownName() + ": " +
                                          std::to_string(t.archive_failures_in_a_row) +
                                          " record consecutivi non registrati per lo stesso motivo (" + problem +
                                          "). Il trasferimento termina." + rest +
                                          " Ripetere il trasferimento quando l'archivio è di nuovo utilizzabile."),
                   kIconError, 0);
  t.env.FatalShutdown();
}

// Whatever the unit began lands nowhere: the archive's changes undone, the change list's and the marks'
// dropped.
void UndoUnit(Transfer& t) {
  t.archive->RollbackRecordWork();
  t.changes->Discard();
  if (t.marks_pending) t.marks->DiscardMarks();
  t.marks_pending = false;
}

// Nothing of a unit the archive refused lands, and its lines (or, when it had none, one line of its own)
// say that the record was not stored.
void RefuseUnit(Transfer& t, int16_t status, const std::string& problem) {
  UndoUnit(t);
  if (!t.report.holds_lines()) {
    std::string section = t.input.section_code;
    WriteReportLine(t.report, t.record, CurrentReturnNumber(t), kReportNotStored, section, t.input.taxpayer_key);
  }
  t.report.ReleaseNotStored();
  t.env.box().Show(
      platform::Utf8ToCp1252("Archivio: la registrazione dei dati di " + TrimBlanks(t.input.taxpayer_key) +
                             " non è riuscita (" + problem + "); l'archivio resta com'era prima del record."),
      kIconWarning, 0);
  NoteUnitRefused(t, status, problem);
}

}  // namespace

bool RunRecordWork(Transfer& t, const std::function<bool()>& work) {
  t.marks_pending = false;
  if (int16_t status = t.archive->BeginRecordWork(); status != 0) {
    // Nothing of the record was done: its report line says it was not stored, the warning why.
    const std::string problem = ArchiveProblem(t, status);
    std::string section = t.input.section_code;
    WriteReportLine(t.report, t.record, CurrentReturnNumber(t), kReportNotStored, section, t.input.taxpayer_key);
    t.env.box().Show(
        platform::Utf8ToCp1252("Archivio: impossibile iniziare la registrazione del record di " +
                               TrimBlanks(t.input.taxpayer_key) + " (" + problem + "); il record non è trasferito."),
        kIconWarning, 0);
    NoteUnitRefused(t, status, problem);
    return false;
  }
  t.report.Hold();
  const bool done = work();
  if (const auto& failure = t.archive->unit_write_failure(); failure && (done || !t.report.holds_lines())) {
    // A change the archive did not take: whatever else of the record went in would be half of it. (A
    // refusal with its own line keeps that line: it says why nothing was to land.)
    RefuseUnit(
        t, failure->status,
        TableOperation(failure->table, failure->operation) + ": " + ArchiveProblem(failure->status, failure->text));
    return false;
  }
  if (!done) {
    // Nothing of the record is to land (a refusal, or a return that could not be made whole): its lines
    // say so, and whatever it began in the archive is undone.
    UndoUnit(t);
    t.report.Release(true);
    return false;
  }
  bool marks_ready = !t.marks_pending || t.marks->PrepareMarks();
  if (std::string problem; !KeepUnitImages(t, marks_ready, &problem)) {
    // A unit whose undo could not be kept would be one that cannot be undone.
    RefuseUnit(t, archive_db::kStatusIoError, ArchiveProblem(archive_db::kStatusIoError, problem));
    return false;
  }
  const std::vector<ChangeRow> rows = UnitChangeRows(t);
  int16_t status = t.archive->CommitRecordWork();
  if (status != 0) {
    // The record's lines say that nothing of it was stored.
    RefuseUnit(t, status, ArchiveProblem(t, status));
    return false;
  }
  t.change_list.Append(rows);
  if (t.marks_pending && marks_ready && !t.marks->CommitMarks()) t.marks->DiscardMarks();
  t.marks_pending = false;
  t.report.Release(true);
  NoteUnitLanded(t);
  return true;
}

void FinishInterruptedUnits(Transfer& t) {
  if (int16_t status = t.archive->BeginRecordWork(); status != 0) {
    // Another program holds the archive: the user is told at once. What an interrupted run left is
    // finished by the unit of its return, or by a later run. An archive that is not open at all is
    // refused by what follows.
    if (status == archive_db::kStatusFileLocked)
      t.env.box().Show(platform::Utf8ToCp1252("Archivio " + t.archive->ArchiveShownName() +
                                              ": bloccato da un altro programma (" + StatusAndWords(t, status) +
                                              "); all'avvio non è possibile scrivere nell'archivio, l'elaborazione "
                                              "prosegue e il rapporto indica ogni record non registrato."),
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
