// The check of the server's own storage, for the archive's verify.

#include "components/archive_db/postgres/postgres_backend.h"

namespace xfr::archive_db::pg {

// The server keeps no check of its own storage; the amcheck extension, where the office installed it,
// checks every B-tree index (and, from its version 1.3, every table). Without it only what reading every
// row proves is known.
BackendCode PostgresBackend::CheckIntegrity(std::vector<std::string>* faults, std::string* checked) {
  faults->clear();
  RecordSet rows;
  BackendCode code = Query({"SELECT extversion FROM pg_extension WHERE extname = 'amcheck'", {}}, &rows);
  if (code != BackendCode::kOk) return code;
  rows.MoveFirst();
  if (rows.Eof()) {
    *checked = "amcheck not installed on the server: every record read, nothing more";
    return BackendCode::kOk;
  }
  const bool heap =
      Query({"SELECT 1 AS found FROM pg_proc WHERE proname = 'verify_heapam'", {}}, &rows) == BackendCode::kOk &&
      (rows.MoveFirst(), !rows.Eof());
  *checked = heap ? "amcheck: bt_index_check of every index, verify_heapam of every table"
                  : "amcheck: bt_index_check of every index";
  code = Query({"SELECT c.oid::bigint AS id, c.relname AS name, c.relkind AS kind FROM pg_class c "
                "JOIN pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_am a ON a.oid = c.relam "
                "WHERE n.nspname = current_schema() AND ((c.relkind = 'i' AND a.amname = 'btree') OR "
                "c.relkind = 'r') ORDER BY c.relname",
                {}},
               &rows);
  if (code != BackendCode::kOk) return code;
  for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
    const std::string id = std::to_string(static_cast<int64_t>(SqlNumber(rows.Field("id"))));
    const std::string name = SqlText(rows.Field("name"));
    const bool index = SqlText(rows.Field("kind")) == "i";
    if (!index && !heap) continue;
    RecordSet found;
    // An index check raises its fault as an error; the table check answers one row per fault.
    const std::string check = index ? "SELECT bt_index_check(" + id + "::oid) IS NULL AS done"
                                    : "SELECT msg AS fault FROM verify_heapam(" + id + "::oid)";
    if (Query({check, {}}, &found) != BackendCode::kOk) {
      faults->push_back(name + ": " + error_);
      continue;
    }
    for (found.MoveFirst(); !index && !found.Eof(); found.MoveNext()) {
      faults->push_back(name + ": " + SqlText(found.Field("fault")));
    }
  }
  return BackendCode::kOk;
}

}  // namespace xfr::archive_db::pg
