#pragma once
// The report line of an imported amount below zero: code 22, naming the field.

#include <cstdint>
#include <functional>
#include <string>

#include "environment/run_context.h"
#include "records/record_buffer.h"
#include "report/transfer_report.h"

namespace xfr {

// The description of a field of a table (the field texts of the installation).
using FieldDescriptionSource = std::function<std::string(int16_t table, int field)>;

// Returns the amount unchanged; when it is below 0 first writes a code-22 line (section "I") for the
// current record's fiscal code and return, naming field `field` of the buffer's table.
double ReportNegativeAmount(TransferReport& report, const RecordContext& context, double& amount,
                            const records::ClsRs& rs, int16_t field, const FieldDescriptionSource& describe);

}  // namespace xfr
