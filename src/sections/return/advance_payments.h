#pragma once
// The advance payments of "740-ACC" (table 813), spread over three tables of the return: the income part
// (table 030), the IRAP part (table 040) and the return's first row of table 152.

#include <cstdint>

#include "sections/business/business_section.h"

namespace xfr::sections {

inline constexpr int16_t kAdvanceInputTable = 813;
inline constexpr int16_t kAdvanceIncomeTable = 30;
inline constexpr int16_t kAdvanceIrapTable = 40;
inline constexpr int16_t kAdvanceRowsTable = 152;

// The section as data.
const BusinessSection& AdvancePaymentsSection();

// The advance payments for the accepted return: tables 030, 040 and 152 in turn. An "X" at 813 position
// 78 leaves out the first group of income amounts and the first pair of 152; one at 76 the second group,
// the IRAP amounts and the second pair. Flag C of the return adds the second column of the second group
// and the second pair. There is no lock: a locked IRAP section still takes its amounts.
void AdvancePayments(SectionContext& context);

}  // namespace xfr::sections
