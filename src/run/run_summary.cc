/*
 * Turns the report's tally of outcome lines and the list of walked files into counts. SummarizeRun
 * prints a line per file and a total, then passes that total to the report's closing line, so it
 * has to run once the outcomes are in the tally. Lines are tallied by section code, which is how a
 * file finds its own.
 */
#include "run/run_summary.h"

#include <string>

#include "environment/text.h"

namespace xfr {
namespace {

// Nine columns keep the counts aligned; a longer name is kept whole.
std::string PaddedName(const std::string& name) {
  std::string text = name;
  if (text.size() < 9) text.resize(9, ' ');
  return text;
}

// With 10 read, 7 transferred, 2 refused and one line each of codes 3 and 5: "letti 10, trasferiti
// 7, non trasferiti 2 (codice 3: 1; codice 5: 1)". The codes come in ascending order, as the map
// keeps them.
std::string CountsText(const RunCounts& counts, const std::map<int16_t, long>& refused_by_code) {
  std::string text = "letti " + std::to_string(counts.read) + ", trasferiti " + std::to_string(counts.transferred) +
                     ", non trasferiti " + std::to_string(counts.refused);
  std::string codes;
  for (const auto& [code, lines] : refused_by_code) {
    codes += (codes.empty() ? "" : "; ") + std::string("codice ") + std::to_string(code) + ": " + std::to_string(lines);
  }
  if (!codes.empty()) text += " (" + codes + ")";
  if (counts.skipped() != 0) text += ", senza esito " + std::to_string(counts.skipped());
  return text;
}

// The lines of codes other than transferred and the negative-amount line, which goes with its record's.
void AddRefusedByCode(const ReportTally& tally, const std::string& section, std::map<int16_t, long>* by_code) {
  auto found = tally.find(section);
  // A section without lines adds nothing.
  if (found == tally.end()) return;
  for (const auto& [code, lines] : found->second) {
    if (code != kReportTransferred && code != kReportNegativeAmount) (*by_code)[code] += lines;
  }
}

}  // namespace

RunCounts CountsOf(const ReportTally& tally, const WalkedFile& walked) {
  RunCounts counts;
  counts.read = walked.read;
  AddOutcomes(tally, TrimBlanks(walked.file->section_code), &counts);
  return counts;
}

RunCounts TotalCounts(const ReportTally& tally, const std::vector<WalkedFile>& walked) {
  RunCounts total;
  for (const WalkedFile& file : walked) {
    const RunCounts counts = CountsOf(tally, file);
    total.read += counts.read;
    total.transferred += counts.transferred;
    total.refused += counts.refused;
  }
  return total;
}

long RecordsNotStored(const ReportTally& tally) {
  long lines = 0;
  // Goes through the whole tally, whether or not a walked file has the section.
  for (const auto& [section, by_code] : tally) {
    auto found = by_code.find(kReportNotStored);
    if (found != by_code.end()) lines += found->second;
  }
  return lines;
}

void SummarizeRun(TransferReport& report, const std::vector<WalkedFile>& walked, std::FILE* out) {
  const ReportTally& tally = report.tally();
  RunCounts total;
  std::map<int16_t, long> total_by_code;
  for (const WalkedFile& file : walked) {
    const RunCounts counts = CountsOf(tally, file);
    std::map<int16_t, long> by_code;
    AddRefusedByCode(tally, TrimBlanks(file.file->section_code), &by_code);
    std::fprintf(out, "xfrcont: %s %s\n", PaddedName(file.file->name).c_str(), CountsText(counts, by_code).c_str());
    total.read += counts.read;
    total.transferred += counts.transferred;
    total.refused += counts.refused;
    for (const auto& [code, lines] : by_code) total_by_code[code] += lines;
  }
  std::fprintf(out, "xfrcont: %s %s\n", PaddedName("totale").c_str(), CountsText(total, total_by_code).c_str());
  // Flushed first, so the printed lines are out before the report is written to.
  std::fflush(out);
  WriteClosingLine(report, total);
}

}  // namespace xfr
