#include "components/archive_db/backend.h"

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

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 32) : a[i];
    char y = (b[i] >= 'a' && b[i] <= 'z') ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// SQL names are case-insensitive, so "KeyDic" of one table and "KEYDIC" of another share one column.
std::vector<FileColumn> FileColumns(const FileSpec& spec) {
  std::vector<FileColumn> columns;
  for (const FieldSpec& field : spec.fields) {
    bool known = false;
    for (const FileColumn& column : columns) known = known || SameName(column.name, field.name);
    if (!known) columns.push_back({field.name, TypeOf(field.base_type)});
  }
  return columns;
}

}  // namespace xfr::archive_db
