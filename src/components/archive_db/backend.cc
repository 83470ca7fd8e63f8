#include "components/archive_db/backend.h"

#include "components/archive_db/file_spec.h"

namespace xfr::archive_db {

namespace {

ColumnType TypeOf(int base_type) {
  switch (base_type) {
    case 6:
    case 9:
      return ColumnType::kInteger;
    case 7:
    case 8:
    case 28:
      return ColumnType::kReal;
    default:
      return ColumnType::kText;
  }
}

}  // namespace

// SQL names are case-insensitive, so "KeyDic" of one table and "KEYDIC" of another share one column.
std::vector<FileColumn> FileColumns(const FileSpec& file_spec) {
  std::vector<FileColumn> columns;
  for (const FieldSpec& field : file_spec.fields) {
    bool known = false;
    for (const FileColumn& column : columns) known = known || SameSqlName(column.name, field.name);
    if (!known) columns.push_back({field.name, TypeOf(field.base_type)});
  }
  return columns;
}

std::string ServerLogin::Shown() const { return user + "@" + host + ":" + std::to_string(port); }

}  // namespace xfr::archive_db
