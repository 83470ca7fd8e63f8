#pragma once
// The diagnostic timing log: when the installation holds the marker file "AttivaLog.txt", timed steps
// are written to one CSV file per run. Entries nest; the lines of a nest are written together when its
// outermost entry ends, the inner ones first.

#include <cstdint>
#include <string>
#include <vector>

#include "environment/run_context.h"
#include "environment/user_management_link.h"

namespace xfr {

class Environment;

class TimingLog {
 public:
  // Evaluates the switch (DataDrive + "\KORA-STD\AttivaLog.txt") and names the log file.
  void StartTimingLog(Environment& env, const RunSettings& settings, const CurrentUser& user,
                      const UserProgram& program);
  // Opens one more entry unless the log is off or `skip`.
  void BeginTiming(bool quiet, bool skip);
  // Closes the innermost entry with its text; a quiet entry leaves no line.
  void EndTiming(const std::string& text, bool quiet, bool skip);

  bool active() const { return active_; }
  // Windows-form path of the run's log file (empty while off).
  const std::string& file() const { return file_; }

 private:
  struct Entry {
    uint32_t start_tick;
    bool quiet;
  };
  Environment* env_ = nullptr;
  bool active_ = false;
  std::string file_;
  std::string program_key_;
  std::string user_name_;
  std::vector<Entry> open_;
  std::vector<std::string> lines_;
};

// The elapsed time of a log line: hours:minutes:seconds:milliseconds, without leading zeros.
std::string ElapsedText(uint32_t milliseconds);

}  // namespace xfr
