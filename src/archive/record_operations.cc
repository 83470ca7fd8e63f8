/*
 * Carries out the record operations on the archive for the current table of the table areas. Each
 * operation goes through Prepare, which opens the file and finds the lengths, and Call, which
 * sends a numbered operation to the archive component with the file's position block. Records read
 * land in the table areas, records written are taken from there, and an attached traffic listener
 * is told of both. The component is created by the first method that needs it. Failed writes are
 * noted for the running unit of work, and reads with the lock operation also take an operation
 * lock.
 */
#include "archive/record_operations.h"

#include <cstdlib>

#include "archive/archive_status_cause.h"
#include "archive/file_spec_builder.h"
#include "archive/sql_helper.h"
#include "environment/environment.h"
#include "environment/message_box.h"
#include "environment/messages.h"
#include "environment/settings_files.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/process.h"
#include "records/record_keys.h"

namespace xfr::archive {

namespace {

using archive_db::kPositionBlockLength;

constexpr int16_t kOpOpen = 0;
constexpr int16_t kOpClose = 1;
constexpr int16_t kOpInsert = 2;
constexpr int16_t kOpUpdate = 3;
constexpr int16_t kOpDelete = 4;
constexpr int16_t kOpGetEqual = 5;
constexpr int16_t kOpGetNext = 6;
constexpr int16_t kOpGetGreaterOrEqual = 9;
constexpr int16_t kOpGetLessThan = 10;
constexpr int16_t kOpGetFirst = 12;
constexpr int16_t kOpCreate = 14;
constexpr int16_t kOpGetDirect = 23;
constexpr int16_t kOpUnlock = 27;
// These four return a key without its record. Their codes lie 50 above those of the record reads,
// such as 5 and 55 or 10 and 60.
constexpr int16_t kOpGetKeyEqual = 55;
constexpr int16_t kOpGetKeyGreaterOrEqual = 59;
constexpr int16_t kOpGetKeyLessThan = 60;
constexpr int16_t kOpGetKeyLessOrEqual = 61;
// Tries of a write or delete in all, the first included; there is no wait between them.
constexpr int kAttempts = 4;

// Brings a key or a position to an exact length: "AB" at length 4 gets two NULs, a longer text is
// cut, and a negative length gives an empty text.
std::string Padded(const std::string& key, int length) {
  std::string padded = key;
  padded.resize(static_cast<size_t>(std::max(0, length)), '\0');
  return padded;
}

// A name segment that may become part of the database file name: no separators, no drive, no "..".
bool SafeNamePart(const std::string& text) {
  // The empty text is turned down too, which is how PartialNameDB comes to the plain name when
  // there is no suffix.
  if (text.empty() || text == "." || text == "..") return false;
  return text.find_first_of("\\/:") == std::string::npos && text.find("..") == std::string::npos;
}

}  // namespace

RecordOperations::RecordOperations(Environment& env, const RunSettings& settings, RunFlags& flags,
                                   records::TableAreas& areas, OperationLocks& locks)
    : env_(env), settings_(settings), flags_(flags), areas_(areas), locks_(locks) {}

RecordOperations::~RecordOperations() = default;

// An empty block means that the file is closed; the whole class relies on this. The list grows on
// demand, so a reference from here can be lost when a higher file number is asked for later.
// Negative numbers share slot 0.
std::string& RecordOperations::Block(int16_t f) {
  size_t index = f < 0 ? 0 : static_cast<size_t>(f);
  if (POSBLK.size() <= index) POSBLK.resize(index + 1);
  return POSBLK[index];
}

const std::string& RecordOperations::PositionBlock(int16_t f) {
  return Block(f);
}

// The position of the current record is the last 4 bytes of the block, or 4 NULs for a closed
// file. GetDirect takes the same 4 bytes back to find the record again.
std::string RecordOperations::Position(int16_t f) {
  const std::string& block = Block(f);
  return block.size() >= 4 ? block.substr(block.size() - 4) : std::string(4, '\0');
}

// A failure is told by message 95205 and not returned, so the callers go on with their next
// folder.
void RecordOperations::CreateFolderPath(const std::string& path) {
  if (FolderExists(env_, path)) return;
  // The whole path at once: its missing parents are made on the way, and the first failure ends the
  // walk (every folder below the one that failed would fail the same way).
  std::string host;
  Status status = env_.ToHost(path, &host);
  if (status.ok()) status = platform::MakeFolders(host);
  if (!status.ok()) ShowMessage(env_, 95205, status.message(), path);
}

// Runs once: `component_` is set before the archive is checked and opened, so later calls return
// at once even if the archive was then refused. The order counts: the file is examined before any
// folder is made, and the network folder test comes before Initialize.
void RecordOperations::CreateArchiveComponent() {
  if (component_) return;
  if (hooks_.timing) hooks_.timing->BeginTiming(false, false);
  const std::string& drive = settings_.DataDrive;
  // Without its database (a share that is not there, a file removed) the archive is not laid out anew:
  // a fresh one would number the returns again from the first.
  // (A server archive that is missing is found so when the component connects.)
  archive_missing_ = !hooks_.server && !hooks_.create_database && !FileExists(env_, DatabaseFile());
  if (!hooks_.server && (archive_missing_ || hooks_.for_writing)) {
    fault_ = CheckArchiveFile(env_.HostPathOrEmpty(DatabaseFile()));
  }
  // No folder is made for an archive that is missing or faulty.
  if (!archive_missing_ && !fault_ && hooks_.make_folders) {
    CreateFolderPath(drive + settings_.BasePath);
    CreateFolderPath(drive + settings_.ArchivePath);
    if (!settings_.ArchiveFolderTemplate.empty() && hooks_.make_archive_folder) {
      CreateFolderPath(settings_.ArchiveFolder(drive, archive_number_));
    }
    if (hooks_.shared_folder) {
      std::string shared = hooks_.shared_folder();
      if (!shared.empty()) CreateFolderPath(shared);
    }
    for (const std::string* folder : {&settings_.LogPath, &settings_.ElabPath, &settings_.TmpPath, &settings_.CfgPath}) {
      if (!folder->empty()) CreateFolderPath(drive + *folder);
    }
  }

  // The component keeps working after this method has returned, so the function captures the
  // pointer by value and not a reference to a local variable.
  Environment* env = &env_;
  auto to_host = [env](const std::string& path) { return env->HostPathOrEmpty(path); };
  component_ = hooks_.server
                   ? std::make_unique<archive_db::clsBtrv>(to_host, archive_db::NewPostgresBackend(*hooks_.server))
                   : std::make_unique<archive_db::clsBtrv>(to_host);
  archive_db::clsBtrv& btrv = *component_;

  btrv.PartialNameDB = PartialNameDB();
  // Numbers set before the component existed reach it here; later changes go through
  // SetArchiveNumber.
  btrv.Sys_NumArc = archive_number_;
  btrv.Sys_UserNumber = settings_.UserNumber;
  btrv.Sys_ProcessId = platform::ProcessId();
  btrv.DatabaseFile = hooks_.server ? hooks_.server_database : DatabaseFile();
  btrv.CreateDatabase = hooks_.create_database;
  if (!hooks_.server && RefusedOnNetworkFolder()) {
    archive_refused_ = true;
    if (hooks_.timing) hooks_.timing->EndTiming("Caricamento del componente DB Sql", false, false);
    return;
  }

  std::string root;
  if (!program_path_prefix_.empty()) {
    btrv.PathProgramma = program_path_prefix_ + settings_.BasePath;
    root = drive + "\\" + settings_.RootFolder;
  } else {
    const std::string& current = env_.host().current_directory;
    btrv.PathProgramma = current.substr(0, std::min<size_t>(2, current.size())) + settings_.BasePath;
    // Without a prefix the root is the first folder of the current directory. For "C:\APPS\BIN"
    // the search from index 3 finds the backslash at 7, which gives "C:\APPS\".
    size_t first = current.find('\\', 3);
    root = (first == std::string::npos ? current : current.substr(0, first)) + "\\";
  }
  if (hooks_.for_writing) RequireArchiveOfThisProgram(btrv.backend());
  // A missing or faulty archive is not opened. Its status stays 0, so message 90016 does not
  // appear for it below.
  int16_t status = archive_missing_ || fault_ ? 0 : btrv.Initialize(root, "740", kApplicationCode);
  if (!archive_missing_ && !fault_ && ReportLayoutCheck(btrv.layout_check())) {
    if (hooks_.timing) hooks_.timing->EndTiming("Caricamento del componente DB Sql", false, false);
    return;
  }
  // A cause that CheckArchive names is told by it, once.
  if (status != 0 && !flags_.SuppressArchiveErrors && !CheckOpenedArchive(btrv)) {
    ShowMessage(env_, 90016, "0", "Initialize", std::to_string(status) + "\r\n" + btrv.TextERRORSQL());
  }
  if (hooks_.timing) hooks_.timing->EndTiming("Caricamento del componente DB Sql", false, false);
}

std::optional<ArchiveFault> RecordOperations::CheckArchive() {
  CreateArchiveComponent();
  // A folder refused where it lies was told at once; one message is enough.
  if (archive_refused_) return std::nullopt;
  // A fault found in the file before opening goes first, since Initialize was then skipped.
  if (fault_) return fault_;
  return CheckOpenedArchive(*component_);
}

// An upgrade of the archive's schema is said once, by the program that made it; an archive of a newer
// program is refused, and the run ends as for an archive refused where it lies. True when refused.
bool RecordOperations::ReportLayoutCheck(const archive_db::LayoutCheck& check) {
  using Outcome = archive_db::LayoutCheck::Outcome;
  if (check.outcome == Outcome::kUpgraded) {
    // The layout texts are built in UTF-8 and the message box takes Windows-1252, hence the name
    // is converted one way and the whole text the other.
    env_.box().Show(platform::Utf8ToCp1252(archive_db::UpgradeText(check, platform::Cp1252ToUtf8(ArchiveShownName()))),
                    kIconInformation, 0);
  }
  if (check.outcome != Outcome::kNewer) return false;
  env_.box().Show(platform::Utf8ToCp1252(archive_db::RefusalText(check, platform::Cp1252ToUtf8(ArchiveShownName()))),
                  kIconError, 0);
  archive_refused_ = true;
  return true;
}

// The suffix is the studio code when one database serves all, otherwise the last folder of the
// workspace variable. "/srv/ws1/" loses its end slash, "ws1" remains, and the name is
// "cbstudio-ws1". DatabaseFile and the databases of sibling procedures are built on this name, so
// changing the rule makes the program look for other files.
std::string RecordOperations::PartialNameDB() const {
  std::string suffix;
  if (hooks_.db_unico) {
    suffix = hooks_.codice_studio;
  } else if (const char* workspace = std::getenv("VELARO_WS"); workspace && *workspace) {
    std::string text = workspace;
    while (!text.empty() && text.back() == '/') text.pop_back();
    size_t slash = text.find_last_of('/');
    suffix = slash == std::string::npos ? text : text.substr(slash + 1);
  }
  // The suffix names the database file: a text that could lead it out of the archive folder is not used.
  return "cbstudio" + (SafeNamePart(suffix) ? "-" + suffix : std::string());
}

std::string RecordOperations::DatabaseFile() const {
  return settings_.DataDrive + settings_.ArchivePath + "\\" + PartialNameDB() + ".sqlite";
}

std::string RecordOperations::ArchiveShownName() const {
  if (!hooks_.server) return DatabaseFile();
  return "database " + hooks_.server_database + " (" + hooks_.server->schema + ") on " + hooks_.server->Shown();
}

// SQLite's locks and its write-ahead journal's shared memory work only on a file system of this machine:
// a database on a network folder that several workstations open is corrupted sooner or later.
bool RecordOperations::RefusedOnNetworkFolder() {
  const std::string folder = settings_.DataDrive + settings_.ArchivePath;
  std::string host;
  // A folder that has no host path cannot be examined and is not refused here.
  if (!env_.ToHost(folder, &host).ok()) return false;
  std::string kind =
      hooks_.network_file_system ? hooks_.network_file_system(host) : platform::NetworkFileSystemOf(host);
  // An empty kind stands for a local file system.
  if (kind.empty()) return false;
  env_.box().Show(platform::Utf8ToCp1252("L'archivio " + folder + " è su una cartella di rete (" + kind +
                                         "): un archivio SQLite condiviso da più postazioni si danneggia. "
                                         "Usare un server di database (TipoSql=POSTGRESQL in ServerConfig.ini, "
                                         "xfrcont-setup --archive-server)."),
                  kIconError, 0);
  return true;
}

void RecordOperations::SetArchiveNumber(const std::string& number) {
  // The number goes into archive paths, lock names and taxpayer holds, so what was taken under the
  // old number has to be released before it changes.
  if (number == archive_number_) return;
  archive_number_ = number;
  if (component_) component_->Sys_NumArc = number;
}

void RecordOperations::SetExternalArchiveNumber(const std::string& number) {
  external_archive_number_ = number;
  if (component_) component_->Sys_ExternalNumArc = number;
}

void RecordOperations::SetExternalProcedure(const std::string& value) {
  // Works only once the component exists, and the first value that is not empty stays.
  if (component_ && component_->Sys_ExternalProcedure.empty()) component_->Sys_ExternalProcedure = value;
}

void RecordOperations::SetHierarchyTables(const std::string& tables) {
  CreateArchiveComponent();
  component_->ILINForFillDsGerarchica = tables;
}

bool RecordOperations::LoadFieldDescriptions(const std::string& path, const std::string& name) {
  CreateArchiveComponent();
  bool loaded = component_->LoadCodCampiAlternativo(program_path_prefix_ + path, name);
  // Files not yet open are described again on first use, with the columns the texts name.
  for (size_t f = 0; f < described_.size(); ++f) {
    // An open file keeps its flag, so Describe goes on returning the description it was opened
    // with.
    if (f < POSBLK.size() && !POSBLK[f].empty()) continue;
    described_[f] = false;
  }
  return loaded;
}

bool RecordOperations::ReadFieldDescription(archive_db::rs255& result, const std::string& key,
                                            const std::string& name) {
  CreateArchiveComponent();
  // An empty name asks for the application's own field texts, any other for the alternative set of
  // that name.
  return name.empty() ? component_->ReadInfoCampoApplicativo(result, key)
                      : component_->ReadInfoCampoAlternativo(result, key, name);
}

void RecordOperations::ClearCache() {
  if (component_) component_->ClearCache();
}

void RecordOperations::ExecuteUpdateQuery() {
  if (component_) component_->ExecuteUpdateQuery();
}

// Holds a name made of the archive number and the taxpayer key, so the same key in two archives
// does not collide. Without an initialized component nothing is held and the answer is still true.
// ReleaseTaxpayer builds the name again and must therefore run under the same archive number.
bool RecordOperations::HoldTaxpayer(const std::string& taxpayer_key) {
  if (!component_ || !component_->initialized()) return true;
  return component_->backend().HoldName("taxpayer " + archive_number_ + " " + taxpayer_key) ==
         archive_db::BackendCode::kOk;
}

void RecordOperations::ReleaseTaxpayer(const std::string& taxpayer_key) {
  if (component_ && component_->initialized()) {
    (void)component_->backend().ReleaseName("taxpayer " + archive_number_ + " " + taxpayer_key);
  }
}

// Files should be closed before this: once the blocks are cleared, CloseAllFiles finds no open
// file. The descriptions go too, because a component created later knows none of them. Any
// operation after this creates a new component.
void RecordOperations::DisposeComponent() {
  if (!component_) return;
  component_->Dispose();
  component_.reset();
  POSBLK.clear();
  described_.clear();
}

// The same two steps go into the normal exit and into the shutdown. If both lists run, the second
// finds empty blocks and no component and has nothing to do. The ranks must put closing before
// disposing.
void RecordOperations::RegisterSteps(StepList& exit_steps, int close_rank, int dispose_rank) {
  exit_steps.Add(close_rank, "CloseAllFiles", [this] { CloseAllFiles(); });
  exit_steps.Add(dispose_rank, "DisposeComponent", [this] { DisposeComponent(); });
  env_.shutdown_steps().Add(kShutdownCloseArchiveFiles, "CloseAllFiles", [this] { CloseAllFiles(); });
  env_.shutdown_steps().Add(kShutdownDisposeArchive, "DisposeComponent", [this] { DisposeComponent(); });
}

int16_t RecordOperations::BeginRecordWork() {
  CreateArchiveComponent();
  // A new unit starts without the failure of the one before. `in_unit_` is set only if the
  // transaction really began; otherwise FailUnit notes nothing.
  unit_write_failure_.reset();
  const int16_t status = preview_ ? component_->BeginTransactionInTrial() : component_->BeginTransaction();
  in_unit_ = status == 0;
  return status;
}

// Keeps the first failure of a unit with its table, operation and error text; later ones are
// ignored, as they may only follow from it. Outside a unit nothing is noted. NextMovementNumber
// also calls this, for a locked read that failed.
void RecordOperations::FailUnit(int16_t operation, int16_t status) {
  if (!in_unit_ || unit_write_failure_) return;
  std::string text = component_ ? component_->TextERRORSQL() : std::string();
  unit_write_failure_ = WriteFailure{areas_.current_table(), operation, status, std::move(text)};
}

int16_t RecordOperations::BeginPreview() {
  preview_ = true;
  CreateArchiveComponent();
  return component_->BeginTrial();
}

void RecordOperations::EndPreview() {
  if (component_) component_->EndTrial();
}

void RecordOperations::BeginRecordReads() {
  // The listener is told before the new reads arrive: RecordChanges empties itself here, and doing
  // so later would drop the "before" images of the new record.
  if (traffic_) traffic_->ReadsBegun();
  CreateArchiveComponent();
  component_->BeginReadSnapshot();
}

void RecordOperations::EndRecordReads() {
  if (component_) component_->EndReadSnapshot();
}

int16_t RecordOperations::CommitRecordWork() {
  CreateArchiveComponent();
  const int16_t status = component_->CommitTransaction();
  // After a failed commit the unit stays open for this class, so further write failures are still
  // noted until the rollback. A noted failure is not looked at here and does not stop the commit.
  if (status == 0) in_unit_ = false;
  return status;
}

int16_t RecordOperations::RollbackRecordWork() {
  CreateArchiveComponent();
  // The unit counts as over even if the rollback itself returns an error.
  in_unit_ = false;
  return component_->RollbackTransaction();
}

// Gives the component the layout of file f at its first use and returns null when it is refused.
// The flag is set only after success, so a refused file is tried again at the next call. Open,
// create and TableCompleteName all pass through here first.
const archive_db::FileSpec* RecordOperations::Describe(int16_t f) {
  CreateArchiveComponent();
  size_t index = f < 0 ? 0 : static_cast<size_t>(f);
  if (described_.size() <= index) described_.resize(index + 1, false);
  if (described_[index]) return component_->FileDescription(f);
  archive_db::clsBtrv* btrv = component_.get();
  archive_db::FileSpec file_spec = BuildFileSpec(areas_.definitions(), f, [btrv](int16_t table, int field) {
    archive_db::rs255 texts;
    return btrv->ReadInfoCampoApplicativo(texts, FieldCode(table, field)) ? texts.NomeCampo : std::string();
  });
  // A file that a sibling procedure keeps lies in that procedure's archive database, the folder above its
  // archive folders.
  if (hooks_.sibling_folder) {
    std::string kind = TrimBlanks(areas_.definitions().FilePath(f));
    std::string sibling = hooks_.sibling_folder(kind, TrimBlanks(areas_.definitions().FileName(f)));
    // Both the file name and its archive folder are cut off. "D:\SIB\ARC\001\F.DAT" leaves
    // "D:\SIB\ARC", to which the database name is added. The test for 0 keeps the second search
    // from starting at -1, which would mean the end of the text. With fewer than two backslashes
    // the file stays in this program's database.
    size_t file_folder = sibling.rfind('\\');
    size_t archives =
        file_folder == std::string::npos || file_folder == 0 ? std::string::npos : sibling.rfind('\\', file_folder - 1);
    if (archives != std::string::npos) {
      file_spec.database = sibling.substr(0, archives) + "\\" + PartialNameDB() + ".sqlite";
      file_spec.scope = archive_db::FileScope::kArchive;
    }
  }
  std::string problem = component_->DefineFile(std::move(file_spec));
  if (!problem.empty()) {
    if (!flags_.SuppressArchiveErrors) {
      ShowMessage(env_, 90016, std::to_string(areas_.current_table()), std::to_string(kOpOpen),
                  std::to_string(archive_db::kStatusFileNotFound) + "\r\n" + problem);
    }
    return nullptr;
  }
  described_[index] = true;
  return component_->FileDescription(f);
}

std::string RecordOperations::TableCompleteName(int16_t t) {
  int16_t f = areas_.definitions().NRTABIDX(t);
  // A table without a file has no name, and neither has one whose file cannot be described.
  if (f <= 0 || !Describe(f)) return "";
  return component_->GetTabCompleteName(t);
}

int16_t RecordOperations::CreateFile(int16_t f) {
  if (!settings_.ArchiveFolderTemplate.empty() && hooks_.make_folders && hooks_.make_archive_folder) {
    CreateFolderPath(settings_.ArchiveFolder(settings_.DataDrive, archive_number_));
  }
  if (!Describe(f)) return archive_db::kStatusFileNotFound;
  // This block is only for the call and is dropped afterwards: creating a file does not make it
  // count as open.
  std::string block(kPositionBlockLength, ' ');
  int16_t status = component_->MyBtrCall_CreateExt(f, -1, block);
  ReportStatus(kOpCreate, status);
  return status;
}

int16_t RecordOperations::OpenFile(int16_t f, int16_t mode) {
  // A file already open stays as it is, and the mode asked for is not compared with the one it was
  // opened in.
  if (!Block(f).empty()) return 0;
  // The result of the creation is not used here; the status of the open below decides.
  CreateFile(f);
  const records::TableDefinitions& definitions = areas_.definitions();
  // A mode other than 0 in the definitions goes before the caller's.
  int16_t open_mode = definitions.FileOpenMode(f) != 0 ? definitions.FileOpenMode(f) : mode;
  int16_t status = 0;
  // Mode -4 needs the file to exist on the host and its exclusive lock to be obtained. Otherwise
  // the component is not asked to open it and the status is kStatusExclusiveOpen.
  if (open_mode == -4) {
    std::string host = env_.HostPathOrEmpty(FilePath(f));
    platform::ExclusiveFileLock lock;
    if (host.empty() || !platform::PathExists(host) || !lock.TryAcquire(host)) status = kStatusExclusiveOpen;
  }
  std::string block(kPositionBlockLength, ' ');
  if (status != kStatusExclusiveOpen) {
    status = Describe(f) ? component_->MyBtrCall_OpenExt(f, open_mode, block) : archive_db::kStatusFileNotFound;
  }
  // After a failed open the block stays empty, so the next Prepare tries to open the file again.
  Block(f) = status == 0 ? block : std::string();
  ReportStatus(kOpOpen, status);
  return status;
}

int16_t RecordOperations::CloseFile(int16_t f) {
  if (Block(f).empty()) return 0;
  std::string data, key;
  int data_len = 0, key_len = 0;
  int16_t status = Call(kOpClose, f, data, data_len, key, key_len, 0);
  // The file counts as closed whatever the status was; a failed close is reported and not
  // repeated.
  Block(f).clear();
  ReportStatus(kOpClose, status);
  return status;
}

int16_t RecordOperations::OpenTableFile() {
  return OpenFile(areas_.definitions().NRTABIDX(areas_.current_table()), 0);
}
int16_t RecordOperations::CreateTableFile() {
  return CreateFile(areas_.definitions().NRTABIDX(areas_.current_table()));
}
int16_t RecordOperations::CloseTableFile() {
  return CloseFile(areas_.definitions().NRTABIDX(areas_.current_table()));
}

void RecordOperations::CloseAllFiles() {
  int count = areas_.definitions().FileCount();
  for (int f = 1; f <= count; ++f) {
    if (!Block(static_cast<int16_t>(f)).empty()) CloseFile(static_cast<int16_t>(f));
  }
  if (!component_) return;
  // Runs for every file number after all are closed, also for files that were not open here.
  for (int f = 1; f <= count; ++f) component_->KillAllTmp(static_cast<int16_t>(f), false);
}

// Builds the path by the file's kind; an unknown kind gives the bare name. A sibling procedure's
// path, when the hook returns one, replaces the result at the end.
std::string RecordOperations::FilePath(int16_t f) {
  const records::TableDefinitions& definitions = areas_.definitions();
  std::string name = TrimBlanks(definitions.FileName(f));
  std::string kind = TrimBlanks(definitions.FilePath(f));
  const std::string& drive = settings_.DataDrive;
  std::string path = name;
  if (kind == "TAB") {
    path = drive + settings_.ArchivePath + "\\" + name;
  } else if (kind == "ARC") {
    path = settings_.ArchiveFolder(drive, archive_number_) + "\\" + name;
  } else if (kind == "TMP") {
    path = settings_.ArchiveFolder(drive, archive_number_) + "\\" + name;
    size_t user = path.find("xx");
    // For user 5 and process 1234, "LAVxx.DAT" becomes "LAV05.DAT" and then "LAV05_1234.DAT".
    // Names beginning with "MULTI_" get no process number, so processes with the same user number
    // and archive share them.
    if (user != std::string::npos) path.replace(user, 2, ZeroPad(settings_.UserNumber, 2));
    if (platform::UpperCp1252(name).rfind("MULTI_", 0) != 0) {
      size_t dot = path.find('.');
      path.insert(dot == std::string::npos ? path.size() : dot, "_" + std::to_string(platform::ProcessId()));
    }
  } else if (kind == "DB_") {
    path = (hooks_.shared_folder ? hooks_.shared_folder() : std::string()) + "\\" + name;
  } else if (kind == "OLD") {
    if (definitions.FileDB(f) != 0) {
      size_t number = name.find("xxx");
      // The number is filled with blanks to exactly 3 characters, so that the name keeps its
      // length: archive "7" turns "ARCxxx.DAT" into "ARC7  .DAT".
      if (number != std::string::npos) name.replace(number, 3, (archive_number_ + "   ").substr(0, 3));
    }
    path = drive + settings_.ArchiveFolderTemplate + "\\" + name;
  }
  if (hooks_.sibling_folder) {
    std::string sibling = hooks_.sibling_folder(kind, path);
    if (!sibling.empty()) path = sibling;
  }
  return path;
}

// Collects what a call needs for the current table and opens its file on demand. A failed open is
// not returned: the call that follows goes out with a blank block and brings its own status. An
// unknown key number gives length 0. Text tables work with the length of the file's record, the
// others with that of the table.
RecordOperations::Prepared RecordOperations::Prepare(int16_t k) {
  const records::TableDefinitions& definitions = areas_.definitions();
  Prepared prepared;
  prepared.table = areas_.current_table();
  prepared.file = definitions.NRTABIDX(prepared.table);
  if (Block(prepared.file).empty()) OpenFile(prepared.file, 0);
  const records::DesKey* key = definitions.FindKey(prepared.file, k);
  prepared.key_length = key ? key->TotalLength : 0;
  prepared.text_table = definitions.IsTextTable(prepared.table);
  prepared.record_length = definitions.FileRecLen(prepared.file);
  prepared.data_length = prepared.text_table ? prepared.record_length : definitions.NRTABLEN(prepared.table);
  return prepared;
}

int16_t RecordOperations::Call(int16_t code, int16_t f, std::string& data, int& data_len, std::string& key,
                               int& key_len, int16_t key_number) {
  CreateArchiveComponent();
  // The component must know which table is meant, not just which file. A close leaves this alone,
  // since CloseAllFiles closes files that need not belong to the current table.
  if (code != kOpClose) component_->ILIN = areas_.current_table();
  std::string& stored = Block(f);
  std::string block = stored.empty() ? std::string(kPositionBlockLength, ' ') : stored;
  int16_t op = code;
  int16_t status = component_->MyBtrCall(op, block, data, data_len, key, key_len, key_number);
  // A file that is not open stays so: the block of a refused call does not make it look open.
  if (!stored.empty()) stored = block;
  return status;
}

// Puts the bytes of case-insensitive segments in upper case and leaves the rest. The segments lie
// one after another: with lengths 2 and 4 and only the second flagged, bytes 2 to 5 change. The
// file comes from the current table, which must still be the one that was read.
std::string RecordOperations::FoundKey(int16_t k, std::string key) {
  int16_t f = areas_.definitions().NRTABIDX(areas_.current_table());
  size_t at = 0;
  for (const records::DesSeg& segment : areas_.definitions().KeySegments(f, k)) {
    for (int i = 0; i < segment.LEN && at < key.size(); ++i, ++at) {
      if ((segment.ATTR & kSegmentCaseInsensitive) != 0) key[at] = platform::UpperCp1252(key[at]);
    }
  }
  return key;
}

// The name under which a record is locked: its key 1, or the area's parent key while key 1 is
// blank. Locking and unlocking each work it out from the area, so the key must not change between
// them.
std::string RecordOperations::RecordIdentity() {
  std::string key = records::KeyFromRecord(areas_, 1);
  if (!NullText(key)) return key;
  std::string padre = areas_.GetKeyPadre(areas_.current_table());
  return NullText(padre) ? std::string() : padre;
}

int16_t RecordOperations::TakeLock(int32_t prog, int32_t year, const std::string& archive) {
  // The identity comes from the area, so the record has to be loaded before its lock is taken.
  std::string identity = RecordIdentity();
  if (identity.empty()) {
    ShowMessage(env_, 95256);
    return 0;
  }
  return locks_.TakeOperationLock(identity, prog, year, archive) ? 0 : kStatusLockRefused;
}

// The common path of the reads by key. `loading` says how the bytes enter the area: as returned,
// fitted to the table's length, or not at all. `reclen_data` asks for the file's full record
// length instead of the table's. The caller's key is not changed; the key reached comes back in
// `key_found`, and the position only on success.
int16_t RecordOperations::Read(int16_t code, Loading loading, bool blanks_key, bool reclen_data, std::string* position,
                               int16_t k, std::string& key, std::string& key_found, int16_t lock, int32_t prog,
                               int32_t year, const std::string& archive) {
  Prepared prepared = Prepare(k);
  std::string sent =
      blanks_key ? std::string(static_cast<size_t>(prepared.key_length), ' ') : Padded(key, prepared.key_length);
  int data_len = reclen_data ? prepared.record_length : prepared.data_length;
  std::string data(static_cast<size_t>(std::max(0, data_len)), '\0');
  int key_len = prepared.key_length;
  // The lock is added to the operation code, so a locked read by key is 5 plus kLockOperation.
  // Keys count from 1 here and from 0 in the component.
  int16_t status = Call(static_cast<int16_t>(code + lock), prepared.file, data, data_len, sent, key_len,
                        static_cast<int16_t>(k - 1));
  std::string returned =
      data.substr(0, static_cast<size_t>(std::max(0, std::min<int>(data_len, static_cast<int>(data.size())))));
  // The area is loaded before the status is tested, so a failed read also replaces the record that
  // was there. A caller that goes on to insert has to build its record again, as
  // LockOrCreateReturn does with NewRecord.
  if (loading == Loading::kExact) {
    areas_.LoadRecord(prepared.table, returned);
  } else if (loading == Loading::kFitted) {
    areas_.LoadRecordFitted(prepared.table, returned, areas_.definitions().NRTABLEN(prepared.table));
  }
  // The end of the file is no error here: it is not reported, and `key_found` is still filled from
  // the key sent.
  if (status != 0 && status != archive_db::kStatusEndOfFile) {
    ReportStatus(static_cast<int16_t>(code + lock), status);
    key_found.clear();
    return status;
  }
  // A refused lock leaves the record in the area, but without position or key and unknown to the
  // listener.
  if (status == 0 && lock == kLockOperation && TakeLock(prog, year, archive) != 0) {
    key_found.clear();
    return kStatusLockRefused;
  }
  key_found = FoundKey(k, sent);
  if (status == 0 && position) *position = Position(prepared.file);
  if (status == 0 && traffic_ && loading != Loading::kNone) {
    // The listener gets the record as the area holds it after loading, not the raw bytes of the
    // call.
    traffic_->RecordRead(prepared.table, prepared.file, Position(prepared.file), areas_.GetRecord(prepared.table));
  }
  return status;
}

int16_t RecordOperations::GetEqual(std::string& position, int16_t k, std::string& key, std::string& key_found,
                                   int16_t lock, int32_t prog, int32_t year, const std::string& archive) {
  return Read(kOpGetEqual, Loading::kExact, false, false, &position, k, key, key_found, lock, prog, year, archive);
}

int16_t RecordOperations::GetGreaterOrEqual(std::string& position, int16_t k, std::string& key, std::string& key_found,
                                            int16_t lock, int32_t prog, int32_t year, const std::string& archive) {
  return Read(kOpGetGreaterOrEqual, Loading::kFitted, false, true, &position, k, key, key_found, lock, prog, year,
              archive);
}

int16_t RecordOperations::GetLessThan(std::string& position, int16_t k, std::string& key, std::string& key_found,
                                      int16_t lock, int32_t prog, int32_t year, const std::string& archive) {
  return Read(kOpGetLessThan, Loading::kFitted, false, true, &position, k, key, key_found, lock, prog, year, archive);
}

int16_t RecordOperations::GetNext(std::string& position, int16_t k, std::string& key, std::string& key_found,
                                  int32_t prog, int32_t year, const std::string& archive) {
  // Goes on from the position block left by the last call on this file, so another read of the
  // same file in between changes what comes next. It takes no lock.
  return Read(kOpGetNext, Loading::kFitted, false, true, &position, k, key, key_found, 0, prog, year, archive);
}

int16_t RecordOperations::GetFirst(std::string& position, int16_t k, std::string& key_found) {
  std::string none;
  int16_t status = Read(kOpGetFirst, Loading::kFitted, true, true, &position, k, none, key_found, 0, 0, 0, "");
  // At the end of the file Read returns the blanks it had sent as the key; an empty archive must
  // not look as if it had one.
  if (status != 0) key_found.clear();
  return status;
}

int16_t RecordOperations::GetDirect(std::string& position, int16_t k, std::string& key_found, int16_t lock,
                                    int32_t prog, int32_t year, const std::string& archive) {
  Prepared prepared = Prepare(k);
  // The position travels in the first 4 bytes of the data buffer, which the record then
  // overwrites. The buffer is therefore at least 4 bytes long, even for a shorter table.
  std::string data(static_cast<size_t>(std::max(4, prepared.data_length)), '\0');
  data.replace(0, 4, Padded(position, 4));
  int data_len = static_cast<int>(data.size());
  std::string key(static_cast<size_t>(prepared.key_length), ' ');
  int key_len = prepared.key_length;
  int16_t code = static_cast<int16_t>(kOpGetDirect + lock);
  int16_t status = Call(code, prepared.file, data, data_len, key, key_len, static_cast<int16_t>(k - 1));
  areas_.LoadRecord(
      prepared.table,
      data.substr(0, static_cast<size_t>(std::max(0, std::min<int>(data_len, static_cast<int>(data.size()))))));
  // Unlike Read, this makes no exception for the end of the file.
  if (status != 0) {
    ReportStatus(code, status);
    key_found.clear();
    return status;
  }
  if (lock == kLockOperation && TakeLock(prog, year, archive) != 0) {
    key_found.clear();
    return kStatusLockRefused;
  }
  key_found = FoundKey(k, key);
  if (traffic_) {
    traffic_->RecordRead(prepared.table, prepared.file, Position(prepared.file), areas_.GetRecord(prepared.table));
  }
  return status;
}

// Leaves the area untouched and does not tell the listener. NextMovementNumber relies on this: it
// probes for a free key while the area holds the record it is about to insert.
int16_t RecordOperations::ReadKeyOnly(int16_t code, int16_t k, std::string& key, std::string& key_found) {
  Prepared prepared = Prepare(k);
  std::string sent = Padded(key, prepared.key_length);
  std::string data;
  int data_len = 0;
  int key_len = prepared.key_length;
  int16_t status = Call(code, prepared.file, data, data_len, sent, key_len, static_cast<int16_t>(k - 1));
  if (status != 0) {
    ReportStatus(code, status);
    key_found.clear();
    return status;
  }
  key_found = FoundKey(k, sent);
  return status;
}

int16_t RecordOperations::GetKeyEqual(int16_t k, std::string& key, std::string& key_found) {
  return ReadKeyOnly(kOpGetKeyEqual, k, key, key_found);
}
int16_t RecordOperations::GetKeyGreaterOrEqual(int16_t k, std::string& key, std::string& key_found) {
  return ReadKeyOnly(kOpGetKeyGreaterOrEqual, k, key, key_found);
}
int16_t RecordOperations::GetKeyLessThan(int16_t k, std::string& key, std::string& key_found) {
  return ReadKeyOnly(kOpGetKeyLessThan, k, key, key_found);
}
int16_t RecordOperations::GetKeyLessOrEqual(int16_t k, std::string& key, std::string& key_found) {
  return ReadKeyOnly(kOpGetKeyLessOrEqual, k, key, key_found);
}

// Replaces NULs by blanks in the segments of TYPE 0 of every key, directly in the area, so that
// unfilled key bytes are stored in one form. Keys are tried from 1 until one is missing, so their
// numbers must have no gap. POS counts from 1 and the buffer from 0.
void RecordOperations::BlankKeySegments(int16_t f) {
  records::ClsRs& buffer = areas_.Buffer(areas_.current_table());
  std::string_view record = buffer.Record();
  for (int k = 1; areas_.definitions().FindKey(f, k); ++k) {
    for (const records::DesSeg& segment : areas_.definitions().KeySegments(f, k)) {
      if (segment.TYPE != 0) continue;
      for (int i = 0; i < segment.LEN; ++i) {
        size_t at = static_cast<size_t>(segment.POS - 1 + i);
        if (at < record.size() && record[at] == '\0') buffer.WriteChars(static_cast<int>(at), " ");
      }
    }
  }
}

// The record as an insert sends it: NULs in text fields become blanks, those in the other known
// types stay, and a field of an unknown type is told by message 90055 and left as it is. An update
// does not pass through here and sends the area's record.
std::string RecordOperations::InsertText(int data_length) {
  int16_t t = areas_.current_table();
  records::ClsRs& buffer = areas_.Buffer(t);
  std::string text = buffer.Value();
  if (text.empty()) text = std::string(buffer.Record());
  const records::TableDefinitions& definitions = areas_.definitions();
  int count = definitions.GetFieldCount(t);
  for (int p = 1; p <= count; ++p) {
    records::FieldDescriptor field = definitions.GetFieldDescriptor(t, p);
    // Each field at its own position: field numbers need not follow the positions.
    size_t at = static_cast<size_t>(std::max<int>(0, field.Position / 2));
    size_t length = static_cast<size_t>(std::max<int>(0, field.Length));
    switch (field.BaseType()) {
      case 1:
      case 2:
      case 4:
      case 10:
      case 11:
        for (size_t i = at; i < at + length && i < text.size(); ++i) {
          if (text[i] == '\0') text[i] = ' ';
        }
        break;
      case 6:
      case 7:
      case 8:
      case 9:
      case 12:
      case 28:
      case 49: break;
      default: ShowMessage(env_, 90055); break;
    }
  }
  // Brings the text to the length of the call, with NULs at the end or by cutting.
  text.resize(static_cast<size_t>(std::max(0, data_length)), '\0');
  return text;
}

int16_t RecordOperations::InsertRecord(std::string& position, int16_t k, std::string& key_found) {
  return WriteRecord(kOpInsert, position, k, key_found);
}

int16_t RecordOperations::UpdateRecord(std::string& position, int16_t k, std::string& key_found) {
  return WriteRecord(kOpUpdate, position, k, key_found);
}

// Insert (code 2) and update (code 3): the insert retries a locked file, the update also a conflict, after
// reading the record again at the caller's position (the buffer keeps the caller's record).
int16_t RecordOperations::WriteRecord(int16_t code, std::string& position, int16_t k, std::string& key_found) {
  const bool insert = code == kOpInsert;
  int16_t status = 0;
  std::string key;
  std::string sent;  // the record as written
  Prepared prepared;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Every try builds lengths, key and data anew, because the call before may have changed them.
    prepared = Prepare(k);
    key.assign(static_cast<size_t>(prepared.key_length), ' ');
    int key_len = prepared.key_length;
    // A text table writes as many bytes as its buffer holds at the moment, the others their fixed
    // length.
    int data_len = prepared.text_table ? areas_.GetLenBuffer(prepared.table) : prepared.data_length;
    BlankKeySegments(prepared.file);
    std::string data = insert ? InsertText(data_len) : areas_.GetRecord(prepared.table);
    data.resize(static_cast<size_t>(std::max(0, data_len)), '\0');
    // Copied before the call, which receives `data` by reference.
    if (traffic_) sent = data;
    // An insert always goes by key 1.
    status = Call(code, prepared.file, data, data_len, key, key_len, insert ? 0 : static_cast<int16_t>(k - 1));
    bool again = status == archive_db::kStatusFileLocked || (!insert && status == archive_db::kStatusConflict);
    // The last try ends here, without a reread that nothing would use.
    if (!again || attempt + 1 == kAttempts) break;
    if (insert) continue;
    std::string reread(static_cast<size_t>(std::max(4, prepared.data_length)), '\0');
    reread.replace(0, 4, Padded(position, 4));
    int reread_len = static_cast<int>(reread.size());
    std::string reread_key(static_cast<size_t>(prepared.key_length), ' ');
    int reread_key_len = prepared.key_length;
    // The reread is only to renew the file's position block. Its bytes go to a local buffer and
    // its status is not examined; if it failed, the next update shows it.
    Call(kOpGetDirect, prepared.file, reread, reread_len, reread_key, reread_key_len, static_cast<int16_t>(k - 1));
  }
  if (status != 0) {
    ReportStatus(code, status);
    // A duplicate key that the caller has announced does not fail the unit, so NextMovementNumber
    // can go on to the next number within the same transaction.
    if (!(insert && status == archive_db::kStatusDuplicateKey && duplicates_expected_)) FailUnit(code, status);
    key_found.clear();
    return status;
  }
  key_found = FoundKey(k, key);
  // The position is read from the block after the write. For an insert this is how the caller
  // learns where the new record lies.
  position = Position(prepared.file);
  if (traffic_) traffic_->RecordWritten(prepared.table, prepared.file, position, sent, insert);
  return status;
}

// Deletes the record at the file's current position. `position` serves only to find it again after
// a conflict or a locked file, so the caller must have just read the record that is to go.
int16_t RecordOperations::DeleteRecord(std::string& position, int16_t k) {
  int16_t status = 0;
  Prepared prepared;
  std::string deleted_at;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    prepared = Prepare(k);
    // Taken before the call, since the delete may change the block and the listener needs the
    // place of the record that was there.
    deleted_at = Position(prepared.file);
    std::string data, key;
    int data_len = 0, key_len = 0;
    status = Call(kOpDelete, prepared.file, data, data_len, key, key_len, static_cast<int16_t>(k - 1));
    if (status != archive_db::kStatusConflict && status != archive_db::kStatusFileLocked) break;
    if (attempt + 1 == kAttempts) break;
    std::string found;
    // Unlike the reread in WriteRecord, this one loads the record into the area and tells the
    // listener of it.
    GetDirect(position, k, found);
  }
  ReportStatus(kOpDelete, status);
  if (status != 0) FailUnit(kOpDelete, status);
  if (status == 0 && traffic_) traffic_->RecordDeleted(prepared.table, prepared.file, deleted_at);
  return status;
}

// Releases the component's lock first and then the operation lock. Program, year and archive go
// into the lock's name, so they must be those of the read that took it. A refused release hides
// the component's status behind kStatusReleaseRefused.
int16_t RecordOperations::UnlockRecord(int32_t prog, int32_t year, const std::string& archive) {
  std::string identity = RecordIdentity();
  Prepared prepared = Prepare(1);
  std::string data, key = identity;
  int data_len = 0, key_len = static_cast<int>(key.size());
  int16_t status = Call(kOpUnlock, prepared.file, data, data_len, key, key_len, -2);
  // Without an identity there is no operation lock to name, and the status of the call is not
  // passed on.
  if (identity.empty()) return 0;
  if (!locks_.ReleaseOperationLock(identity, prog, year, archive)) return kStatusReleaseRefused;
  return status;
}

// The rest of message 90016 after its status: the return and the archive it concerns, and the cause with
// the engine's words (Windows-1252, as the catalogue's replacements are).
std::string RecordOperations::FailureWhere(int16_t status, const std::string& engine_words) {
  const std::string number = TrimBlanks(areas_.GetKeyPadre(kRootTable));
  const std::string which = number.empty() ? "nessuna dichiarazione in corso" : "dichiarazione " + number;
  return " - " + which + ", archivio " + ArchiveShownName() + ": " +
         platform::Utf8ToCp1252(ArchiveFailureCause(status, platform::Cp1252ToUtf8(engine_words)));
}

void RecordOperations::ReportStatus(int16_t operation, int16_t status) {
  if (flags_.SuppressArchiveErrors) return;
  // These statuses stay silent for every operation; 4, key not found, is a normal answer to a
  // search. The caller still gets them as return values.
  if (status == 0 || status == 4 || status == 9 || status == 25 || status == 59) return;
  const std::string words = component_ ? component_->TextERRORSQL() : std::string();
  ShowMessage(env_, 90016, std::to_string(areas_.current_table()), std::to_string(operation),
              std::to_string(status) + FailureWhere(status, words));
}

void RecordOperations::ReportSqlError(int16_t table, const std::string& operation, const std::string& error) {
  if (flags_.SuppressArchiveErrors) return;
  // A failed query has only its text and no status of its own, so the cause is looked up with 0.
  ShowMessage(env_, 90016, std::to_string(table), operation, FailureWhere(0, error));
}

std::unique_ptr<clsSQLHelper> RecordOperations::NewSqlHelper(int16_t main_table, bool distinct, int32_t top,
                                                             const clsSelectColumns* columns) {
  auto helper = std::make_unique<clsSQLHelper>();
  helper->InitProperties(*this, main_table, distinct, top, columns);
  return helper;
}

std::unique_ptr<clsSelectColumns> RecordOperations::NewColumnList() {
  auto columns = std::make_unique<clsSelectColumns>();
  columns->InitProperties(*this);
  return columns;
}

// Switches the builder to counting, even when a finished query is given, and does not switch it
// back. A failure gives -1, which keeps it apart from a count of 0.
int32_t RecordOperations::CountRecords(clsSQLHelper& builder, bool report, const archive_db::SqlQuery& query) {
  builder.SetCount(true);
  archive_db::SqlQuery statement = query.empty() ? builder.CreateSQL() : query;
  CreateArchiveComponent();
  int64_t count = component_->SQLHelper_GetCountResult(builder.ILIN(), statement);
  if (!component_->SQLHelper_LastError().empty()) {
    if (report) ReportSqlError(builder.ILIN(), "SQLHelper_GetCountResult", component_->SQLHelper_LastError());
    return -1;
  }
  return static_cast<int32_t>(count);
}

std::unique_ptr<archive_db::RecordSet> RecordOperations::QueryRecordset(int16_t table,
                                                                        const archive_db::SqlQuery& query,
                                                                        bool report) {
  CreateArchiveComponent();
  std::unique_ptr<archive_db::RecordSet> rows = component_->SQLHelper_GetQueryRecorset(table, query);
  if (!component_->SQLHelper_LastError().empty()) {
    if (report) ReportSqlError(table, "SQLHelper_GetQueryRecorset", component_->SQLHelper_LastError());
    // Null stands for a failed query; the caller must test for it before using the rows, above all
    // with `report` false, when no message was shown.
    return nullptr;
  }
  return rows;
}

}  // namespace xfr::archive
