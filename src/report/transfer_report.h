#pragma once
// The transfer report: a fixed-width text file of 130-character lines (Windows-1252, CR LF) that says for
// every input record whether its data reached the return and, if not, why. WriteReportLine is the only
// way anything is written into it.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "environment/run_context.h"
#include "platform/clock.h"
#include "platform/status.h"

namespace xfr {

class Environment;

// Outcome codes of a report line.
enum ReportCode : int16_t {
  kReportHeader = 0,
  kReportTransferred = 1,
  kReportLockedByOther = 2,
  kReportBadFiscalCode = 3,
  kReportClosed = 4,
  kReportNoReturn = 5,
  kReportFileWithExtension = 8,
  kReportConversionNeeded = 9,
  kReportKindRefused = 10,
  kReportKindMismatch = 11,
  kReportRfLocked = 13,
  kReportRgLocked = 14,
  kReportIrapLocked = 15,
  kReportReLocked = 16,
  kReportAlreadyRecovered = 17,
  kReportNegativeAmount = 22,
  kReportNotStored = 30,  // the record's unit of work could not be committed
};

// One line as the report holds it until it is written: its text and, for an outcome line, its code and
// the section code of its input file ("E", "C1"; empty for the run's own lines).
struct ReportLine {
  std::string text;
  int16_t code = -1;  // -1: a header line
  std::string section;
};

// How many outcome lines of each code the report was given, per section code.
using ReportTally = std::map<std::string, std::map<int16_t, long>>;

class TransferReport {
 public:
  TransferReport() = default;
  ~TransferReport();
  TransferReport(const TransferReport&) = delete;
  TransferReport& operator=(const TransferReport&) = delete;

  // Creates the file anew (an existing report of the same name is replaced).
  Status Create(const std::string& host_path);
  void Close();
  bool is_open() const { return file_ != nullptr; }
  const std::string& host_path() const { return path_; }

  // Appends one line and CR LF; the line reaches the file before this returns, so a report never lags
  // behind the archive. The first write error is remembered (write_error()) and later lines are dropped.
  void AppendLine(const std::string& line);
  void AppendLine(ReportLine line);
  const std::string& write_error() const { return write_error_; }
  // Lines go to `sink` instead of a file (null: to the file again): the report of a worker, whose lines
  // the run writes in input order.
  void CaptureInto(std::vector<ReportLine>* sink) { sink_ = sink; }

  // Between Hold and Release the lines are kept back: the driver writes a record's lines only once the
  // archive holds what they say. Release(false) drops them.
  void Hold() { holding_ = true; }
  void Release(bool write);
  bool holds_lines() const { return !held_.empty(); }
  // Writes the held outcome lines as lines of a record the archive did not take (outcome
  // kReportNotStored); a negative-amount line goes with them, its amount not being stored either.
  void ReleaseNotStored();

  // The outcome lines that reached the file (or were meant to, when it could not be written).
  const ReportTally& tally() const { return tally_; }

  // A preview's report: its first header line says that the archive was not changed.
  void SetPreview(bool preview) { preview_ = preview; }
  bool preview() const { return preview_; }

  // The clock of the header; tests replace it.
  void SetClock(std::function<platform::LocalTime()> clock) { clock_ = std::move(clock); }
  platform::LocalTime Now() const { return clock_ ? clock_() : platform::Now(); }

 private:
  std::FILE* file_ = nullptr;
  std::vector<ReportLine>* sink_ = nullptr;
  ReportTally tally_;
  std::string path_;
  std::string write_error_;
  bool holding_ = false;
  std::vector<ReportLine> held_;
  std::function<platform::LocalTime()> clock_;
  bool preview_ = false;
};

// Writes the header (code 0) or one outcome line. `section_code` receives the padded section name. Codes
// outside the outcome table write nothing.
void WriteReportLine(TransferReport& report, const RecordContext& context, int16_t declaration_number, int16_t code,
                     std::string& section_code, const std::string& fiscal_code,
                     const std::string& field_description = "");

// The counts of the end of a run, per input file or in all.
struct RunCounts {
  long read = 0;                                                 // records read from the input files
  long transferred = 0;                                          // records whose data reached the archive ("|X")
  long refused = 0;                                              // records with a line that says why not
  long skipped() const { return read - transferred - refused; }  // records that give no line
};
// Counts the outcome lines of one section code of the tally (code 22 lines go with their record's line).
void AddOutcomes(const ReportTally& tally, const std::string& section_code, RunCounts* counts);
// How the closing line begins (outcome lines begin with "|").
inline constexpr const char* kClosingLineStart = " FINE RECUPERO";
// The closing line after the last outcome line: the run's counts, so that a whole report is told from
// one a kill cut short.
void WriteClosingLine(TransferReport& report, const RunCounts& counts);

// An outcome line read back from a report file: the columns a reader of the report asks for.
struct OutcomeLineFields {
  std::string return_number;  // "0012", or "----" where the line hides it
  std::string fiscal_code;    // trimmed
  std::string section;        // the section's name, trimmed ("RE/Dati x ISA"); empty on a run-level line
  int16_t code = -1;
  std::string message;  // the text between the last bars, trimmed
};
// Reads one line of a report file (Windows-1252, without its CR LF); false for a line that is not an
// outcome line.
bool ReadOutcomeLine(const std::string& line, OutcomeLineFields* fields);

// The text placed into a picture such as "##/##/####", from the right; see the report's date columns.
std::string FormatPicture(const std::string& picture, const std::string& text);
// The section name for a section code ("A " -> "Frontespizio"), or the code itself, blank-padded to 17.
std::string SectionColumn(const std::string& section_code);
// The kind letter of a return kind (1 "O" ... 5 "A"), a blank otherwise.
std::string KindLetter(int16_t kind);

}  // namespace xfr
