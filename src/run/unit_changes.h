#pragma once
// The rows that a unit of work adds to the run's change list, from the field changes it made.

#include <vector>

#include "report/change_list.h"

namespace xfr {

struct Transfer;

// The change list's rows of the unit about to be committed (in a preview, into the preview's transaction),
// with the return, the taxpayer and the input file of the record; the unit's changes are taken. Made before
// the commit, so that only their one write lies between the commit and the list.
std::vector<ChangeRow> UnitChangeRows(Transfer& t);

}  // namespace xfr
