#pragma once
// The transfer report: a fixed-width text file of 130-character lines (Windows-1252, CR LF) that says for
// every input record whether its data reached the return and, if not, why. WriteReportLine is the only
// way anything is written into it.

#include <cstdint>
#include <cstdio>
#include <functional>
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
  const std::string& write_error() const { return write_error_; }
  // Lines go to `sink` instead of a file (null: to the file again): the report of a worker, whose lines
  // the run writes in input order.
  void CaptureInto(std::vector<std::string>* sink) { sink_ = sink; }

  // Between Hold and Release the lines are kept back: the driver writes a record's lines only once the
  // archive holds what they say. Release(false) drops them.
  void Hold() { holding_ = true; }
  void Release(bool write);
  // Writes the held lines as lines of a record the archive did not take (outcome kReportNotStored).
  void ReleaseNotStored();

  // A preview's report: its first header line says that the archive was not changed.
  void SetPreview(bool preview) { preview_ = preview; }
  bool preview() const { return preview_; }

  // The clock of the header; tests replace it.
  void SetClock(std::function<platform::LocalTime()> clock) { clock_ = std::move(clock); }
  platform::LocalTime Now() const { return clock_ ? clock_() : platform::Now(); }

 private:
  std::FILE* file_ = nullptr;
  std::vector<std::string>* sink_ = nullptr;
  std::string path_;
  std::string write_error_;
  bool holding_ = false;
  std::vector<std::string> held_;
  std::function<platform::LocalTime()> clock_;
  bool preview_ = false;
};

// Writes the header (code 0) or one outcome line. `section_code` receives the padded section name. Codes
// outside the outcome table write nothing.
void WriteReportLine(TransferReport& report, const RecordContext& context, int16_t declaration_number, int16_t code,
                     std::string& section_code, const std::string& fiscal_code,
                     const std::string& field_description = "");

// The text placed into a picture such as "##/##/####", from the right; see the report's date columns.
std::string FormatPicture(const std::string& picture, const std::string& text);
// The section name for a section code ("A " -> "Frontespizio"), or the code itself, blank-padded to 17.
std::string SectionColumn(const std::string& section_code);
// The kind letter of a return kind (1 "O" ... 5 "A"), a blank otherwise.
std::string KindLetter(int16_t kind);

}  // namespace xfr
