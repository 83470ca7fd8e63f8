// The database side of the installation: the server settings file that the program's database
// connections read, the ODBC driver registration they connect through, and the reference database of
// regions and provinces, kept in SQLite files beside the user data.

#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "archive/db_connection/archive_server.h"
#include "archive/db_connection/cls_accesso_ado.h"
#include "archive/db_connection/connection_string.h"
#include "archive/db_connection/odbc_drivers.h"
#include "archive/db_connection/reference_tables.h"
#include "archive/db_connection/server_config.h"
#include "components/archive_db/backend.h"
#include "components/user_mgmt/user_store.h"
#include "platform/files.h"
#include "platform/ini_document.h"
#include "setup/installation.h"

namespace xfr::setup {
namespace {

// Procedures whose database connections read the settings (ClsAccessoAdo::SetApplication).
constexpr int kConnectionProcedures[] = {kProcedureMasterData, kProcedureReferenceTables};

std::string ServerConfigText(const std::string& database_folder) {
  platform::IniDocument doc = platform::IniDocument::Parse("");
  doc.Set("Instance", "Name", kDefaultInstance);
  doc.Set(kDefaultInstance, "TipoSql", "SQLITE");
  doc.Set(kDefaultInstance, "MachineName", database_folder);
  doc.Set(kDefaultInstance, "SqlUser", "");
  doc.Set(kDefaultInstance, "SqlPwd", "");
  doc.Set(kDefaultInstance, "CodiceStudio", "");
  doc.Set(kDefaultInstance, "DbUnico", "N");
  doc.Set(kDefaultInstance, "IntegratedAuth", "N");
  return doc.Text();
}

// The settings file of a procedure, as its database connection finds it; written when missing.
Status SettingsOfProcedure(Installation& in, usermgmt::UserStore& store, int procedure, ServerConfig* config,
                           std::set<std::string>* seen) {
  std::optional<usermgmt::ProgramEntry> entry = store.ProgramByNumber(static_cast<int16_t>(procedure), 0);
  if (!entry) return Status::Error("the user data has no entry of procedure " + std::to_string(procedure));
  const std::string file = ServerConfigFile(entry->ArchiveDrive + entry->CompletePath);
  std::string host;
  Status status = in.Host(file, &host);
  if (!status.ok()) return status;
  std::string text;
  const bool present = platform::PathExists(host);
  if (in.archive_server) {
    // An archive server asked for on the command line is the office's decision: the settings follow it,
    // keeping the office code of the settings there were.
    if (seen->insert(host).second) {
      std::string before;
      if (present && !platform::ReadWholeFile(host, &before).ok()) before.clear();
      std::optional<std::string> settings = ArchiveServerSettingsText(*in.archive_server, ParseServerConfig(before).CodiceStudio);
      if (!settings) return Status::Error(file + ": the server password is longer than the settings file can hold (15)");
      status = platform::WriteWholeFile(host, *settings);
      if (!status.ok()) return status;
    }
  } else if (present && seen->insert(host).second) {
    in.Kept("server settings " + file);
  } else if (!present) {
    seen->insert(host);
    status = platform::WriteWholeFile(host, ServerConfigText(in.UserDataFolder() + "\\DB"));
    if (!status.ok()) return status;
  }
  status = platform::ReadWholeFile(host, &text);
  if (!status.ok()) return status;
  *config = ParseServerConfig(text);
  return Status::Ok();
}

// The reference tables in the office's database on the archive server, made with it when missing; the
// tables are loaded afresh (they are installation data, not the office's).
Status ServerReferenceTables(Installation& in, const ServerConfig& config) {
  std::optional<ArchiveServer> server = ArchiveServerOf(config, kTaxYear);
  std::unique_ptr<archive_db::ArchiveBackend> backend = archive_db::NewPostgresBackend(server->login);
  if (backend->Open(server->database, true) != archive_db::BackendCode::kOk) {
    return Status::Error("the archive server: " + backend->LastError());
  }
  backend->Close();
  std::string regions, provinces;
  Status status = platform::ReadWholeFile(in.options.data_dir + "/reference/regioni.csv", &regions);
  if (status.ok()) status = platform::ReadWholeFile(in.options.data_dir + "/reference/province.csv", &provinces);
  if (!status.ok()) return status;
  ConnectionTarget target;
  target.engine = kPostgreSql;
  target.server = server->login.host + ";PORT=" + std::to_string(server->login.port);
  target.login = server->login.user;
  target.password = server->login.password;
  target.database = server->database;
  status = LoadReferenceTables(OdbcConnectionString(target, ""), regions, provinces, true);
  if (!status.ok()) {
    return Status::Error("reference tables in " + server->database + " on " + server->login.Shown() + ": " +
                         WithoutPassword(status.message(), server->login.password));
  }
  return Status::Ok();
}

// The reference tables in the SQLite database the settings name; an existing database is kept.
Status ReferenceDatabase(Installation& in, const ServerConfig& config) {
  if (config.TipoSql == kPostgreSql) return ServerReferenceTables(in, config);
  if (config.TipoSql != kSqlite) {
    in.Kept("reference database " + std::string(kReferenceDatabase) + " on the server of the server settings");
    return Status::Ok();
  }
  ConnectionTarget target;
  target.engine = kSqlite;
  target.server = config.MachineName;
  target.database = kReferenceDatabase;
  const std::string file = SqliteDatabaseFile(target);
  std::string host;
  Status status = in.Host(file, &host);
  if (!status.ok()) return status;
  if (platform::FileSize(host) > 0) {
    in.Kept("reference database " + file);
    return Status::Ok();
  }
  std::string folder = host.substr(0, host.rfind('/'));
  std::string regions, provinces;
  status = platform::MakeFolders(folder);
  if (status.ok()) status = platform::ReadWholeFile(in.options.data_dir + "/reference/regioni.csv", &regions);
  if (status.ok()) status = platform::ReadWholeFile(in.options.data_dir + "/reference/province.csv", &provinces);
  // The connection opens a database but never creates one: an empty file is an empty SQLite database.
  if (status.ok()) status = platform::WriteWholeFile(host, "");
  if (!status.ok()) return status;
  status = LoadReferenceTables(OdbcConnectionString(target, host), regions, provinces, false);
  if (!status.ok()) {
    std::remove(host.c_str());  // a half-loaded database would be taken as complete by the next setup
    return Status::Error(file + ": " + status.message());
  }
  return Status::Ok();
}

}  // namespace

Status WriteServerSettings(Installation& in) {
  const std::string registration = OdbcRegistrationFolder(in.env->host().file);
  Status status = platform::MakeFolders(registration);
  if (status.ok()) status = WriteOdbcDriverRegistry(registration);
  if (!status.ok()) return status;
  UseInstallationOdbcDrivers(in.env->host().file);

  std::string users;
  status = in.Host(in.UserDataFolder(), &users);
  usermgmt::UserStore store;
  if (status.ok()) status = store.Open(users);
  if (!status.ok()) return status;
  std::set<std::string> seen;
  std::vector<ServerConfig> configs;
  for (int procedure : kConnectionProcedures) {
    ServerConfig config;
    status = SettingsOfProcedure(in, store, procedure, &config, &seen);
    if (!status.ok()) return status;
    configs.push_back(config);
  }
  // The master data's settings name the archive database; the reference tables' settings hold regions.
  in.server = configs[0];
  return ReferenceDatabase(in, configs[1]);
}

}  // namespace xfr::setup
