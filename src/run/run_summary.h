#pragma once
// How a run went, told at its end from the outcome lines its report was given: the report's closing line
// and one line per input file walked on standard output.

#include <cstdio>
#include <vector>

#include "report/transfer_report.h"
#include "run/input_files.h"

namespace xfr {

// An input file the run walked and how many records it read of it.
struct WalkedFile {
  const InputFile* file = nullptr;
  long read = 0;
};

// The counts of one file's records, from the report's tally.
RunCounts CountsOf(const ReportTally& tally, const WalkedFile& walked);
// The counts of every walked file together.
RunCounts TotalCounts(const ReportTally& tally, const std::vector<WalkedFile>& walked);
// How many records the archive refused to store (their lines say "Dati non registrati").
long RecordsNotStored(const ReportTally& tally);

// Writes the closing line of the report and prints on `out` one line per walked file (records read,
// transferred, not transferred by code) and the total.
void SummarizeRun(TransferReport& report, const std::vector<WalkedFile>& walked, std::FILE* out);

}  // namespace xfr
