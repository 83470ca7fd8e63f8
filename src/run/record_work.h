#pragma once
// One input record's changes as one unit: an archive transaction that begins before the record's first
// change and commits before its report lines are written and before its new mark file replaces the old
// one. A failure or a kill before the commit leaves archive, marks and report as they were before the
// record. In a preview the unit commits into the preview's own archive transaction and its marks into
// memory (see RecordOperations::BeginPreview, Marks::SetReadOnly): later records see them, nothing lands.

#include <functional>

namespace xfr {

struct Transfer;

// Runs `work` inside the unit. When it answers true the unit is committed; when it answers false (a
// refusal, or a change that could not be made whole) the unit is rolled back. Its report lines are written
// in both cases, after the archive has settled; answers whether the unit was committed.
bool RunRecordWork(Transfer& t, const std::function<bool()>& work);

// At the start, in a unit of its own: finishes the staged mark files of units that a crash left between
// their commit and the rename (see Marks::FinishStagedMarks), then removes stale temporary mark files.
void FinishInterruptedUnits(Transfer& t);

// A preview's units from here on are done inside one archive transaction that RecordOperations::EndPreview
// undoes. When it cannot begin (another program holds the archive) the user is told why and no unit may
// run; false then.
bool BeginPreviewUnits(Transfer& t);

}  // namespace xfr
