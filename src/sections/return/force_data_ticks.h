#pragma once
// The "Forza dati" ticks of the return: per section transfer, the positions of the tables whose tick it
// reads before it writes them (a tick kept in another table's area counts as that table's). A tool that
// ticks a section for an office finds them here rather than in a copy of the sections' tables.

#include <cstdint>
#include <vector>

#include "sections/business/business_section.h"

namespace xfr::sections {

struct ForceDataTick {
  int16_t table = 0;  // the archive table whose record holds the tick
  int position = 0;   // record-buffer position of the tick ("X": ticked)
  bool operator==(const ForceDataTick&) const = default;
};

// Every section transfer of the program (one per input table that has one), in input-table order.
const std::vector<const BusinessSection*>& SectionTransfers();

// The ticks a section transfer reads, each once, in the order of its tables; empty for a section without.
std::vector<ForceDataTick> ForceDataTicks(const BusinessSection& section);

}  // namespace xfr::sections
