#pragma once
// The host settings file: how the Windows-form paths of the program reach this machine's folders, and the
// few system facts (default printer, current directory, registry store, message log and answers) that a
// desktop would otherwise provide.

#include <map>
#include <optional>
#include <string>

#include "platform/drive_map.h"
#include "platform/status.h"

namespace xfr::platform {

inline constexpr int kDefaultArchiveWorkers = 4;
inline constexpr int kMostArchiveWorkers = 16;
inline constexpr int kDefaultFailuresToStop = 20;
inline constexpr int kMostFailuresToStop = 100000;
inline constexpr int kDefaultKeepRuns = 10;
inline constexpr int kMostKeepRuns = 1000;

struct HostSettings {
  std::string file;  // host path of the settings file itself
  DriveMap drives;
  std::optional<std::string> default_printer;  // [System] DefaultPrinter; absent or empty: none
  std::string current_directory;               // Windows form
  std::string registry_file;                   // host path of the registry store
  std::string message_log;                     // host path; empty: no log
  std::string open_command;                    // [System] OpenCommand; empty: xdg-open
  std::map<long, int> answers;                 // [Messages] Answer.<number>=<answer code>
  // [Archive] Workers: how many input records of different returns a run on a database server works at
  // once, each on a connection of its own (1: one at a time). An embedded archive takes one writer only.
  int archive_workers = kDefaultArchiveWorkers;
  // [Archive] FailuresToStop: after this many records in a row that the archive refused with the same
  // error, the run stops (the archive is gone, read-only or held; the rest would fail the same way).
  int failures_to_stop = kDefaultFailuresToStop;
  // [Archive] KeepRuns: how many of the latest runs keep what their undo needs and their history files.
  int keep_runs = kDefaultKeepRuns;
  // [Archive] BackupBeforeRun=yes: a copy of the SQLite archive and of its mark folder is made before each
  // run's first record, into ARCHIVI\BACKUP\<run number>, for the same runs.
  bool backup_before_run = false;
};

// The settings file to read: $XFRCONT_HOST, else $XDG_CONFIG_HOME/xfrcont/host.ini (or ~/.config/...),
// else /etc/xfrcont/host.ini.
std::string HostSettingsPath();

// Reads and checks the settings file. Relative host paths in it are taken from the file's own folder.
Status LoadHostSettings(const std::string& file, HostSettings* out);

}  // namespace xfr::platform
