#pragma once
// The installation being laid out: where everything goes, in the program's Windows-form paths, and the
// steps that write it. Each step reuses the program's own writer of its format.

#include <memory>
#include <string>

#include <optional>

#include "archive/db_connection/archive_server.h"
#include "archive/db_connection/server_config.h"
#include "environment/environment.h"
#include "environment/run_context.h"
#include "platform/status.h"
#include "setup/setup.h"

namespace xfr::setup {

// Drives of the installation and the folders under DIR they are mapped to.
inline constexpr const char* kProgramDrive = "C:";
inline constexpr const char* kDataDrive = "D:";
inline constexpr const char* kInputDrive = "E:";
inline constexpr const char* kRootFolder = "STUDIO";
inline constexpr const char* kInputFolder = "\\EXPORT\\";
inline constexpr const char* kArchiveNumber = "001";

struct Installation {
  Installation(const SetupOptions& o, SetupResult& r) : options(o), result(r) {}

  const SetupOptions& options;
  SetupResult& result;
  std::string host_dir;              // DIR, absolute
  std::unique_ptr<Environment> env;  // over DIR/host.ini, once it is written
  RunSettings settings;              // drives and paths of the installation
  ServerConfig server;               // the server settings as they stand after the setup
  std::string password;              // of user 1, from --password-file; empty: made when needed
  std::optional<ArchiveServer> archive_server;  // from --archive-server, its login and password

  // The host path of a Windows-form path of the installation.
  Status Host(const std::string& windows_path, std::string* host_path) const;
  bool Exists(const std::string& windows_path) const;
  void Kept(const std::string& what) { result.kept.push_back(what); }

  // The program folder (definitions, catalogues) and the folder of the user-management data.
  std::string ProgramFolder() const { return settings.ProgramDrive + settings.BasePath; }
  std::string UserDataFolder() const { return settings.DataDrive + "\\" + settings.RootFolder; }
  std::string CurrentDirectory() const { return ProgramFolder(); }
};

// DIR/host.ini (when missing), then the environment over it; the registry's root folder; the folders.
Status WriteHostSettings(Installation& in);
Status WriteRootFolder(Installation& in);
Status MakeInstallationFolders(Installation& in);
// The compiled definition sets, MESSAGGI.XML and TABTRAK.XML in the program folder (always refreshed).
Status WriteProgramFiles(Installation& in);
// FLAGCONV.TXT in the archive folder and DrvUte.ini for a start by user number (when missing).
Status WriteStartFiles(Installation& in);
// Users, their rights and the program entries (when the store is new).
Status WriteUserData(Installation& in);
// ServerConfig.ini (when missing), the ODBC driver registration, the reference database (when missing).
Status WriteServerSettings(Installation& in);
// The archive database with every file of set "740" and the table-070 settings record (added when absent).
Status CreateArchiveDatabase(Installation& in);

// A text as one shell word: single-quoted, an inner quote written as '\''.
std::string ShellWord(const std::string& text);

}  // namespace xfr::setup
