#pragma once
// The description of a field as the installation's field texts give it ("TABTRAK"), for report lines that
// name a field.

#include <cstdint>
#include <string>

namespace xfr::archive {

class RecordOperations;

// The text of field `field` of table `table` (code "T805.012"); empty when the field texts have none.
std::string FieldDescription(RecordOperations& ops, int16_t table, int field);

}  // namespace xfr::archive
