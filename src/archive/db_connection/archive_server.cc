/*
 * Translates between the shared server settings and the PostgreSQL login, database and schema of
 * the archive. ArchiveServerOf reads parsed settings in one direction, and
 * ArchiveServerSettingsText writes the same keys back in the other. The office code selects the
 * database and the tax year selects the schema inside it.
 */
#include "archive/db_connection/archive_server.h"

#include <cstdlib>

#include "environment/text.h"
#include "platform/codepage.h"
#include "platform/ini_document.h"

namespace xfr {

namespace {

constexpr int kPostgresPort = 5432;

}  // namespace

std::string ServerDatabaseName(const std::string& codice_studio) {
  return "CBSTUDIO-" + codice_studio;
}

std::string ArchiveSchema(const std::string& tax_year) {
  return "a740_" + tax_year;
}

std::optional<ArchiveServer> ArchiveServerOf(const ServerConfig& config, const std::string& tax_year) {
  if (config.TipoSql != kPostgreSql) return std::nullopt;
  ArchiveServer server;
  std::string machine = config.MachineName;
  const std::string upper = platform::UpperCp1252(machine);
  server.login.port = kPostgresPort;
  // The search runs on the uppercase copy, so ";port=" matches too, and the position is then used
  // on the original text. "db1;PORT=5433" matches at 3, the number starts at 3 + 6 = 9, and the
  // host becomes "db1".
  size_t at = upper.find(";PORT=");
  if (at != std::string::npos) {
    const std::string port = machine.substr(at + 6);
    server.login.port = std::atoi(port.c_str());
    machine = machine.substr(0, at);
  }
  server.login.host = machine;
  server.login.user = config.SqlUser;
  server.login.password = config.SqlPwd;
  server.login.schema = ArchiveSchema(tax_year);
  server.database = ServerDatabaseName(config.CodiceStudio);
  return server;
}

std::optional<std::string> ArchiveServerSettingsText(const ArchiveServer& server, const std::string& codice_studio) {
  std::optional<std::string> password = EncodeSetting(server.login.password);
  std::optional<std::string> code = EncodeSetting(codice_studio);
  // The office code is encoded like the password, so either one being too long for the stored form
  // yields no text.
  if (!password || !code) return std::nullopt;
  platform::IniDocument doc = platform::IniDocument::Parse("");
  doc.Set("Instance", "Name", kDefaultInstance);
  doc.Set(kDefaultInstance, "TipoSql", "POSTGRESQL");
  doc.Set(kDefaultInstance, "MachineName", server.login.host + ";PORT=" + std::to_string(server.login.port));
  doc.Set(kDefaultInstance, "SqlUser", server.login.user);
  doc.Set(kDefaultInstance, "SqlPwd", *password);
  doc.Set(kDefaultInstance, "CodiceStudio", *code);
  doc.Set(kDefaultInstance, "DbUnico", "N");
  doc.Set(kDefaultInstance, "IntegratedAuth", "N");
  return doc.Text();
}

}  // namespace xfr
