#pragma once
// The check of a section's tables against the table definitions of the installation: every position the
// section reads or writes must be a field of the right kind and length there, and every marked field
// number must be the field that was written. Used by the tests of the definitions, one call per section.

#include <string>
#include <vector>

#include "records/table_definitions.h"
#include "sections/business/business_section.h"

namespace xfr::sections {

// One line per mismatch, naming the section, table, position and what was expected and found; empty
// when the definitions hold every field as the section uses it.
std::vector<std::string> SectionLayoutProblems(const BusinessSection& section,
                                               const records::TableDefinitions& definitions);

}  // namespace xfr::sections
