#include "run/startup_environment.h"

#include "archive/record_reads.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "platform/files.h"
#include "run/transfer.h"

namespace xfr {
namespace {

constexpr const char* kPreviousYearCode = "74A";

std::optional<usermgmt::ProgramEntry> PreviousYearEntry(Transfer& t) {
  if (!t.user_management.component) return std::nullopt;
  auto programs = t.user_management.component->GetAllPrograms();
  auto it = programs.find(std::string("740") + kFiscalYear);
  if (it == programs.end()) return std::nullopt;
  return it->second;
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ApplyStartupEnvironment(Transfer& transfer) {
  transfer.user.SetDrive(transfer.user_management.program.ArchiveDrive);
}

std::string SiblingArchiveFolder(Transfer& t, const std::string& path_code, const std::string& path) {
  if (path_code != kPreviousYearCode) return "";
  if (t.archive && t.archive->component() != nullptr && t.archive->component()->Sys_ExternalProcedure.empty()) {
    t.archive->SetExternalProcedure(kPreviousYearCode);
  }
  std::optional<usermgmt::ProgramEntry> entry = PreviousYearEntry(t);
  if (!entry) return "";
  std::string folder = entry->ArchiveDrive + entry->CompletePath + "\\ARCHIVI\\xxx";
  std::string number = t.archive ? t.archive->ExternalArchiveNumber() : std::string();
  folder.replace(folder.find("xxx"), 3, number);
  return folder + "\\" + FileNameOf(path);
}

bool ConversionNeeded(Transfer& t, int16_t table) {
  records::TableAreas& areas = t.model->areas;
  int16_t saved = areas.current_table();
  struct Restore {
    records::TableAreas& areas;
    int16_t table;
    ~Restore() { areas.SetCurrentTable(table); }
  } restore{areas, saved};

  if (FileExists(t.env, t.settings.DataDrive + t.settings.ArchivePath + "\\FLAGCONV.TXT")) return false;
  areas.ClearArea(70);
  archive::LoadTableRecord(*t.archive, 70);
  int16_t converted = areas.Buffer(70).CampoComboInteger(16, 72);
  areas.ClearArea(70);
  if (converted != 0) return false;

  std::optional<usermgmt::ProgramEntry> entry = PreviousYearEntry(t);
  if (!entry) return false;
  if (!entry->External && !FileExists(t.env, entry->Drive + entry->CompletePath + "\\" + entry->FileName)) {
    return false;
  }
  std::string archives = entry->ArchiveDrive + entry->CompletePath + "\\ARCHIVI\\";
  std::string host_archives;
  if (!t.env.ToHost(archives, &host_archives).ok()) return false;
  const records::TableDefinitions& defs = t.model->definitions;
  int16_t file = defs.NRTABIDX(table);
  std::string file_name = TrimBlanks(defs.FileName(file));
  std::optional<usermgmt::User> user;
  if (t.user_management.component) user = t.user_management.component->GetUserByNumber(t.user.Number);
  for (const std::string& folder : platform::ListFolder(host_archives)) {
    if (!platform::IsFolder(host_archives + "/" + folder)) continue;
    if (entry->CatLenght > 0 && (!user || !user->IsEnabledCatalogue("740", folder))) continue;
    if (NullText(file_name)) continue;
    if (FileLength(t.env, archives + folder + "\\" + file_name) <= 0) continue;
    t.archive->SetExternalArchiveNumber(folder);
    areas.SetCurrentTable(table);
    areas.ClearArea(table);
    t.archive->OpenFile(file, 0);
    std::string position, found;
    int16_t status = t.archive->GetFirst(position, 1, found);
    t.archive->CloseFile(file);
    areas.ClearArea(table);
    if (status == 0) return true;
  }
  return false;
}

}  // namespace xfr
