#include "components/archive_db/archive_layout.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace xfr::archive_db {
namespace {

// One row, written whole by every program that changes the schema. Plain SQL that both engines take.
constexpr const char* kLayoutTable = "sys_layout";
constexpr const char* kCreateLayoutTable =
    "CREATE TABLE IF NOT EXISTS sys_layout (id INTEGER PRIMARY KEY, program_version TEXT NOT NULL, "
    "schema_level INTEGER NOT NULL)";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool ReadLayout(ArchiveBackend& backend, ArchiveLayout* layout) {
  RecordSet rows;
  if (backend.Query({"SELECT program_version, schema_level FROM sys_layout WHERE id = 1", {}}, &rows) !=
      BackendCode::kOk) {
    return false;
  }
  if (rows.RecordCount() == 0) return true;  // the table without its row: as if there were none
  rows.MoveFirst();
  layout->program_version = SqlText(rows.Field("program_version"));
  layout->level = static_cast<int>(SqlNumber(rows.Field("schema_level")));
  return true;
}

// The steps from the level an archive has up to this program's, then the record, in one transaction: a
// failure leaves the archive as it was.
bool WriteLayout(ArchiveBackend& backend, const ArchiveLayout& mine) {
  if (backend.Begin() != BackendCode::kOk) return false;
  int64_t changed = 0;
  // Level 0 to 1: the record's table (nothing else changed).
  bool ok = backend.Execute({kCreateLayoutTable, {}}, &changed) == BackendCode::kOk &&
            backend.Execute({"DELETE FROM sys_layout", {}}, &changed) == BackendCode::kOk &&
            backend.Execute({"INSERT INTO sys_layout (id, program_version, schema_level) VALUES (1, ?, ?)",
                             {SqlValue(mine.program_version), SqlValue(static_cast<int64_t>(mine.level))}},
                            &changed) == BackendCode::kOk;
  if (ok && backend.Commit() == BackendCode::kOk) return true;
  if (backend.in_transaction()) (void)backend.Rollback();
  return false;
}

}  // namespace

LayoutCheck CheckArchiveLayout(ArchiveBackend& backend, const std::string& program_version) {
  LayoutCheck check;
  check.mine = {program_version, kArchiveLayoutLevel};
  std::vector<std::string> tables;
  if (backend.TableNames(&tables) != BackendCode::kOk) return check;
  for (std::string& table : tables) table = Lower(table);
  const bool recorded = std::find(tables.begin(), tables.end(), kLayoutTable) != tables.end();
  if (recorded && !ReadLayout(backend, &check.found)) return check;
  if (check.found.level > kArchiveLayoutLevel) {
    check.outcome = LayoutCheck::Outcome::kNewer;
    return check;
  }
  if (recorded && check.found.level == kArchiveLayoutLevel) {
    check.outcome = LayoutCheck::Outcome::kCurrent;
    return check;
  }
  const bool fresh = tables.empty();
  if (!WriteLayout(backend, check.mine)) {
    // Another workstation may have brought the archive up in the meantime: then it is as this one wants.
    ArchiveLayout now;
    if (ReadLayout(backend, &now) && now.level == kArchiveLayoutLevel) {
      check.outcome = LayoutCheck::Outcome::kCurrent;
    }
    return check;
  }
  check.outcome = fresh ? LayoutCheck::Outcome::kRecorded : LayoutCheck::Outcome::kUpgraded;
  return check;
}

std::string UpgradeText(const LayoutCheck& check, const std::string& archive_name) {
  const std::string before = check.found.program_version.empty()
                                 ? "predisposto da una versione che non registrava lo schema (livello 0)"
                                 : "predisposto da xfrcont " + check.found.program_version + " (livello " +
                                       std::to_string(check.found.level) + ")";
  return "Archivio " + archive_name + ", " + before + ": lo schema è stato aggiornato al livello " +
         std::to_string(check.mine.level) + " di xfrcont " + check.mine.program_version +
         " in un'unica transazione; i dati registrati sono invariati.";
}

std::string RefusalText(const LayoutCheck& check, const std::string& archive_name) {
  return "L'archivio " + archive_name + " è stato predisposto da xfrcont " + check.found.program_version +
         " (schema di livello " + std::to_string(check.found.level) + "), più recente di questo programma, xfrcont " +
         check.mine.program_version + " (livello " + std::to_string(check.mine.level) + "): installare xfrcont " +
         check.found.program_version + " o successivo. L'archivio non è stato modificato.";
}

}  // namespace xfr::archive_db
