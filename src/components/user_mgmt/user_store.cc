/*
 * Keeps users, program entries and the rights between them in one SQLite file under the data
 * folder. Create builds the file and its tables, Open accepts only an existing one of the expected
 * format, and the other operations work on the connection these leave behind. Writers answer a
 * Status; readers answer empty values and, where they can tell a failure from no match, put the
 * reason in last_error_. Text is converted between Windows-1252 and UTF-8 in the statement
 * wrapper, so callers see only Windows-1252. Steps that belong together go through Transaction,
 * which can be nested.
 */
#include "components/user_mgmt/user_store.h"

#include <sqlite3.h>

#include <variant>

#include "components/user_mgmt/password_hash.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace xfr::usermgmt {
namespace {

// Every statement can run again on an existing store without changing its data. The constraints
// carry rules the code relies on: user numbers from 1 to 999, names unique regardless of case, one
// entry per key and year and one per number and year selector. Deleting a user or program takes
// its rights and attributes with it through the cascades, which work only with foreign keys
// switched on for the connection.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  number INTEGER PRIMARY KEY CHECK (number BETWEEN 1 AND 999),
  name TEXT NOT NULL UNIQUE COLLATE NOCASE CHECK (name <> ''),
  password TEXT NOT NULL,
  alias TEXT NOT NULL DEFAULT '',
  temporary INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS programs(
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL, year TEXT NOT NULL, name TEXT NOT NULL,
  number INTEGER NOT NULL, year_selector INTEGER NOT NULL,
  cat_length INTEGER NOT NULL DEFAULT 0, icon TEXT NOT NULL DEFAULT '',
  dati_drive TEXT NOT NULL DEFAULT '', archive_drive TEXT NOT NULL DEFAULT '', key_drive TEXT NOT NULL DEFAULT '',
  flag_program INTEGER NOT NULL DEFAULT 0, complete_path TEXT NOT NULL DEFAULT '',
  drive TEXT NOT NULL DEFAULT '', file_name TEXT NOT NULL DEFAULT '', external INTEGER NOT NULL DEFAULT 0,
  UNIQUE (key, year), UNIQUE (number, year_selector));
CREATE TABLE IF NOT EXISTS program_attributes(
  program_id INTEGER NOT NULL REFERENCES programs(id) ON DELETE CASCADE,
  name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (program_id, name));
CREATE TABLE IF NOT EXISTS user_programs(
  user_number INTEGER NOT NULL REFERENCES users(number) ON DELETE CASCADE,
  program_id INTEGER NOT NULL REFERENCES programs(id) ON DELETE CASCADE,
  PRIMARY KEY (user_number, program_id));
CREATE TABLE IF NOT EXISTS user_catalogues(
  user_number INTEGER NOT NULL REFERENCES users(number) ON DELETE CASCADE,
  procedure TEXT NOT NULL, archive TEXT NOT NULL,
  PRIMARY KEY (user_number, procedure, archive));
INSERT OR IGNORE INTO meta(name, value) VALUES ('format', '1');
)sql";

// ReadPrograms picks these columns by position, so a change of order here has to be made there
// too.
constexpr const char* kProgramColumns =
    "id, key, year, name, number, year_selector, cat_length, icon, dati_drive, archive_drive, key_drive, "
    "flag_program, complete_path, drive, file_name, external";

// One prepared statement; texts go in as Windows-1252 and come out as Windows-1252.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // A statement that fails to prepare stays null. Binding to it does nothing useful but is
    // harmless, and Step then reports an error, so callers can chain the binds and check once at
    // the end.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& Text(int at, const std::string& cp1252) {
    std::string utf8 = platform::Cp1252ToUtf8(cp1252);
    // SQLite has to make its own copy (SQLITE_TRANSIENT), since `utf8` is gone when this method
    // returns. Parameter positions count from 1, the column positions of the readers below from 0.
    sqlite3_bind_text(stmt_, at, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Int(int at, int64_t value) {
    sqlite3_bind_int64(stmt_, at, value);
    return *this;
  }
  Statement& Bind(const std::vector<std::variant<int64_t, std::string>>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      // The first value belongs to the first question mark: {2, 1} for "number = ? AND
      // year_selector = ?" binds 2 at position 1 and 1 at position 2.
      int at = static_cast<int>(i + 1);
      if (const auto* text = std::get_if<std::string>(&values[i])) Text(at, *text); else Int(at, std::get<int64_t>(values[i]));
    }
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ == nullptr ? SQLITE_ERROR : sqlite3_step(stmt_); }
  std::string ColumnText(int at) const {
    // The text is fetched before its byte count, because the fetch may convert the value and the
    // count has to match the converted form. SQL NULL becomes an empty string.
    const unsigned char* text = sqlite3_column_text(stmt_, at);
    return text == nullptr ? std::string()
                           : platform::Utf8ToCp1252(std::string(reinterpret_cast<const char*>(text),
                                                                static_cast<size_t>(sqlite3_column_bytes(stmt_, at))));
  }
  int64_t ColumnInt(int at) const { return sqlite3_column_int64(stmt_, at); }
  // The message belongs to the connection, not to this statement, so it has to be read before
  // another call on the same connection replaces it.
  std::string Error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// For statements that return no rows: anything but SQLITE_DONE is an error, including a violated
// constraint, and `what` tells the user which record was meant.
Status Done(Statement& statement, const std::string& what) {
  if (!statement.ok() || statement.Step() != SQLITE_DONE) {
    return Status::Error(what + ": " + statement.Error());
  }
  return Status::Ok();
}

}  // namespace

std::string StoreFolder(const std::string& data_folder) { return data_folder + "/USERS"; }
std::string DatabasePath(const std::string& data_folder) { return StoreFolder(data_folder) + "/users.db"; }

UserStore::~UserStore() { sqlite3_close_v2(db_); }

Status UserStore::OpenDatabase(const std::string& data_folder, bool create) {
  // Opening again replaces the earlier connection; closing a null one does nothing.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  path_ = DatabasePath(data_folder);
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // SQLite normally hands back a connection even when opening fails. It holds the message, so
    // the text is copied first and the connection closed afterwards.
    Status error = Status::Error(path_ + ": " + sqlite3_errmsg(db_));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return error;
  }
  // Several processes share the file; a statement that finds it locked retries for up to 10
  // seconds before it fails as busy.
  sqlite3_busy_timeout(db_, 10000);
  // SQLite keeps this setting per connection, and it cannot be changed inside a transaction. It is
  // therefore set here, before any caller begins one.
  return Exec("PRAGMA foreign_keys = ON");
}

Status UserStore::Create(const std::string& data_folder) {
  Status made = platform::MakeFolders(StoreFolder(data_folder));
  if (!made.ok()) return made;
  Status opened = OpenDatabase(data_folder, true);
  if (!opened.ok()) return opened;
  // One transaction for the whole schema, so a failure halfway leaves no partly built set of
  // tables.
  return Transaction([&] { return Exec(kSchema); });
}

Status UserStore::Open(const std::string& data_folder) {
  // Checked first to give a plain message with the path instead of SQLite's general one for a file
  // it cannot open.
  if (!platform::PathExists(DatabasePath(data_folder))) {
    return Status::Error(DatabasePath(data_folder) + ": no user-management data here");
  }
  Status opened = OpenDatabase(data_folder, false);
  if (!opened.ok()) return opened;
  Statement format(db_, "SELECT value FROM meta WHERE name = 'format'");
  if (!format.ok() || format.Step() != SQLITE_ROW || format.ColumnText(0) != "1") {
    // `format` is still alive here. sqlite3_close_v2 allows that: the connection is really
    // released when the statement is finalized at the end of the scope.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return Status::Error(path_ + ": not a user-management store of format 1");
  }
  return Status::Ok();
}

Status UserStore::Exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The message is allocated by SQLite and has to be given back with sqlite3_free, so it is
    // copied before that; freeing null is allowed.
    std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return Status::Error(path_ + ": " + text);
  }
  return Status::Ok();
}

Status UserStore::Transaction(const std::function<Status()>& body) {
  if (db_ == nullptr) return Status::Error("user-management store not open");
  // Inside an outer transaction (a writer that is itself one, called from a caller's body) the outer one
  // commits or rolls back the whole.
  if (sqlite3_get_autocommit(db_) == 0) return body();
  // IMMEDIATE takes the write lock at once. What the body reads, such as a free user number,
  // cannot be changed by another process before the body writes.
  Status begun = Exec("BEGIN IMMEDIATE");
  if (!begun.ok()) return begun;
  Status result = body();
  if (result.ok()) result = Exec("COMMIT");
  // Also reached when COMMIT itself fails, so that the connection does not stay inside the
  // transaction. The result keeps the first error, whatever the rollback answers.
  if (!result.ok()) (void)Exec("ROLLBACK");
  return result;
}

Status UserStore::AddUser(int16_t number, const std::string& name, const std::string& password,
                          const std::string& alias, bool temporary) {
  // Takes the clear password and stores only its hash. An empty hash means that no salt could be
  // made, and nothing is written then.
  std::string hash = HashPassword(password);
  if (hash.empty()) return Status::Error("no random source for the password salt");
  Statement insert(db_, "INSERT INTO users(number, name, password, alias, temporary) VALUES (?, ?, ?, ?, ?)");
  insert.Int(1, number).Text(2, name).Text(3, hash).Text(4, alias).Int(5, temporary ? 1 : 0);
  return Done(insert, "user " + std::to_string(number) + " (" + name + ")");
}

Status UserStore::SetPassword(int16_t number, const std::string& password) {
  std::string hash = HashPassword(password);
  if (hash.empty()) return Status::Error("no random source for the password salt");
  Statement update(db_, "UPDATE users SET password = ? WHERE number = ?");
  update.Text(1, hash).Int(2, number);
  Status done = Done(update, "user " + std::to_string(number));
  // An UPDATE that matches no row still ends with SQLITE_DONE, so only the number of changed rows
  // shows that the user does not exist.
  if (done.ok() && sqlite3_changes(db_) == 0) return Status::Error("user " + std::to_string(number) + " does not exist");
  return done;
}

// The user's program and catalogue rights go with the row through the cascades. A number that
// nobody has counts as removed.
Status UserStore::RemoveUser(int16_t number) {
  Statement remove(db_, "DELETE FROM users WHERE number = ?");
  remove.Int(1, number);
  return Done(remove, "user " + std::to_string(number));
}

Status UserStore::EnableProgram(int16_t user, const std::string& program_key) {
  std::optional<ProgramEntry> entry = ProgramByKey(program_key);
  if (!entry) return Status::Error("program " + program_key + " does not exist");
  // Granting the same right twice succeeds. OR IGNORE does not cover foreign keys, so an unknown
  // user number is still an error.
  Statement insert(db_, "INSERT OR IGNORE INTO user_programs(user_number, program_id) VALUES (?, ?)");
  insert.Int(1, user).Int(2, entry->Id);
  return Done(insert, "user " + std::to_string(user) + ", program " + program_key);
}

// The archive "*" is stored as it is and gets its meaning in User::IsEnabledCatalogue. Here too a
// repeated grant succeeds and an unknown user fails.
Status UserStore::EnableCatalogue(int16_t user, const std::string& procedure, const std::string& archive) {
  Statement insert(db_, "INSERT OR IGNORE INTO user_catalogues(user_number, procedure, archive) VALUES (?, ?, ?)");
  insert.Int(1, user).Text(2, procedure).Text(3, archive);
  return Done(insert, "user " + std::to_string(user) + ", catalogue " + procedure + "/" + archive);
}

// Inserts the entry or, when its Id exists, updates the row in place. Replacing the row instead
// would delete it first, and the cascades would drop the users' rights to the program. A key and
// year, or a number and selector, already used under another Id make it fail.
Status UserStore::PutProgram(const ProgramEntry& e) {
  return Transaction([&]() -> Status {
    Statement put(db_,
                  "INSERT INTO programs(id, key, year, name, number, year_selector, cat_length, icon, "
                  "dati_drive, archive_drive, key_drive, flag_program, complete_path, drive, file_name, external) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
                  "key = excluded.key, year = excluded.year, name = excluded.name, number = excluded.number, "
                  "year_selector = excluded.year_selector, cat_length = excluded.cat_length, icon = excluded.icon, "
                  "dati_drive = excluded.dati_drive, archive_drive = excluded.archive_drive, "
                  "key_drive = excluded.key_drive, flag_program = excluded.flag_program, "
                  "complete_path = excluded.complete_path, drive = excluded.drive, file_name = excluded.file_name, "
                  "external = excluded.external");
    put.Int(1, e.Id).Text(2, e.Key).Text(3, e.Year).Text(4, e.name).Int(5, e.Number).Int(6, e.YearSelector);
    put.Int(7, e.CatLenght).Text(8, e.Icon16x16).Text(9, e.DatiDrive).Text(10, e.ArchiveDrive).Text(11, e.KeyDrive);
    put.Int(12, e.FlagProgram).Text(13, e.CompletePath).Text(14, e.Drive).Text(15, e.FileName);
    put.Int(16, e.External ? 1 : 0);
    Status done = Done(put, "program " + e.ProgramKey() + " (id " + std::to_string(e.Id) + ")");
    // Attributes come after the row because they refer to it. Those missing from the entry keep
    // their stored value, and a failure here undoes the program row as well.
    for (const auto& [attribute, value] : e.attributes) {
      if (!done.ok()) break;
      done = SetAttribute(e.Id, attribute, value);
    }
    return done;
  });
}

Status UserStore::SetAttribute(int32_t program_id, const std::string& attribute, const std::string& value) {
  Statement put(db_, "INSERT INTO program_attributes(program_id, name, value) VALUES (?, ?, ?) "
                     "ON CONFLICT (program_id, name) DO UPDATE SET value = excluded.value");
  put.Int(1, program_id).Text(2, attribute).Text(3, value);
  return Done(put, "attribute " + attribute + " of program " + std::to_string(program_id));
}

// `where` becomes part of the SQL text, so it must be a fixed condition, with the data passed in
// `values`. Without a user the answer is empty; last_error_ then stays empty if no row matched and
// is set if the read failed. Only the first row is used, which suffices for conditions on the
// unique number or name.
std::optional<User> UserStore::ReadUser(const std::string& where, const Values& values) {
  last_error_.clear();
  if (db_ == nullptr) return std::nullopt;
  std::string sql = "SELECT number, name, password, alias, temporary FROM users WHERE " + where;
  Statement read(db_, sql.c_str());
  read.Bind(values);
  int step = read.Step();
  if (step != SQLITE_ROW) {
    if (step != SQLITE_DONE) last_error_ = path_ + ": " + read.Error();
    return std::nullopt;
  }
  User user;
  user.Number = static_cast<int16_t>(read.ColumnInt(0));
  user.name = read.ColumnText(1);
  user.Password = read.ColumnText(2);
  user.Alias = read.ColumnText(3);
  user.Temporary = read.ColumnInt(4) != 0;
  Statement programs(db_,
                     "SELECT p.key || p.year FROM user_programs u JOIN programs p ON p.id = u.program_id "
                     "WHERE u.user_number = ? ORDER BY p.id");
  programs.Int(1, user.Number);
  while (programs.Step() == SQLITE_ROW) user.Programs.push_back(programs.ColumnText(0));
  Statement catalogues(db_, "SELECT procedure, archive FROM user_catalogues WHERE user_number = ? ORDER BY 1, 2");
  catalogues.Int(1, user.Number);
  while (catalogues.Step() == SQLITE_ROW) user.Catalogues.emplace_back(catalogues.ColumnText(0), catalogues.ColumnText(1));
  return user;
}

std::optional<User> UserStore::UserByNumber(int16_t number) { return ReadUser("number = ?", {int64_t{number}}); }

// Reports errors as ReadUser does, but spares the two further queries for the rights when only the
// name is wanted.
std::optional<std::string> UserStore::UserNameByNumber(int16_t number) {
  last_error_.clear();
  if (db_ == nullptr) return std::nullopt;
  Statement read(db_, "SELECT name FROM users WHERE number = ?");
  read.Int(1, number);
  int step = read.Step();
  if (step != SQLITE_ROW) {
    if (step != SQLITE_DONE) last_error_ = path_ + ": " + read.Error();
    return std::nullopt;
  }
  return read.ColumnText(0);
}

std::optional<User> UserStore::UserByName(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // The comparison takes NOCASE from the column definition, so "rossi" finds "ROSSI"; SQLite folds
  // only ASCII letters, not accented ones.
  return ReadUser("name = ?", {name});
}

std::vector<User> UserStore::Users() {
  std::vector<User> users;
  if (db_ == nullptr) return users;
  // The numbers are collected first and each user is read afterwards with its rights. A user
  // removed in between is simply left out.
  std::vector<int16_t> numbers;
  Statement all(db_, "SELECT number FROM users ORDER BY number");
  while (all.Step() == SQLITE_ROW) numbers.push_back(static_cast<int16_t>(all.ColumnInt(0)));
  for (int16_t number : numbers) {
    if (std::optional<User> user = UserByNumber(number)) users.push_back(std::move(*user));
  }
  return users;
}

// An empty `where` reads the whole table. As in ReadUser, the condition is fixed text and the data
// goes in through `values`.
std::vector<ProgramEntry> UserStore::ReadPrograms(const std::string& where, const Values& values) {
  std::vector<ProgramEntry> entries;
  last_error_.clear();
  if (db_ == nullptr) return entries;
  std::string sql = std::string("SELECT ") + kProgramColumns + " FROM programs" + (where.empty() ? "" : " WHERE ") +
                    where + " ORDER BY id";
  Statement read(db_, sql.c_str());
  read.Bind(values);
  int step;
  while ((step = read.Step()) == SQLITE_ROW) {
    ProgramEntry e;
    e.Id = static_cast<int32_t>(read.ColumnInt(0));
    e.Key = read.ColumnText(1);
    e.Year = read.ColumnText(2);
    e.name = read.ColumnText(3);
    e.Number = static_cast<int16_t>(read.ColumnInt(4));
    e.YearSelector = static_cast<int16_t>(read.ColumnInt(5));
    e.CatLenght = static_cast<int16_t>(read.ColumnInt(6));
    e.Icon16x16 = read.ColumnText(7);
    e.DatiDrive = read.ColumnText(8);
    e.ArchiveDrive = read.ColumnText(9);
    e.KeyDrive = read.ColumnText(10);
    e.FlagProgram = static_cast<int32_t>(read.ColumnInt(11));
    e.CompletePath = read.ColumnText(12);
    e.Drive = read.ColumnText(13);
    e.FileName = read.ColumnText(14);
    e.External = read.ColumnInt(15) != 0;
    entries.push_back(std::move(e));
  }
  // The loop ends both at the last row and on an error; only the last step code tells them apart.
  // Entries read before an error are still returned.
  if (step != SQLITE_DONE) last_error_ = path_ + ": " + read.Error();
  for (ProgramEntry& e : entries) {
    Statement attributes(db_, "SELECT name, value FROM program_attributes WHERE program_id = ?");
    attributes.Int(1, e.Id);
    while (attributes.Step() == SQLITE_ROW) e.attributes[attributes.ColumnText(0)] = attributes.ColumnText(1);
  }
  return entries;
}

std::vector<ProgramEntry> UserStore::Programs() { return ReadPrograms("", {}); }

std::optional<ProgramEntry> UserStore::ProgramByKey(const std::string& program_key) {
  if (program_key.empty()) return std::nullopt;
  // A joined expression has no collation of its own, so NOCASE is given here. The joined text is
  // not covered by the unique rule on the separate columns; should two entries match, the lower Id
  // wins.
  std::vector<ProgramEntry> found = ReadPrograms("key || year = ? COLLATE NOCASE", {program_key});
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::optional<ProgramEntry> UserStore::ProgramById(int32_t id) {
  std::vector<ProgramEntry> found = ReadPrograms("id = ?", {int64_t{id}});
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::optional<ProgramEntry> UserStore::ProgramByNumber(int16_t number, int16_t year_selector) {
  // The table allows one row for each pair of number and selector, so the first is the only one.
  std::vector<ProgramEntry> found = ReadPrograms("number = ? AND year_selector = ?", {int64_t{number}, int64_t{year_selector}});
  if (found.empty()) return std::nullopt;
  return found.front();
}

int16_t UserStore::FreeUserNumber(int16_t highest) {
  if (db_ == nullptr) return 0;
  // Counts from 1 up to `highest` and takes the lowest number not in use: with 1 and 2 taken and a
  // limit of 99 it gives 3. The answer 0 means none is free and cannot be mistaken for a user, as
  // numbers start at 1. Nothing is reserved, so finding the number and adding the user have to
  // share one Transaction.
  Statement free(db_,
                 "WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < ?) "
                 "SELECT v FROM n WHERE v NOT IN (SELECT number FROM users) ORDER BY v LIMIT 1");
  free.Int(1, highest);
  return free.Step() == SQLITE_ROW ? static_cast<int16_t>(free.ColumnInt(0)) : 0;
}

std::vector<int16_t> UserStore::TemporaryUsers() {
  std::vector<int16_t> numbers;
  if (db_ == nullptr) return numbers;
  // Goes by the stored flag and not by the number, since ordinary users may also have low numbers.
  Statement read(db_, "SELECT number FROM users WHERE temporary <> 0 ORDER BY number");
  while (read.Step() == SQLITE_ROW) numbers.push_back(static_cast<int16_t>(read.ColumnInt(0)));
  return numbers;
}

}  // namespace xfr::usermgmt
