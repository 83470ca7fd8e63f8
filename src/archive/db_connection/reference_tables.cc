/*
 * Turns two CSV texts into SQL statements and runs them over ODBC. AddTable parses one text with
 * ParseCsv, checks its header and row widths, and appends the drop, create and insert batches for
 * its table. LoadReferenceTables collects the batches of both tables before it connects, so a CSV
 * error in either leaves the database untouched.
 */
#include "archive/db_connection/reference_tables.h"

#include <cctype>

#include "platform/codepage.h"
#include "platform/ini_document.h"

namespace xfr {
namespace {

struct TableShape {
  const char* name;
  std::vector<const char*> required;  // the columns the program reads
};

const TableShape kRegions = {"T130Regioni", {"PK_CodiceRegione", "T130_NumeroRegione", "T130_Descrizione"}};
const TableShape kProvinces = {"T181Province", {"PK_CodiceProvincia", "T181_CodRegNum", "T181_CodRegColl"}};

// A column name of the CSV header becomes an SQL identifier: letters, digits and "_" only.
bool PlainIdentifier(const std::string& name) {
  // Header names go unquoted into CREATE TABLE and INSERT, where no parameter can stand for them;
  // this check is what keeps other SQL out. A leading digit is refused because an unquoted
  // identifier cannot start with one.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Every column of the CSV is loaded as text; the ones the program reads must be there.
Status AddTable(const TableShape& shape, const std::string& csv, bool replace, std::vector<OdbcBatch>* batches) {
  std::vector<std::vector<std::string>> rows = ParseCsv(csv);
  if (rows.empty()) return Status::Error(std::string(shape.name) + ": CSV senza intestazione");
  std::vector<std::string> header;
  // Only the header is trimmed; spaces around data values are loaded as they are.
  for (const std::string& column : rows[0]) header.push_back(platform::Trim(column));
  for (const std::string& column : header) {
    if (!PlainIdentifier(column)) {
      return Status::Error(std::string(shape.name) + ": nome di colonna non ammesso nell'intestazione CSV: \"" +
                           column + "\"");
    }
  }
  for (const char* column : shape.required) {
    bool found = false;
    // Extra columns are accepted, and case is ignored as it is when the record set looks a field
    // up.
    for (const std::string& name : header) found = found || platform::EqualsNoCase(name, column);
    if (!found) {
      return Status::Error(std::string(shape.name) + ": colonna " + column + " assente nell'intestazione CSV");
    }
  }
  std::string create = "CREATE TABLE " + std::string(shape.name) + " (";
  std::string insert = "INSERT INTO " + std::string(shape.name) + " (";
  std::string marks;
  for (size_t i = 0; i < header.size(); ++i) {
    std::string sep = i == 0 ? "" : ", ";
    create += sep + header[i] + " VARCHAR(100)";
    insert += sep + header[i];
    marks += sep + "?";
  }
  if (replace) batches->push_back({"DROP TABLE IF EXISTS " + std::string(shape.name), {}});
  batches->push_back({create + ")", {}});
  // For a header of the three T181Province columns the statement ends in "VALUES (?, ?, ?)", one
  // mark per header column in the same order as the values bound below.
  OdbcBatch inserts{insert + ") VALUES (" + marks + ")", {}};
  for (size_t r = 1; r < rows.size(); ++r) {
    // A row of another width would not match the number of marks. The header counts as row 1, so
    // the first data row is reported as 2.
    if (rows[r].size() != header.size()) {
      return Status::Error(std::string(shape.name) + ": la riga CSV " + std::to_string(r + 1) + " ha " +
                           std::to_string(rows[r].size()) + " campi invece di " + std::to_string(header.size()));
    }
    std::vector<std::optional<std::string>> values;
    for (const std::string& field : rows[r]) {
      // ParseCsv removes quotes, so a quoted empty value arrives here empty as well and becomes
      // null.
      if (field.empty()) {
        values.emplace_back(std::nullopt);
      } else {
        values.emplace_back(platform::Utf8ToCp1252(field));
      }
    }
    inserts.rows.push_back(std::move(values));
  }
  batches->push_back(std::move(inserts));
  return Status::Ok();
}

}  // namespace

// Walks the text once, with `quoted` telling whether commas and line breaks are data or
// separators. The line x,"a""b" gives the two fields x and a"b. A carriage return outside quotes
// is dropped, so CRLF and LF line ends read alike.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  auto end_row = [&] {
    row.push_back(field);
    field.clear();
    // `any` records that a quote or comma was seen, so a line holding just "" is kept as a row
    // with one empty field, while a line of spaces is dropped.
    bool blank = row.size() == 1 && platform::Trim(row[0]).empty() && !any;
    if (!blank) rows.push_back(row);
    row.clear();
    any = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      any = true;
    } else if (c == '\n') {
      end_row();
    } else if (c != '\r') {
      field += c;
    }
  }
  // Closes a last line that has no line break; after a final line break nothing is pending and no
  // extra row appears.
  if (!field.empty() || !row.empty() || any) end_row();
  return rows;
}

Status LoadReferenceTables(const std::string& odbc_connection_string, const std::string& regions_csv,
                           const std::string& provinces_csv, bool replace) {
  std::vector<OdbcBatch> batches;
  Status status = AddTable(kRegions, regions_csv, replace, &batches);
  if (status.ok()) status = AddTable(kProvinces, provinces_csv, replace, &batches);
  if (!status.ok()) return status;
  OdbcFailure failure;
  if (!RunOdbcStatements(odbc_connection_string, batches, &failure)) {
    return Status::Error("tabelle di riferimento: " + std::to_string(failure.number) + " " + failure.description);
  }
  return Status::Ok();
}

}  // namespace xfr
