// The journal of the files a unit staged beside the archive, in a table of its own.

#include <cstdlib>
#include <cstring>

#include "components/archive_db/postgres/postgres_backend.h"

namespace xfr::archive_db::pg {

namespace {

// Goes into the SQL unquoted, so it must stay a plain lower-case name.
constexpr const char* kStagedTable = "sys_stagedfiles";

}  // namespace

// Outside a unit the row is written at once; inside one it is queued and stands or falls with the
// unit.
BackendCode PostgresBackend::RecordStagedFile(const StagedFileRow& row) {
  const std::string name = StagedStatement(Staged::kRecord);
  if (name.empty()) return BackendCode::kError;
  Params params;
  // The order must be that of $1 to $4 in the kRecord statement; the pid follows as $5, sent as
  // text and cast there to bigint.
  for (const std::string* text : {&row.staged, &row.target, &row.checksum, &row.workstation}) {
    params.Value(SqlValue(*text));
  }
  params.Text(std::to_string(row.pid));
  // Success here means queued, not stored: the statement travels with the next message, and if it
  // fails, the request sent with it reports the failure.
  if (transaction_) return Queue({name, std::string(), std::move(params), "record a staged file"});
  Result result(Execute(name, params, 0));
  return result.ok() ? BackendCode::kOk : Failure(result.get(), "record a staged file");
}

// An empty target lists the whole journal, any other only the rows of that target, both ordered by
// staged name.
BackendCode PostgresBackend::StagedFiles(const std::string& target, std::vector<StagedFileRow>* rows) {
  rows->clear();
  const std::string name = StagedStatement(target.empty() ? Staged::kAll : Staged::kOfTarget);
  if (name.empty()) return BackendCode::kError;
  Params params;
  // The kAll statement has no placeholder, so it must be given no value.
  if (!target.empty()) params.Value(SqlValue(target));
  Result result(Execute(name, params, 0));
  if (!result.ok()) return Failure(result.get(), "list the staged files");
  for (int i = 0; i < PQntuples(result.get()); ++i) {
    // The connection delivers UTF-8 while the program's strings are in code page 1252. The column
    // numbers used below follow the `columns` list in StagedStatement.
    auto text = [&](int column) { return platform::Utf8ToCp1252(PQgetvalue(result.get(), i, column)); };
    StagedFileRow& row = rows->emplace_back();
    row.staged = text(0);
    row.target = text(1);
    row.checksum = text(2);
    row.workstation = text(3);
    row.pid = std::atoll(PQgetvalue(result.get(), i, 4));
  }
  return BackendCode::kOk;
}

// Forgetting a name that has no row succeeds as well, because a DELETE that matches nothing is no
// error.
BackendCode PostgresBackend::ForgetStagedFile(const std::string& staged) {
  const std::string name = StagedStatement(Staged::kForget);
  if (name.empty()) return BackendCode::kError;
  Params params;
  params.Value(SqlValue(staged));
  if (transaction_) return Queue({name, std::string(), std::move(params), "forget a staged file"});
  Result result(Execute(name, params, 0));
  return result.ok() ? BackendCode::kOk : Failure(result.get(), "forget a staged file");
}

// The journal's table is made on first use, like a file's table, under the schema lock.
std::string PostgresBackend::StagedStatement(Staged which) {
  // Needed even when the journal is only to be listed: the table may have to be made, which a
  // read-only snapshot would refuse.
  BeforeChange();
  if (!conn_) {
    NotOpen();
    return std::string();
  }
  if (!staged_table_ready_) {
    // Asked until the journal is known to exist; after that the flag saves the round trip.
    // to_regclass gives null for a missing table rather than an error, which inside a unit would
    // abort the unit.
    Result exists(ExecuteText("SELECT to_regclass('" + std::string(kStagedTable) + "') IS NOT NULL", nullptr));
    if (!exists.ok()) {
      Failure(exists.get(), "look for the staged-file journal");
      return std::string();
    }
    if (std::strcmp(PQgetvalue(exists.get(), 0, 0), "t") != 0) {
      const bool own_transaction = !transaction_ && !trial_;
      const std::string table = kStagedTable;
      BackendCode code = own_transaction ? Simple("BEGIN", "create the staged-file journal") : BackendCode::kOk;
      if (code == BackendCode::kOk) {
        code = Simple("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")", "schema lock");
      }
      if (code == BackendCode::kOk) {
        code = Simple("CREATE TABLE IF NOT EXISTS " + table +
                          " (staged text PRIMARY KEY, target text NOT NULL, checksum text NOT NULL, "
                          "workstation text NOT NULL, pid bigint NOT NULL)",
                      "create the staged-file journal");
      }
      if (code == BackendCode::kOk) {
        // Serves the search by target, which the primary key on staged cannot.
        code = Simple("CREATE INDEX IF NOT EXISTS " + table + "_target ON " + table + " (target)",
                      "create the staged-file journal");
      }
      if (own_transaction) {
        if (code == BackendCode::kOk) {
          code = Simple("COMMIT", "create the staged-file journal");
        } else {
          Simple("ROLLBACK", "create the staged-file journal");
        }
      }
      // An empty name is the sign of failure; the callers turn it into kError.
      if (code != BackendCode::kOk) return std::string();
    }
    staged_table_ready_ = true;
  }
  // The journal has no file number, so 0 stands in its place, and the key index tells the four
  // statements apart: kOfTarget is 1 and adds 256 to the cache key, kAll is 2 and adds 512.
  return Prepared(CacheKey(StatementKind::kStaged, 0, static_cast<int>(which), Seek::kEqual), [which] {
    const std::string table = kStagedTable;
    const std::string columns = "staged, target, checksum, workstation, pid";
    switch (which) {
      case Staged::kRecord:
        // Recording a staged name again replaces its row. A plain INSERT would fail on the primary
        // key and take the whole unit down with it.
        return "INSERT INTO " + table + " (" + columns +
               ") VALUES ($1::text, $2::text, $3::text, $4::text, $5::bigint) ON CONFLICT (staged) DO UPDATE SET "
               "target = EXCLUDED.target, checksum = EXCLUDED.checksum, workstation = EXCLUDED.workstation, "
               "pid = EXCLUDED.pid";
      case Staged::kOfTarget:
        return "SELECT " + columns + " FROM " + table + " WHERE target = $1::text ORDER BY staged";
      case Staged::kAll: return "SELECT " + columns + " FROM " + table + " ORDER BY staged";
      case Staged::kForget: break;
    }
    // A row another connection is forgetting at the same moment is left to it: two workstations forget
    // each other's rows (their own landed ones, the pending ones of the return they open) in opposite
    // orders, and waiting would deadlock them. A row left behind costs a look at a missing file later.
    return "DELETE FROM " + table + " WHERE staged = (SELECT staged FROM " + table +
           " WHERE staged = $1::text FOR UPDATE SKIP LOCKED)";
  });
}

}  // namespace xfr::archive_db::pg
