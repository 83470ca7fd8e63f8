#pragma once
// Section RE: one record of "740-E" (table 802, self-employment income) into the return's RE record
// (table 15) and the four code-and-amount pairs of its section-RS record (table 35).

#include "sections/business/business_section.h"

namespace xfr::sections {

inline constexpr int16_t kReInputTable = 802;
inline constexpr int16_t kReTable = 15;
inline constexpr int16_t kRsTable = 35;

// The section as data: start reads, lock tick, the two tables with their step groups.
const BusinessSection& QuadroReSection();

// QUADROE: runs section RE for the accepted return. A locked section (table 15 position 44 "X") sets the
// section report code 16 and writes nothing.
bool QUADROE(SectionContext& context);

}  // namespace xfr::sections
