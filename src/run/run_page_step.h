#pragma once
// The run's page at the end of a run: written beside the report from the report and the change list the
// run has just closed. A page that cannot be written is a warning; the run's outcome stays what it was.

#include <string>
#include <vector>

#include "report/run_page.h"
#include "run/run_summary.h"

namespace xfr {

struct Transfer;

// The input files of the run as the page lists them; `walked` gives the records read of those walked.
std::vector<RunPageFile> RunPageFiles(const std::vector<WalkedFile>& walked);

// Writes the page of the run to `page_path` (Windows form); the report and the change list are closed.
void WriteRunPageOfRun(Transfer& t, const std::vector<WalkedFile>& walked, const std::string& page_path);

}  // namespace xfr
