/*
 * Makes the page of an earlier run again from its kept files. The registry gives the installation
 * root, one base name gives the three Windows-form paths, and these are mapped to the host before
 * anything is read. The report text supplies the exit status, then WriteRunPage gets report,
 * change list and facts.
 */
#include "page_command.h"

#include <ostream>

#include "environment/environment.h"
#include "environment/settings_files.h"
#include "platform/codepage.h"
#include "platform/ini_document.h"
#include "report/run_page.h"
#include "run/entry.h"
#include "run/run_page_step.h"
#include "run/run_settings.h"

namespace xfr::archive_tool {

int WritePageOfEarlierRun(Environment& env, const std::string& data_drive, const std::string& user,
                          const std::string& run, std::ostream& out, std::ostream& err) {
  const auto refuse = [&err](const std::string& text) {
    err << "xfrcont-archive: " << text << "\n";
    return 1;
  };
  const std::string root = RegistryText(ReadRegistry(env, kLocalMachine, kRootPathKey, data_drive));
  if (root.empty()) return refuse("no installation on drive " + data_drive);
  RunSettings settings;
  BuildPaths(root, &settings);
  // `run` must be digits that fit 64 bits. Passing through a number drops leading zeros: run "007"
  // of user "002" gives the base name 7-IMPOR002.
  const int64_t number = std::stoll(run);
  const std::string base = data_drive + settings.LogPath + "\\STORICO\\" + std::to_string(number) + "-IMPOR" + user;
  std::string report, changes, page;
  for (const auto& [windows, host] : {std::pair{base + ".TXT", &report}, std::pair{base + ".CSV", &changes},
                                      std::pair{base + ".html", &page}}) {
    const Status mapped = env.ToHost(windows, host);
    if (!mapped.ok()) return refuse(mapped.message());
  }
  std::string report_text;
  // A report that cannot be read ends the command here, before any page is written.
  if (!platform::ReadWholeFile(report, &report_text).ok()) {
    return refuse("run " + std::to_string(number) + " of user " + user + " has no kept report (" +
                  platform::Cp1252ToUtf8(base) + ".TXT)");
  }
  RunPageFacts facts;
  facts.user = user;
  facts.run_number = number;
  // The kept files do not hold the run's own status (no export folder, say): what the report tells.
  const ReportEnd end = ReportEndOf(report_text);
  facts.exit_status = RunExitStatus(0, end.closed, end.records_not_stored, true);
  facts.exit_status_text = ExitStatusText(*facts.exit_status) + ", ricavato dal rapporto conservato";
  // The host path is parted by '/', so this keeps the bare file name, such as 7-IMPOR002.CSV.
  facts.change_list_name = changes.substr(changes.find_last_of('/') + 1);
  const Status written = WriteRunPage(report, changes, facts, RunPageFiles({}), page);
  if (!written.ok()) return refuse(written.message());
  out << page << "\n";
  return 0;
}

}  // namespace xfr::archive_tool
