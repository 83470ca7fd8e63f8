#pragma once
// The start-up environment that places the run in its installation: the archive drive taken over from user
// management, the folder of one archive, the folder of a sibling procedure's archive, and whether the
// archives must first be converted from the previous year.

#include <cstdint>
#include <string>

namespace xfr {

struct Transfer;
namespace archive {
class RecordOperations;
}

// The sibling-procedure codes this program knows, semicolon-separated: "74A" is the return program of the
// previous year.
inline constexpr const char* kSiblingProcedures = "74A";

// Takes the archive drive of the program entry the run works under into the data drive (the shared drive
// field and the run settings' copy of it): until the driver puts the command-line drive back, paths on
// the data drive use user management's drive.
void ApplyStartupEnvironment(Transfer& transfer);

// The folder of one archive: the data drive + the archive-folder template with the number written over its
// "xxx" ("001" for an empty number).
std::string ArchiveFolder(const Transfer& transfer, const std::string& archive_number);

// The full path of a table file that a sibling procedure's archive holds: that procedure's archive drive
// and path + "\ARCHIVI\" + the external archive number + "\" + file name. Empty for a code that is not a
// sibling code or whose program user management does not know.
std::string SiblingArchiveFolder(Transfer& transfer, archive::RecordOperations& ops, const std::string& code,
                                 const std::string& file_name);

// True when a previous-year archive that the user may use still holds a record of `table` (201) in its
// table file and this year's archives have not been marked converted ("FLAGCONV.TXT" in the archive folder,
// or field 16 of table 070). Missing folders and unreadable files count as nothing to convert; nothing is
// shown. The current table is the same afterwards.
bool ConversionNeeded(Transfer& transfer, archive::RecordOperations& ops, int16_t table);

}  // namespace xfr
