#pragma once
// The description of an archive file for the archive component, built from the table definitions and the
// field texts: keys from the key segments, the archive scope from the file's PATH, one named column per
// field whose field text carries a column name.

#include <cstdint>
#include <functional>
#include <string>

#include "components/archive_db/file_spec.h"
#include "records/table_definitions.h"

namespace xfr::archive {

// The column name of field p of table t ("T035.012"), empty when it has none.
using ColumnNameOf = std::function<std::string(int16_t table, int field)>;

archive_db::FileSpec BuildFileSpec(const records::TableDefinitions& definitions, int16_t file,
                                   const ColumnNameOf& column_name);

// "T" + table as 3 digits + "." + field as 3 digits.
std::string FieldCode(int16_t table, int field);

// Segment attribute flags of the definitions.
inline constexpr int kSegmentDuplicates = 1;
inline constexpr int kSegmentCaseInsensitive = 32;

}  // namespace xfr::archive
