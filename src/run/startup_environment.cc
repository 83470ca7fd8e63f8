/*
 * Settles the data drive at startup, builds archive folder paths for this year and the previous
 * one, and decides whether previous-year data still has to be converted. The conversion check
 * first looks for a sign that it was already done, then walks the previous-year archives until one
 * holds a record of the table. Both years go through the same record operations, so the current
 * table and the external archive number are shared state that these functions change.
 */
#include "run/startup_environment.h"

#include "archive/record_operations.h"
#include "archive/record_reads.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "platform/files.h"
#include "run/transfer.h"

namespace xfr {
namespace {

constexpr int16_t kArchiveSettingsTable = 70;
constexpr int kConvertedPosition = 72;  // coded field 16 of table 070
constexpr int kConvertedField = 16;
constexpr const char* kSiblingTemplate = "\\ARCHIVI\\xxx";

// The previous year's return program.
std::string PreviousYearKey() { return std::string("740") + kFiscalYear; }

std::optional<usermgmt::ProgramEntry> PreviousYearEntry(Transfer& t) {
  if (!t.user_management.component) return std::nullopt;
  return t.user_management.component->GetUnknownProgram(t.user.Number, PreviousYearKey());
}

// The user whose catalogue rights count: the current user, else the user of the command line.
bool MayUseArchive(Transfer& t, const std::string& folder) {
  // Needs the user management component; the caller gets here only after PreviousYearEntry has
  // returned an entry, which proves it is there.
  usermgmt::UserManagement& um = *t.user_management.component;
  std::optional<usermgmt::User> user = um.CurrentUser();
  if (!user) user = um.GetUserByNumber(t.settings.UserNumber);
  return user && user->IsEnabledCatalogue("740", folder);
}

bool ArchivesMarkedConverted(Transfer& t, archive::RecordOperations& ops) {
  // The marker file counts by being there, even with length 0, and spares the read of the settings
  // table.
  if (FileLength(t.env, t.settings.DataDrive + t.settings.ArchivePath + "\\FLAGCONV.TXT") >= 0) return true;
  records::TableAreas& areas = ops.areas();
  // The result of the load is not looked at, so the area is cleared first to keep a value of an
  // earlier record from being taken for the flag.
  areas.ClearArea(kArchiveSettingsTable);
  archive::LoadTableRecord(ops, kArchiveSettingsTable);
  int16_t converted = areas.Buffer(kArchiveSettingsTable).CampoComboInteger(kConvertedField, kConvertedPosition);
  areas.ClearArea(kArchiveSettingsTable);
  return converted != 0;
}

// True when the table's file in the previous-year archive `folder` holds a record.
bool ArchiveHoldsRecord(archive::RecordOperations& ops, int16_t table, const std::string& folder,
                        const std::string& host_file) {
  // A missing or empty file is ruled out here without opening it.
  if (platform::FileSize(host_file) <= 0) return false;
  records::TableAreas& areas = ops.areas();
  // SiblingArchiveFolder reads this number back when it builds a path, so it is set before the
  // table is opened.
  ops.SetExternalArchiveNumber(folder);
  areas.SetCurrentTable(table);
  areas.ClearArea(table);
  std::string position, found;
  int16_t status = ops.OpenTableFile();
  // A table that opens but has no first record leaves a status other than 0 and counts as empty.
  if (status == 0) status = ops.GetFirst(position, 1, found);
  ops.CloseTableFile();
  areas.ClearArea(table);
  return status == 0;
}

bool PreviousYearHoldsRecords(Transfer& t, archive::RecordOperations& ops, int16_t table) {
  std::optional<usermgmt::ProgramEntry> entry = PreviousYearEntry(t);
  if (!entry) return false;
  // An external program is not checked for its file; any other entry counts only when its program
  // file exists.
  if (!entry->External &&
      FileLength(t.env, entry->Drive + entry->CompletePath + "\\" + entry->FileName) < 0) {
    return false;
  }
  const records::TableDefinitions& defs = ops.areas().definitions();
  std::string file_name = TrimBlanks(defs.FileName(defs.NRTABIDX(table)));
  if (NullText(file_name)) return false;
  const std::string archives = entry->ArchiveDrive + entry->CompletePath + "\\ARCHIVI\\";
  std::string host_archives;
  if (!t.env.ToHost(archives, &host_archives).ok()) return false;
  for (const std::string& folder : platform::ListFolder(host_archives)) {
    const std::string host_folder = host_archives + "/" + folder;
    if (!platform::IsFolder(host_folder)) continue;
    // Catalogue rights matter only when the entry has a catalogue length above 0; otherwise each
    // folder is tried.
    if (entry->CatLenght > 0 && !MayUseArchive(t, folder)) continue;
    if (ArchiveHoldsRecord(ops, table, folder, host_folder + "/" + file_name)) return true;
  }
  return false;
}

}  // namespace

void ApplyStartupEnvironment(Transfer& transfer) {
  // This replaces the data drive taken from the command line. The paths in the settings start at a
  // backslash and carry no drive, so they stay valid; folders built by ArchiveFolder before this
  // call would have the old drive.
  transfer.user.SetDrive(transfer.user_management.program.ArchiveDrive);
  transfer.settings.DataDrive = transfer.user.Drive;
}

std::string ArchiveFolder(const Transfer& transfer, const std::string& archive_number) {
  return transfer.settings.ArchiveFolder(transfer.settings.DataDrive, archive_number);
}

std::string SiblingArchiveFolder(Transfer& transfer, archive::RecordOperations& ops, const std::string& code,
                                 const std::string& file_name) {
  // Set for each code, including those that then get an empty answer.
  ops.SetExternalProcedure(kSiblingProcedures);
  if (code != "74A") return "";
  std::optional<usermgmt::ProgramEntry> entry = PreviousYearEntry(transfer);
  if (!entry) return "";
  std::string folder = entry->ArchiveDrive + entry->CompletePath + kSiblingTemplate;
  size_t x = folder.find('x');
  size_t run_end = folder.find_first_not_of('x', x);
  // The run of x is replaced whole, whatever the length of the number: "\ARCHIVI\xxx" with "005"
  // ends as "\ARCHIVI\005".
  folder.replace(x, (run_end == std::string::npos ? folder.size() : run_end) - x, ops.ExternalArchiveNumber());
  return folder + "\\" + file_name;
}

bool ConversionNeeded(Transfer& transfer, archive::RecordOperations& ops, int16_t table) {
  records::TableAreas& areas = ops.areas();
  // ArchiveHoldsRecord makes its own table the current one, so the caller's is kept here and put
  // back at the end.
  const int16_t current = areas.current_table();
  // Nothing here is worth a message: what cannot be read has nothing to convert.
  const bool suppressed = transfer.flags.SuppressArchiveErrors;
  transfer.flags.SuppressArchiveErrors = true;
  // The order saves work: once the archives are marked converted, no previous-year folder is
  // listed or opened.
  bool needed = !ArchivesMarkedConverted(transfer, ops) && PreviousYearHoldsRecords(transfer, ops, table);
  transfer.flags.SuppressArchiveErrors = suppressed;
  areas.SetCurrentTable(current);
  return needed;
}

}  // namespace xfr
