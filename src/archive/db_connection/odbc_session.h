#pragma once
// One query over ODBC: connect with a connection string, run the statement with bound text parameters,
// copy every row into a disconnected record set, disconnect. Text crosses the ODBC boundary as UTF-16;
// on this side everything is Windows-1252.

#include <string>
#include <vector>

#include "archive/db_connection/record_set.h"

namespace xfr {

struct OdbcFailure {
  enum Stage { kConnect, kQuery } stage = kConnect;
  long number = 0;          // the driver's native error number
  std::string description;  // "[SQLSTATE] text" of the first diagnostic record, Windows-1252
};

// True with the rows in `out`; false with the failure (connecting or running the statement) described.
bool RunOdbcQuery(const std::string& connection_string, const std::string& query,
                  const std::vector<std::string>& parameters, DisconnectedRecordSet* out, OdbcFailure* failure);

// A statement without result (table creation, inserts) with bound text parameters; an empty optional
// parameter is bound as null. Used to load reference data.
struct OdbcBatch {
  std::string statement;
  std::vector<std::vector<std::optional<std::string>>> rows;  // one execution per row of parameters
};
bool RunOdbcStatements(const std::string& connection_string, const std::vector<OdbcBatch>& batches,
                       OdbcFailure* failure);

// The field type of an ODBC SQL type.
int FieldTypeOfSqlType(int sql_type);

}  // namespace xfr
