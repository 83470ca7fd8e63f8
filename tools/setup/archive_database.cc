// The archive database: every file of set "740" created through the record operations, as the program
// would create them on first use, and the archive's settings for new returns (table 070).

#include "archive/record_operations.h"
#include "archive/record_reads.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"
#include "setup/installation.h"

namespace xfr::setup {
namespace {

constexpr int16_t kSettingsTable = 70;
// Coded fields of table 070: (field number, position, value). Converted (16) is not 0, so the run never
// asks to convert a new archive; TipoAlleg (30) is not 1, so new returns get the control record's default
// choices; OpzioneNuove (34) is copied into every new control record.
struct SettingsField {
  int ip;
  int position;
  int16_t value;
};
constexpr SettingsField kSettingsFields[] = {{16, 72, 1}, {30, 6, 0}, {34, 1104, 0}};

// The setup only creates and inserts; it never reads with a lock.
class NoLocks : public archive::OperationLocks {
 public:
  bool TakeOperationLock(const std::string&, int32_t, int32_t, const std::string&) override { return false; }
  bool ReleaseOperationLock(const std::string&, int32_t, int32_t, const std::string&) override { return true; }
};

Status Failed(archive::RecordOperations& ops, const std::string& what, int16_t status) {
  return Status::Error(ops.ArchiveShownName() + ": " + what + ": status " + std::to_string(status) + " " +
                       ops.component()->TextERRORSQL());
}

// Inserts the settings record unless the archive holds one; the existing record is never changed.
Status WriteSettingsRecord(Installation& in, archive::RecordOperations& ops) {
  records::TableAreas& areas = ops.areas();
  int16_t status = ops.BeginRecordWork();
  if (status != 0) return Failed(ops, "begin", status);
  archive::LoadTableRecord(ops, kSettingsTable);
  if (areas.HasPosition(kSettingsTable)) {
    in.Kept("settings record (table 070) of archive " + in.settings.ArchiveNumber);
    ops.RollbackRecordWork();
    return Status::Ok();
  }
  records::ClsRs& record = areas.Buffer(kSettingsTable);
  for (const SettingsField& field : kSettingsFields) record.SetCampoComboInteger(field.ip, field.position, field.value);
  areas.SetCurrentTable(kSettingsTable);
  std::string position, found;
  status = ops.InsertRecord(position, 1, found);
  if (status != 0) {
    ops.RollbackRecordWork();
    return Failed(ops, "settings record (table 070)", status);
  }
  status = ops.CommitRecordWork();
  return status == 0 ? Status::Ok() : Failed(ops, "commit", status);
}

Status CreateFiles(Installation& in, archive::RecordOperations& ops, const records::TableDefinitions& definitions,
                   int archive_files) {
  ops.CreateArchiveComponent();
  if (!ops.component()->initialized()) {
    return Status::Error(ops.ArchiveShownName() + ": the archive cannot be opened: " + ops.component()->TextERRORSQL());
  }
  // The field texts name the columns that the program's queries select.
  const std::string texts = in.settings.BasePath + "\\TABTRAK.XML";
  if (!ops.LoadFieldDescriptions(texts, "TABTRAK")) {
    return Status::Error(in.settings.ProgramDrive + texts + ": the field texts cannot be read");
  }
  for (int f = 1; f <= archive_files; ++f) {
    if (TrimBlanks(definitions.FileName(f)).empty()) continue;
    int16_t status = ops.CreateFile(static_cast<int16_t>(f));
    if (status != 0) return Failed(ops, "file " + std::to_string(f) + " (" + definitions.FileName(f) + ")", status);
  }
  return WriteSettingsRecord(in, ops);
}

}  // namespace

Status CreateArchiveDatabase(Installation& in) {
  Environment& env = *in.env;
  RunSettings& s = in.settings;
  // Both sets, in the program's order: the areas cover the input tables too. The files of set "740" are
  // those its own definitions number.
  records::TableDefinitions definitions(env);
  int archive_files = 0;
  bool loaded = definitions.LoadFieldVectors("740", s.ProgramDrive, s).ok() &&
                definitions.LoadFieldVectors(kApplicationCode, s.ProgramDrive, s).ok() &&
                definitions.LoadTableDefinitions("740", s.ProgramDrive, s).ok();
  archive_files = definitions.FileCount();
  if (!loaded || !definitions.LoadTableDefinitions(kApplicationCode, s.ProgramDrive, s).ok()) {
    return Status::Error(in.ProgramFolder() + ": the definitions cannot be read back");
  }
  records::TableAreas areas(env, definitions);
  areas.CreateAreas();
  RunFlags flags;
  flags.SuppressArchiveErrors = true;  // failures come back as the setup's own error text
  NoLocks locks;
  archive::RecordOperations ops(env, s, flags, areas, locks);
  const std::string shared = std::string(kDataDrive) + s.BasePath;
  ops.hooks().shared_folder = [shared] { return shared; };
  ops.hooks().db_unico = in.server.DbUnico;
  ops.hooks().codice_studio = in.server.CodiceStudio;
  if (std::optional<ArchiveServer> server = ArchiveServerOf(in.server, kTaxYear)) {
    ops.hooks().server = server->login;
    ops.hooks().server_database = server->database;
  }
  ops.SetArchiveNumber(s.ArchiveNumber);
  ops.SetProgramPathPrefix(s.ProgramDrive);

  const std::string database = ops.ArchiveShownName();
  const bool existed = !ops.OnServer() && FileLength(env, database) > 0;
  Status status = CreateFiles(in, ops, definitions, archive_files);
  ops.CloseAllFiles();
  ops.DisposeComponent();
  areas.ReleaseAreas();
  if (status.ok() && existed) in.Kept("archive database " + database + " with its records");
  return status;
}

}  // namespace xfr::setup
