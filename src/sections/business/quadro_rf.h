#pragma once
// Section RF: one record of "740-F" (table 804, business income in ordinary accounting) into the return's
// RF record (table 72), its section-RS record (table 35), the amounts with three decimals (table 302) and
// the further amounts (table 280).

#include <string>

#include "sections/business/business_section.h"

namespace xfr::sections {

inline constexpr int16_t kRfInputTable = 804;
inline constexpr int16_t kRfTable = 72;
inline constexpr int16_t kRfDecimalsTable = 302;
inline constexpr int16_t kRfAmountsTable = 280;

// The section as data: start reads, lock tick, the four tables with their step groups.
const BusinessSection& QuadroRfSection();

// QUADROF: runs section RF for the accepted return with the run's RF option (only "1" takes the last
// group of table 72). A locked section (table 72 position 44 "X") sets the section report code 13 and
// writes nothing.
bool QUADROF(SectionContext& context, const std::string& rf_option);

}  // namespace xfr::sections
