#pragma once
// Connection strings of the suite's database connections, and the form the ODBC drivers of this host take.

#include <string>
#include <string_view>

#include "archive/db_connection/server_config.h"

namespace xfr {

struct ConnectionTarget {
  int engine = kSqlServer;
  std::string server;  // SQL Server: host or host\instance; MySQL/PostgreSQL: host (may hold ";PORT=");
                       // SQLite: the Windows-form folder of the database files
  bool integrated = false;
  std::string login;
  std::string password;
  std::string database;  // SQL Server and SQLite: the catalog (may be empty); MySQL/PostgreSQL: database
};

// The connection string as the suite writes it and shows it:
// SQL Server "Provider=SQLOLEDB.1;...;Data Source=<server>", MySQL and PostgreSQL ODBC strings, SQLite
// "DRIVER={SQLite3};Database=<folder>\<database>.db;".
std::string ConnectionString(const ConnectionTarget& target);

// The string handed to the ODBC driver manager. MySQL and PostgreSQL take the suite's string (a login,
// password or database holding ";" or a brace braced, so it stays one value);
// SQL Server goes to FreeTDS (server, catalog, login or integrated security); SQLite opens the host file
// named by `sqlite_host_file` and never creates it.
std::string OdbcConnectionString(const ConnectionTarget& target, const std::string& sqlite_host_file);

// The SQLite file of a target: <folder>\<database>.db (Windows form).
std::string SqliteDatabaseFile(const ConnectionTarget& target);

// The string without any password: every "Password=", "PWD=" attribute is dropped, and the password's
// text itself is removed wherever else it appears.
std::string WithoutPassword(std::string_view connection_string, std::string_view password);

// An ODBC attribute value, braced when it holds a character that would end or open an attribute.
std::string OdbcValue(std::string_view value);

}  // namespace xfr
