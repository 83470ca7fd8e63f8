/*
 * Turns a ConnectionTarget into two texts: the form the suite writes and shows, and the form the
 * ODBC drivers of this host accept. MySQL and PostgreSQL share one builder for both, with a flag
 * that turns bracing on, while SQL Server and SQLite have a separate text for each purpose. The
 * functions keep no state and open nothing. ConnectionString still contains the password, so a
 * text meant for display has to go through WithoutPassword.
 */
#include "archive/db_connection/connection_string.h"

#include <vector>

#include "environment/text.h"
#include "platform/codepage.h"
#include "platform/ini_document.h"

namespace xfr {
namespace {

// The comparison is made in upper case, so "dbhost;port=3307" counts as having a port and gets no
// default one.
bool HasPort(std::string_view server) {
  return platform::UpperCp1252(server).find(";PORT=") != std::string::npos;
}

// Integrated security wins over a login and password that are also filled in. Empty values leave
// their attribute out altogether, and values are written as they are, without braces.
std::string SqlServerString(const ConnectionTarget& t) {
  std::string s = "Provider=SQLOLEDB.1;Persist Security Info=False;";
  if (t.integrated) {
    s += "Integrated Security=SSPI;";
  } else {
    if (!t.login.empty()) s += "User ID=" + t.login + ";";
    if (!t.password.empty()) s += "Password=" + t.password + ";";
  }
  if (!t.database.empty()) s += "Initial Catalog=" + t.database + ";";
  return s + "Data Source=" + t.server;
}

// FreeTDS takes "host\instance" and "host,port" as the suite writes them; the port goes apart.
std::string FreeTdsString(const ConnectionTarget& t) {
  std::string server = t.server;
  std::string port;
  // "db.local,1533" becomes server db.local and port 1533. "SRV\FENNAVORO" has no comma and passes
  // through whole, instance included.
  if (size_t comma = server.find(','); comma != std::string::npos) {
    port = TrimBlanks(server.substr(comma + 1));
    server = TrimBlanks(server.substr(0, comma));
  }
  std::string s = "DRIVER={FreeTDS};SERVER=" + OdbcValue(server) + ";";
  if (!port.empty()) s += "PORT=" + OdbcValue(port) + ";";
  s += "TDS_Version=7.4;ClientCharset=UTF-8;";
  if (!t.database.empty()) s += "DATABASE=" + OdbcValue(t.database) + ";";
  if (t.integrated) {
    s += "Trusted_Connection=Yes;";
  } else {
    if (!t.login.empty()) s += "UID=" + OdbcValue(t.login) + ";";
    if (!t.password.empty()) s += "PWD=" + OdbcValue(t.password) + ";";
  }
  return s;
}

}  // namespace

std::string SuiteString(const ConnectionTarget& t, bool for_driver);

std::string OdbcValue(std::string_view value) {
  // Blanks at either end also call for braces, since they could be trimmed from a bare value. The
  // empty check comes first because front() and back() need at least one character.
  bool plain = value.find_first_of(";{}=") == std::string_view::npos &&
               (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return std::string(value);
  // A closing brace inside the value is doubled so that it does not end the value early: p;w}
  // becomes {p;w}}}.
  return "{" + ReplaceAll(value, "}", "}}") + "}";
}

std::string SqliteDatabaseFile(const ConnectionTarget& target) {
  std::string folder = target.server;
  // The separator is added only when missing, and not to an empty folder, which would turn the
  // name into a path from the root.
  if (!folder.empty() && folder.back() != '\\') folder += "\\";
  return folder + target.database + ".db";
}

std::string ConnectionString(const ConnectionTarget& t) {
  return SuiteString(t, false);
}

std::string SuiteString(const ConnectionTarget& t, bool for_driver) {
  // The driver takes the suite's string, except that a value holding ";" or a brace is braced so that it
  // stays one value (the server keeps its ";PORT=" on purpose).
  auto v = [for_driver](const std::string& value) { return for_driver ? OdbcValue(value) : value; };
  switch (t.engine) {
    case kMySql: {
      std::string s = "DRIVER={MySQL ODBC 5.3 Unicode Driver};SERVER=" + t.server;
      // The port has to follow the server directly, because a server that brings its own ";PORT="
      // puts it in the same place.
      if (!HasPort(t.server)) s += ";PORT=3306";
      s += ";DATABASE=" + v(t.database) + ";";
      if (!t.login.empty()) s += "USER=" + v(t.login) + ";";
      // The password comes last and has no closing ";", so nothing may be appended after it
      // without adding one.
      if (!t.password.empty()) s += "PASSWORD=" + v(t.password);
      return s;
    }
    case kPostgreSql: {
      std::string s = "DRIVER={PostgreSQL Unicode};SERVER=" + t.server;
      if (!HasPort(t.server)) s += ";PORT=5432";
      s += ";DATABASE=" + v(t.database) + ";";
      if (!t.login.empty()) s += "UID=" + v(t.login) + ";";
      if (!t.password.empty()) s += "PWD=" + v(t.password);
      return s;
    }
    case kSqlite: return "DRIVER={SQLite3};Database=" + SqliteDatabaseFile(t) + ";";
    default: return SqlServerString(t);
  }
}

std::string OdbcConnectionString(const ConnectionTarget& t, const std::string& sqlite_host_file) {
  switch (t.engine) {
    case kMySql:
    case kPostgreSql: return SuiteString(t, true);
    // The target's own folder is in Windows form and is ignored here. The caller passes the
    // matching host path.
    case kSqlite: return "DRIVER={SQLite3};Database=" + OdbcValue(sqlite_host_file) + ";NoCreat=1;";
    default: return FreeTdsString(t);
  }
}

std::string WithoutPassword(std::string_view shown, std::string_view password) {
  // The password's own text goes first, so that a password holding ";" leaves nothing behind.
  std::string scrubbed = password.empty() ? std::string(shown) : ReplaceAll(shown, password, "");
  std::string_view connection_string = scrubbed;
  std::string out;
  size_t start = 0;
  // The bound includes the full size so that the last attribute is handled when no ";" follows it.
  // After that, start becomes size + 1 and the loop ends.
  while (start <= connection_string.size()) {
    size_t end = connection_string.find(';', start);
    if (end == std::string_view::npos) end = connection_string.size();
    std::string_view part = connection_string.substr(start, end - start);
    size_t equals = part.find('=');
    // A part without "=" gets an empty key and is kept as text. With the password "a;b",
    // "PASSWORD=a;b" has already become "PASSWORD=", which is dropped here by its key.
    std::string key = platform::Trim(part.substr(0, equals == std::string_view::npos ? 0 : equals));
    bool secret = platform::EqualsNoCase(key, "Password") || platform::EqualsNoCase(key, "PWD");
    if (!secret && !part.empty()) {
      out += part;
      if (end < connection_string.size()) out += ";";
    }
    start = end + 1;
  }
  return out;
}

}  // namespace xfr
