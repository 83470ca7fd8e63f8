#pragma once
// The run's row in the archive's run table: numbered before the first record, completed at the end.

#include <string>

#include "report/transfer_report.h"

namespace xfr {

struct Transfer;

// Numbers the run (Transfer::run_number) in the archive's run table and drops the undo images of the runs
// no longer kept. A run table the archive refuses is told as a warning and leaves the number 0: the
// records are carried all the same, without undo images. A preview stores nothing and takes the number
// the next run will be given.
void StartRunRecord(Transfer& t, const std::string& argument_string);

// Completes the run's row with its end time, `counts` and `exit_status`.
void FinishRunRecord(Transfer& t, const RunCounts& counts, int exit_status);

}  // namespace xfr
