#pragma once
// QUADROEC: the former section EC of "740-EC" (table 810) into the return's table 031.

#include <cstdint>

#include "sections/business/business_section.h"

namespace xfr::sections {

inline constexpr int16_t kEcInputTable = 810;
inline constexpr int16_t kEcTable = 31;

// The input fields that say whether the record brought data at all: group A (its flags and rows A1-A6),
// group B (B1-B4) and group C (C1-C5).
inline constexpr int kEcGroupFields[3][2] = {{9, 38}, {39, 58}, {59, 83}};

// The section as data.
const BusinessSection& QuadroEcSection();

// Section EC for the accepted return. The first amount of each row goes only into a new table 031 (and
// not on a return with flag A set unless flag C is set too); everything else on every transfer. EC has
// no lock and no presence position of its own.
void QUADROEC(SectionContext& context);

}  // namespace xfr::sections
