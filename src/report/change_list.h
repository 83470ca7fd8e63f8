#pragma once
// The change list of a run ("IMPOR" + user + ".CSV" beside the report): one row per field that a committed
// unit of work changed, for a spreadsheet set to Italian to open as it is: UTF-8 with a byte-order mark,
// ";" between cells, "," as the decimal separator of numbers, cells quoted where they hold ";", a quote or
// a line break, CR LF line ends, a header row in Italian.
//
// The rows of one unit are appended with one unbuffered write after the unit has committed, so a run that
// is killed leaves a file that reads to its end and lists whole units only.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/status.h"

namespace xfr {

struct ChangeRow {
  std::string return_number;  // as the report shows it ("0012")
  std::string fiscal_code;
  std::string input_file;  // "740-E"
  std::string section;     // the report's section name ("RE/Dati x ISA")
  int16_t table = 0;
  int field = 0;
  std::string description;  // the field text of TABTRAK.XML, else of the definitions; may be empty
  bool numeric = false;     // before and after are numbers in plain decimals with a point
  std::string before;       // Windows-1252, as GetFieldText gives it
  std::string after;
  bool kept = false;  // "Forza dati" kept the user's value (before = after)
};

// The header row's cells.
std::vector<std::string> ChangeListHeader();
// The cells of a row (UTF-8): numbers with a decimal comma, control characters as blanks, and a text value
// that a spreadsheet would take for a formula (=, +, -, @ first) led by an apostrophe.
std::vector<std::string> ChangeRowCells(const ChangeRow& row);
// One CSV line with its CR LF.
std::string CsvLine(const std::vector<std::string>& cells);

class ChangeList {
 public:
  ChangeList() = default;
  ~ChangeList();
  ChangeList(const ChangeList&) = delete;
  ChangeList& operator=(const ChangeList&) = delete;

  // Creates the file anew with the byte-order mark and the header row.
  Status Create(const std::string& host_path);
  // The rows of one committed unit, in one write. Nothing once a write has failed.
  void Append(const std::vector<ChangeRow>& rows);
  // Rows go to `sink` instead of the file (null: to the file again): the list of a worker, whose units the
  // run writes in input order.
  void CaptureInto(std::vector<ChangeRow>* sink) { sink_ = sink; }
  void Close();
  bool open() const { return file_ != nullptr; }
  const std::string& host_path() const { return path_; }
  // The first write failure, with the file's name; empty when none.
  const std::string& write_error() const { return write_error_; }

 private:
  void Write(const std::string& text);

  std::FILE* file_ = nullptr;
  std::vector<ChangeRow>* sink_ = nullptr;
  std::string path_;
  std::string write_error_;
};

}  // namespace xfr
