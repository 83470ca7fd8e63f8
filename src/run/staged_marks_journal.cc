/*
 * Passes staged marks between the sections' journal interface and the staged-file rows of the
 * archive database. Each call looks the backend up again, so the journal can be created before the
 * archive is open.
 */
#include "run/staged_marks_journal.h"

namespace xfr {

archive_db::ArchiveBackend* ArchiveStagedMarks::Backend() {
  archive_db::clsBtrv* component = archive_.component();
  return component && component->initialized() ? &component->backend() : nullptr;
}

bool ArchiveStagedMarks::Record(const sections::StagedMark& mark) {
  archive_db::ArchiveBackend* backend = Backend();
  // False means either that the archive is not open or that the write failed.
  return backend && backend->RecordStagedFile({mark.staged, mark.target, mark.checksum, mark.workstation, mark.pid}) ==
                        archive_db::BackendCode::kOk;
}

std::vector<sections::StagedMark> ArchiveStagedMarks::Pending(const std::string& target) {
  std::vector<sections::StagedMark> marks;
  archive_db::ArchiveBackend* backend = Backend();
  std::vector<archive_db::StagedFileRow> rows;
  // A closed archive and a failed read both give an empty list, the same answer as a target with
  // nothing pending.
  if (!backend || backend->StagedFiles(target, &rows) != archive_db::BackendCode::kOk) return marks;
  for (archive_db::StagedFileRow& row : rows) {
    marks.push_back(
        {std::move(row.staged), std::move(row.target), std::move(row.checksum), std::move(row.workstation), row.pid});
  }
  return marks;
}

void ArchiveStagedMarks::Forget(const std::string& staged) {
  // A record left behind only costs a look at a missing file at a later start.
  if (archive_db::ArchiveBackend* backend = Backend()) (void)backend->ForgetStagedFile(staged);
}

}  // namespace xfr
