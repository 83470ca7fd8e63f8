/*
 * Runs queries and statement batches over ODBC and returns results detached from the connection.
 * Each run opens its own Connection, then goes through Prepare, Execute and, for a query, Fetch,
 * and releases the handles when the object leaves scope. Text is CP1252 on the caller's side and
 * UTF-16 towards the driver manager, converted at this boundary. A step that fails returns false
 * and fills the OdbcFailure, if one was given, and the run stops there.
 */
#include "archive/db_connection/odbc_session.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <optional>

#include "platform/codepage.h"

namespace xfr {
namespace {

using WideText = std::basic_string<SQLWCHAR>;

// Text is copied unit by unit between char16_t and SQLWCHAR. With a driver manager whose SQLWCHAR
// is wider, the build has to stop here.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager speaks UTF-16");

WideText ToWide(const std::string& cp1252) {
  std::u16string wide = platform::Cp1252ToUtf16(cp1252);
  return WideText(wide.begin(), wide.end());
}

// The length counts UTF-16 units, not bytes.
std::string FromWide(const SQLWCHAR* text, size_t length) {
  return platform::Utf16ToCp1252(std::u16string(text, text + length));
}

// Reads only the first diagnostic record. It has to be called right after the failure, since the
// next ODBC call on the same handle discards the records, and with the handle that the failing
// call was made on: the parent handle when an allocation failed.
void Describe(SQLSMALLINT handle_type, SQLHANDLE handle, OdbcFailure::Stage stage, OdbcFailure* failure) {
  if (failure == nullptr) return;
  failure->stage = stage;
  SQLWCHAR state[6] = {};
  SQLWCHAR text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, 1, state, &native, text, 1024, &length);
  if (SQL_SUCCEEDED(rc)) {
    failure->number = native;
    // The driver reports the full length of its message even when the buffer cut it short, so the
    // count is limited to the 1023 units that fit before the terminator.
    size_t n = length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), 1023);
    failure->description = "[" + FromWide(state, 5) + "] " + FromWide(text, n);
  } else {
    failure->number = -1;
    failure->description = "errore ODBC senza diagnostica";
  }
}

// The handles of one connection, released in the right order whatever path leaves the function.
class Connection {
 public:
  // ODBC wants the children gone first: statement, then the connection closed, then its handle,
  // then the environment. The null checks let an object that was only partly opened be released as
  // well.
  ~Connection() {
    if (statement_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, statement_);
    if (connected_) SQLDisconnect(dbc_);
    if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  bool Open(const std::string& connection_string, OdbcFailure* failure) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
      // After a failed allocation the handle is set back to null, so that the destructor does not
      // free it. The same is done for the other two handles below.
      env_ = SQL_NULL_HENV;
      if (failure != nullptr) *failure = {OdbcFailure::kConnect, -1, "driver manager ODBC non disponibile"};
      return false;
    }
    // The ODBC version has to be declared before a connection handle can be allocated. Integer
    // attributes travel as the pointer value itself, hence the cast.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
      dbc_ = SQL_NULL_HDBC;
      Describe(SQL_HANDLE_ENV, env_, OdbcFailure::kConnect, failure);
      return false;
    }
    // The waits the suite's data-access layer grants: 15 s to log in, 30 s for a statement; a driver that
    // cannot honour them goes on without.
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
    WideText wide = ToWide(connection_string);
    // SQL_DRIVER_NOPROMPT makes an incomplete string fail instead of opening a dialog.
    SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()), nullptr, 0,
                                     nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      Describe(SQL_HANDLE_DBC, dbc_, OdbcFailure::kConnect, failure);
      return false;
    }
    // Set before the statement is allocated, so that a failure there still disconnects.
    connected_ = true;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &statement_))) {
      statement_ = SQL_NULL_HSTMT;
      // The login has already succeeded at this point, so the failure is reported as one of the
      // query stage.
      Describe(SQL_HANDLE_DBC, dbc_, OdbcFailure::kQuery, failure);
      return false;
    }
    SQLSetStmtAttr(statement_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    return true;
  }

  bool Prepare(const std::string& statement, OdbcFailure* failure) {
    // Closes a cursor left open by an earlier execution, which would stop the statement from being
    // prepared again.
    SQLFreeStmt(statement_, SQL_CLOSE);
    WideText wide = ToWide(statement);
    if (!SQL_SUCCEEDED(SQLPrepareW(statement_, wide.data(), static_cast<SQLINTEGER>(wide.size())))) {
      Describe(SQL_HANDLE_STMT, statement_, OdbcFailure::kQuery, failure);
      return false;
    }
    return true;
  }

  bool Execute(const std::vector<std::optional<std::string>>& parameters, OdbcFailure* failure) {
    SQLFreeStmt(statement_, SQL_CLOSE);
    // Drops the bindings of the previous call, whose buffers ended with it.
    SQLFreeStmt(statement_, SQL_RESET_PARAMS);
    // The driver keeps the addresses of these buffers and lengths until SQLExecute runs. Both
    // vectors therefore get their full size now and must not grow afterwards.
    std::vector<WideText> buffers(parameters.size());
    std::vector<SQLLEN> lengths(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
      if (parameters[i].has_value()) {
        buffers[i] = ToWide(*parameters[i]);
        lengths[i] = static_cast<SQLLEN>(buffers[i].size() * sizeof(SQLWCHAR));
      } else {
        lengths[i] = SQL_NULL_DATA;
      }
      // The terminator is added after the length was taken, so it is not sent as part of the
      // value. It also gives an empty or NULL parameter a buffer to point to.
      buffers[i].push_back(0);
      // "ab" has 3 units with its terminator and gives size 2. An empty text would give 0, which
      // drivers may refuse as a column size, so 1 is the minimum.
      SQLULEN column_size = std::max<SQLULEN>(1, buffers[i].size() - 1);
      SQLRETURN rc = SQLBindParameter(statement_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                      SQL_WVARCHAR, column_size, 0, buffers[i].data(),
                                      static_cast<SQLLEN>(buffers[i].size() * sizeof(SQLWCHAR)), &lengths[i]);
      if (!SQL_SUCCEEDED(rc)) {
        Describe(SQL_HANDLE_STMT, statement_, OdbcFailure::kQuery, failure);
        return false;
      }
    }
    SQLRETURN rc = SQLExecute(statement_);
    // SQL_NO_DATA is what an UPDATE or DELETE that touched no rows returns, and counts as success.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
      Describe(SQL_HANDLE_STMT, statement_, OdbcFailure::kQuery, failure);
      return false;
    }
    return true;
  }

  // Describes the columns first and then adds the rows, because ReadColumn needs the type of each
  // field to choose between text and bytes. A failure midway leaves the rows read so far in the
  // output.
  bool Fetch(DisconnectedRecordSet* out, OdbcFailure* failure) {
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement_, &columns))) {
      Describe(SQL_HANDLE_STMT, statement_, OdbcFailure::kQuery, failure);
      return false;
    }
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      SQLWCHAR name[256] = {};
      SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeColW(statement_, static_cast<SQLUSMALLINT>(c), name, 256, &name_length, &sql_type, &size, &digits,
                      &nullable);
      FieldInfo field;
      // The reported length may exceed the buffer when a name was cut, so it is held to the 255
      // units that can be there.
      field.name = FromWide(name, static_cast<size_t>(std::clamp<SQLSMALLINT>(name_length, 0, 255)));
      field.type = FieldTypeOfSqlType(sql_type);
      field.size = static_cast<long>(size);
      field.precision = static_cast<int>(size);
      field.scale = digits;
      // A driver that cannot tell whether a column takes NULL counts as one that does.
      field.nullable = nullable != SQL_NO_NULLS;
      out->AddField(std::move(field));
    }
    while (true) {
      SQLRETURN rc = SQLFetch(statement_);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) {
        Describe(SQL_HANDLE_STMT, statement_, OdbcFailure::kQuery, failure);
        return false;
      }
      std::vector<DisconnectedRecordSet::Value> row;
      // Columns are read from left to right, since many drivers allow SQLGetData only in ascending
      // order. ODBC counts them from 1 and fields() from 0.
      for (SQLSMALLINT c = 1; c <= columns; ++c) {
        int type = out->fields()[static_cast<size_t>(c - 1)].type;
        bool binary = type == kFieldBinary || type == kFieldVarBinary || type == kFieldLongVarBinary;
        std::optional<std::string> value;
        if (!ReadColumn(static_cast<SQLUSMALLINT>(c), binary, &value, failure)) return false;
        row.push_back(std::move(value));
      }
      out->AddRow(std::move(row));
    }
    return true;
  }

 private:
  // Reads one column of the current row in pieces, so long values are never cut.
  bool ReadColumn(SQLUSMALLINT column, bool binary, std::optional<std::string>* value, OdbcFailure* failure) {
    std::string bytes;
    // The pieces are joined as UTF-16 and converted once at the end, so a surrogate pair split
    // between two chunks is not converted in halves.
    WideText wide;
    while (true) {
      SQLWCHAR chunk[512];
      SQLLEN indicator = 0;
      SQLRETURN rc =
          SQLGetData(statement_, column, binary ? SQL_C_BINARY : SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) {
        Describe(SQL_HANDLE_STMT, statement_, OdbcFailure::kQuery, failure);
        return false;
      }
      if (indicator == SQL_NULL_DATA) {
        value->reset();
        return true;
      }
      // Text chunks end with a terminator that is not data: of 1024 bytes, 1022 are usable, or 511
      // units. Binary chunks use all 1024.
      size_t capacity = binary ? sizeof chunk : sizeof chunk - sizeof(SQLWCHAR);
      // The indicator gives the bytes still left before this call, not the bytes delivered. A text
      // of 3000 bytes reports 3000, then 1978, then 956, and so adds 1022, 1022 and 956.
      // SQL_NO_TOTAL means the driver does not know the rest, and the chunk is taken as full.
      size_t got = (indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > capacity)
                       ? capacity
                       : static_cast<size_t>(indicator);
      if (binary) {
        bytes.append(reinterpret_cast<const char*>(chunk), got);
      } else {
        wide.append(chunk, got / sizeof(SQLWCHAR));
      }
      if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more data follows
    }
    *value = binary ? bytes : FromWide(wide.data(), wide.size());
    return true;
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
  // Separate from dbc_, because that handle exists before the login and SQLDisconnect is only due
  // after a successful one.
  bool connected_ = false;
};

}  // namespace

// Several ODBC types share one field type, such as DECIMAL with NUMERIC and FLOAT with DOUBLE. An
// unknown type becomes kFieldEmpty, which Fetch does not treat as binary, so its values are read
// as text.
int FieldTypeOfSqlType(int sql_type) {
  switch (sql_type) {
    case SQL_CHAR: return kFieldChar;
    case SQL_VARCHAR: return kFieldVarChar;
    case SQL_LONGVARCHAR: return kFieldLongVarChar;
    case SQL_WCHAR: return kFieldWChar;
    case SQL_WVARCHAR: return kFieldVarWChar;
    case SQL_WLONGVARCHAR: return kFieldLongVarWChar;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return kFieldNumeric;
    case SQL_INTEGER: return kFieldInteger;
    case SQL_SMALLINT: return kFieldSmallInt;
    case SQL_TINYINT: return kFieldTinyInt;
    case SQL_BIGINT: return kFieldBigInt;
    case SQL_REAL: return kFieldSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE: return kFieldDouble;
    case SQL_BIT: return kFieldBoolean;
    // Both the older and the ODBC 3 code for a timestamp are accepted.
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return kFieldTimeStamp;
    case SQL_TYPE_DATE: return kFieldDate;
    case SQL_TYPE_TIME: return kFieldTime;
    case SQL_BINARY: return kFieldBinary;
    case SQL_VARBINARY: return kFieldVarBinary;
    case SQL_LONGVARBINARY: return kFieldLongVarBinary;
    case SQL_GUID: return kFieldGuid;
    default: return kFieldEmpty;
  }
}

bool RunOdbcQuery(const std::string& connection_string, const std::string& query,
                  const std::vector<std::string>& parameters, DisconnectedRecordSet* out, OdbcFailure* failure) {
  Connection connection;
  if (!connection.Open(connection_string, failure)) return false;
  // The parameters come as plain strings, so a query can bind an empty text but not NULL.
  // RunOdbcStatements takes optional values and can bind both.
  std::vector<std::optional<std::string>> values(parameters.begin(), parameters.end());
  // Rows are collected aside and moved to the caller only when the whole result has been read, so
  // a failed query leaves the caller's record set as it was.
  DisconnectedRecordSet rows;
  if (!connection.Prepare(query, failure) || !connection.Execute(values, failure) ||
      !connection.Fetch(&rows, failure)) {
    return false;
  }
  *out = std::move(rows);
  return true;
}

// Prepares each batch once and executes it for each of its rows: three rows mean one Prepare and
// three Execute calls. No transaction is opened here and ODBC commits each statement by default,
// so what ran before a failure stays, unless the batches carry their own transaction statements.
bool RunOdbcStatements(const std::string& connection_string, const std::vector<OdbcBatch>& batches,
                       OdbcFailure* failure) {
  Connection connection;
  if (!connection.Open(connection_string, failure)) return false;
  for (const OdbcBatch& batch : batches) {
    if (!connection.Prepare(batch.statement, failure)) return false;
    // A batch without rows is a statement without parameters and still runs once.
    if (batch.rows.empty()) {
      if (!connection.Execute({}, failure)) return false;
    }
    for (const auto& row : batch.rows) {
      if (!connection.Execute(row, failure)) return false;
    }
  }
  return true;
}

}  // namespace xfr
