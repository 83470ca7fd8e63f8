#pragma once
// QUAIRAP: the regional production tax of "740-IRAP" (table 805) into the IRAP section (table 040), the
// rows of IS section X from "740-IS" (table 816) as rows of table 290 under it, and IS sections I and II
// from "IS-EXP" (table 819) into its amounts. All three are refused with report code 15 while the IRAP
// section carries its lock tick.

#include <cstdint>

#include "sections/business/business_section.h"

namespace xfr::sections {

inline constexpr int16_t kIrapInputTable = 805;
inline constexpr int16_t kIsRowsInputTable = 816;
inline constexpr int16_t kIsFiguresInputTable = 819;
inline constexpr int16_t kIrapTable = 40;
inline constexpr int16_t kIsRowsTable = 290;
inline constexpr int16_t kIrapLockedCode = 15;

// The sections as data.
const BusinessSection& QuadroIrapSection();
const BusinessSection& QuadroIsRowsSection();
const BusinessSection& QuadroIsFiguresSection();

// The IRAP section for the accepted return; the transfer time is stamped whether or not it is locked.
void QUAIRAP(SectionContext& context);
// One row of IS section X: a new row of table 290 numbered after the return's last, the IRAP section
// created with it when the return has none. No transfer time is stamped.
void QUAIRAPIS(SectionContext& context);
// IS sections I and II: sixteen amounts of table 040.
void QUAIRAPEX(SectionContext& context);

// The return's table-040 record read into a cleared area: true when its lock tick (position 40) is "X".
// The area ends cleared.
bool IrapSectionLocked(SectionContext& context);

}  // namespace xfr::sections
