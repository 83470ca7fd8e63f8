/*
 * Starts other programs and opens documents by turning a command text into a spawn request.
 * LaunchProgram completes the name of the current program with the current directory, splits the
 * arguments off, maps a drive path to the host and then spawns. The archive's updates go out
 * before the start and its cache is dropped after it, with the timing entry around the whole.
 * Failures end in a message box and are not returned to the caller.
 */
#include "environment/launch.h"

#include <chrono>
#include <thread>

#include "environment/environment.h"
#include "environment/messages.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/spawn.h"

namespace xfr {
namespace {

// An empty prefix matches nothing; otherwise a program entry without a file name would claim every
// command.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return !prefix.empty() && text.size() >= prefix.size() &&
         platform::UpperCp1252(text.substr(0, prefix.size())) == platform::UpperCp1252(prefix);
}

bool IsWindowsPath(const std::string& path) {
  return path.size() >= 2 && path[1] == ':';
}

}  // namespace

void LaunchProgram(LaunchServices& services, const std::string& command, const std::string& title, bool minimised,
                   bool wait) {
  (void)minimised;
  Environment& env = services.env;
  services.timing.BeginTiming(false, false);

  std::string line = command;
  const std::string& current = env.host().current_directory;
  if (!StartsWithNoCase(line, "RadaDavaDovivivi.exe") && services.users != nullptr) {
    std::optional<UserProgram> program = services.users->CurrentProgram();
    if (program && StartsWithNoCase(line, program->FileName)) {
      // With current directory "C:\STUDIO" and file name "ABC.EXE", the command "abc.exe 5"
      // becomes "C:\STUDIO\abc.exe 5".
      line = current + (current.empty() || current.back() == '\\' ? "" : "\\") + line;
    }
  }
  platform::SpawnRequest request;
  if (line.find(' ') == std::string::npos) {
    request.program = line;
  } else {
    std::vector<std::string> parts = platform::SplitCommandLine(line);
    if (!parts.empty()) {
      request.program = parts.front();
      request.arguments.assign(parts.begin() + 1, parts.end());
    }
  }
  bool created = !request.program.empty();
  // Names without a drive go on untranslated; an unmapped drive counts as a failed start.
  if (created && IsWindowsPath(request.program)) created = env.ToHost(request.program, &request.program).ok();
  request.working_folder = env.HostPathOrEmpty(current);

  // Must come before the spawn, or the other program could read the archive without these updates.
  if (services.archive != nullptr) services.archive->ExecuteUpdateQuery();
  if (created && wait) {
    int pid = 0;
    created = platform::SpawnProcess(request, &pid).ok();
    while (created && platform::ChildRunning(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  } else if (created) {
    created = platform::SpawnDetached(request).ok();  // runs on its own, never left as a zombie
  }
  if (created) {
    // After a waited run this follows the child's end, so later reads fetch what it changed.
    if (services.archive != nullptr) services.archive->ClearCache();
  } else {
    env.box().Show("Impossibile eseguire " + command, kStyleOk, 0);
  }
  services.timing.EndTiming("ESECUZIONE " + command + "  [" + title + "]", false, false);
}

bool ProgramFileExists(Environment& env, const std::string& windows_path) {
  const std::string host = env.HostPathOrEmpty(windows_path);
  return !host.empty() && !platform::ProgramFile(host).empty();
}

void OpenDocument(Environment& env, const std::string& host_path) {
  if (!platform::PathExists(host_path)) return;
  const std::string& configured = env.host().open_command;
  std::vector<std::string> parts = platform::SplitCommandLine(configured.empty() ? "xdg-open" : configured);
  platform::SpawnRequest request;
  if (!parts.empty()) {
    request.program = parts.front();
    request.arguments.assign(parts.begin() + 1, parts.end());
  }
  // Added after the split, so a path with blanks stays one argument.
  request.arguments.push_back(host_path);
  if (request.program.empty() || !platform::SpawnDetached(request).ok()) ShowMessage(env, 95190, host_path);
}

}  // namespace xfr
