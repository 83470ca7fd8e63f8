#pragma once
// The archives that one archive database holds. One database keeps every archive number of an office,
// each record under its number; an archive exists when the database holds its settings record (table 070,
// which the setup writes) or any return under its number. The folder ARCHIVI\NNN is not the test: it
// holds only the archive's mark files, and a mistyped number used to leave one behind.

#include <cstdint>
#include <string>
#include <vector>

namespace xfr::archive {

class RecordOperations;

inline constexpr int16_t kArchiveSettingsTable = 70;

struct ArchiveSummary {
  std::string number;     // "001"
  int64_t returns = 0;    // records of the root table
  bool settings = false;  // the settings record of table 070 is there
  // The newest stamp of the returns' control records (the last change a run or the user made), as
  // "DD/MM/YYYY HH:MM:SS"; empty when no return has one.
  std::string last_change;
};

// Whether the database holds the archive `number`. False with *error set when it cannot be asked.
bool ArchiveExists(RecordOperations& ops, const std::string& number, std::string* error);

// Every archive of the database, by number; with `stamps` also the newest control-record stamp of each
// (which reads every control record). False with *error set when the database cannot be read.
bool ListArchives(RecordOperations& ops, bool stamps, std::vector<ArchiveSummary>* archives, std::string* error);

// The numbers of ListArchives, "001, 002"; "nessuno" when there is none.
std::string ArchiveNumbersText(const std::vector<ArchiveSummary>& archives);

}  // namespace xfr::archive
