/*
 * Finds which archive numbers a database holds by querying the views of the settings, root and
 * control tables and merging the rows by Sys_NumArc. The queries go through one helper that
 * answers false with an error text, which keeps "cannot be asked" apart from "does not exist".
 * Change stamps are cut out of the raw control records by the table layout and compared as text.
 */
#include "archive/archive_numbers.h"

#include <map>

#include "archive/record_operations.h"
#include "components/archive_db/btrv.h"
#include "components/archive_db/sql_value.h"
#include "environment/run_context.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"

namespace xfr::archive {
namespace {

constexpr int16_t kControlTable = 88;
constexpr int kStampDateField = 15;  // DDMMYYYY
constexpr int kStampTimeField = 16;  // HHMMSS

// The rows of a query on table t's view; false with *error set when it failed.
bool Query(RecordOperations& ops, int16_t t, const std::string& columns, const std::string& tail,
           std::vector<archive_db::SqlValue> params, archive_db::RecordSet* out, std::string* error) {
  const std::string view = ops.TableCompleteName(t);
  // An empty view name means that the definitions give the table no file; without this test the
  // SELECT would have no table to name.
  if (view.empty()) {
    *error = "la tabella " + std::to_string(t) + " non ha un file nell'archivio";
    return false;
  }
  // Columns and tail go into the SQL as they stand, so they must be fixed texts; values travel as
  // parameters for the "?" marks.
  std::unique_ptr<archive_db::RecordSet> rows =
      ops.QueryRecordset(t, {"SELECT " + columns + " FROM " + view + tail, std::move(params)}, false);
  if (!rows) {
    *error = ops.component() ? ops.component()->SQLHelper_LastError() : std::string("archivio non aperto");
    return false;
  }
  *out = std::move(*rows);
  return true;
}

// A field of a stored record by its layout; empty when the record is too short.
std::string FieldOf(const records::TableDefinitions& definitions, int16_t t, int field, const std::string& record) {
  records::FieldDescriptor d = definitions.GetFieldDescriptor(t, field);
  // The layout's Position is halved to get the offset in the record's text: a Position of 20
  // starts at character 10.
  size_t at = static_cast<size_t>(d.Position / 2);
  // A field that the record holds only in part also counts as absent, so no shortened value
  // reaches the caller.
  if (d.Length <= 0 || record.size() < at + static_cast<size_t>(d.Length)) return "";
  return record.substr(at, static_cast<size_t>(d.Length));
}

bool AllDigits(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "DDMMYYYY" and "HHMMSS" as a text that sorts by time: "YYYYMMDDHHMMSS"; empty when not a stamp.
std::string SortableStamp(const std::string& date, const std::string& time) {
  // Beyond the digits only the all-zero date is refused; the calendar is not checked. "31122022"
  // with "235959" becomes "20221231235959", and with the year first a plain text comparison finds
  // the later stamp.
  if (!AllDigits(date, 8) || !AllDigits(time, 6) || date == "00000000") return "";
  return date.substr(4, 4) + date.substr(2, 2) + date.substr(0, 2) + time;
}

// Takes only what SortableStamp gives, 14 digits or nothing, since the fixed offsets need the full
// length: "20221231235959" is shown as "31/12/2022 23:59:59".
std::string ShownStamp(const std::string& s) {
  if (s.empty()) return "";
  return s.substr(6, 2) + "/" + s.substr(4, 2) + "/" + s.substr(0, 4) + " " + s.substr(8, 2) + ":" + s.substr(10, 2) +
         ":" + s.substr(12, 2);
}

// Whether table t has a file in the definitions: an installation whose definitions lack table 070 has no
// settings records, and its archives are known by their returns alone.
bool Defined(RecordOperations& ops, int16_t t) {
  return !ops.TableCompleteName(t).empty();
}

}  // namespace

bool ArchiveExists(RecordOperations& ops, const std::string& number, std::string* error) {
  for (int16_t t : {kArchiveSettingsTable, kRootTable}) {
    // Only the settings table may be passed over. A root table without a file goes on to Query and
    // becomes an error, not a "no".
    if (t != kRootTable && !Defined(ops, t)) continue;
    archive_db::RecordSet rows;
    if (!Query(ops, t, "count(*) AS n", " WHERE Sys_NumArc = ?", {number}, &rows, error)) return false;
    rows.MoveFirst();
    if (!rows.Eof() && archive_db::SqlNumber(rows.Field("n")) > 0) return true;
  }
  return false;
}

bool ListArchives(RecordOperations& ops, bool stamps, std::vector<ArchiveSummary>* archives, std::string* error) {
  // The map joins the rows of the separate queries under one number and keeps the result sorted by
  // it.
  std::map<std::string, ArchiveSummary> by_number;
  archive_db::RecordSet rows;
  const bool settings = Defined(ops, kArchiveSettingsTable);
  if (settings && !Query(ops, kArchiveSettingsTable, "DISTINCT Sys_NumArc", "", {}, &rows, error)) return false;
  // Without a settings table the query was skipped, and the flag keeps the loop from running.
  for (rows.MoveFirst(); settings && !rows.Eof(); rows.MoveNext()) {
    const std::string number = archive_db::SqlText(rows.Field("Sys_NumArc"));
    by_number[number].number = number;
    by_number[number].settings = true;
  }
  if (!Query(ops, kRootTable, "Sys_NumArc, count(*) AS n", " GROUP BY Sys_NumArc", {}, &rows, error)) return false;
  for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
    const std::string number = archive_db::SqlText(rows.Field("Sys_NumArc"));
    // An archive with returns but no settings record gets its entry here; one with settings alone
    // keeps its count of 0.
    by_number[number].number = number;
    by_number[number].returns = static_cast<int64_t>(archive_db::SqlNumber(rows.Field("n")));
  }
  if (stamps && Defined(ops, kControlTable)) {
    const records::TableDefinitions& definitions = ops.areas().definitions();
    std::map<std::string, std::string> newest;
    if (!Query(ops, kControlTable, "Sys_NumArc, Sys_Record", "", {}, &rows, error)) return false;
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
      const std::string number = archive_db::SqlText(rows.Field("Sys_NumArc"));
      const std::string record = archive_db::SqlText(rows.Field("Sys_Record"));
      const std::string stamp = SortableStamp(FieldOf(definitions, kControlTable, kStampDateField, record),
                                              FieldOf(definitions, kControlTable, kStampTimeField, record));
      // An entry starts as an empty text, so the first valid stamp replaces it, while an invalid
      // one, empty itself, never does.
      if (stamp > newest[number]) newest[number] = stamp;
    }
    // Goes through the archives already found: a number seen only in control records adds none,
    // and an archive without a stamp gets an empty text.
    for (auto& [number, summary] : by_number) summary.last_change = ShownStamp(newest[number]);
  }
  // The caller's list is touched only after the last query has succeeded, so a failure leaves it
  // as it was.
  archives->clear();
  for (auto& entry : by_number) archives->push_back(entry.second);
  return true;
}

std::string ArchiveNumbersText(const std::vector<ArchiveSummary>& archives) {
  std::string text;
  for (const ArchiveSummary& a : archives) text += (text.empty() ? "" : ", ") + a.number;
  return text.empty() ? "nessuno" : text;
}

}  // namespace xfr::archive
