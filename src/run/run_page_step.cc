/*
 * Gathers the facts of a finished run from the Transfer and the walked files, then hands them to
 * the page writer with the host paths of the report and the change list. Text held in code page
 * 1252 is converted on the way in.
 */
#include "run/run_page_step.h"

#include "environment/text.h"
#include "platform/codepage.h"
#include "run/entry.h"
#include "run/transfer.h"

namespace xfr {

// Gives one entry for each row of kInputFiles, in that table's order, whether or not the file was
// walked. A count of -1 means not walked, which keeps it apart from a walked file with 0 records.
std::vector<RunPageFile> RunPageFiles(const std::vector<WalkedFile>& walked) {
  std::vector<RunPageFile> files;
  for (int i = 0; i < kInputFileCount; ++i) {
    RunPageFile file{kInputFiles[i].name, TrimBlanks(kInputFiles[i].section_code), -1};
    for (const WalkedFile& w : walked) {
      // Compares addresses, not names: `w.file` has to point into kInputFiles itself, as a copy of
      // the row would not match. If a file was walked twice, the later count stands.
      if (w.file == &kInputFiles[i]) file.read = w.read;
    }
    files.push_back(std::move(file));
  }
  return files;
}

void WriteRunPageOfRun(Transfer& t, const std::vector<WalkedFile>& walked, const std::string& page_path) {
  RunPageFacts facts;
  facts.archive_number = t.settings.ArchiveNumber;
  facts.user = ZeroPad(t.user.Number, 3);
  // The settings hold the drive letter without its colon, so it is added here.
  facts.input_folder = platform::Cp1252ToUtf8(t.settings.InputDrive + ":" + t.settings.InputFolder);
  facts.run_number = t.run_number;
  // The run has gone to its end here; what EndOfRun does after changes no status.
  const int status = RunExitStatus(t, true);
  facts.exit_status = status;
  facts.exit_status_text = ExitStatusText(status);
  const std::string& list = t.change_list.host_path();
  // The list's path is already in host form, hence the search for "/" and not a backslash.
  facts.change_list_name = list.substr(list.find_last_of('/') + 1);
  std::string host;
  Status written = t.env.ToHost(page_path, &host);
  // A path that cannot be converted and a page that cannot be written end in the same `written`,
  // so one warning below serves both.
  if (written.ok()) {
    written = WriteRunPage(t.report.host_path(), t.change_list.host_path(), facts, RunPageFiles(walked), host);
  }
  if (!written.ok()) {
    t.env.box().Show(platform::Utf8ToCp1252("Pagina dell'esecuzione non scritta: " + written.message()), kIconWarning,
                     0);
  }
}

}  // namespace xfr
