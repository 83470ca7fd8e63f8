/*
 * Settles whether the run may go on with the archive number of its settings, before MainWork makes
 * the report or opens an input file. On false MainWork returns empty counts, and EndOfRun still
 * follows.
 */
#include "run/archive_choice.h"

#include <vector>

#include "archive/archive_numbers.h"
#include "environment/message_box.h"
#include "platform/codepage.h"
#include "run/entry.h"
#include "run/transfer.h"

namespace xfr {

bool ArchiveNumberNamesAnArchive(Transfer& t) {
  archive::RecordOperations& ops = *t.archive;
  const std::string& number = t.settings.ArchiveNumber;
  std::string error;
  // An error without a yes also passes, so past this point the error text is empty and
  // ListArchives can reuse it.
  if (archive::ArchiveExists(ops, number, &error) || !error.empty()) {
    ops.hooks().make_archive_folder = true;
    return true;
  }
  std::vector<archive::ArchiveSummary> archives;
  // A failed listing only changes the wording of the message; the run is refused either way.
  const std::string there = archive::ListArchives(ops, false, &archives, &error) ? archive::ArchiveNumbersText(archives)
                                                                                 : "non elencabili (" + error + ")";
  t.env.box().Show(platform::Utf8ToCp1252("L'archivio " + number + " non esiste in " + ops.ArchiveShownName() +
                                          ": non ha né il record delle impostazioni (tabella 070) né dichiarazioni. "
                                          "Archivi presenti: " +
                                          there +
                                          ". Nessuna operazione eseguita: controllare il numero di archivio "
                                          "(campo 4 della riga di comando)."),
                   kIconError | kStyleOk, 0);
  t.exit_status = kExitNoSuchArchive;
  return false;
}

}  // namespace xfr
