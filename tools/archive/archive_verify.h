#pragma once
// xfrcont-archive verify: the checks of an archive that need no repair to be told, made without writing
// anything. The database must be opened for reading only (ArchiveBackend::OpenForReading); the mark folder
// is only listed and read.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "components/archive_db/backend.h"

namespace xfr::records {
class TableDefinitions;
}

namespace xfr::archive_tool {

// One thing found wrong. Texts are Windows-1252.
struct Finding {
  std::string check;  // which check found it: "integrity", "key", "no-root", "no-control", "mark-orphan",
                      // "mark-torn", "mark-field", "staged-pending", "runs"
  std::string where;  // the file, return or mark file concerned
  std::string what;
};

struct VerifyReport {
  std::vector<Finding> findings;
  std::string integrity_checked;  // what the engine's own check covered
  int64_t records = 0;            // rows read
  int64_t archive_records = 0;    // of them, rows under the archive's number
  int64_t returns = 0;
  int64_t mark_files = 0;
  bool run_table = false;  // the database holds a run table
};

struct VerifyTarget {
  archive_db::ArchiveBackend& backend;
  const records::TableDefinitions& definitions;
  std::string archive;           // "001"
  std::string mark_folder_host;  // ARCHIVI\001 on this host; empty when it cannot be placed
  std::string mark_folder;       // the same, Windows form, as findings name it
  // A Windows-form path on this host (empty when it cannot be placed), for the journal's staged files.
  std::function<std::string(const std::string&)> host_path;
};

VerifyReport VerifyArchive(const VerifyTarget& target);

// One line per finding ("check<TAB>where<TAB>what") and a summary line, or one JSON document.
void PrintVerifyReport(const VerifyReport& report, bool json, std::ostream& out);

}  // namespace xfr::archive_tool
