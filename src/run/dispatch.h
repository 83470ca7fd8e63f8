#pragma once
// The dispatch of an accepted section record to the section transfer of its table, and what the driver
// does around it: marks, control record, declaration types, report line.

#include <cstdint>
#include <string>

namespace xfr {

struct Transfer;

// True when the driver has a section transfer for records of this input table; files of other tables are
// not walked.
bool HasSectionTransfer(int16_t table);

// Runs the section transfer of the record in the input table's area for the locked return; answers whether
// the record's data was handled (false for a skipped record).
bool DispatchSection(Transfer& t, int16_t table, const std::string& section_code, const std::string& taxpayer_key);

// Deletes the return's IS section-X records (816) or RS records (818) whose test field holds 1.
void ClearSectionRecords(Transfer& t, const std::string& declaration_number, int16_t table);

}  // namespace xfr
