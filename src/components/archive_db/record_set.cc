/*
 * Keeps the rows of a query in memory and compares their values through text keys. A search
 * resolves the column name, builds that column's index of row numbers on first use, and moves the
 * row cursor to the nearest match at or after it. Field then reads the row under the cursor; a
 * cursor equal to the row count means the end of the set. The indexes hold row positions, so they
 * are valid only while the rows stay unchanged.
 */
#include "components/archive_db/record_set.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "components/archive_db/file_spec.h"

namespace xfr::archive_db {

namespace {

const SqlValue kNull;

}  // namespace

std::string SqlText(const SqlValue& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, *d);
    return std::string(buffer, result.ptr);
  }
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  return "";
}

double SqlNumber(const SqlValue& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* s = std::get_if<std::string>(&value)) {
    // Only a leading number is read: "12ab" gives 12, while text that starts with a letter or a
    // blank leaves the 0.
    double number = 0;
    std::from_chars(s->data(), s->data() + s->size(), number);
    return number;
  }
  return 0;
}

bool SqlEqual(const SqlValue& a, const SqlValue& b) {
  if (IsNull(a) || IsNull(b)) return false;
  // One text operand is enough to compare by key: 12 equals "12 " but not "012", whose key keeps
  // its zero.
  bool a_text = std::holds_alternative<std::string>(a);
  bool b_text = std::holds_alternative<std::string>(b);
  if (a_text || b_text) return RecordSet::KeyText(a) == RecordSet::KeyText(b);
  return SqlNumber(a) == SqlNumber(b);
}

RecordSet::RecordSet(std::vector<std::string> columns, std::vector<std::vector<SqlValue>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

std::vector<RecordSet> RecordSet::Deal(std::string_view column, size_t parts,
                                       const std::function<size_t(const std::string& key_text)>& part_of) {
  std::vector<std::vector<std::vector<SqlValue>>> dealt(parts);
  const int at = ColumnIndex(column);
  for (std::vector<SqlValue>& row : rows_) {
    // With an unknown column part_of is not called and the rows all go to set 0, as does a row
    // whose part number is out of range; so parts must be at least 1 when there are rows.
    const size_t part = at < 0 ? 0 : part_of(KeyText(row[static_cast<size_t>(at)]));
    dealt[part < parts ? part : 0].push_back(std::move(row));
  }
  std::vector<RecordSet> sets;
  for (std::vector<std::vector<SqlValue>>& rows : dealt) sets.emplace_back(columns_, std::move(rows));
  rows_.clear();
  indexes_.clear();
  current_ = 0;
  return sets;
}

int RecordSet::ColumnIndex(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (SameSqlName(columns_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

const SqlValue& RecordSet::Field(std::string_view name) const {
  int column = ColumnIndex(name);
  if (column < 0 || Eof()) return kNull;
  return rows_[current_][static_cast<size_t>(column)];
}

// Numbers and text meet in one key space: a whole number is keyed like its decimal text, so that the search
// "KeyDic = 12" finds a text column holding "12" as a SQL client would. Text is keyed without trailing
// blanks, as SQL compares padded text and as the archive stores text columns.
std::string RecordSet::KeyText(const SqlValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    size_t end = s->find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s->substr(0, end + 1);
  }
  if (const auto* d = std::get_if<double>(&value)) {
    // Below 9e15 a double holds whole numbers exactly and the cast cannot overflow: 12.0 becomes
    // "12", as the integer 12 does, while 12.5 keeps its fraction.
    if (std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 9e15) {
      return std::to_string(static_cast<int64_t>(*d));
    }
  }
  return SqlText(value);
}

const RecordSet::ColumnIndexMap& RecordSet::IndexOf(int column) {
  auto found = indexes_.find(column);
  if (found != indexes_.end()) return found->second;
  ColumnIndexMap& index = indexes_[column];
  // Ascending row order leaves each list of row numbers sorted, which the binary search in Find
  // relies on.
  for (size_t row = 0; row < rows_.size(); ++row) {
    const SqlValue& value = rows_[row][static_cast<size_t>(column)];
    if (!IsNull(value)) index[KeyText(value)].push_back(row);
  }
  return index;
}

bool RecordSet::Find(std::string_view name, const SqlValue& value) {
  int column = ColumnIndex(name);
  if (column < 0 || IsNull(value)) {
    current_ = rows_.size();
    return false;
  }
  const ColumnIndexMap& index = IndexOf(column);
  auto rows = index.find(KeyText(value));
  if (rows != index.end()) {
    // With matches in rows 0 and 2, a cursor at 0 stays there and a cursor at 1 moves to 2.
    auto at = std::lower_bound(rows->second.begin(), rows->second.end(), current_);
    if (at != rows->second.end()) {
      current_ = *at;
      return true;
    }
  }
  current_ = rows_.size();
  return false;
}

}  // namespace xfr::archive_db
