/*
 * Times a fixed pattern of keyed reads, updates and commits on a plain SQLite table, as a lower
 * bound to hold a real transfer against. The database is built once per number of returns and
 * found again by its file name; building, opening and preparing stay outside the clock. The timed
 * loop depends on the order of the build: rows get consecutive ids, so the id of the last row read
 * also leads to its neighbours.
 */
#include "bare_floor.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "transfer_workload.h"

namespace xfr::bench {
namespace {

constexpr int kTablesPerReturn = 16;
// Must not exceed kTablesPerReturn, since the updates step back from a return's last row and would
// otherwise reach into the return before it.
constexpr int kUpdatesPerRecord = 3;
constexpr size_t kRecordBytes = 3200;

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(std::string("bare floor: ") + sql);
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(std::string("bare floor: ") + sql);
  return statement;
}

// "RRRRTTT": the return's number and the table's, as the archive's keys begin.
std::string Key(long number, int table) {
  char key[16];
  std::snprintf(key, sizeof key, "%04ld%03d", number % 10000, table);
  return std::string(key, 7);
}

fs::path MadeDatabase(const fs::path& dir, long returns) {
  const fs::path file = dir / ("bare-floor-" + std::to_string(returns) + ".sqlite");
  // Only the number of returns is in the name: after a change to the record size or the tables per
  // return, files kept from earlier runs have to be deleted.
  if (fs::exists(file)) return file;
  fs::create_directories(dir);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) Fail("bare floor: open");
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA synchronous=NORMAL");
  Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, k BLOB NOT NULL UNIQUE, rec BLOB NOT NULL)");
  sqlite3_stmt* insert = Prepare(db, "INSERT INTO t(k, rec) VALUES (?, ?)");
  const std::vector<unsigned char> record(kRecordBytes, 'A');
  Exec(db, "BEGIN");
  for (long r = 1; r <= returns; ++r) {
    for (int table = 0; table < kTablesPerReturn; ++table) {
      // Numbers past 9999 take a fifth digit's place in the table part, so that every key stays unique.
      std::string key = Key(r, table);
      // Tables 0 to 15 leave the first digit of their part at 0, so the letter overwrites nothing
      // of use: return 12345, table 7 becomes "2345B07".
      if (r > 9999) key[4] = static_cast<char>('A' + r / 10000);
      sqlite3_bind_blob(insert, 1, key.data(), 7, SQLITE_TRANSIENT);
      sqlite3_bind_blob(insert, 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) Fail("bare floor: insert");
      sqlite3_reset(insert);
    }
  }
  Exec(db, "COMMIT");
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return file;
}

}  // namespace

double RunBareFloor(const fs::path& dir, long returns, long records) {
  if (returns < 1) returns = 1;
  const fs::path file = MadeDatabase(dir, returns);
  ::sync();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Fail("bare floor: open");
  // WAL mode stays with the file, but synchronous has to be set again on every connection.
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA synchronous=NORMAL");
  sqlite3_stmt* get = Prepare(db, "SELECT id, rec FROM t WHERE k = ?");
  sqlite3_stmt* update = Prepare(db, "UPDATE t SET rec = ? WHERE id = ?");
  sqlite3_stmt* begin = Prepare(db, "BEGIN");
  sqlite3_stmt* commit = Prepare(db, "COMMIT");
  std::vector<unsigned char> record(kRecordBytes, 'A');
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < records; ++i) {
    // Steps through the returns out of key order: with 1000 returns the first numbers are 1, 920
    // and 839. The cap at 9999 keeps to keys that Key builds without the letter.
    const long number = 1 + (i * 7919) % std::min<long>(returns, 9999);
    sqlite3_step(begin);
    sqlite3_reset(begin);
    sqlite3_int64 id = 0;
    for (int table = 0; table < kTablesPerReturn; ++table) {
      const std::string key = Key(number, table);
      sqlite3_bind_blob(get, 1, key.data(), 7, SQLITE_TRANSIENT);
      if (sqlite3_step(get) == SQLITE_ROW) {
        id = sqlite3_column_int64(get, 0);
        (void)sqlite3_column_blob(get, 1);
      }
      sqlite3_reset(get);
    }
    for (int u = 0; u < kUpdatesPerRecord; ++u) {
      ++record[static_cast<size_t>(u)];
      sqlite3_bind_blob(update, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
      // After the reads, id is the row of the return's last table. For return 2 that is 32, so
      // rows 32, 31 and 30 are updated.
      sqlite3_bind_int64(update, 2, id - u);
      sqlite3_step(update);
      sqlite3_reset(update);
    }
    if (sqlite3_step(commit) != SQLITE_DONE) Fail("bare floor: commit");
    sqlite3_reset(commit);
  }
  // The clock stops before the close, so the checkpoint that closing the last connection brings is
  // not counted.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (sqlite3_stmt* statement : {get, update, begin, commit}) sqlite3_finalize(statement);
  sqlite3_close(db);
  return seconds;
}

}  // namespace xfr::bench
