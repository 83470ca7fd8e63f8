/*
 * Starts other programs through posix_spawnp and finds out how they ended. A program given as a
 * path is first matched to a real file whatever its case, then started with this process's
 * environment. The caller either polls the pid with ChildRunning, which also reaps the child, or
 * uses SpawnDetached, which puts a short-lived process in between so that the caller has no
 * program to reap. Splitting a command line stands apart from the rest.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

extern char** environ;

namespace xfr::platform {

std::string ProgramFile(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  // For "/x" the slash is at 0 and the folder must stay "/", not become empty; a bare name is
  // looked for in ".".
  const std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  for (const std::string& candidate : {name, name + ".EXE"}) {
    const std::string entry = EntryIgnoringCase(folder, candidate);
    if (entry.empty()) continue;
    // Keeps the caller's folder but takes the entry's real spelling: "/p/calc" with a file
    // CALC.EXE gives "/p/CALC.EXE".
    const std::string path = (slash == std::string::npos ? "" : host_path.substr(0, slash + 1)) + entry;
    // A folder with the bare name does not end the search; the name with ".EXE" is still tried.
    if (!IsFolder(path)) return path;
  }
  return "";
}

Status SpawnProcess(const SpawnRequest& request, int* pid) {
  // A name without a folder is PATH's to find; a path names the file the way the suite's programs do.
  std::string program = request.program;
  if (program.find('/') != std::string::npos) {
    const std::string found = ProgramFile(program);
    if (found.empty()) return Status::Error(request.program + ": " + std::strerror(ENOENT));
    program = found;
  }
  std::vector<std::string> args;
  args.push_back(program);
  args.insert(args.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must be complete before this loop and stay
  // unchanged until the spawn call returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!request.working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.working_folder.c_str());
  pid_t child = 0;
  int rc = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Status::Error(request.program + ": " + std::strerror(rc));
  *pid = child;
  return Status::Ok();
}

bool ChildRunning(int pid, int* exit_status) {
  int status = 0;
  pid_t done = waitpid(pid, &status, WNOHANG);
  if (done == 0) return true;
  // -1 stands for a child ended by a signal, or a pid that waitpid cannot report, such as one
  // already reaped.
  if (exit_status != nullptr) *exit_status = done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

Status SpawnDetached(const SpawnRequest& request) {
  // An intermediate child starts the program in a new session and ends at once; the program is then
  // adopted by init, and its start failure comes back as the intermediate's exit status.
  pid_t middle = fork();
  if (middle < 0) return Status::Error(request.program + ": " + std::strerror(errno));
  if (middle == 0) {
    setsid();
    int pid = 0;
    // _exit leaves the stdio buffers and exit handlers copied from the parent alone; exit() would
    // flush and run them a second time.
    _exit(SpawnProcess(request, &pid).ok() ? 0 : 127);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Status::Error(request.program + ": programma non avviato");
  }
  return Status::Ok();
}

std::vector<std::string> SplitCommandLine(std::string_view command) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false, any = false;
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (c == '"') {
      if (quoted && i + 1 < command.size() && command[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      // Set for the quotes themselves, so that "" yields an empty argument instead of vanishing.
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) parts.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) parts.push_back(current);
  return parts;
}

}  // namespace xfr::platform
