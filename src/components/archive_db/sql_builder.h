#pragma once
// The component's statement builders: a select-column list and a select statement of conditions, joins
// and ordering over table views. Names must be SQL identifiers (they are quoted, never trusted); values
// are kept apart as bound parameters. Conditions on text compare without trailing blanks, as the named
// columns store text.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/archive_db/sql_value.h"

namespace xfr::archive_db {

// Comparison codes of a condition.
enum SqlComparison : int16_t {
  kCompareEqual = 0,
  kCompareNotEqual = 1,
  kCompareGreater = 2,
  kCompareGreaterOrEqual = 3,
  kCompareLess = 4,
  kCompareLessOrEqual = 5,
  kCompareLike = 6,
};
// Ordering codes.
enum SqlOrder : int16_t { kOrderAscending = 0, kOrderDescending = 1 };

class SelectColumnsObject {
 public:
  using Quoter = std::function<std::string(const std::string&)>;
  explicit SelectColumnsObject(Quoter quote) : quote_(std::move(quote)) {}

  // Adds "table.column"; false (and nothing added) for a name that is not an identifier.
  bool AddColumn(const std::string& table, const std::string& column);
  const std::vector<std::string>& items() const { return items_; }
  const std::string& LastError() const { return error_; }

 private:
  Quoter quote_;
  std::vector<std::string> items_;
  std::string error_;
};

class SQLHelperObject {
 public:
  using Quoter = SelectColumnsObject::Quoter;
  SQLHelperObject(Quoter quote, std::string main_table, bool distinct, int32_t top,
                  std::vector<std::string> columns);

  bool Count = false;  // CreateSQL counts the rows instead of selecting them

  // One condition "operator table.column comparison value [closing]". Returns 0, or -1 when a name, the
  // operator, the comparison or the closing text is refused (LastError says which).
  int32_t AddConfCampoValore(const std::string& op, const std::string& table, const std::string& column,
                             int16_t comparison, const SqlValue& value);
  int32_t AddConfCampoValore_2(const std::string& op, const std::string& table, const std::string& column,
                               int16_t comparison, const SqlValue& value, const std::string& closing);
  // Inner join of a table on main.column = join.column; the join's number from 1, or -1 when refused.
  int32_t NewJoinStatement_8(const std::string& join_table, const std::string& main_column,
                             const std::string& join_column);
  int32_t AddOrderBy(const std::string& table, const std::string& column, int16_t order);
  SqlQuery CreateSQL() const;

  const std::string& main_table() const { return main_table_; }
  const std::string& LastError() const { return error_; }

 private:
  int32_t Refuse(const std::string& text);
  bool Column(const std::string& table, const std::string& column, std::string* qualified);

  Quoter quote_;
  std::string main_table_;
  bool distinct_;
  int32_t top_;
  std::vector<std::string> columns_;
  std::vector<std::string> joins_;
  std::string where_;
  std::vector<SqlValue> params_;
  std::vector<std::string> order_;
  std::string error_;
};

// True for a name made of letters, digits and "_" that does not begin with a digit.
bool IsSqlIdentifier(const std::string& name);
// True for a quoted identifier as the builders receive table names ("T001").
bool IsQuotedIdentifier(const std::string& name);

}  // namespace xfr::archive_db
