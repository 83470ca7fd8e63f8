#pragma once
// The rows a query returned, read by column name and walked forward. Find("field = value from the current
// row on") uses an index built on first use of a column, so a search per input record costs a lookup, not
// a scan of the whole set.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "components/archive_db/sql_value.h"

namespace xfr::archive_db {

class RecordSet {
 public:
  RecordSet() = default;
  RecordSet(std::vector<std::string> columns, std::vector<std::vector<SqlValue>> rows);

  size_t RecordCount() const { return rows_.size(); }
  const std::vector<std::string>& columns() const { return columns_; }
  // Column position by name, without regard to ASCII case; -1 when absent.
  int ColumnIndex(std::string_view name) const;

  void MoveFirst() { current_ = 0; }
  void MoveNext() {
    if (current_ < rows_.size()) ++current_;
  }
  bool Bof() const { return rows_.empty(); }
  bool Eof() const { return current_ >= rows_.size(); }
  size_t AbsolutePosition() const { return current_; }

  // The named column of the current row; null when the column is unknown or the set is at its end.
  const SqlValue& Field(std::string_view name) const;
  bool HasField(std::string_view name) const { return ColumnIndex(name) >= 0; }

  // Moves to the first row from the current one on (itself included) whose column equals the value; at the
  // end of the set when there is none. Returns whether a row was found.
  bool Find(std::string_view name, const SqlValue& value);

  // The rows dealt out into `parts` sets, each row to the set that `part_of` names for the search text
  // (KeyText) of its value in the column, in their order; this set is left empty.
  std::vector<RecordSet> Deal(std::string_view column, size_t parts,
                              const std::function<size_t(const std::string& key_text)>& part_of);

  // The text by which searches compare a value: text without trailing blanks, whole numbers in decimal.
  static std::string KeyText(const SqlValue& value);

 private:
  // Row numbers by value text, per column, built on first search.
  using ColumnIndexMap = std::unordered_map<std::string, std::vector<size_t>>;
  const ColumnIndexMap& IndexOf(int column);

  std::vector<std::string> columns_;
  std::vector<std::vector<SqlValue>> rows_;
  size_t current_ = 0;
  std::map<int, ColumnIndexMap> indexes_;
};

}  // namespace xfr::archive_db
