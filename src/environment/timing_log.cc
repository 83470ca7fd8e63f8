/*
 * Measures nested steps with a stack of start ticks and writes them as CSV lines. StartTimingLog
 * decides once whether the log is on; BeginTiming pushes an entry, and EndTiming pops it and
 * builds its line. Lines are held in memory until the stack is empty and are then appended to the
 * file together.
 */
#include "environment/timing_log.h"

#include <fstream>

#include "environment/environment.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "environment/time_text.h"
#include "platform/files.h"
#include "platform/process.h"

namespace xfr {
namespace {

// A user name becomes part of a file name: separators would lead elsewhere.
std::string FileNamePart(std::string name) {
  for (char& c : name) {
    if (c == '\\' || c == '/' || c == ':') c = '_';
  }
  return name;
}

}  // namespace

// Hours have no upper wrap, unlike the other parts: 3723004 ms gives "1:2:3:4".
std::string ElapsedText(uint32_t ms) {
  return std::to_string(ms / 3600000) + ":" + std::to_string(ms / 60000 % 60) + ":" + std::to_string(ms / 1000 % 60) +
         ":" + std::to_string(ms % 1000);
}

void TimingLog::StartTimingLog(Environment& env, const RunSettings& settings, const CurrentUser& user,
                               const UserProgram& program) {
  env_ = &env;
  // Entries and lines left from an earlier start are dropped, so they cannot end up in the new
  // file.
  open_.clear();
  lines_.clear();
  active_ = FileExists(env, settings.DataDrive + "\\KORA-STD\\AttivaLog.txt");
  file_.clear();
  if (!active_) return;
  program_key_ = program.Key + program.Year;
  user_name_ = user.Name;
  std::string folder = settings.DataDrive + "\\KORA-STD\\LOG\\" + FileNamePart(program_key_);
  file_ = folder + "\\Log" + ZeroPad(user.Number, 3) + " " + FileNamePart(user.Name) + " " +
          FormatTime(platform::Now(), "dd_MM_yyyy hh_mm_ss") + ".csv";
  std::string host = env.HostPathOrEmpty(folder);
  // The folder is made only when the log is on. A failure is ignored, because a diagnostic log
  // must not stop the run.
  if (!host.empty()) (void)platform::MakeFolders(host);
}

// `skip` must have the same value in the matching EndTiming; otherwise that call would close the
// enclosing entry instead.
void TimingLog::BeginTiming(bool quiet, bool skip) {
  if (!active_ || skip) return;
  if (open_.empty()) lines_.clear();
  open_.push_back({platform::TickCount(), quiet});
}

void TimingLog::EndTiming(const std::string& text, bool quiet, bool skip) {
  (void)quiet;  // the entry's own quiet flag, given when it began, decides
  if (!active_ || skip || open_.empty()) return;
  Entry entry = open_.back();
  size_t depth = open_.size();  // 1 = outermost
  open_.pop_back();
  if (!entry.quiet) {
    std::string line = program_key_;
    // Five nesting columns; deeper entries share the fifth.
    size_t column = depth > 5 ? 5 : depth;
    for (size_t c = 1; c <= 5; ++c) line += ";" + (c == column ? RTrim(text) : std::string());
    // The unsigned difference stays right when the tick counter wraps: from 4294967000 to 200 is
    // 496 ms.
    line += ";" + ElapsedText(platform::TickCount() - entry.start_tick);
    line += ";" + user_name_;
    line += ";" + FormatTime(platform::Now(), "yyyy-MM-dd hh:mm:ss.cc");
    lines_.push_back(line);
  }
  // An outer entry is still open, so its inner lines wait for it.
  if (!open_.empty()) return;
  std::string host = env_ == nullptr ? "" : env_->HostPathOrEmpty(file_);
  if (!host.empty() && !lines_.empty()) {
    // Append mode keeps the earlier nests of the run, and binary mode writes the line ends exactly
    // as given.
    std::ofstream out(host, std::ios::binary | std::ios::app);
    for (const std::string& line : lines_) out << line << "\r\n";
  }
  lines_.clear();
}

}  // namespace xfr
