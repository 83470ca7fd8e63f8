#pragma once
// Section RG: one record of "740-G" (table 803, business income in simplified accounting) into the
// return's RG record (table 44), its section-RS record (table 35), the amounts with three decimals (table
// 315) and the further amounts (table 244).

#include "sections/business/business_section.h"

namespace xfr::sections {

inline constexpr int16_t kRgInputTable = 803;
inline constexpr int16_t kRgTable = 44;
inline constexpr int16_t kRgDecimalsTable = 315;
inline constexpr int16_t kRgAmountsTable = 244;

// The section as data: start reads, lock tick, the four tables with their step groups.
const BusinessSection& QuadroRgSection();

// QUADROG: runs section RG for the accepted return. A locked section (table 44 position 44 "X") sets the
// section report code 14 and writes nothing.
bool QUADROG(SectionContext& context);

}  // namespace xfr::sections
