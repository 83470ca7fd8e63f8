#pragma once
// Starting other programs: a child that the caller waits for, or one left to run on its own.

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace xfr::platform {

struct SpawnRequest {
  std::string program;                 // a path (see ProgramFile), or a name looked up in PATH
  std::vector<std::string> arguments;  // without the program itself
  std::string working_folder;          // host path; empty: this process's
};

// The file that a program's host path starts, found as Windows finds it: the path's last part as written,
// else that part with ".EXE", each whatever its case (the suite's programs are copied from Windows
// installations, "CALC.EXE" or "calc.exe"). Empty when neither names a file.
std::string ProgramFile(const std::string& host_path);

// Starts the program (a path given is started as ProgramFile finds it); its process id goes to `pid`. The error names the program and the reason.
Status SpawnProcess(const SpawnRequest& request, int* pid);
// True while the child runs; once it has ended it is reaped and its exit status stored.
bool ChildRunning(int pid, int* exit_status = nullptr);
// Starts the program detached from this process (its own session, never left as a zombie). The error
// names the program when it could not be started.
Status SpawnDetached(const SpawnRequest& request);

// Splits a command line as a Windows command line is split: blanks separate, double quotes group (and
// are removed), a doubled quote inside quotes is one quote.
std::vector<std::string> SplitCommandLine(std::string_view command);

}  // namespace xfr::platform
