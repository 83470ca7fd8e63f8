#pragma once
// One database connection to the suite's servers: reads "ServerConfig.ini", builds the connection string
// for the configured engine, and runs queries that come back as disconnected record sets. The connection
// is opened and closed around each query.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/db_connection/archive_server.h"
#include "archive/db_connection/connection_string.h"
#include "archive/db_connection/record_set.h"
#include "environment/user_management_link.h"

namespace xfr {

class Environment;

// Procedures whose databases the program reads.
inline constexpr int kProcedureMasterData = 26;
inline constexpr int kProcedureReferenceTables = 37;
inline constexpr const char* kReferenceDatabase = "FNBD2004TAB";

class ClsAccessoAdo {
 public:
  ClsAccessoAdo(Environment& env, UserManagementLink& users) : env_(env), users_(users) {}

  // Records the procedure, marks the connection configured, takes the program name that user management
  // gives for it and builds the connection string (no catalog).
  void SetApplication(int enumProcedura, int enumProceduraAnno);

  int TipoSql() const { return tipo_sql_; }
  bool DbUnico() const { return db_unico_; }
  const std::string& CodiceStudio() const { return codice_studio_; }
  // The archive's server when the settings name PostgreSQL; nothing for the archive in its SQLite file.
  const std::optional<ArchiveServer>& ArchiveServerSettings() const { return archive_server_; }
  // The value of an empty date field: 30 December 1899, day 0 of the date scale.
  static constexpr const char* NullDate = "1899-12-30 00:00:00";
  // Connections live only inside EseguiQuery.
  bool ConnectionOpen() const { return false; }

  // Runs the query with the text parameters bound in order. Nothing when the connection is not usable or
  // the query fails (the failure is shown as a message, the connection string without its password).
  std::optional<DisconnectedRecordSet> EseguiQuery(const std::string& strQuery, bool bolReplaceNull,
                                                   const std::string& strInitialCatalog = "",
                                                   const std::vector<std::string>& parameters = {});

  // "[" + database + "].." + table for SQL Server without DbUnico; the table alone otherwise.
  std::string PrepareTable(std::string_view strDatabase, std::string_view strTable) const;

  // The connection string as it is shown: without any password.
  std::string ShownConnectionString() const;
  const std::string& ProgramName() const { return program_name_; }

 private:
  void BuildConnectionString(const std::string& catalog);
  void ReplaceNulls(DisconnectedRecordSet* records);

  Environment& env_;
  UserManagementLink& users_;
  bool configured_ = false;
  bool built_ = false;
  int procedure_ = 0;
  int procedure_year_ = 0;
  std::string program_name_;
  ConnectionTarget target_;
  std::string connection_string_;
  int tipo_sql_ = kSqlServer;
  bool db_unico_ = false;
  std::string codice_studio_;
  std::optional<ArchiveServer> archive_server_;
};

}  // namespace xfr
