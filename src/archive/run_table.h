#pragma once
// The archive's table of runs: one row per run of the program on the archive, numbered at the run's start
// (before its first record) and completed at its end. A row without an end is a run that never reached it
// (killed, or its machine gone). Made when missing, on either engine, and never dropped.

#include <cstdint>
#include <string>
#include <vector>

#include "components/archive_db/backend.h"

namespace xfr::archive {

struct RunRow {
  int64_t number = 0;
  std::string started, ended;  // local time "YYYY-MM-DD HH:MM:SS"; `ended` empty until the run's end
  std::string workstation, user, command_line, input_folder;
  int64_t read = 0, transferred = 0, not_transferred = 0;
  int64_t exit_status = -1;  // -1 until the run's end
};

class RunTable {
 public:
  explicit RunTable(archive_db::ArchiveBackend& backend) : backend_(backend) {}

  // Gives the row the next free number and stores it, in a transaction of its own (outside any unit).
  archive_db::BackendCode Start(RunRow* row);
  // The number the next run would be given, without storing anything (a preview's).
  archive_db::BackendCode NextNumber(int64_t* number);
  // Stores the end time, counts and exit status of a started row.
  archive_db::BackendCode Finish(const RunRow& row);
  // Every row, by number.
  archive_db::BackendCode List(std::vector<RunRow>* rows);
  // The engine's words for the last failure.
  const std::string& error() const { return error_; }

 private:
  archive_db::BackendCode Ensure();
  // Whether the table is there, without making it.
  archive_db::BackendCode Present(bool* present);
  archive_db::BackendCode Failed(archive_db::BackendCode code, const char* what);

  archive_db::ArchiveBackend& backend_;
  bool ready_ = false;
  std::string error_;
};

// The local time now as the run table keeps it.
std::string RunTimeNow();

}  // namespace xfr::archive
