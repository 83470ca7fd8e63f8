// The prepared statements per file: keyed finds, reads by position, inserts, updates, deletes, and
// queries of hand-written SQL.

#include <cstdlib>
#include <cstring>

#include "components/archive_db/postgres/postgres_backend.h"

namespace xfr::archive_db::pg {

// Looks in the read cache before asking the server, under a key naming the index, the seek and the
// values sought. An answer from the server goes back through Remember under that same key. The
// result code is handed over with the row, so a kNotFound is passed on too and not only a hit.
BackendCode PostgresBackend::Find(const FileSpec& file_spec, int key_index, Seek seek, const std::string& archive,
                                  const std::string& key, int64_t id, StoredRow* row) {
  std::string* cache_key = nullptr;
  if (Caching()) {
    // cache_key ends up pointing at the member scratch_key_, not at a copy, so nothing that runs
    // before Remember may build another key in that string.
    std::string& made = scratch_key_;
    FindKey(key_index, seek, archive, key, id, &made);
    if (CachedRead* cached = Cached(file_spec.number, made)) return Served(file_spec.number, *cached, row);
    cache_key = &made;
  }
  const std::string name = FindStatement(file_spec, key_index, seek);
  if (name.empty()) return BackendCode::kError;
  Params params = FindParams(archive, key, id);
  // Only exact finds that had to go to the server are noted here. Finds answered from the cache
  // returned earlier, and the ordered seeks are left out.
  if (cache_key && seek == Seek::kEqual) {
    NoteAsked(file_spec, name, *cache_key, archive, params);
    AskedFromServer(file_spec.number);
  }
  BackendCode code = RowOf(name, params, file_spec, archive, row, "find in");
  if (cache_key) {
    Remember(file_spec.number, *cache_key, code, *row, archive);
    // A record found is usually read again at its position before it is written.
    if (code == BackendCode::kOk) RememberAtPosition(file_spec.number, archive, *row);
  }
  return code;
}

void PostgresBackend::FindKey(int key_index, Seek seek, const std::string& archive, const std::string& key, int64_t id,
                              std::string* made) {
  // Starts the key afresh, since the string is reused between calls. The first character carries
  // the index, 'F' for key 0 and 'H' for key 2. The zero byte after the archive keeps archive "A"
  // with key "BC" apart from archive "AB" with key "C".
  made->assign(1, static_cast<char>('F' + key_index));
  *made += static_cast<char>(seek);
  *made += archive;
  *made += '\0';
  // Only these two seeks compare the identity in their SQL, so only they need it in the key; for
  // the others it would split equal questions into separate entries. The colon ends the digits:
  // identity 1 with key "2x" gives "1:2x", identity 12 with key "x" gives "12:x".
  if (seek == Seek::kNext || seek == Seek::kPrevious) *made += std::to_string(id) + ":";
  *made += key;
}

// Binds $1 archive, $2 key and $3 identity, in the order FindSql numbers them. All three are sent
// for every seek, even where the statement only tests that they are not null.
Params PostgresBackend::FindParams(const std::string& archive, const std::string& key, int64_t id) {
  Params params;
  params.Text(archive);
  params.Bytes(key);
  params.Text(std::to_string(id));
  return params;
}

// Follows the same path as Find, but under the position key.
BackendCode PostgresBackend::ReadById(const FileSpec& file_spec, const std::string& archive, int64_t id,
                                      StoredRow* row) {
  std::string* cache_key = nullptr;
  if (Caching()) {
    std::string& made = scratch_key_;
    PositionKey(archive, id, &made);
    if (CachedRead* cached = Cached(file_spec.number, made)) return Served(file_spec.number, *cached, row);
    cache_key = &made;
  }
  BackendCode code = ReadOne(StatementKind::kReadById, file_spec, archive, id, row);
  if (cache_key) Remember(file_spec.number, *cache_key, code, *row, archive);
  return code;
}

// The version this connection last read or wrote of the row, when it has one: the update or delete
// that follows changes the row only if it is still that version (see Update), so no read of its own
// is needed. Without one, the row is read again, locked inside a unit.
BackendCode PostgresBackend::ReadForChange(const FileSpec& file_spec, const std::string& archive, int64_t id,
                                           StoredRow* row) {
  auto known = versions_.find(VersionKey(file_spec.number, id));
  // The version key holds only the file number and the identity, so the archive is compared here.
  // A row known under another archive is not handed out; the question goes to ReadOne, whose SQL
  // tests the archive for files kept per archive.
  if (known != versions_.end() && known->second.archive == archive) {
    *row = known->second.row;
    return BackendCode::kOk;
  }
  // The FOR UPDATE form is used only within a unit, where the row lock lasts until the unit's
  // transaction ends and so covers the change that follows.
  return ReadOne(transaction_ ? StatementKind::kReadForChange : StatementKind::kReadById, file_spec, archive, id, row);
}

// The parameters must follow the placeholders one for one: table, record, archive if the file is
// kept per archive, keys, then field columns. Nothing is padded here, so data must bring exactly
// as many keys and columns as the file has.
BackendCode PostgresBackend::Insert(const FileSpec& file_spec, const RowData& data, int64_t* id) {
  BeforeChange();
  ForgetReads(file_spec.number);
  // An insert depends on neither key index nor seek, so 0 and kEqual merely fill those places in
  // the cache key. One statement per file results.
  const std::string name = Prepared(CacheKey(StatementKind::kInsert, file_spec.number, 0, Seek::kEqual), [&] {
    std::string names = "sys_tab, sys_record", values = "$1::integer, $2::bytea";
    AddInsertColumns(file_spec, FileColumns(file_spec), 2, &names, &values);
    // A taken unique key gives no row rather than an error, which would end the whole transaction.
    return "INSERT INTO " + Quote(FileTableName(file_spec.number)) + " (" + names + ") VALUES (" + values +
           ") ON CONFLICT DO NOTHING RETURNING sys_identity";
  });
  if (name.empty()) return BackendCode::kError;
  Params params;
  params.Text(std::to_string(data.table));
  params.Bytes(data.record);
  if (file_spec.scope == FileScope::kArchive) params.Text(data.archive);
  for (const std::string& key : data.keys) params.Bytes(key);
  for (const SqlValue& value : data.columns) params.Value(value);
  // The 1 asks for the answer in binary, which is what BigEndian decodes below. Calls passing 0
  // read no binary values.
  Result result(Execute(name, params, 1));
  if (!result.ok()) return Failure(result.get(), "insert into " + FileTableName(file_spec.number));
  // With ON CONFLICT DO NOTHING a successful statement without a returned row means that a unique
  // key was taken. The unit stays usable and *id is left as it was.
  if (PQntuples(result.get()) == 0) {
    error_ = "insert into " + FileTableName(file_spec.number) + ": a record with that key exists";
    return BackendCode::kDuplicate;
  }
  *id = BigEndian(PQgetvalue(result.get(), 0, 0), PQgetlength(result.get(), 0, 0));
  // Built from the data sent plus the identity the server gave, so no read back is needed. Noting
  // it as the known version lets a following Update or Delete be guarded.
  StoredRow written{*id, data.table, data.record, data.keys};
  RememberAtPosition(file_spec.number, data.archive, written);
  NoteVersion(file_spec.number, data.archive, written);
  return BackendCode::kOk;
}

// Inserts at a position the caller chooses and then moves the identity's sequence past it. Unlike
// Insert it has no ON CONFLICT clause, so a taken identity or unique key is a server error, which
// spoils an open transaction. The row is not noted as a known version either.
BackendCode PostgresBackend::InsertAt(const FileSpec& file_spec, int64_t id, const RowData& data) {
  BeforeChange();
  ForgetReads(file_spec.number);
  if (!conn_) return NotOpen();
  // Fetched once because the statement's column list and the parameter loop below must agree in
  // number and order.
  const std::vector<FileColumn> columns = FileColumns(file_spec);
  const std::string insert = Prepared(CacheKey(StatementKind::kInsertAt, file_spec.number, 0, Seek::kEqual), [&] {
    std::string names = "sys_identity, sys_tab, sys_record", values = "$1::bigint, $2::integer, $3::bytea";
    AddInsertColumns(file_spec, columns, 3, &names, &values);
    return "INSERT INTO " + Quote(FileTableName(file_spec.number)) + " (" + names + ") VALUES (" + values + ")";
  });
  if (insert.empty()) return BackendCode::kError;
  Params params;
  params.Text(std::to_string(id));
  params.Text(std::to_string(data.table));
  params.Bytes(data.record);
  if (file_spec.scope == FileScope::kArchive) params.Text(data.archive);
  // Keys that data lacks are sent as empty bytes, and the missing field columns in the next loop
  // as null values, so the parameter count always matches the statement.
  for (size_t k = 0; k < file_spec.keys.size(); ++k) params.Bytes(k < data.keys.size() ? data.keys[k] : std::string());
  for (size_t c = 0; c < columns.size(); ++c) params.Value(c < data.columns.size() ? data.columns[c] : SqlValue());
  Result result(Execute(insert, params, 0));
  if (!result.ok()) return Failure(result.get(), "copy into " + FileTableName(file_spec.number));
  // The identity's sequence goes on after the copied position.
  const std::string number_on = Prepared(CacheKey(StatementKind::kNumberOn, file_spec.number, 0, Seek::kEqual), [&] {
    const std::string table = Lower(FileTableName(file_spec.number));
    // GREATEST keeps the sequence from going back: with the sequence at 80, copying position 50
    // leaves it at 80, while position 120 moves it to 120 and the next Insert gets 121. A sequence
    // not yet used has a null last_value, which GREATEST ignores, so the copied position is taken.
    return "SELECT setval(pg_get_serial_sequence(" + Literal(table) +
           ", 'sys_identity'), GREATEST($1::bigint, (SELECT last_value FROM pg_sequences WHERE sequencename = " +
           Literal(table + "_sys_identity_seq") + " AND schemaname = current_schema())))";
  });
  if (number_on.empty()) return BackendCode::kError;
  Params position;
  position.Text(std::to_string(id));
  result = Execute(number_on, position, 0);
  return result.ok() ? BackendCode::kOk : Failure(result.get(), "number on after the copy");
}

// The archive, key and field columns of an insert and their parameters, numbered on after the first `n`.
void PostgresBackend::AddInsertColumns(const FileSpec& file_spec, const std::vector<FileColumn>& columns, int n,
                                       std::string* names, std::string* values) {
  // n counts the placeholders already taken and is raised before each use. Insert passes 2, so a
  // file kept per archive with two keys gets $3 for the archive, $4 and $5 for the keys and $6 for
  // its first field; InsertAt passes 3 and every number is one higher. Callers bind in this same
  // order.
  if (file_spec.scope == FileScope::kArchive) {
    *names += ", sys_numarc";
    *values += ", $" + std::to_string(++n) + "::text";
  }
  for (size_t k = 0; k < file_spec.keys.size(); ++k) {
    *names += ", " + KeyColumn(static_cast<int>(k));
    *values += ", $" + std::to_string(++n) + "::bytea";
  }
  for (const FileColumn& column : columns) {
    *names += ", " + Quote(column.name);
    *values += ", $" + std::to_string(++n) + CastOf(column.type);
  }
}

// A row whose version this connection knows (it read or wrote it) changes only while it is still that
// version: the server checks it after waiting for the row, so another connection's change since
// gives no row (80 above, never a lost update) and a wait past the limit gives 85.
BackendCode PostgresBackend::Update(const FileSpec& file_spec, int64_t id, const RowData& data) {
  BeforeChange();
  ForgetReads(file_spec.number);
  auto known = versions_.find(VersionKey(file_spec.number, id));
  const bool guarded = known != versions_.end() && known->second.row.id == id;
  // The guarded and the plain update differ in SQL text and parameter count, so each has its own
  // kind and thus its own prepared statement. The kind must agree with the flag used inside the
  // builder below.
  const StatementKind kind = guarded ? StatementKind::kUpdateIfSame : StatementKind::kUpdate;
  const std::string name = Prepared(CacheKey(kind, file_spec.number, 0, Seek::kEqual), [&] {
    std::string set = "sys_tab = $2::integer, sys_record = $3::bytea";
    // $1 to $3 are identity, table and record. With two keys and one field column these become $4,
    // $5 and $6, and the guard's old record comes last as $7, which is why it is also bound last.
    int n = 3;
    for (size_t k = 0; k < file_spec.keys.size(); ++k) {
      set += ", " + KeyColumn(static_cast<int>(k)) + " = $" + std::to_string(++n) + "::bytea";
    }
    for (const FileColumn& column : FileColumns(file_spec)) {
      set += ", " + Quote(column.name) + " = $" + std::to_string(++n) + CastOf(column.type);
    }
    std::string where = " WHERE sys_identity = $1::bigint";
    // The whole old record is compared, byte for byte, in the same statement that writes the new
    // one, so no other change can slip in between test and write.
    if (guarded) where += " AND sys_record = $" + std::to_string(++n) + "::bytea";
    return "UPDATE " + Quote(FileTableName(file_spec.number)) + " SET " + set + where;
  });
  if (name.empty()) return BackendCode::kError;
  Params params;
  params.Text(std::to_string(id));
  params.Text(std::to_string(data.table));
  params.Bytes(data.record);
  for (const std::string& key : data.keys) params.Bytes(key);
  for (const SqlValue& value : data.columns) params.Value(value);
  // The SET list leaves sys_numarc alone, so the row stays in the archive it was in. When that
  // archive is known from the earlier version, it is used for the notes below instead of the one
  // in data.
  std::string archive = data.archive;
  if (guarded) {
    // The old record and archive must be taken before the erase below, which makes the iterator
    // invalid.
    params.Bytes(known->second.row.record);
    archive = known->second.archive;
  }
  // Whatever the answer, the version known before is no longer to be trusted.
  versions_.erase(VersionKey(file_spec.number, id));
  Result result(Execute(name, params, 0));
  if (!result.ok()) return Failure(result.get(), "update " + FileTableName(file_spec.number));
  // PQcmdTuples gives the count of changed rows as text. "0" means that the identity is gone or,
  // when guarded, that the record has changed since. As the version was erased, the next
  // ReadForChange asks the server.
  if (std::strcmp(PQcmdTuples(result.get()), "0") == 0) return BackendCode::kNotFound;
  // Noting what was just written lets a second update of the same row be guarded by the new bytes,
  // without a read between them.
  StoredRow written{id, data.table, data.record, data.keys};
  RememberAtPosition(file_spec.number, archive, written);
  NoteVersion(file_spec.number, archive, written);
  return BackendCode::kOk;
}

// Guarded like Update, with the old record as $2 when its version is known. kNotFound then covers
// both a missing row and one that changed since.
BackendCode PostgresBackend::Delete(const FileSpec& file_spec, int64_t id) {
  BeforeChange();
  ForgetReads(file_spec.number);
  auto known = versions_.find(VersionKey(file_spec.number, id));
  const bool guarded = known != versions_.end() && known->second.row.id == id;
  const StatementKind kind = guarded ? StatementKind::kDeleteIfSame : StatementKind::kDelete;
  const std::string name = Prepared(CacheKey(kind, file_spec.number, 0, Seek::kEqual), [&] {
    return "DELETE FROM " + Quote(FileTableName(file_spec.number)) + " WHERE sys_identity = $1::bigint" +
           (guarded ? " AND sys_record = $2::bytea" : "");
  });
  if (name.empty()) return BackendCode::kError;
  Params params;
  params.Text(std::to_string(id));
  if (guarded) params.Bytes(known->second.row.record);
  // Has to follow the binding of the old record above, and precedes the statement so that the
  // version is dropped even when the delete fails.
  versions_.erase(VersionKey(file_spec.number, id));
  Result result(Execute(name, params, 0));
  if (!result.ok()) return Failure(result.get(), "delete from " + FileTableName(file_spec.number));
  return std::strcmp(PQcmdTuples(result.get()), "0") == 0 ? BackendCode::kNotFound : BackendCode::kOk;
}

// Runs the text without preparing it and copies the whole answer into a RecordSet. It neither
// announces a change nor forgets cached reads, so statements that change rows belong in Execute.
// On failure *rows is left untouched.
BackendCode PostgresBackend::Query(const SqlQuery& query, RecordSet* rows) {
  if (!conn_) return NotOpen();
  Params params;
  for (const SqlValue& value : query.params) params.Value(value);
  const std::string text = Numbered(query.text);
  Result result(ExecuteText(text, &params));
  if (!result.ok()) return Failure(result.get(), "query");
  PGresult* r = result.get();
  const int count = PQnfields(r);
  std::vector<std::string> names;
  // Column names are converted to the same code page as the text values from ValueOf, so that
  // callers look up and compare in one encoding.
  for (int c = 0; c < count; ++c) names.push_back(platform::Utf8ToCp1252(PQfname(r, c)));
  std::vector<std::vector<SqlValue>> values;
  values.reserve(static_cast<size_t>(PQntuples(r)));
  for (int i = 0; i < PQntuples(r); ++i) {
    std::vector<SqlValue>& row = values.emplace_back();
    row.reserve(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) row.push_back(ValueOf(r, i, c));
  }
  *rows = RecordSet(std::move(names), std::move(values));
  return BackendCode::kOk;
}

BackendCode PostgresBackend::Execute(const SqlQuery& query, int64_t* changed) {
  BeforeChange();
  // Hand-written SQL may touch any file, so everything remembered is dropped, not just one file's
  // reads as in Insert or Update.
  ForgetAll();
  if (!conn_) return NotOpen();
  Params params;
  for (const SqlValue& value : query.params) params.Value(value);
  const std::string text = Numbered(query.text);
  Result result(ExecuteText(text, &params));
  if (!result.ok()) return Failure(result.get(), "execute");
  // For a statement that reports no row count, PQcmdTuples returns an empty text and *changed
  // becomes 0. Callers who don't need the count pass null.
  if (changed) *changed = std::atoll(PQcmdTuples(result.get()));
  return BackendCode::kOk;
}

// Statements prepared on the server stay there until the connection closes; forgetting them here only
// means they are prepared again under new names.
void PostgresBackend::ClearStatementCache() {
  // Sent only outside a unit and only if something was prepared; it must come before the clear,
  // which would empty the map it tests.
  if (conn_ && !transaction_ && !prepared_.empty()) Simple("DEALLOCATE ALL", "forget statements");
  prepared_.clear();
  asked_.clear();
}

// The server makes committed rows visible to every reader at once: nothing to do.
BackendCode PostgresBackend::Checkpoint() {
  BeforeChange();
  return conn_ ? BackendCode::kOk : NotOpen();
}

// Rows of Find and ReadById come in binary: identity, table, record, keys. The row's version is noted.
BackendCode PostgresBackend::RowOf(const std::string& name, Params& params, const FileSpec& file_spec,
                                   const std::string& archive, StoredRow* row, const char* verb, bool* locked) {
  if (!conn_) return NotOpen();
  Result result(Execute(name, params, 1));
  if (!result.ok()) return Failure(result.get(), std::string(verb) + " " + FileTableName(file_spec.number));
  // Only a row that was found is noted as a version. That note is what lets ReadForChange answer
  // without the server and what Update and Delete compare against.
  const BackendCode code = RowFrom(result.get(), file_spec.keys.size(), row, locked);
  if (code == BackendCode::kOk) NoteVersion(file_spec.number, archive, *row);
  return code;
}

// The row of a read's result (identity, table, record, `keys` keys, then the lock taken or not).
BackendCode PostgresBackend::RowFrom(PGresult* r, size_t keys, StoredRow* row, bool* locked) {
  // Without a row, neither *row nor *locked is written, so a caller must go by the code before
  // using them.
  if (PQntuples(r) == 0) return BackendCode::kNotFound;
  row->id = BigEndian(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
  row->table = static_cast<int16_t>(BigEndian(PQgetvalue(r, 0, 1), PQgetlength(r, 0, 1)));
  // Record and keys are copied by length, since binary values may hold zero bytes that would cut a
  // C string short.
  row->record.assign(PQgetvalue(r, 0, 2), static_cast<size_t>(PQgetlength(r, 0, 2)));
  row->keys.resize(keys);
  for (size_t k = 0; k < keys; ++k) {
    // Keys start at column 3, after identity, table and record. With two keys they are columns 3
    // and 4, and the lock flag, if asked for, is column 5.
    const int column = 3 + static_cast<int>(k);
    row->keys[k].assign(PQgetvalue(r, 0, column), static_cast<size_t>(PQgetlength(r, 0, column)));
  }
  if (locked) {
    const int column = 3 + static_cast<int>(keys);
    *locked = PQgetlength(r, 0, column) == 1 && PQgetvalue(r, 0, column)[0] == 1;
  }
  return BackendCode::kOk;
}

// The column order here is the one RowFrom decodes by position, so the two must change together.
// Field columns are not selected; a row comes back as its record and keys.
std::string PostgresBackend::SelectRow(const FileSpec& file_spec) {
  std::string sql = "SELECT sys_identity, sys_tab, sys_record";
  for (size_t k = 0; k < file_spec.keys.size(); ++k) sql += ", " + KeyColumn(static_cast<int>(k));
  return sql + " FROM " + Quote(FileTableName(file_spec.number));
}

BackendCode PostgresBackend::ReadOne(StatementKind kind, const FileSpec& file_spec, const std::string& archive,
                                     int64_t id, StoredRow* row) {
  if (!conn_) return NotOpen();
  const std::string name = Prepared(CacheKey(kind, file_spec.number, 0, Seek::kEqual), [&] {
    std::string where = " WHERE sys_identity = $1::bigint";
    // The archive is a parameter only for files kept per archive, and it is bound below under the
    // same test, because the server refuses a binding whose count differs from the statement's.
    if (file_spec.scope == FileScope::kArchive) where += " AND sys_numarc = $2::text";
    return SelectRow(file_spec) + where + (kind == StatementKind::kReadForChange ? " FOR UPDATE" : "");
  });
  if (name.empty()) return BackendCode::kError;
  Params params;
  params.Text(std::to_string(id));
  if (file_spec.scope == FileScope::kArchive) params.Text(archive);
  return RowOf(name, params, file_spec, archive, row, "read");
}

std::string PostgresBackend::FindStatement(const FileSpec& file_spec, int key_index, Seek seek) {
  // An empty name is how Find learns that there is no statement, so NotOpen is called for its
  // effect and its code is dropped.
  if (!conn_) {
    NotOpen();
    return std::string();
  }
  return Prepared(CacheKey(StatementKind::kFind, file_spec.number, key_index, seek),
                  [&] { return FindSql(file_spec, key_index, seek); });
}

std::string PostgresBackend::FindSql(const FileSpec& file_spec, int key_index, Seek seek) {
  const std::string key = KeyColumn(key_index);
  // Every statement names all three parameters, so that one binding serves every seek.
  std::vector<std::string> conditions;
  // For a file not kept per archive the test holds for any archive text bound and restricts
  // nothing; it only gives $1 a use and a type.
  conditions.push_back(file_spec.scope == FileScope::kArchive ? "sys_numarc = $1::text" : "$1::text IS NOT NULL");
  bool descending = false;
  std::string uses_key = "$2::bytea IS NOT NULL", uses_id = "$3::bigint IS NOT NULL";
  switch (seek) {
    case Seek::kEqual: uses_key = key + " = $2::bytea"; break;
    case Seek::kGreater: uses_key = key + " > $2::bytea"; break;
    case Seek::kGreaterOrEqual: uses_key = key + " >= $2::bytea"; break;
    // Reading downwards makes LIMIT 1 pick the nearest key below. With keys 10, 20 and 30 and 25
    // sought, descending order gives 20, where ascending order would give 10.
    case Seek::kLess:
      uses_key = key + " < $2::bytea";
      descending = true;
      break;
    case Seek::kLessOrEqual:
      uses_key = key + " <= $2::bytea";
      descending = true;
      break;
    case Seek::kFirst: break;
    case Seek::kLast: descending = true; break;
    // Key and identity are compared as a pair, so rows sharing a key are walked one by one: after
    // key 20, identity 7 comes key 20, identity 9, and only then key 30. The pair already uses $3,
    // so the filler condition is dropped.
    case Seek::kNext:
      uses_key = "(" + key + ", sys_identity) > ($2::bytea, $3::bigint)";
      uses_id.clear();
      break;
    case Seek::kPrevious:
      uses_key = "(" + key + ", sys_identity) < ($2::bytea, $3::bigint)";
      uses_id.clear();
      descending = true;
      break;
  }
  conditions.push_back(uses_key);
  if (!uses_id.empty()) conditions.push_back(uses_id);
  std::string sql = SelectRow(file_spec);
  for (size_t c = 0; c < conditions.size(); ++c) sql += (c == 0 ? " WHERE " : " AND ") + conditions[c];
  // The direction applies to key and identity alike, which makes kPrevious the exact reverse of
  // kNext. Among equal keys, kEqual thus gives the lowest identity and kLessOrEqual the highest.
  const char* order = descending ? " DESC" : "";
  return sql + " ORDER BY " + key + order + ", sys_identity" + order + " LIMIT 1";
}

// A value of a query's result (text format) by the column's type.
SqlValue PostgresBackend::ValueOf(PGresult* r, int row, int column) {
  // PQgetvalue returns an empty text for a null, so the test must come first to keep null and
  // empty apart.
  if (PQgetisnull(r, row, column)) return SqlValue();
  const char* text = PQgetvalue(r, row, column);
  // These numbers are the fixed identifiers of the server's built-in types. Types without a case,
  // such as dates, come through as their text.
  switch (PQftype(r, column)) {
    case 20:  // int8
    case 21:  // int2
    case 23:  // int4
    case 26:  // oid
      return SqlValue(static_cast<int64_t>(std::atoll(text)));
    case 700:   // float4
    case 701:   // float8
    case 1700:  // numeric
      return SqlValue(std::strtod(text, nullptr));
    case 16:  // bool
      return SqlValue(static_cast<int64_t>(text[0] == 't' ? 1 : 0));
    case 17: {  // bytea: the bytes themselves
      // The text form is decoded into memory that libpq allocates, so "\x4142" becomes the two
      // bytes "AB". They are copied by length, as they may include zeros, and then released with
      // PQfreemem.
      size_t length = 0;
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
      std::string value(reinterpret_cast<const char*>(bytes), length);
      PQfreemem(bytes);
      return SqlValue(std::move(value));
    }
    default: return SqlValue(platform::Utf8ToCp1252(text));
  }
}

}  // namespace xfr::archive_db::pg
