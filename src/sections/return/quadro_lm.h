#pragma once
// QUADROLM: the flat-rate regime of "740-LM" (table 815) into section LM (tables 058 and 160) and four
// groups of section RS (table 035), one row of the obligatory RS data (table 079 under 035) per "740-RS"
// record (table 818), and the RX flag of "740-RX" (table 817) into the control record.

#include <cstdint>

#include "sections/business/business_section.h"

namespace xfr::sections {

inline constexpr int16_t kLmInputTable = 815;
inline constexpr int16_t kRxInputTable = 817;
inline constexpr int16_t kRsInputTable = 818;
inline constexpr int16_t kRsRowTable = 79;
inline constexpr int16_t kLmTable = 58;
inline constexpr int16_t kLmSecondTable = 160;
inline constexpr int16_t kRxTable = 12;

// The sections as data.
const BusinessSection& QuadroLmSection();
const BusinessSection& QuadroRxSection();
const BusinessSection& QuadroRsSection();

// Section LM for the accepted return: tables 058, 160 and 035 in turn. LM has no lock of its own.
void QUADROLM(SectionContext& context);
// One new row of table 079 for the record, marked as written by a transfer (field 10 at 92 = 1); a return
// without section RS gets its table 035 with it. The driver removes the rows of earlier transfers first.
void QUADRORS(SectionContext& context);
// The RX flag: control-record position 78 from 817 position 76. Table 012 is held for the force-data
// merge only; it is inserted empty when the return has none, and never changed.
void QUADRORX(SectionContext& context);

}  // namespace xfr::sections
