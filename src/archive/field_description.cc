/*
 * Reads a field's text under its table and field code, turning a failed read into an empty string.
 */
#include "archive/field_description.h"

#include "archive/file_spec_builder.h"
#include "archive/record_operations.h"

namespace xfr::archive {

std::string FieldDescription(RecordOperations& ops, int16_t table, int field) {
  archive_db::rs255 texts;
  return ops.ReadFieldDescription(texts, FieldCode(table, field), "TABTRAK") ? texts.Descr : std::string();
}

}  // namespace xfr::archive
