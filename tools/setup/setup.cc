#include "setup/setup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "archive/db_connection/server_config.h"
#include "platform/files.h"
#include "platform/ini_document.h"
#include "run/run_settings.h"
#include "setup/installation.h"

#ifndef XFRCONT_PROGRAM
#define XFRCONT_PROGRAM "xfrcont"
#endif

namespace xfr::setup {
namespace {

// The command line of a transfer on the installation: the input folder of drive E:, archive 1, the RF
// option, the report printed, no tax-calculation link, user 1 (a start by number), locks taken.
std::string TransferCommandLine() {
  return std::string(1, kProgramDrive[0]) + " " + kDataDrive[0] + " " + kInputDrive + kInputFolder + " 1 1 1 0 " +
         std::to_string(kSetupUserNumber) + " 0";
}

Status ReadPasswordFile(const std::string& file, std::string* password) {
  std::string text;
  Status status = platform::ReadWholeFile(file, &text);
  if (!status.ok()) return status;
  *password = text.substr(0, text.find_first_of("\r\n"));
  if (password->empty()) return Status::Error(file + ": the first line holds no password");
  return Status::Ok();
}

// The server of --archive-server: "HOST" or "HOST:PORT", a login and its password's file.
Status ReadArchiveServer(const SetupOptions& options, std::optional<ArchiveServer>* server) {
  ArchiveServer place;
  std::string host = options.archive_server;
  size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) == 0 || std::stoi(port) > 65535) {
      return Status::Error("--archive-server " + host + ": \"" + port + "\" is not a port number");
    }
    place.login.port = std::stoi(port);
    host = host.substr(0, colon);
  }
  // The host goes into the settings file and a connection string: nothing there may end or open a value.
  if (host.empty() || host.find_first_of(";{}=[] \t\r\n") != std::string::npos) {
    return Status::Error("--archive-server: \"" + host + "\" is not a host name or address");
  }
  if (options.archive_user.empty() || options.archive_user.find_first_of(";{}=\r\n") != std::string::npos) {
    return Status::Error("--archive-user: a login without ; { } = is needed with --archive-server");
  }
  if (options.archive_password_file.empty()) return Status::Error("--archive-password-file is needed with --archive-server");
  place.login.host = host;
  place.login.user = options.archive_user;
  Status status = ReadPasswordFile(options.archive_password_file, &place.login.password);
  if (!status.ok()) return status;
  // Known now, not after half the installation is laid out: the settings file stores the password in a
  // form that holds a limited number of characters.
  if (!EncodeSetting(place.login.password)) {
    return Status::Error(options.archive_password_file + ": the server password has " +
                         std::to_string(place.login.password.size()) + " characters; the server settings file " +
                         "(ServerConfig.ini) holds at most " + std::to_string(kLongestSetting) +
                         ": give the login a shorter one");
  }
  *server = place;
  return Status::Ok();
}

// The installation data the setup copies and compiles, checked before anything is written.
Status CheckDataFolder(const std::string& data) {
  for (const char* part : {"definitions/740", "definitions/TCO", "messages/MESSAGGI.XML", "fields/TABTRAK.XML",
                           "reference/regioni.csv", "reference/province.csv"}) {
    if (!platform::PathExists(data + "/" + part)) {
      return Status::Error(data + "/" + part + ": missing from the installation data (--data)");
    }
  }
  return Status::Ok();
}

// A folder that already holds anything is somebody's data: it is laid out over only when asked to.
Status CheckTarget(const SetupOptions& options, const std::string& dir) {
  if (!platform::PathExists(dir)) return Status::Ok();
  if (!platform::IsFolder(dir)) return Status::Error(dir + " is not a folder");
  if (platform::ListFolder(dir).empty() || options.force) return Status::Ok();
  return Status::Error(dir +
                       " already holds files; nothing was changed. With --force the installation is laid out "
                       "again: program files are refreshed and what is missing is added, while archives, mark "
                       "files, user data and settings files stay as they are");
}

// What a failed setup leaves of a folder it found missing or empty: nothing, so that a second try starts as
// the first did (and is not refused as an occupied folder). Over an existing installation (--force) the
// files already refreshed stay, as a complete --force would have left them.
void RemoveLaidOut(const std::string& dir, bool existed) {
  std::error_code ignored;
  if (!existed) {
    std::filesystem::remove_all(dir, ignored);
    return;
  }
  for (const std::string& name : platform::ListFolder(dir)) std::filesystem::remove_all(dir + "/" + name, ignored);
}

// A field with anything but letters and digits is quoted, so that the shell passes it as it stands.
std::string ShellField(const std::string& field) {
  for (char c : field) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return ShellWord(field);
  }
  return field;
}

std::vector<std::string> RunLines(const Installation& in) {
  std::string command = ShellWord(in.options.program.empty() ? XFRCONT_PROGRAM : in.options.program);
  const std::string fields = TransferCommandLine();
  for (size_t start = 0; start <= fields.size();) {
    size_t end = std::min(fields.find(' ', start), fields.size());
    command += " " + ShellField(fields.substr(start, end - start));
    start = end + 1;
  }
  return {"export XFRCONT_HOST=" + ShellWord(in.env->host().file), command};
}

}  // namespace

Status CreateInstallation(const SetupOptions& options, SetupResult* result) {
  SetupResult discarded;
  SetupResult& out = result != nullptr ? *result : discarded;
  out = SetupResult{};
  if (options.dir.empty()) return Status::Error("no installation folder given");
  if (options.data_dir.empty()) return Status::Error("no data folder given");

  Installation in(options, out);
  std::error_code error;
  in.host_dir = std::filesystem::absolute(options.dir, error).lexically_normal().string();
  while (in.host_dir.size() > 1 && in.host_dir.back() == '/') in.host_dir.pop_back();
  if (error) return Status::Error(options.dir + ": " + error.message());
  Status status = CheckTarget(options, in.host_dir);
  if (status.ok()) status = CheckDataFolder(options.data_dir);
  if (status.ok() && !options.password_file.empty()) status = ReadPasswordFile(options.password_file, &in.password);
  if (status.ok() && !options.archive_server.empty()) status = ReadArchiveServer(options, &in.archive_server);
  if (!status.ok()) return status;
  const bool existed = platform::PathExists(in.host_dir);
  const bool fresh = !existed || platform::ListFolder(in.host_dir).empty();
  status = platform::MakeFolders(in.host_dir);
  if (!status.ok()) return status;

  DeriveFieldSettings(TransferCommandLine(), &in.settings);
  BuildPaths(kRootFolder, &in.settings);
  for (Status (*step)(Installation&) : {WriteHostSettings, WriteRootFolder, MakeInstallationFolders,
                                        WriteProgramFiles, WriteStartFiles, WriteUserData, WriteServerSettings,
                                        CreateArchiveDatabase}) {
    status = step(in);
    if (status.ok()) continue;
    if (!fresh) return status;
    in.env.reset();  // its files are closed before the folder goes
    RemoveLaidOut(in.host_dir, existed);
    out = SetupResult{};
    return Status::Error(status.message() + "; nothing was laid out in " + in.host_dir);
  }
  out.run_lines = RunLines(in);
  return Status::Ok();
}

}  // namespace xfr::setup
