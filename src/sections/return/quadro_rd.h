#pragma once
// QUADROD: section RD of "740-D" (table 814) into the return's table 110, and one group of section RS
// (the flag and two amounts of table 035 that "740-LM" writes too; that file comes later in the walk).

#include <cstdint>

#include "sections/business/business_section.h"

namespace xfr::sections {

inline constexpr int16_t kRdInputTable = 814;
inline constexpr int16_t kRdTable = 110;

// The section as data.
const BusinessSection& QuadroRdSection();

// Section RD for the accepted return: table 110, then table 035. RD has no lock of its own.
void QUADROD(SectionContext& context);

}  // namespace xfr::sections
