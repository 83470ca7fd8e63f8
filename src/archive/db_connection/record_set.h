#pragma once
// A disconnected record set: the rows of one query copied out of the database, read by field name. Values
// are kept as Windows-1252 text (numbers in their decimal form, booleans "1"/"0", timestamps
// "YYYY-MM-DD hh:mm:ss"), binary values as their bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xfr {

// Field data types, numbered as the suite's data-access layer numbers them.
enum FieldType : int {
  kFieldEmpty = 0,
  kFieldSmallInt = 2,
  kFieldInteger = 3,
  kFieldSingle = 4,
  kFieldDouble = 5,
  kFieldBoolean = 11,
  kFieldTinyInt = 16,
  kFieldBigInt = 20,
  kFieldGuid = 72,
  kFieldBinary = 128,
  kFieldChar = 129,
  kFieldWChar = 130,
  kFieldNumeric = 131,
  kFieldDate = 133,
  kFieldTime = 134,
  kFieldTimeStamp = 135,
  kFieldVarChar = 200,
  kFieldLongVarChar = 201,
  kFieldVarWChar = 202,
  kFieldLongVarWChar = 203,
  kFieldVarBinary = 204,
  kFieldLongVarBinary = 205,
};

struct FieldInfo {
  std::string name;
  int type = kFieldEmpty;
  long size = 0;
  int precision = 0;
  int scale = 0;
  bool nullable = true;
};

class DisconnectedRecordSet {
 public:
  using Value = std::optional<std::string>;  // nothing: the database's null

  void AddField(FieldInfo field) { fields_.push_back(std::move(field)); }
  void AddRow(std::vector<Value> row) { rows_.push_back(std::move(row)); }

  const std::vector<FieldInfo>& fields() const { return fields_; }
  std::vector<FieldInfo>& fields() { return fields_; }
  std::vector<std::vector<Value>>& rows() { return rows_; }
  size_t RecordCount() const { return rows_.size(); }

  // The cursor over the rows; AtEnd once it is past the last one.
  void MoveFirst() { row_ = 0; }
  void MoveNext() {
    if (row_ < rows_.size()) ++row_;
  }
  bool AtEnd() const { return row_ >= rows_.size(); }

  // Index of a field by name, without regard to ASCII case (engines fold unquoted names); -1 when absent.
  int FieldIndex(std::string_view name) const;
  // The value of a field of the current row; nothing when the field is absent, the cursor is past the end
  // or the value is null.
  Value Field(std::string_view name) const;
  // The text of a field of the current row; empty for a null, an absent field or no current row.
  std::string Text(std::string_view name) const;
  // The numeric value of a field of the current row (0 for null or non-numeric text).
  double Number(std::string_view name) const;

 private:
  std::vector<FieldInfo> fields_;
  std::vector<std::vector<Value>> rows_;
  size_t row_ = 0;
};

}  // namespace xfr
