#pragma once
// xfrcont-setup: lays out a complete installation under one host folder: the three drive folders, the
// host settings and registry, the program folder with the definitions and catalogues, the archive
// folders, the user-management data, the server settings with the reference database, and an archive
// database with its tables and its settings record. Every file is written by the program's own code, so
// the installation is exactly what the program reads.

#include <string>
#include <vector>

#include "platform/status.h"

namespace xfr::setup {

struct SetupOptions {
  std::string dir;            // host folder of the installation
  bool force = false;         // lay out again over an existing installation (its data is kept)
  std::string data_dir;       // the installation data (definitions, catalogues, reference lists)
  std::string program;        // the xfrcont the printed run line names; empty: the one of this build
  std::string password_file;  // first line: the password of user 1; empty: a random one is made
  std::string open_command;   // [System] OpenCommand of the host settings; empty: left out
  // The archive on a PostgreSQL server: "HOST[:PORT]" (empty: the archive stays in its SQLite file), the
  // login, and the file whose first line is its password. The server settings are written for it (an
  // existing settings file is replaced) and the archive's database, schema and tables are made there.
  std::string archive_server;
  std::string archive_user;
  std::string archive_password_file;
};

struct SetupResult {
  // The random password of user 1 when one was made; shown once by the caller, never written anywhere.
  std::string generated_password;
  // What an earlier installation kept (an existing archive, user data, settings files).
  std::vector<std::string> kept;
  // The two shell lines that run a transfer on the installation.
  std::vector<std::string> run_lines;
};

// Lays out the installation. Without `force` a folder that already holds anything is refused untouched.
// With it, program files are written again and whatever is missing is added, but an archive database,
// mark files, the user data and the settings files already there are never replaced.
Status CreateInstallation(const SetupOptions& options, SetupResult* result = nullptr);

// The user of the installation and the program it is enabled for.
inline constexpr int kSetupUserNumber = 1;
inline constexpr const char* kSetupUserName = "ADMIN";

}  // namespace xfr::setup
