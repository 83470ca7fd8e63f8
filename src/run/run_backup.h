#pragma once
// The copy of the archive taken before a run's first record when the host settings ask for it: the SQLite
// database (through SQLite's online backup) and the mark folder of the run's archive number, into
// ARCHIVI\BACKUP\<run number>; the copies of runs no longer kept are removed.

namespace xfr {

struct Transfer;

// Nothing unless [Archive] BackupBeforeRun=yes, for a numbered run that is not a preview. The user is told
// where the copy is, or why none was made; the run goes on either way.
void BackUpBeforeRun(Transfer& t);

}  // namespace xfr
