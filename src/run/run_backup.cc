/*
 * Takes its copy in a fixed order: the target folders, then the database, then the mark folder,
 * and only after these the clearing of older copies. A failure at any copying step ends the work
 * with a warning and hands control back, so the caller learns nothing of it. Paths are built in
 * Windows form and turned into host form before a file is touched.
 */
#include "run/run_backup.h"

#include <cstring>
#include <filesystem>

#include "environment/message_box.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "run/transfer.h"

namespace xfr {
namespace {

// The Windows-form folder that holds the archive's database file.
std::string ArchiveFolder(const Transfer& t) {
  // A path without a backslash comes back whole, because substr then runs to the end.
  const std::string file = t.archive->DatabaseFile();
  return file.substr(0, file.rfind('\\'));
}

// Copies the regular files of one folder into another.
Status CopyFolderFiles(const std::string& from, const std::string& to) {
  Status made = platform::MakeFolders(to);
  if (!made.ok()) return made;
  for (const std::string& name : platform::ListFolder(from)) {
    const std::string source = from + "/" + name;
    // Subfolders are left out, so the copy is one level deep.
    if (platform::IsFolder(source)) continue;
    // The first file that fails ends the copy; those already copied stay in the target folder.
    if (const int error = platform::CopyHostFile(source, to + "/" + name); error != 0) {
      return Status::Error(source + ": " + std::strerror(error));
    }
  }
  return Status::Ok();
}

// Removes the numbered folders below `first_kept`: with 16, "15" goes, while "16" and "notes"
// stay.
void DropOlderCopies(const std::string& host_backups, int64_t first_kept) {
  for (const std::string& name : platform::ListFolder(host_backups)) {
    // Only names made wholly of digits count as run numbers, and at most 12 of them, so that stoll
    // below cannot overflow.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 12) continue;
    std::error_code ignored;
    // With an error code passed in, a folder that cannot be deleted is left in place.
    if (std::stoll(name) < first_kept) std::filesystem::remove_all(host_backups + "/" + name, ignored);
  }
}

}  // namespace

void BackUpBeforeRun(Transfer& t) {
  if (!t.env.host().backup_before_run || t.run_number == 0 || t.settings.Preview) return;
  const std::string folder = ArchiveFolder(t) + "\\BACKUP\\" + std::to_string(t.run_number);
  auto warn = [&t](const std::string& why) {
    t.env.box().Show(platform::Utf8ToCp1252("Copia dell'archivio prima del trasferimento non eseguita (" + why +
                                            "); il trasferimento prosegue."),
                     kIconWarning, 0);
  };
  if (t.archive->OnServer()) {
    warn("l'archivio è sul server: la copia si fa con gli strumenti del server, vedere il manuale");
    return;
  }
  std::string host_folder, host_marks;
  Status made = t.env.ToHost(folder, &host_folder);
  // Each step runs only if the one before it succeeded, so `made` holds the first failure for the
  // warning.
  if (made.ok()) made = t.env.ToHost(ArchiveFolder(t) + "\\" + t.settings.ArchiveNumber, &host_marks);
  if (made.ok()) made = platform::MakeFolders(host_folder);
  if (!made.ok()) {
    warn(made.message());
    return;
  }
  const std::string file = t.archive->DatabaseFile();
  archive_db::ArchiveBackend& backend = t.archive->component()->backend();
  if (backend.BackupTo(host_folder + "/" + file.substr(file.rfind('\\') + 1)) != archive_db::BackendCode::kOk) {
    warn(backend.LastError());
    return;
  }
  // An archive number without a mark folder is no failure: `made` is still good from above and the
  // step is passed over.
  if (platform::IsFolder(host_marks)) made = CopyFolderFiles(host_marks, host_folder + "/" + t.settings.ArchiveNumber);
  if (!made.ok()) {
    warn(made.message());
    return;
  }
  std::string host_backups;
  if (t.env.ToHost(ArchiveFolder(t) + "\\BACKUP", &host_backups).ok()) {
    // Reached only once the new copy is complete, so a failed copy never costs an older one. With
    // run 25 and 10 runs kept, the first kept is 25 - 10 + 1 = 16, which leaves 16 to 25.
    DropOlderCopies(host_backups, t.run_number - t.env.host().keep_runs + 1);
  }
  t.env.box().Show(platform::Utf8ToCp1252("Copia dell'archivio prima del trasferimento: " + folder + "."),
                   kIconInformation, 0);
}

}  // namespace xfr
