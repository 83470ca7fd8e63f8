// xfrcont-setup DIR [--force] [--data DATA_DIR] [--password-file FILE] [--open-command COMMAND]
//               [--archive-server HOST[:PORT] --archive-user USER --archive-password-file FILE]
// Lays out a complete installation under DIR and prints how to run a transfer on it.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "environment/program_options.h"
#include "platform/installed_paths.h"
#include "setup/setup.h"

namespace {

// An installed tree carries its data and its xfrcont beside the tool; the build folder has neither and
// uses the source tree's data and the xfrcont of its build.
std::string DefaultDataFolder() {
  return xfr::platform::InstalledOr("", XFRCONT_DEFAULT_DATA);
}

// snprintf stops at the buffer's 2047 characters and still ends the text, so a very long default
// data path costs the last lines of the help rather than overrunning. The two arguments fill %s
// and %d in that order.
std::string UsageText() {
  char text[2048];
  std::snprintf(text, sizeof text,
                "usage: xfrcont-setup DIR [--force] [--data DATA_DIR] [--password-file FILE] [--open-command CMD]\n"
                "                     [--archive-server HOST[:PORT] --archive-user USER --archive-password-file FILE]\n"
                "  --force          lay out again over an existing installation; its archives, mark files,\n"
                "                   user data and settings files are kept\n"
                "  --data           the installation data (default %s)\n"
                "  --password-file  first line: the password of user %d (default: a random one, shown once)\n"
                "  --open-command   the program that opens the printed report (default xdg-open)\n"
                "  --archive-server the archive on a PostgreSQL server (port 5432 by default): the server\n"
                "                   settings are written for it and its database and tables made there\n"
                "  --archive-user, --archive-password-file  the server's login, and a file whose first line\n"
                "                   is its password (at most 15 characters)\n",
                DefaultDataFolder().c_str(), xfr::setup::kSetupUserNumber);
  return text;
}

// Returns the exit code instead of exiting, so main can end with "return Usage()".
int Usage() {
  std::fputs(UsageText().c_str(), stderr);
  return xfr::kExitUsage;
}

}  // namespace

// Exits with 0 after a complete setup, 1 when CreateInstallation fails, and kExitUsage for a
// command line it cannot read.
int main(int argc, char** argv) {
  xfr::setup::SetupOptions options;
  // Defaults go in before the arguments are read, so that --data can replace this one.
  options.data_dir = DefaultDataFolder();
  // When this stays empty, RunLines in setup.cc names XFRCONT_PROGRAM instead.
  options.program = xfr::platform::SiblingProgramOr("xfrcont", "");
  std::vector<std::string> args(argv + 1, argv + argc);
  // Runs ahead of the loop below, which would reject such an option as unknown, and before DIR is
  // required.
  if (auto answered = xfr::AnswerStandardOptions(args, "xfrcont-setup", UsageText(), std::cout)) return *answered;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--force") {
      options.force = true;
    } else if ((arg == "--data" || arg == "--password-file" || arg == "--open-command" || arg == "--archive-server" ||
                arg == "--archive-user" || arg == "--archive-password-file") &&
               i + 1 < argc) {
      // Bound to the field the option fills, so an option given twice keeps its last value.
      std::string& value = arg == "--data"                    ? options.data_dir
                           : arg == "--password-file"         ? options.password_file
                           : arg == "--archive-server"        ? options.archive_server
                           : arg == "--archive-user"          ? options.archive_user
                           : arg == "--archive-password-file" ? options.archive_password_file
                                                              : options.open_command;
      // Takes the next argument whatever it looks like: "--data --force" sets the data folder to
      // "--force". An option that ends the command line has no value, fails the i + 1 < argc test
      // and ends in Usage().
      value = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options.dir.empty()) {
      // Only the first plain word becomes DIR; a second one, or an empty argument, ends in
      // Usage().
      options.dir = arg;
    } else {
      return Usage();
    }
  }
  if (options.dir.empty()) return Usage();

  xfr::setup::SetupResult result;
  xfr::Status status = xfr::setup::CreateInstallation(options, &result);
  if (!status.ok()) {
    std::fprintf(stderr, "xfrcont-setup: %s\n", status.message().c_str());
    return 1;
  }
  std::printf("Installation laid out in %s\n", options.dir.c_str());
  for (const std::string& kept : result.kept) std::printf("  kept: %s\n", kept.c_str());
  // Empty when --password-file was given, and also when --force found existing user data, since
  // WriteUserData then leaves before making a password.
  if (!result.generated_password.empty()) {
    std::printf("User %d (%s), password: %s\n  (shown only now; change it with xfrcont-users set-password %d)\n",
                xfr::setup::kSetupUserNumber, xfr::setup::kSetupUserName, result.generated_password.c_str(),
                xfr::setup::kSetupUserNumber);
  }
  // The folder is spelled out here, so it has to change together with kInputDrive and kInputFolder
  // in installation.h.
  std::printf("To run a transfer of the files in %s/e/EXPORT:\n", options.dir.c_str());
  // Printed in order, because the export of XFRCONT_HOST has to come before the command. RunLines
  // has already quoted both for the shell.
  for (const std::string& line : result.run_lines) std::printf("  %s\n", line.c_str());
  return 0;
}
