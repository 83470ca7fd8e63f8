#pragma once
// Whether the archive can take a run's writes, asked before the first record, and the one message that
// says why not: each cause in its own words, so that an office knows what to do about it.

#include <optional>
#include <string>
#include <vector>

#include "components/archive_db/btrv.h"

namespace xfr::archive {

enum class ArchiveFaultKind {
  kMissing,
  kReadOnlyFile,
  kReadOnlyFolder,
  kReadOnlyCompanions,  // journal files an earlier run left without write permission
  kNotAnArchive,
  kUnreachable,
  kLoginRefused,
};

struct ArchiveFault {
  ArchiveFaultKind kind = ArchiveFaultKind::kMissing;
  std::string detail;              // the engine's or the system's own words (UTF-8); may be empty
  std::vector<std::string> files;  // the host paths concerned (the database file, or its journal files)
};

// Before an SQLite archive is opened for writing: the file is there, and it, its folder and the journal
// files beside it take writes. Opened without them, the database would be read only and make its journal
// files read only too, and every record of the run would fail.
std::optional<ArchiveFault> CheckArchiveFile(const std::string& host_file);

// Before the archive is opened: a database without the settings record of table 070, which every
// archive that the setup lays out holds, is not opened (nor changed).
void RequireArchiveOfThisProgram(archive_db::ArchiveBackend& backend);

// After the component was made: why it could not open the archive, when an office can be told
// (otherwise the probe of the run says it), and whether what it opened takes writes.
std::optional<ArchiveFault> CheckOpenedArchive(archive_db::clsBtrv& component);

// The message of a fault (UTF-8): the archive as `shown`, the cause, the engine's words in parentheses
// and what to do.
std::string ArchiveFaultMessage(const ArchiveFault& fault, const std::string& shown, bool on_server);

}  // namespace xfr::archive
