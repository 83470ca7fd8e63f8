#pragma once
// Where the server settings put the tax-return archive: on a PostgreSQL server (TipoSql=POSTGRESQL) or,
// for every other engine, in its SQLite file beside the archives.

#include <optional>
#include <string>

#include "archive/db_connection/server_config.h"
#include "components/archive_db/backend.h"

namespace xfr {

struct ArchiveServer {
  archive_db::ServerLogin login;  // host and port from MachineName ("host" or "host;PORT=n"), SqlUser, SqlPwd
  std::string database;           // the office's database on the server (see ServerDatabaseName)
};

// The office's database on the server: "CBSTUDIO-" + the office code (CodiceStudio).
std::string ServerDatabaseName(const std::string& codice_studio);

// The schema of the office's database that holds one tax year's archive: years stay apart as their
// folders do on disk.
std::string ArchiveSchema(const std::string& tax_year);

// The archive's server for PostgreSQL settings; nothing for any other engine.
std::optional<ArchiveServer> ArchiveServerOf(const ServerConfig& config, const std::string& tax_year);

// The settings file's text for an archive on a server: the keys the database connections read, the
// password encoded as the suite stores it. Nothing when the password is too long for that encoding.
std::optional<std::string> ArchiveServerSettingsText(const ArchiveServer& server, const std::string& codice_studio);

}  // namespace xfr
