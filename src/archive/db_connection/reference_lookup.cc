/*
 * Looks up regions and provinces in the reference tables and keeps the answers for a run. The free
 * functions open a connection per call, select by one column through SelectWhere and read the
 * first row. The memo calls them on a miss and relies on `answered` to tell an empty answer from a
 * failed query.
 */
#include "archive/db_connection/reference_lookup.h"

#include "archive/db_connection/cls_accesso_ado.h"

namespace xfr {
namespace {

// The rows of one reference table whose column equals the value; nothing when there are none or the
// query failed (then `answered` becomes false).
std::optional<DisconnectedRecordSet> SelectWhere(ClsAccessoAdo& connection, const char* table, const char* column,
                                                 const std::string& value, bool* answered) {
  // Table and column are literals from this file and can be joined into the SQL; the value comes
  // from the record, so it is bound to the "?".
  std::string query =
      "SELECT * FROM " + connection.PrepareTable(kReferenceDatabase, table) + " WHERE " + column + " = ?";
  std::optional<DisconnectedRecordSet> rows = connection.EseguiQuery(query, true, "", {value});
  if (!rows) *answered = false;
  // No match gives nothing but leaves `answered` untouched, so the caller can still tell it from a
  // failure.
  if (rows && rows->RecordCount() == 0) return std::nullopt;
  return rows;
}

}  // namespace

std::string RegionDescription(Environment& env, UserManagementLink& users, const std::string& region_number,
                              bool* answered) {
  bool ok = true;
  ClsAccessoAdo connection(env, users);
  connection.SetApplication(kProcedureReferenceTables, 0);
  std::optional<DisconnectedRecordSet> rows =
      SelectWhere(connection, "T130Regioni", "T130_NumeroRegione", region_number, &ok);
  if (answered) *answered = ok;
  return rows ? rows->Text("T130_Descrizione") : "";
}

ProvinceRegion ProvinceLookup(Environment& env, UserManagementLink& users, const std::string& province_code,
                              bool* answered) {
  bool ok = true;
  ClsAccessoAdo connection(env, users);
  connection.SetApplication(kProcedureReferenceTables, 0);
  ProvinceRegion result;
  if (std::optional<DisconnectedRecordSet> rows =
          SelectWhere(connection, "T181Province", "PK_CodiceProvincia", province_code, &ok)) {
    result.region_number = rows->Text("T181_CodRegNum");
    result.region_code = rows->Text("T181_CodRegColl");
  }
  // The second step takes the region code found by the first. Both share `ok`, which is never set
  // back to true, so one failed query is enough to mark the whole lookup as unanswered.
  if (std::optional<DisconnectedRecordSet> rows =
          SelectWhere(connection, "T130Regioni", "PK_CodiceRegione", result.region_code, &ok)) {
    result.description = rows->Text("T130_Descrizione");
  }
  if (answered) *answered = ok;
  return result;
}

std::string ReferenceLookupMemo::RegionDescription(const std::string& region_number) {
  auto kept = regions_.find(region_number);
  if (kept != regions_.end()) return kept->second;
  bool answered = false;
  // The qualifier is needed: inside the class the bare name finds the one-argument member.
  std::string description = xfr::RegionDescription(env_, users_, region_number, &answered);
  // An answered lookup that found nothing is kept too, as empty text, so an unknown number is not
  // queried again.
  if (answered) regions_.emplace(region_number, description);
  return description;
}

ProvinceRegion ReferenceLookupMemo::ProvinceLookup(const std::string& province_code) {
  auto kept = provinces_.find(province_code);
  if (kept != provinces_.end()) return kept->second;
  bool answered = false;
  ProvinceRegion found = xfr::ProvinceLookup(env_, users_, province_code, &answered);
  if (answered) provinces_.emplace(province_code, found);
  return found;
}

}  // namespace xfr
