/*
 * Gathers the section definitions into one sorted list and derives a section's ticks from its own
 * table entries, so a changed tick position needs no edit here, while a new section must be added
 * to the list by hand.
 */
#include "sections/return/force_data_ticks.h"

#include <algorithm>

#include "sections/business/quadro_re.h"
#include "sections/business/quadro_rf.h"
#include "sections/business/quadro_rg.h"
#include "sections/return/advance_payments.h"
#include "sections/return/quadro_ac.h"
#include "sections/return/quadro_ec.h"
#include "sections/return/quadro_irap.h"
#include "sections/return/quadro_lm.h"
#include "sections/return/quadro_rd.h"

namespace xfr::sections {

const std::vector<const BusinessSection*>& SectionTransfers() {
  // Built once, on the first call; later calls return the same vector, so references to it stay
  // valid.
  static const std::vector<const BusinessSection*> kSections = [] {
    std::vector<const BusinessSection*> all = {
        &QuadroReSection(),         &QuadroRgSection(),         &QuadroRfSection(),     &QuadroIrapSection(),
        &QuadroAcBuildingSection(), &QuadroAcSupplierSection(), &QuadroEcSection(),     &AdvancePaymentsSection(),
        &QuadroRdSection(),         &QuadroLmSection(),         &QuadroIsRowsSection(), &QuadroRxSection(),
        &QuadroRsSection(),         &QuadroIsFiguresSection()};
    // The list above is not in table order: 807 and 808 stand before 810 only after sorting by
    // input table.
    std::sort(all.begin(), all.end(),
              [](const BusinessSection* a, const BusinessSection* b) { return a->input_table < b->input_table; });
    return all;
  }();
  return kSections;
}

std::vector<ForceDataTick> ForceDataTicks(const BusinessSection& section) {
  std::vector<ForceDataTick> ticks;
  for (const SectionTable& table : section.tables) {
    if (table.force_data_tick == 0) continue;
    // Without another owner the tick belongs to the table itself: section EC gives {31, 1726}.
    const ForceDataTick tick{table.force_data_of != 0 ? table.force_data_of : table.table, table.force_data_tick};
    // Tables sharing one tick yield equal pairs; the first keeps its place.
    if (std::find(ticks.begin(), ticks.end(), tick) == ticks.end()) ticks.push_back(tick);
  }
  return ticks;
}

}  // namespace xfr::sections
