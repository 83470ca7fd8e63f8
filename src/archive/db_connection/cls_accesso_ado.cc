/*
 * Connects one procedure of the suite to its database and runs queries against it. SetApplication
 * comes first: it looks up the procedure's data folder, finds the settings file from it and fills
 * the connection target. EseguiQuery then hands that target to the ODBC layer and returns the
 * copied rows. Failures are shown as messages and come back to the caller as an empty optional.
 */
#include "archive/db_connection/cls_accesso_ado.h"

#include "archive/db_connection/odbc_session.h"
#include "environment/environment.h"
#include "environment/messages.h"
#include "environment/run_context.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "platform/ini_document.h"

namespace xfr {
namespace {

std::string CatalogOfProcedure(int procedure) {
  switch (procedure) {
    case kProcedureMasterData: return "FNANAGRAARC";
    case kProcedureReferenceTables: return kReferenceDatabase;
    case 30: return "FNIMMOBILIARC";
    default: return "";
  }
}

}  // namespace

void ClsAccessoAdo::SetApplication(int enumProcedura, int enumProceduraAnno) {
  procedure_ = enumProcedura;
  procedure_year_ = enumProceduraAnno;
  // Set before the build, which otherwise stops at message 95201. The program name is also taken
  // first because the build's messages quote it.
  configured_ = true;
  std::optional<UserProgram> entry = users_.ProcedureEntry(procedure_, procedure_year_);
  program_name_ = entry ? entry->name : "";
  BuildConnectionString("");
}

void ClsAccessoAdo::BuildConnectionString(const std::string& catalog) {
  if (!configured_) {
    ShowMessage(env_, 95201, program_name_);
    return;
  }
  if (built_) return;  // built once; a query never rebuilds it
  std::optional<UserProgram> entry = users_.ProcedureEntry(procedure_, procedure_year_);
  std::string data_folder = entry ? entry->ArchiveDrive + entry->CompletePath : "";
  std::string path = ServerConfigFile(data_folder);
  std::optional<ServerConfig> read = ReadServerConfig(env_.HostPathOrEmpty(path));
  target_ = ConnectionTarget{};
  // Provisional for MySQL and PostgreSQL, whose database is replaced further down by the office's
  // own.
  target_.database = catalog.empty() ? CatalogOfProcedure(procedure_) : catalog;
  if (!read) {
    ShowMessage(env_, 95199, program_name_, path);
    tipo_sql_ = kSqlServer;
    connection_string_ = ConnectionString(target_);
    // Marked as built even without settings, so message 95199 is not repeated by each query. The
    // server stays empty with the SQL Server engine, and EseguiQuery returns nothing on that
    // combination.
    built_ = true;
    return;
  }
  const ServerConfig& config = *read;
  if (config.MachineName.empty()) ShowMessage(env_, 95202, program_name_, path, config.Instance);
  tipo_sql_ = config.TipoSql;
  db_unico_ = config.DbUnico;
  codice_studio_ = config.CodiceStudio;
  archive_server_ = ArchiveServerOf(config, kTaxYear);
  target_.engine = config.TipoSql;
  target_.server = config.MachineName;
  // A named instance is appended to the host: "SRV" with instance "UFFICIO" gives "SRV\UFFICIO".
  // Instance "0" leaves the host alone.
  if (config.TipoSql == kSqlServer && config.Instance != "0") target_.server += "\\" + config.Instance;
  // Integrated security applies to SQL Server alone; for the other engines the setting is ignored
  // and the login is filled in.
  target_.integrated = config.TipoSql == kSqlServer && config.IntegratedAuth;
  if (!target_.integrated) {
    target_.login = config.SqlUser;
    target_.password = config.SqlPwd;
  }
  // These engines keep one database per office, so the procedure's catalog gives way to it: office
  // code "123" gives "CBSTUDIO-123".
  if (config.TipoSql == kMySql || config.TipoSql == kPostgreSql) {
    target_.database = ServerDatabaseName(codice_studio_);
  }
  connection_string_ = ConnectionString(target_);
  built_ = true;
}

std::string ClsAccessoAdo::ShownConnectionString() const {
  return WithoutPassword(connection_string_, target_.password);
}

std::optional<DisconnectedRecordSet> ClsAccessoAdo::EseguiQuery(const std::string& strQuery, bool bolReplaceNull,
                                                                const std::string& strInitialCatalog,
                                                                const std::vector<std::string>& parameters) {
  BuildConnectionString(strInitialCatalog);
  if (!built_) return std::nullopt;
  if (tipo_sql_ == kSqlServer && target_.server.empty()) return std::nullopt;

  std::string sqlite_host;
  OdbcFailure failure;
  DisconnectedRecordSet records;
  bool ok = false;
  // The settings hold a Windows-form folder, but the driver needs a host path. When the
  // translation fails, a connect failure is filled in by hand so that it takes the same message
  // path as a driver error.
  if (tipo_sql_ == kSqlite && !env_.ToHost(SqliteDatabaseFile(target_), &sqlite_host).ok()) {
    failure = {OdbcFailure::kConnect, -1, "percorso non raggiungibile: " + SqliteDatabaseFile(target_)};
  } else {
    ok = RunOdbcQuery(OdbcConnectionString(target_, sqlite_host), strQuery, parameters, &records, &failure);
  }
  if (!ok) {
    bool connecting = failure.stage == OdbcFailure::kConnect;
    std::string description = std::to_string(failure.number) + " " + failure.description;
    // The driver's own text can repeat the password, so it is cut out before the message is shown.
    // An empty password gives nothing to search for.
    if (!target_.password.empty()) description = ReplaceAll(description, target_.password, "");
    ShowMessage(env_, connecting ? 95193 : 95197, program_name_,
                connecting ? "connessione database" : "esecuzione query", description, ShownConnectionString());
    return std::nullopt;
  }
  if (bolReplaceNull) ReplaceNulls(&records);
  records.MoveFirst();
  return records;
}

// Gives nulls a neutral value by field type, so callers can read text, numbers and dates without
// testing for null. It also changes some values that are not null, and it relies on each row being
// as wide as the field list.
void ClsAccessoAdo::ReplaceNulls(DisconnectedRecordSet* records) {
  const std::vector<FieldInfo>& fields = records->fields();
  for (std::vector<DisconnectedRecordSet::Value>& row : records->rows()) {
    for (size_t f = 0; f < fields.size(); ++f) {
      DisconnectedRecordSet::Value& value = row[f];
      int type = fields[f].type;
      if (value.has_value()) {
        // MySQL keeps booleans as TINYINT, so any nonzero number is reduced to "1": both "5" and
        // "-1" become "1".
        if (tipo_sql_ == kMySql && type == kFieldTinyInt) value = NumericValue(*value) != 0 ? "1" : "0";
        continue;
      }
      switch (type) {
        case kFieldInteger:
        case kFieldNumeric:
        case kFieldBoolean:
        case kFieldTinyInt: value = "0"; break;
        // A binary null stays null, without a message.
        case kFieldBinary: break;
        case kFieldTimeStamp: value = NullDate; break;
        case kFieldVarChar:
        case kFieldVarWChar: value = ""; break;
        // Types without a chosen neutral value, such as kFieldDate or kFieldSmallInt, are reported
        // with the field's name and stay null.
        default: ShowMessage(env_, 95129, std::to_string(type) + " (" + fields[f].name + ")"); break;
      }
    }
  }
}

std::string ClsAccessoAdo::PrepareTable(std::string_view strDatabase, std::string_view strTable) const {
  // The engine and DbUnico come from the settings, so SetApplication must have run before the
  // prefix can be relied on.
  if (tipo_sql_ == kSqlServer && !db_unico_) return "[" + std::string(strDatabase) + "].." + std::string(strTable);
  return std::string(strTable);
}

}  // namespace xfr
