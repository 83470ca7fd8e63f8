#pragma once
// QUADROAC: the condominium buildings a taxpayer administers ("740-AC1", table 807, one row of table 048
// each) and their suppliers ("740-AC2", table 808, rows of table 049 under the building's row).

#include <cstdint>

#include "sections/business/business_section.h"

namespace xfr::sections {

inline constexpr int16_t kAcBuildingInput = 807;
inline constexpr int16_t kAcSupplierInput = 808;
inline constexpr int16_t kAcBuildingTable = 48;
inline constexpr int16_t kAcSupplierTable = 49;

const BusinessSection& QuadroAcBuildingSection();
const BusinessSection& QuadroAcSupplierSection();

// A building the return does not hold yet gets a new row with the next row number; one it holds is left
// as it is, not even stamped.
void QUADROAC1(SectionContext& context);
// A supplier under the building: a new row, or only its amount refreshed when the building has it. A
// building the return does not hold yet is made with its code alone, before its first supplier.
void QUADROAC2(SectionContext& context);

}  // namespace xfr::sections
