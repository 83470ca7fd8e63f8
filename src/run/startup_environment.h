#pragma once
// The start-up environment that places the run in its installation: the archive drive taken over from
// user management, the folder of a sibling procedure's archive, and the check of whether the archives must
// first be converted from the previous year.

#include <cstdint>
#include <string>

namespace xfr {

struct Transfer;

// Takes the archive drive of the program entry the run works under into the shared drive field: from here
// until the driver puts the command-line drive back, paths on the data drive use user management's drive.
void ApplyStartupEnvironment(Transfer& transfer);

// The path of a table file whose definition places it in a sibling procedure's archive: for the code "74A"
// (the return program of the previous year) its entry's ArchiveDrive + CompletePath + "\ARCHIVI\" + the
// external archive number + "\" + the file name. Empty for any other code or an unknown entry.
std::string SiblingArchiveFolder(Transfer& transfer, const std::string& path_code, const std::string& path);

// True when this year's archives must first be converted: no FLAGCONV.TXT, table 070 not marked converted,
// and a previous-year archive the user may use whose file of `table` holds a record.
bool ConversionNeeded(Transfer& transfer, int16_t table);

}  // namespace xfr
