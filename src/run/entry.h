#pragma once
// The program entry: single instance, default printer, host form, driver, exit sequence.

#include <string>

namespace xfr {

class Environment;
struct Transfer;

// Exit statuses of xfrcont.
enum ExitStatus {
  kExitCompleted = 0,     // the run went to its end, or a second instance ended silently
  kExitStoppedEarly = 1,  // ended early through a message (no installation, no printer, refused start)
  // 2 (kExitFatal): a fatal message ended the run through the fatal shutdown
  kExitHostSettings = 3,  // the host settings file is unusable
  kExitReportIncomplete = 4,  // the run went to its end, but its report could not be written whole
  kExitRecordsNotStored = 5,  // the run went to its end, but the archive refused to store some records
  kExitNoExport = 6,          // the export folder cannot be reached or holds none of the input files
  kExitNoSuchArchive = 7,     // the archive number names no archive of the database; nothing was done
  kExitWorkFilesRefused = 8,  // the report or the change list cannot be created; nothing was done
};

// The body of the run after the entry's own checks; answers whether it went to its end. Its first step
// builds the run settings.
bool RunDriver(Transfer& transfer, const std::string& argument_string);

// The exit status of a run whose driver answered `completed`.
int ExitStatusOf(const Transfer& transfer, bool completed);

// Runs the program with the process's argument string; answers the exit status.
int ProgramEntry(Environment& env, const std::string& argument_string);

}  // namespace xfr
