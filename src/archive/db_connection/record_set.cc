/*
 * Reads the current row by field name: Number goes through Text, Text through Field, Field through
 * FieldIndex, so a null, an absent name and a cursor past the end reach Number alike, as empty
 * text.
 */
#include "archive/db_connection/record_set.h"

#include "environment/text.h"
#include "platform/ini_document.h"

namespace xfr {

int DisconnectedRecordSet::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    // Of two columns whose names differ only in case, the first is found.
    if (platform::EqualsNoCase(fields_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

DisconnectedRecordSet::Value DisconnectedRecordSet::Field(std::string_view name) const {
  int index = FieldIndex(name);
  if (index < 0 || AtEnd()) return std::nullopt;
  return rows_[row_][static_cast<size_t>(index)];
}

std::string DisconnectedRecordSet::Text(std::string_view name) const {
  return Field(name).value_or("");
}

double DisconnectedRecordSet::Number(std::string_view name) const {
  return NumericValue(Text(name));
}

}  // namespace xfr
