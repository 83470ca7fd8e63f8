// The connection to the server: open, close, the login and why a connection was refused, failures as
// the component reports them.

#include <cstring>

#include "components/archive_db/postgres/postgres_backend.h"
#include "platform/socket_wait.h"

namespace xfr::archive_db::pg {

namespace {

// Takes a session from nothing to ready in fixed steps: connect, settings, schema, then the probe
// for a required row. A step that fails in Open closes the connection again, so the caller is left
// with a ready session or with none. Meanwhile open_failure_ starts as kOther, is narrowed by the
// step that knows the cause, and becomes kNone only at the end of Open. Failure serves the other
// calls too: it turns a failed or absent result into error_ and a code.
constexpr int kConnectTimeoutSeconds = 10;

}  // namespace

// Without a connection the value is only kept, and the next Open sends it. The server reads it as
// milliseconds, and 0 means waiting without limit.
void PostgresBackend::SetBusyTimeout(int milliseconds) {
  busy_timeout_ = milliseconds;
  if (conn_) Simple("SET lock_timeout = " + std::to_string(busy_timeout_), "busy timeout");
}

BackendCode PostgresBackend::OpenForReading(const std::string& database) {
  BackendCode code = Open(database, false);
  if (code == BackendCode::kOk) code = Simple("SET default_transaction_read_only = on", "open for reading");
  if (code != BackendCode::kOk) Close();
  return code;
}

BackendCode PostgresBackend::Open(const std::string& database, bool create) {
  Close();
  // Close leaves broken_ standing so that NotOpen can still tell why the connection went; a new
  // attempt must not report that old reason.
  broken_.clear();
  open_failure_ = OpenFailure::kOther;
  BackendCode code = Connect(database);
  // Only a missing database leads to creation; a refused login or a silent server ends here.
  // CreateDatabase works over a connection of its own and closes it, hence the second Connect.
  if (code == BackendCode::kNotFound && create) {
    code = CreateDatabase(database);
    if (code == BackendCode::kOk) code = Connect(database);
  }
  if (code != BackendCode::kOk) {
    Close();
    return code;
  }
  for (const std::string& setting :
       {std::string("SET client_encoding = 'UTF8'"), std::string("SET client_min_messages = warning"),
        "SET lock_timeout = " + std::to_string(busy_timeout_),
        std::string("SET default_transaction_isolation = 'read committed'")}) {
    code = Simple(setting, "open");
    if (code != BackendCode::kOk) {
      Close();
      return code;
    }
  }
  code = UseSchema(create);
  if (code == BackendCode::kOk) code = ProbeAtOpen();
  if (code != BackendCode::kOk) {
    Close();
    return code;
  }
  open_failure_ = OpenFailure::kNone;
  return code;
}

// Also resets all that held only for the old session. Prepared statements live in the server's
// session, so a name kept here would refer to nothing on the next connection. Waiting unlocks can
// be dropped because the server frees a session's advisory locks when it ends.
void PostgresBackend::Close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  waiting_ = Waiting::kNone;
  in_flight_.clear();
  queued_.clear();
  after_unit_.clear();
  late_failure_.clear();
  ForgetAll();
  prepared_.clear();
  transaction_ = reading_ = aborted_ = trial_ = false;
  trial_failure_.clear();
  staged_table_ready_ = false;
}

BackendCode PostgresBackend::NotOpen() {
  error_ = broken_.empty() ? "the archive database is not open" : broken_;
  return BackendCode::kError;
}

// The connection's parameters as libpq takes them; the password goes only here.
BackendCode PostgresBackend::Connect(const std::string& database) {
  const std::string port = std::to_string(login_.port), timeout = std::to_string(kConnectTimeoutSeconds);
  const char* keys[] = {
      "host", "port", "user", "password", "dbname", "connect_timeout", "client_encoding", "application_name", nullptr};
  const char* values[] = {login_.host.c_str(),
                          port.c_str(),
                          login_.user.c_str(),
                          login_.password.c_str(),
                          database.c_str(),
                          timeout.c_str(),
                          "UTF8",
                          "xfrcont",
                          nullptr};
  // The last argument, 0, keeps libpq from expanding dbname: a name containing "=" stays a name
  // and is not read as a connection string.
  conn_ = PQconnectdbParams(keys, values, 0);
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return BackendCode::kOk;
  std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
  TrimLineEnd(&message);
  // An empty password must skip the loop: find would match it at 0 each time, erase nothing and
  // never end.
  if (!login_.password.empty()) {
    for (size_t at; (at = message.find(login_.password)) != std::string::npos;)
      message.erase(at, login_.password.size());
  }
  error_ = "connect to " + login_.Shown() + " database \"" + database + "\": " + message;
  PQfinish(conn_);
  conn_ = nullptr;
  const std::string state = RefusalState(keys, values);
  // The message text is the fallback for when the second try brought no code, so missing is tested
  // before an empty state. Of the codes, 28P01 (wrong password) falls under "28" and gives
  // kLoginRefused.
  const bool missing = state == "3D000" || (message.find("does not exist") != std::string::npos &&
                                            message.find("database") != std::string::npos);
  open_failure_ = missing                          ? OpenFailure::kMissing
                  : state.empty()                  ? OpenFailure::kUnreachable
                  : state.compare(0, 2, "28") == 0 ? OpenFailure::kLoginRefused
                                                   : OpenFailure::kOther;
  return missing ? BackendCode::kNotFound : BackendCode::kError;
}

// The error code with which the server refused the connection; empty when no server answered. libpq tells
// a refused connection's code only in its message, and only when asked before connecting: so the
// connection is tried once more, asking for it.
std::string PostgresBackend::RefusalState(const char* const* keys, const char* const* values) {
  PGconn* probe = PQconnectStartParams(keys, values, 0);
  if (!probe) return "";
  PQsetErrorVerbosity(probe, PQERRORS_SQLSTATE);
  PostgresPollingStatusType polling = PQstatus(probe) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  while (polling == PGRES_POLLING_READING || polling == PGRES_POLLING_WRITING) {
    // A wait that runs out leaves polling short of PGRES_POLLING_FAILED, so the answer is empty
    // and Connect reports kUnreachable.
    if (!platform::WaitForSocket(PQsocket(probe), polling == PGRES_POLLING_WRITING, kConnectTimeoutSeconds * 1000))
      break;
    polling = PQconnectPoll(probe);
  }
  const std::string message = PQerrorMessage(probe);
  const bool refused = polling == PGRES_POLLING_FAILED;
  PQfinish(probe);
  // "FATAL:  28P01": the severity and the five characters of the code.
  const size_t at = message.find("FATAL:");
  // In "FATAL:  28P01" at is 0, the search starts at 6 and finds the code at 8, and the length of
  // 13 just suffices for five characters.
  if (!refused || at == std::string::npos) return "";
  size_t code = message.find_first_not_of(' ', at + 6);
  if (code == std::string::npos || message.size() < code + 5) return "";
  return message.substr(code, 5);
}

// The probe of RequireRowAtOpen.
BackendCode PostgresBackend::ProbeAtOpen() {
  if (open_probe_.empty()) return BackendCode::kOk;
  Result found(PQexec(conn_, open_probe_.text.c_str()));
  if (found.ok() && PQntuples(found.get()) > 0) return BackendCode::kOk;
  // No row and a failed statement, such as one naming an absent table, both end as kNotAnArchive;
  // only the error text differs.
  if (found.ok()) {
    error_ = probe_absent_;
  } else {
    Failure(found.get(), "open");
  }
  open_failure_ = OpenFailure::kNotAnArchive;
  return BackendCode::kError;
}

// A new archive database, made from the server's maintenance database. Another workstation making it
// at the same moment is no failure.
BackendCode PostgresBackend::CreateDatabase(const std::string& database) {
  BackendCode code = Connect("postgres");
  if (code != BackendCode::kOk) return code == BackendCode::kNotFound ? BackendCode::kError : code;
  Result result(
      PQexec(conn_, ("CREATE DATABASE " + DoubleQuoted(database) + " ENCODING 'UTF8' TEMPLATE template0").c_str()));
  // 42P04 says the database already exists, which counts as success.
  const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
  code = result.ok() || (state && std::strcmp(state, "42P04") == 0)
             ? BackendCode::kOk
             : Failure(result.get(), "create database " + database);
  PQfinish(conn_);
  conn_ = nullptr;
  return code;
}

// A null result is allowed: Exchange returns one when the connection broke or an earlier statement
// failed late. A failed unlock met by LockRecord thus reads "lock record: after unlock record:
// ...".
BackendCode PostgresBackend::Failure(PGresult* result, const std::string& what) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = result ? PQresultErrorMessage(result) : "";
  if (message.empty() && !late_failure_.empty()) message = "after " + late_failure_;
  if (message.empty() && !broken_.empty()) message = broken_;
  if (message.empty() && conn_) message = PQerrorMessage(conn_);
  late_failure_.clear();
  TrimLineEnd(&message);
  error_ = what + ": " + message;
  // Once a transaction has failed, the server rejects its further statements with a general
  // message, so the first error is kept as the real cause.
  if (transaction_ && !aborted_) {
    aborted_ = true;
    first_failure_ = error_;
  }
  return CodeOfState(state);
}

}  // namespace xfr::archive_db::pg
