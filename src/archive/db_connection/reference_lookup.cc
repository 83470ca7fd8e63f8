#include "archive/db_connection/reference_lookup.h"

#include "archive/db_connection/cls_accesso_ado.h"

namespace xfr {
namespace {

// The rows of one reference table whose column equals the value; nothing when there are none.
std::optional<DisconnectedRecordSet> SelectWhere(ClsAccessoAdo& connection, const char* table, const char* column,
                                                 const std::string& value) {
  std::string query =
      "SELECT * FROM " + connection.PrepareTable(kReferenceDatabase, table) + " WHERE " + column + " = ?";
  std::optional<DisconnectedRecordSet> rows = connection.EseguiQuery(query, true, "", {value});
  if (rows && rows->RecordCount() == 0) return std::nullopt;
  return rows;
}

}  // namespace

std::string RegionDescription(Environment& env, UserManagementLink& users, const std::string& region_number) {
  ClsAccessoAdo connection(env, users);
  connection.SetApplication(kProcedureReferenceTables, 0);
  std::optional<DisconnectedRecordSet> rows =
      SelectWhere(connection, "T130Regioni", "T130_NumeroRegione", region_number);
  return rows ? rows->Text("T130_Descrizione") : "";
}

ProvinceRegion ProvinceLookup(Environment& env, UserManagementLink& users, const std::string& province_code) {
  ClsAccessoAdo connection(env, users);
  connection.SetApplication(kProcedureReferenceTables, 0);
  ProvinceRegion result;
  if (std::optional<DisconnectedRecordSet> rows =
          SelectWhere(connection, "T181Province", "PK_CodiceProvincia", province_code)) {
    result.region_number = rows->Text("T181_CodRegNum");
    result.region_code = rows->Text("T181_CodRegColl");
  }
  if (std::optional<DisconnectedRecordSet> rows =
          SelectWhere(connection, "T130Regioni", "PK_CodiceRegione", result.region_code)) {
    result.description = rows->Text("T130_Descrizione");
  }
  return result;
}

}  // namespace xfr
