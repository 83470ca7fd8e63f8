#pragma once
// Starting another program of the suite and opening a document with the desktop's "open" action.

#include <string>

#include "environment/timing_log.h"
#include "environment/user_management_link.h"

namespace xfr {

class Environment;

// What the archive component does around a launch, so that the other program sees this one's pending
// updates and this one reads what the other changed. Optional: nothing happens without it.
class ArchiveRefresh {
 public:
  virtual ~ArchiveRefresh() = default;
  virtual void ExecuteUpdateQuery() = 0;
  virtual void ClearCache() = 0;
};

struct LaunchServices {
  Environment& env;
  TimingLog& timing;
  UserManagementLink* users = nullptr;  // for the current program's file name
  ArchiveRefresh* archive = nullptr;
};

// Starts the command and, when `wait`, waits for its end (polling every 250 ms). A command without blanks
// is the program; one with blanks is split as a command line. A program named by a Windows-form path is
// found through the drive map, by its name or that with ".EXE", whatever the case. The working folder is the current directory. There are no windows here,
// so `title` and `minimised` only reach the timing log. When the program cannot be started, the box
// "Impossibile eseguire " + command is shown.
void LaunchProgram(LaunchServices& services, const std::string& command, const std::string& title, bool minimised,
                   bool wait);

// Whether LaunchProgram finds a program at the Windows-form path: the file it would start (see
// platform::ProgramFile) exists, so that a check of a program and its start agree.
bool ProgramFileExists(Environment& env, const std::string& windows_path);

// Opens a host file with the host settings' open command (xdg-open by default), detached; a missing file
// does nothing; a failure shows message 95190.
void OpenDocument(Environment& env, const std::string& host_path);

}  // namespace xfr
