// The schema: a file's table, key and column indexes and table views made or completed, added columns
// refilled, the login's schema, the list of tables.

#include <cstring>

#include "components/archive_db/postgres/postgres_backend.h"

namespace xfr::archive_db::pg {

// Looks at the catalogue first without a lock; only when a column or view is missing does it take
// the schema lock, look again and let CreateSchema complete the file. The indexes are not part of
// the look: CreateSchema makes them in the same transaction as the columns and views.
BackendCode PostgresBackend::EnsureFile(const FileSpec& file_spec, const ColumnFiller& filler) {
  BeforeChange();
  ForgetAll();
  if (!conn_) return NotOpen();
  const bool temp = file_spec.scope == FileScope::kTemporary;
  // The common case, an archive made before: one look at the catalogue and nothing to change.
  std::set<std::string> present;
  bool views = false;
  BackendCode code = Inspect(file_spec, &present, &views);
  if (code != BackendCode::kOk) return code;
  bool complete = !present.empty() && views;
  for (const FileColumn& column : FileColumns(file_spec)) complete = complete && present.count(Lower(column.name));
  if (complete) return BackendCode::kOk;

  // Inside a unit or trial the statements join the transaction already open. A COMMIT here would
  // end the caller's work with it.
  const bool own_transaction = !transaction_ && !trial_;
  if (own_transaction && (code = Simple("BEGIN", "begin schema change")) != BackendCode::kOk) return code;
  // A temporary table belongs to this session alone, so no other workstation can race to make it.
  // The lock lasts until the transaction ends, so nothing here unlocks it.
  code = temp ? BackendCode::kOk
              : Simple("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")", "schema lock");
  // The first look may be out of date once the lock is granted. If two workstations both found no
  // table, the second gets the lock after the first commits, now finds the columns, and so neither
  // creates the table nor refills it.
  if (code == BackendCode::kOk) code = Inspect(file_spec, &present, &views);
  if (code == BackendCode::kOk) code = CreateSchema(file_spec, present, filler);
  if (own_transaction) {
    if (code == BackendCode::kOk) return Simple("COMMIT", "commit schema change");
    // The rollback's own outcome is dropped, so the caller gets the code of the step that failed.
    Simple("ROLLBACK", "rollback schema change");
  }
  return code;
}

// Deletes the rows but keeps the table. For a file of any other scope it reports success without
// touching a row, so shared data cannot be emptied through it.
BackendCode PostgresBackend::ClearTemporary(const FileSpec& file_spec) {
  BeforeChange();
  ForgetAll();
  if (!conn_) return NotOpen();
  if (file_spec.scope != FileScope::kTemporary) return BackendCode::kOk;
  return Simple("DELETE FROM " + Quote(FileTableName(file_spec.number)), "clear " + FileTableName(file_spec.number));
}

// Views are left out by the table type, and temporary tables because current_schema() does not
// name the session's temporary schema. The staged-file journal is an ordinary table and is listed
// once it exists. After a failed query the list stays empty.
BackendCode PostgresBackend::TableNames(std::vector<std::string>* names) {
  names->clear();
  RecordSet rows;
  BackendCode code = Query({"SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                            "AND table_type = 'BASE TABLE'",
                            {}},
                           &rows);
  for (rows.MoveFirst(); code == BackendCode::kOk && !rows.Eof(); rows.MoveNext()) {
    names->push_back(SqlText(rows.Field("table_name")));
  }
  return code;
}

// The login's schema becomes the first place names are looked for; made when missing and `create`.
BackendCode PostgresBackend::UseSchema(bool create) {
  // Without a schema in the login the search path stays as the server set it.
  if (login_.schema.empty()) return BackendCode::kOk;
  const std::string schema = Quote(login_.schema);
  // to_regnamespace answers null for an unknown name instead of failing, so a missing schema comes
  // back as "f" and an error means that the question itself failed.
  Result found(PQexec(conn_, ("SELECT to_regnamespace(" + Literal(Lower(login_.schema)) + ") IS NOT NULL").c_str()));
  if (!found.ok()) return Failure(found.get(), "look for schema " + login_.schema);
  if (std::strcmp(PQgetvalue(found.get(), 0, 0), "t") != 0) {
    if (!create) {
      // A missing schema is told apart from other failures by kMissing, and nothing is created on
      // the server.
      error_ = "database on " + login_.Shown() + ": no archive schema " + login_.schema;
      open_failure_ = OpenFailure::kMissing;
      return BackendCode::kNotFound;
    }
    BackendCode code = Simple("BEGIN", "create schema");
    // IF NOT EXISTS alone does not protect two sessions that create the same schema at the same
    // moment: one can still fail on the catalogue's unique index. With the lock the second waits,
    // then finds the schema there.
    if (code == BackendCode::kOk)
      code = Simple("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")", "schema lock");
    if (code == BackendCode::kOk)
      code = Simple("CREATE SCHEMA IF NOT EXISTS " + schema, "create schema " + login_.schema);
    if (code != BackendCode::kOk) {
      Simple("ROLLBACK", "create schema " + login_.schema);
      return code;
    }
    code = Simple("COMMIT", "create schema " + login_.schema);
    if (code != BackendCode::kOk) return code;
  }
  // The setting lasts for the session. The other statements here name tables without a schema, so
  // they depend on it to reach the right archive.
  return Simple("SET search_path = " + schema, "use schema " + login_.schema);
}

// The file's table columns (lower case; empty when there is no table) and whether its views all exist.
BackendCode PostgresBackend::Inspect(const FileSpec& file_spec, std::set<std::string>* columns, bool* views) {
  // EnsureFile passes the same set twice, so what the first look found must not linger.
  columns->clear();
  const std::string table = Lower(FileTableName(file_spec.number));
  // The temporary schema of this session comes first in the search path, so pg_table_is_visible finds
  // the file's own table whichever schema holds it.
  RecordSet rows;
  // Positive attribute numbers leave out the system columns, and a dropped column keeps its
  // catalogue row, hence the last condition. The sys_ columns are returned too, so an existing
  // table of ours never gives an empty set.
  BackendCode code = Query({"SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                            "WHERE c.relname = ? AND c.relkind = 'r' AND pg_table_is_visible(c.oid) "
                            "AND a.attnum > 0 AND NOT a.attisdropped",
                            {SqlValue(table)}},
                           &rows);
  if (code != BackendCode::kOk) return code;
  for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) columns->insert(SqlText(rows.Field("attname")));
  std::string names;
  for (int16_t number : file_spec.tables) names += (names.empty() ? "" : ",") + Literal(Lower(TableViewName(number)));
  // A file without table numbers has no view to miss, and an empty IN () would be a syntax error.
  if (names.empty()) {
    *views = true;
    return BackendCode::kOk;
  }
  // Only the number of views is compared. With three table numbers and two views present, 2
  // differs from 3 and all three are made again.
  code = Query({"SELECT count(*) AS n FROM pg_class c WHERE c.relkind = 'v' AND pg_table_is_visible(c.oid) "
                "AND c.relname IN (" +
                    names + ")",
                {}},
               &rows);
  if (code != BackendCode::kOk) return code;
  rows.MoveFirst();
  *views = static_cast<size_t>(SqlNumber(rows.Field("n"))) == file_spec.tables.size();
  return BackendCode::kOk;
}

// An empty `present` means there is no table and it is made whole; otherwise only the missing
// columns are added. Columns come before the indexes and views that name them. The caller's
// transaction holds all the steps, so its rollback takes back a half-made schema.
BackendCode PostgresBackend::CreateSchema(const FileSpec& file_spec, const std::set<std::string>& present,
                                          const ColumnFiller& filler) {
  const bool temp = file_spec.scope == FileScope::kTemporary;
  const std::string table = Quote(FileTableName(file_spec.number));
  const std::string bare = Lower(FileTableName(file_spec.number));
  BackendCode code = BackendCode::kOk;
  if (present.empty()) {
    // BY DEFAULT, unlike ALWAYS, lets an insert give its own sys_identity and so put a record at a
    // chosen position.
    std::string sql = std::string("CREATE ") + (temp ? "TEMP " : "") + "TABLE IF NOT EXISTS " + table +
                      " (sys_identity bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    if (file_spec.scope == FileScope::kArchive) sql += ", sys_numarc text NOT NULL";
    if (file_spec.history) sql += ", sys_storico integer NOT NULL DEFAULT 0";
    sql += ", sys_tab integer NOT NULL";
    for (size_t k = 0; k < file_spec.keys.size(); ++k) sql += ", " + KeyColumn(static_cast<int>(k)) + " bytea NOT NULL";
    sql += ", sys_record bytea NOT NULL";
    for (const FileColumn& column : FileColumns(file_spec))
      sql += ", " + Quote(column.name) + " " + SqlType(column.type);
    code = Simple(sql + ")", "create " + bare);
    if (code != BackendCode::kOk) return code;
  }
  bool added = false;
  for (const FileColumn& column : FileColumns(file_spec)) {
    // A table just created has all its columns, so `added` stays false and there is nothing to
    // refill.
    if (present.empty() || present.count(Lower(column.name))) continue;
    // The column allows nulls: NOT NULL without a default would be refused on a table that holds
    // rows. Refill supplies the values afterwards.
    code =
        Simple("ALTER TABLE " + table + " ADD COLUMN IF NOT EXISTS " + Quote(column.name) + " " + SqlType(column.type),
               "add column " + column.name + " to " + bare);
    if (code != BackendCode::kOk) return code;
    added = true;
  }
  for (size_t k = 0; k < file_spec.keys.size(); ++k) {
    const KeySpec& key = file_spec.keys[k];
    // With the archive first, a key is unique and ordered within its own archive. Where duplicates
    // are allowed the position is added, which gives equal keys a fixed order: rows 4 and 9 with
    // the same key come as 4, then 9.
    std::string columns =
        (file_spec.scope == FileScope::kArchive ? "sys_numarc, " : "") + KeyColumn(static_cast<int>(k));
    if (key.duplicates) columns += ", sys_identity";
    code = Simple(std::string("CREATE ") + (key.duplicates ? "" : "UNIQUE ") + "INDEX IF NOT EXISTS " +
                      Quote(bare + "_k" + std::to_string(k + 1)) + " ON " + table + " (" + columns + ")",
                  "index of key " + std::to_string(k + 1) + " of " + bare);
    if (code != BackendCode::kOk) return code;
  }
  // Named columns are there to be queried by (the query of returns joins on one), as in the SQLite schema.
  for (const FileColumn& column : FileColumns(file_spec)) {
    std::string columns = Quote(column.name) + (file_spec.scope == FileScope::kArchive ? ", sys_numarc" : "");
    code = Simple(
        "CREATE INDEX IF NOT EXISTS " + Quote(bare + "_c_" + column.name) + " ON " + table + " (" + columns + ")",
        "index of column " + column.name + " of " + bare);
    if (code != BackendCode::kOk) return code;
  }
  // A view lists the table's columns as they were when it was made: after new columns it is made again.
  for (int16_t number : file_spec.tables) {
    // OR REPLACE accepts new columns only at the end of a view's list, which is where ADD COLUMN
    // puts them in the table.
    code = Simple(std::string("CREATE OR REPLACE ") + (temp ? "TEMP " : "") + "VIEW " + Quote(TableViewName(number)) +
                      " AS SELECT * FROM " + table + " WHERE sys_tab = " + std::to_string(number),
                  "view " + TableViewName(number));
    if (code != BackendCode::kOk) return code;
  }
  if (added) {
    // Prepared statements are found by kind and file, not by columns, so those written for the
    // former columns must go before Refill prepares its own.
    ClearStatementCache();
    return Refill(file_spec, filler);
  }
  return BackendCode::kOk;
}

// A column added to an existing table is filled from the stored records, so old rows answer queries too.
BackendCode PostgresBackend::Refill(const FileSpec& file_spec, const ColumnFiller& filler) {
  const std::string table = Quote(FileTableName(file_spec.number));
  RecordSet rows;
  BackendCode code = Query({"SELECT sys_identity, sys_tab, sys_record FROM " + table, {}}, &rows);
  if (code != BackendCode::kOk) return code;
  // Sets all the named columns, not just the added ones. With three columns the values are $1 to
  // $3 and the row's position is $4.
  const std::string update = Prepared(CacheKey(StatementKind::kRefill, file_spec.number, 0, Seek::kEqual), [&] {
    const std::vector<FileColumn> columns = FileColumns(file_spec);
    std::string set;
    for (size_t c = 0; c < columns.size(); ++c)
      set += (c ? ", " : "") + Quote(columns[c].name) + " = $" + std::to_string(c + 1) + CastOf(columns[c].type);
    return "UPDATE " + table + " SET " + set + " WHERE sys_identity = $" + std::to_string(columns.size() + 1) +
           "::bigint";
  });
  if (update.empty()) return BackendCode::kError;
  for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
    Params params;
    // The filler must return one value per column in the order of FileColumns, since the values
    // are matched to the placeholders by place alone; the position follows last.
    for (const SqlValue& value :
         filler(static_cast<int16_t>(SqlNumber(rows.Field("sys_tab"))), SqlText(rows.Field("sys_record")))) {
      params.Value(value);
    }
    params.Value(rows.Field("sys_identity"));
    Result result(Execute(update, params, 0));
    // The first failure stops the run; rows filled before it are undone with the transaction.
    if (!result.ok()) return Failure(result.get(), "execute");
  }
  return BackendCode::kOk;
}

}  // namespace xfr::archive_db::pg
