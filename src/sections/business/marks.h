#pragma once
// The marks of imported fields (COLORID). Every field a section transfer writes into a return is recorded in
// the return's mark file "COLORDATA" + return key + ".XML": table, field number, the value written and the
// source of the data. The return's editor shows them, and under a section's force-data tick the marks of
// the previous transfer protect the values the user has changed since (the force-data merge, run inside
// IsChanged of the table areas).
//
// File layout: ROOT > TAB<table, 3+ digits> (in first-marked order) > IP<field, 3+ digits> (in last-marked
// order) with the attribute "from" (the source tag) and the value as text. UTF-8, no declaration.
//
// One Marks object per run, owned by the transfer. Per input record the driver calls OpenMarks(true), the
// section transfer marks fields and asks IsChanged, then PrepareMarks, commits the archive, and CommitMarks
// (or DiscardMarks when the archive work was rolled back), so a mark file never claims what the archive does
// not hold and is never seen half written.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment/run_context.h"
#include "platform/file_housekeeper.h"
#include "records/record_buffer.h"
#include "records/table_areas.h"
#include "sections/business/staged_marks.h"

namespace xfr {
class Environment;
}

namespace xfr::sections {

// COLORUNI: whether a table's marks are kept per record sub-key, and its sub-key. No table of this program
// uses that layout: always false and the empty text.
bool IsSubKeyed(int16_t table);
std::string SubKeyOf(int16_t table);

// The source tag of the accounting program, set once at the start of a run.
inline constexpr const char* kMarkSourceAccounting = "CTB";

// The warning shown when a mark file cannot be written (the run goes on).
inline constexpr const char* kMarksWriteWarning =
    "Rilevata una mancanza di autorizzazioni nella scrittura su disco delle informazioni utili per la "
    "gestione della barratura \"Forza dati\".\r\nVerificare le autorizzazioni e ripetere il passaggio dati.";

// What user management gives for the entry of the return program ("740" of 2022).
struct MarkFileEntry {
  std::string ArchiveDrive;            // "D:"
  std::string CompletePath;            // "\STUDIO\2022\740-2022"
  std::optional<std::string> FileLav;  // the entry's attribute "FileLav", when it has one
};
// Asked each time the path is built; nothing when the entry is unknown (no mark file can be read or written).
using MarkFileEntrySource = std::function<std::optional<MarkFileEntry>()>;

class Marks {
 public:
  // `areas` gives field values and the return key (KeyPadre of table 1); `flags` holds the in-transfer and
  // force-data flags that switch the merge on.
  Marks(Environment& env, const RunSettings& settings, RunFlags& flags, records::TableAreas& areas,
        MarkFileEntrySource entry);
  ~Marks();
  Marks(const Marks&) = delete;
  Marks& operator=(const Marks&) = delete;

  // The source tag becomes the text, trimmed and upper-cased.
  void SetMarkSource(std::string_view text);
  const std::string& source() const { return source_; }

  // The mark file of the current return: ArchiveDrive + CompletePath + "\ARCHIVI\" + folder + "\COLORDATA" +
  // return key + ".XML"; the folder is the archive number for source "CTB", else the entry's "FileLav" when
  // present. Empty when user management has no entry.
  std::string MarkFilePath();

  // Removes the temporary mark files that a run killed before its archive commit left in the mark folder
  // (an hour old at least: another workstation may be writing its own just now). Staged files of committed
  // units are finished by FinishStagedMarks first.
  void RemoveStaleTemporaryFiles();

  // The journal in which PrepareMarks records each staged file inside the record's unit of work; without
  // one, nothing is recorded and nothing finished.
  void SetJournal(StagedMarksJournal* journal) { journal_ = journal; }
  // Finishes the staged files of committed units that a crash left before their rename: each one the
  // journal names for the mark file `target` (Windows form), or, with `target` empty, for any mark file
  // whose writer is gone (a process of this workstation that no longer runs, or a file an hour old), is
  // renamed over its mark file when its checksum matches and removed otherwise, and its record dropped.
  // Records of files this object renamed itself are dropped too. Runs inside a unit of work. Answers how
  // many mark files were finished.
  int FinishStagedMarks(const std::string& target);

  // Starts new current marks loaded from the mark file and, with `with_previous`, a second untouched copy
  // for the force-data merge; staged files of the mark file that a crash left are finished first. A missing or
  // unparsable file leaves the documents empty. Answers whether the current marks were loaded. External entities are
  // never resolved.
  bool OpenMarks(bool with_previous);

  // Records field `field` of the buffer's table with its value as GetFieldText gives it (skipped when
  // `only_if_valued` and the value is null). Re-marking a field moves it to the end of its table with the
  // new value. The record and the areas' current table are left as they were.
  void MarkField(records::ClsRs& rs, int field, bool only_if_valued = false);

  // Writes the current marks over the mark file: PrepareMarks then CommitMarks. On failure the warning
  // kMarksWriteWarning is shown and the run goes on; false then.
  bool SaveMarks();
  // Writes the whole current marks to a temporary file beside the mark file. Current marks without a
  // document element (nothing loaded, nothing marked), or marks the file holds already as they stand,
  // write nothing and leave the file as it is.
  bool PrepareMarks();
  // Replaces the mark file by the prepared file (an atomic rename). Nothing prepared: true, nothing done.
  bool CommitMarks();
  // Removes a prepared file that is not to land.
  void DiscardMarks();

  // The force-data merge of one table (see the file comment): the area's record with every field that the
  // previous transfer marked and the user changed since set back to the archive's value; the area's changed
  // flag then says whether that result differs from the archive record. Without a snapshot of the table or
  // without previous marks the area's record unchanged.
  std::string MergeForcedFields(int16_t table);
  // Hooks the merge into IsChanged of the areas: it runs when both the in-transfer and force-data flags are
  // raised, and its result is loaded into the area. Removed again when this object goes.
  void InstallForceDataMerge();
  // Told of each field that the merge keeps at the archive's value where the transfer brought another: the
  // table, the field number and the value kept (as GetFieldText gives it).
  using KeptFieldObserver = std::function<void(int16_t table, int field, const std::string& value)>;
  void SetKeptFieldObserver(KeptFieldObserver observer) { kept_observer_ = std::move(observer); }

  // Pre-transfer snapshots: the whole record of a table's area as read from the archive, keyed by the table
  // number as decimal text ("15"). SetSnapshot starts a new collection holding that one item;
  // DiscardSnapshots drops the collection.
  void SetSnapshot(int16_t table, std::string record);
  void DiscardSnapshots();
  bool HasSnapshot(int16_t table) const;

  // Read only (a preview): OpenMarks finishes no staged file of an interrupted run, and no mark file is
  // written. The marks that CommitMarks would have written are kept in memory instead, and OpenMarks reads
  // them in place of the file, so that the later records see them as a real run's would.
  void SetReadOnly(bool read_only) { read_only_ = read_only; }

  // The current marks as they would be written (UTF-8); empty without a document element.
  std::string CurrentMarksText() const;
  // The mark file as OpenMarks read it; empty when there was none.
  const std::string& LoadedMarksText() const;
  // What PrepareMarks prepared to write over it; empty when it prepared nothing.
  const std::string& PreparedMarksText() const { return prepared_text_; }

 private:
  struct Documents;
  std::string MarkFolder(const MarkFileEntry& entry) const;
  // kMarksWriteWarning, then the mark file (Windows form) and the cause: that of the system's words, else
  // `cause_otherwise`, the words in parentheses.
  void Warn(const std::string& path, const std::string& words,
            const char* cause_otherwise = "scrittura non riuscita");

  Environment& env_;
  const RunSettings& settings_;
  RunFlags& flags_;
  records::TableAreas& areas_;
  MarkFileEntrySource entry_;
  std::string source_;
  std::string source_utf8_;  // as the files carry it
  std::unique_ptr<Documents> docs_;
  std::optional<std::map<std::string, std::string>> snapshots_;
  std::string prepared_host_path_;  // temporary file written by PrepareMarks
  std::string prepared_path_;       // the same, Windows form, as the journal names it
  std::string target_host_path_;    // the mark file it replaces
  std::string prepared_text_;       // what PrepareMarks prepared (read only: would have written there)
  // Read only: the mark files as the units committed them, by host path.
  std::map<std::string, std::string> kept_marks_;
  StagedMarksJournal* journal_ = nullptr;
  std::vector<std::string> landed_;  // staged files renamed since the last unit: their records go next
  // Fresh files for PrepareMarks made ahead, and the mark files CommitMarks replaced freed, off the run's path.
  platform::FileHousekeeper files_;
  bool hook_installed_ = false;
  KeptFieldObserver kept_observer_;
  bool read_only_ = false;
};

}  // namespace xfr::sections
