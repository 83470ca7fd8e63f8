#pragma once
// A preview (" -ANTEPRIMA") and then the real run of the same export on one installation: what the preview
// leaves behind, and what it tells against what the real run then does. Shared by the cases on SQLite
// and on the server.

#include <string>
#include <vector>

#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {

// What the two runs told: change lists without the rows of the control record's stamps, and outcomes.
struct PreviewAndRun {
  std::vector<std::string> preview_list, real_list;
  std::vector<Outcome> previewed, outcomes;
};

// Runs the preview, checks that the archive folder (database, mark files, XML copies), the archive on the
// server, the export and the real run's report and change list are byte for byte as before and that its
// report is IMPOR001-ANTEPRIMA.TXT with the preview's header; then runs the real run.
PreviewAndRun PreviewThenRun(Office& office);

// The preview told what the run then did: the same outcome, return by return, and the same change list.
void ExpectPreviewShowsTheRun(const PreviewAndRun& runs);

// New clients: master records and E records of kind 1 for taxpayers the archive has no return of.
void WriteNewClientsExport(Office& office, int taxpayers, unsigned seed);

// ChangeByHandUnderForceData, and then a second E record of the forced return after its first, which
// brings 666 for field 31: under the tick, the second record takes it only when it sees the mark of 555
// that the first record made.
inline constexpr const char* kSecondFigure = "666";
HandChanges WriteSecondRecordUnderForceData(Office& office);

}  // namespace xfr::transfer_test
