/*
 * Runs SQLite's integrity check over a database file and joins the result rows, without
 * separators, into one string.
 */
#include "support/sqlite_check.h"

#include <sqlite3.h>

namespace xfr::testing {

std::string IntegrityCheck(const std::string& database) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK) {
      while (sqlite3_step(check) == SQLITE_ROW) answer += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    }
    sqlite3_finalize(check);
  }
  // A failed open can still leave a handle to release, so the close is unconditional.
  sqlite3_close(db);
  return answer;
}

}  // namespace xfr::testing
