#pragma once
// The rows that a unit of work adds to the run's change list, from the field changes it made.

namespace xfr {

struct Transfer;

// Appends the changes of the unit just committed (or, in a preview, of the unit just done and rolled
// back) to the change list, with the return, the taxpayer and the input file of the record.
void ListUnitChanges(Transfer& t);

}  // namespace xfr
