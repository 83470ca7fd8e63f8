#include "archive/db_connection/reference_tables.h"

#include "platform/codepage.h"
#include "platform/ini_document.h"

namespace xfr {
namespace {

struct TableShape {
  const char* name;
  std::vector<std::pair<const char*, int>> columns;  // name, text width
};

const TableShape kRegions = {"T130Regioni",
                             {{"PK_CodiceRegione", 10}, {"T130_NumeroRegione", 4}, {"T130_Descrizione", 100}}};
const TableShape kProvinces = {"T181Province",
                               {{"PK_CodiceProvincia", 4}, {"T181_CodRegNum", 4}, {"T181_CodRegColl", 10}}};

Status AddTable(const TableShape& shape, const std::string& csv, bool replace, std::vector<OdbcBatch>* batches) {
  std::vector<std::vector<std::string>> rows = ParseCsv(csv);
  if (rows.empty()) return Status::Error(std::string(shape.name) + ": CSV senza intestazione");
  // Position of each table column in the CSV line.
  std::vector<size_t> order;
  for (const auto& [column, width] : shape.columns) {
    size_t found = rows[0].size();
    for (size_t i = 0; i < rows[0].size(); ++i) {
      if (platform::EqualsNoCase(platform::Trim(rows[0][i]), column)) found = i;
    }
    if (found == rows[0].size()) {
      return Status::Error(std::string(shape.name) + ": colonna " + column + " assente nell'intestazione CSV");
    }
    order.push_back(found);
  }
  std::string create = "CREATE TABLE " + std::string(shape.name) + " (";
  std::string insert = "INSERT INTO " + std::string(shape.name) + " (";
  std::string marks;
  for (size_t i = 0; i < shape.columns.size(); ++i) {
    const auto& [column, width] = shape.columns[i];
    std::string sep = i == 0 ? "" : ", ";
    create += sep + column + " VARCHAR(" + std::to_string(width) + ")";
    insert += sep + column;
    marks += sep + "?";
  }
  if (replace) batches->push_back({"DROP TABLE IF EXISTS " + std::string(shape.name), {}});
  batches->push_back({create + ")", {}});
  OdbcBatch inserts{insert + ") VALUES (" + marks + ")", {}};
  for (size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].size() != rows[0].size()) {
      return Status::Error(std::string(shape.name) + ": la riga CSV " + std::to_string(r + 1) + " ha " +
                           std::to_string(rows[r].size()) + " campi invece di " + std::to_string(rows[0].size()));
    }
    std::vector<std::optional<std::string>> values;
    for (size_t index : order) {
      if (rows[r][index].empty()) {
        values.emplace_back(std::nullopt);
      } else {
        values.emplace_back(platform::Utf8ToCp1252(rows[r][index]));
      }
    }
    inserts.rows.push_back(std::move(values));
  }
  batches->push_back(std::move(inserts));
  return Status::Ok();
}

}  // namespace

std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  auto end_row = [&] {
    row.push_back(field);
    field.clear();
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
