#pragma once
// The archive a run works on, chosen by the number of its command line. One database holds every archive
// of an office; a number that names none of them is a typo, and a run on it would start a parallel
// archive: new returns numbered from the first, without the settings record that the setup writes.

namespace xfr {

struct Transfer;

// Whether the run's archive number names an archive of the database (archive/archive_numbers.h). Then the
// archive's folder may be made where it is missing. Otherwise an error names the number and the archives
// there are, and the run's exit status says so; the run must do nothing more. A database that cannot be
// asked is the probe's to report: the answer is then true.
bool ArchiveNumberNamesAnArchive(Transfer& t);

}  // namespace xfr
