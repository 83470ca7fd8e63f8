// The transfer driver: after the run settings, the start in user management, the table files, the
// definitions and the checks, it walks the input files in their fixed order and hands every record to the
// lookup of its return and to its section transfer. One report line per outcome.

#include <atomic>

#include "archive/record_reads.h"
#include "archive/sql_helper.h"
#include "components/report_print/print_step.h"
#include "environment/launch.h"
#include "environment/messages.h"
#include "environment/settings_files.h"
#include "environment/table_file_update.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/process.h"
#include "report/transfer_report.h"
#include "run/archive_choice.h"
#include "run/dispatch.h"
#include "run/entry.h"
#include "run/export_folder.h"
#include "run/input_files.h"
#include "run/record_progress.h"
#include "run/record_work.h"
#include "run/record_workers.h"
#include "run/return_key.h"
#include "run/return_lookup.h"
#include "run/run_page_step.h"
#include "run/run_history.h"
#include "run/run_record.h"
#include "run/run_settings.h"
#include "run/run_summary.h"
#include "run/startup_environment.h"
#include "run/transfer.h"
#include "run/user_management_start.h"

namespace xfr {
namespace {

constexpr const char* kHierarchyTables =
    "[012][015][030][031][035][040][044][048][049][058][072][079][088][110][152][160][244][280][290][302][315]";

records::TableAreas& Areas(Transfer& t) {
  return t.model->areas;
}

// Definitions of both sets, the field texts for the component, the areas with their text options.
void LoadDefinitions(Transfer& t) {
  records::TableDefinitions& defs = t.model->definitions;
  const std::string& drive = t.settings.ProgramDrive;
  defs.LoadFieldVectors("740", drive, t.settings);
  defs.LoadFieldVectors(kApplicationCode, drive, t.settings);
  defs.LoadTableDefinitions("740", drive, t.settings);
  defs.LoadTableDefinitions(kApplicationCode, drive, t.settings);
  // The component puts the program drive in front of the path itself.
  t.archive->LoadFieldDescriptions(t.settings.BasePath + "\\TABTRAK.XML", "TABTRAK");
  Areas(t).CreateAreas();
  Areas(t).SetTextOptions(true, true);
}

// Blank command-line fields (interactive runs) and the archive folder.
bool PreRunChecks(Transfer& t) {
  if (!t.settings.quiet()) {
    for (int field = 1; field <= 7; ++field) {
      if (TrimBlanks(t.settings.fields[static_cast<size_t>(field)]).empty()) {
        ShowMessage(t.env, 95148);
        return false;
      }
    }
  }
  if (!FolderExists(t.env, t.user.Drive + t.settings.ArchivePath)) {
    ShowMessage(t.env, 95149, "ARCHIVI", t.user.Drive + t.settings.BasePath);
    return false;
  }
  return true;
}

void RunLevelLine(Transfer& t, int16_t code) {
  RecordContext blank;
  std::string section = "  ";
  WriteReportLine(t.report, blank, 0, code, section, std::string(17, ' '));
}

// The tax-calculation link, before any record is read.
void LaunchTaxCalculation(Transfer& t) {
  const RunSettings& s = t.settings;
  std::string folder = s.ProgramDrive + "\\" + s.RootFolder + "\\" + kTaxYear + "\\IMP-" + kTaxYear + "\\";
  if (!ProgramFileExists(t.env, folder + "CALCBRIDGE.EXE")) return;
  std::string command = folder + "CALCBRIDGE " + s.fields[1] + " " + s.fields[2] + " " + s.fields[3] + " " +
                        s.fields[4] + " 1 " + s.fields[6];
  LaunchServices services{t.env, t.timing, &t.users_link(), t.archive_refresh()};
  LaunchProgram(services, TrimBlanks(command), "Collegamento con Calcolo Imposte", false, true);
}

// The taxpayer of the input record in the area of the file's table.
std::string InputTaxpayerKey(Transfer& t, const InputFile& file) {
  records::ClsRs& input = Areas(t).Buffer(file.table);
  return TaxpayerKey(input.CampoString(6, 16), input.CampoString(38, 1));
}

// One record of an input file, its text already in the input table's area.
void ProcessRecord(Transfer& t, const InputFile& file) {
  records::ClsRs& input = Areas(t).Buffer(file.table);
  RecordContext& r = t.record;
  std::string taxpayer_key = InputTaxpayerKey(t, file);
  r.FiscalYearStart = input.CampoString(40, 8);
  r.FiscalYearEnd = input.CampoString(56, 8);
  r.SimulationMark = (input.CampoString(72, 1) + " ").substr(0, 1);
  int16_t kind = ToInteger16(NumericValue(input.CampoString(74, 1)));
  r.DeclarationKind = 0;
  r.CurrentDeclarationNumber = 0;
  t.flags.SectionReportCode = 0;
  t.flags.FlagA = t.flags.FlagB = t.flags.FlagC = false;
  t.control_record_new = false;
  bool master = file.table == 801;
  if (!master) r.CurrentFiscalCode = taxpayer_key;
  t.input = {file.name, file.section_code, taxpayer_key};

  if (taxpayer_key == std::string(17, ' ')) return;
  std::string section = file.section_code;
  if (!IsValidFiscalCode(taxpayer_key)) {
    WriteReportLine(t.report, r, 0, kReportBadFiscalCode, section, taxpayer_key);
    return;
  }
  if (kind >= 6) {
    WriteReportLine(t.report, r, 0, kReportKindRefused, section, taxpayer_key);
    return;
  }
  // Two workstations walking the same export must not both find no return for a taxpayer and both make
  // one: a master record holds its taxpayer from the lookup until its unit of work is done.
  struct TaxpayerHold {
    archive::RecordOperations& archive;
    const std::string& key;
    bool held;
    TaxpayerHold(archive::RecordOperations& a, const std::string& k, bool master)
        : archive(a), key(k), held(master && a.HoldTaxpayer(k)) {}
    ~TaxpayerHold() {
      if (held) archive.ReleaseTaxpayer(key);
    }
  } hold(*t.archive, taxpayer_key, master);
  if (master && !hold.held) {
    WriteReportLine(t.report, r, 0, kReportLockedByOther, section, taxpayer_key);
    t.held_back_taxpayers.insert(taxpayer_key);
    return;
  }
  // The lookup and the checks before the record's unit of work read one snapshot of the archive.
  struct RecordReads {
    archive::RecordOperations& archive;
    explicit RecordReads(archive::RecordOperations& a) : archive(a) { archive.BeginRecordReads(); }
    ~RecordReads() { archive.EndRecordReads(); }
  } reads(*t.archive);
  LookupResult found = FindReturn(t, taxpayer_key, kind);
  if (master && (found.status != 0 || found.all_pron_sta) && t.await_earlier_records) {
    // A worker numbers a new return only once every earlier record is done, from a snapshot that holds
    // them: the returns get the numbers of a run that works alone, in input order.
    if (!t.await_earlier_records()) return;
    t.archive->EndRecordReads();
    t.archive->BeginRecordReads();
  }
  if (master && found.status != 0 && t.archive->OnServer()) {
    // The query of returns was made at the start; on a shared archive another workstation may have made
    // the taxpayer's return since. Asked again for this taxpayer alone, under the hold.
    std::unique_ptr<archive_db::RecordSet> all = std::move(t.returns);
    BuildReturnQuery(t, taxpayer_key);
    found = FindReturn(t, taxpayer_key, kind);
    t.returns = std::move(all);
  }
  if (master) {
    MasterDataPath(t, taxpayer_key, kind, found);
  } else {
    SectionPath(t, file.table, file.section_code, taxpayer_key, kind, found);
  }
  Areas(t).ClearArea(kRootTable);
}

// The input records of the walk, read and in all, for the message of a run that stops on the way. Read
// by the workers while the run's thread counts.
struct WalkCount {
  long total = 0;
  std::atomic<long> read{0};
};

// An input file to walk, found once for the whole run: where it lies and how many records it holds.
struct FileToWalk {
  const InputFile* file = nullptr;
  int32_t record_length = 0;
  std::string host;
  long records = 0;
};

// `workers`: null when the run works its records itself. Answers the records read.
long WalkFile(Transfer& t, const FileToWalk& walk, RecordWorkers* workers, WalkCount& count) {
  const InputFile& file = *walk.file;
  const int32_t record_length = walk.record_length;
  const std::string& host = walk.host;
  std::string windows = t.settings.InputDrive + ":" + t.settings.InputFolder + file.name;
  InputRecordReader reader;
  if (!reader.Open(host, record_length)) {
    t.env.box().Show(platform::Utf8ToCp1252("File " + windows + " non leggibile: " + reader.error()), kIconWarning, 0);
    return 0;
  }
  t.progress.DisplayFormElabora(file.name);
  RecordProgress progress;
  progress.Begin(walk.records);
  std::string text;
  while (reader.Next(&text)) {
    ++count.read;
    Areas(t).LoadRecord(file.table, text);
    if (workers != nullptr) {
      workers->Submit(file, text, InputTaxpayerKey(t, file));
    } else {
      ProcessRecord(t, file);
    }
    if (std::optional<std::string> shown = progress.Step()) t.progress.DisplayProgress(*shown);
  }
  return reader.records_read();
}

// The archive component of a transfer, made the way the run's own was: the same database, login and
// single-database facts, the user-management session for its locks.
void CreateArchiveLike(Transfer& worker, Transfer& run) {
  worker.locks->Attach(worker.user_management.component.get(), ReturnProgramKey());
  worker.connection.emplace(worker.env, worker.users_link());
  worker.connection->SetApplication(kProcedureMasterData, 0);
  const archive::ArchiveHooks& from = run.archive->hooks();
  archive::ArchiveHooks& to = worker.archive->hooks();
  to.db_unico = from.db_unico;
  to.codice_studio = from.codice_studio;
  to.server = from.server;
  to.server_database = from.server_database;
  worker.archive->CreateArchiveComponent();
}

// A worker of the run: its own user-management session, archive connection and definitions, with the run's
// settings as the run's start left them. Its part of the query of returns comes from the run's.
bool PrepareWorker(Transfer& run, Transfer& worker) {
  worker.settings = run.settings;
  worker.user = run.user;
  worker.flags = run.flags;
  worker.input_check_state = run.input_check_state;
  worker.run_number = run.run_number;
  worker.BuildRunObjects();
  UserManagementSession& session = worker.user_management;
  session.component = run.user_management.component->NewSession(kUserManagementCallerCode);
  if (!session.component) return false;
  session.program = run.user_management.program;
  session.program_key = run.user_management.program_key;
  CreateArchiveLike(worker, run);
  if (worker.archive->ArchiveMissing() || worker.archive->ArchiveRefused()) return false;
  LoadDefinitions(worker);
  worker.OpenDatabaseConnection();
  worker.marks->SetMarkSource(sections::kMarkSourceAccounting);
  worker.archive->SetArchiveNumber(worker.settings.ArchiveNumber);
  std::unique_ptr<archive::clsSQLHelper> probe = worker.archive->NewSqlHelper(kRootTable, false, 0, nullptr);
  probe->AutomaticSys_NumArc = false;
  return worker.archive->CountRecords(*probe, true) >= 0;
}

// How many records the run works at once: several only on a server, which takes several writers, and
// never in a preview, whose new returns are numbered one after the other.
int WorkersWanted(const Transfer& t) {
  if (t.settings.Preview || !t.archive->OnServer()) return 1;
  return t.env.host().archive_workers;
}

// The report or the change list of the run ("IMPOR<user>" + `extension`). A preview's have names of their
// own, so that the real run's beside them are kept.
std::string RunFileName(const Transfer& t, const char* extension) {
  std::string path = WorkFileName(t.settings, t.user, 0, "IMPOR", extension, false);
  if (t.settings.Preview) path.insert(path.size() - std::string(extension).size(), "-ANTEPRIMA");
  return path;
}

// A run whose report or change list cannot be made stops before its first record: its data would land
// with nothing to say what it did, and the previous run's files would pass for its own.
void RefuseWorkFile(Transfer& t, const std::string& what, const std::string& path, const Status& status) {
  t.env.box().Show(platform::Utf8ToCp1252("Impossibile creare " + what + " " + path + " (" + status.message() +
                                          "); nessun dato è stato trasferito."),
                   kIconError | kStyleOk, 0);
  t.exit_status = kExitWorkFilesRefused;
}

// Both files are asked before either is made: a run that stops must not leave one of them emptied.
bool WorkFilesWritable(Transfer& t, const std::string& report_path) {
  const std::pair<const char*, std::string> files[] = {{"il rapporto", report_path},
                                                       {"l'elenco delle modifiche", RunFileName(t, ".CSV")}};
  for (const auto& [what, path] : files) {
    std::string host;
    Status writable = t.env.ToHost(path, &host);
    if (writable.ok()) writable = platform::CheckCanWrite(host);
    if (!writable.ok()) {
      RefuseWorkFile(t, what, path, writable);
      return false;
    }
  }
  return true;
}

// The change list beside the report; false (after the message) when it cannot be made.
bool CreateChangeList(Transfer& t) {
  const std::string path = RunFileName(t, ".CSV");
  std::string host;
  Status created = t.env.ToHost(path, &host);
  if (created.ok()) created = t.change_list.Create(host);
  if (!created.ok()) {
    RefuseWorkFile(t, "l'elenco delle modifiche", path, created);
    return false;
  }
  return true;
}

// Answers the run's counts.
RunCounts MainWork(Transfer& t, const std::string& argument_string) {
  const RunSettings& s = t.settings;
  t.OpenDatabaseConnection();
  t.marks->SetMarkSource(sections::kMarkSourceAccounting);
  t.archive->SetArchiveNumber(s.ArchiveNumber);
  // A preview changes nothing: what an interrupted run left is for the next real run to finish.
  if (!s.Preview) FinishInterruptedUnits(t);

  std::unique_ptr<archive::clsSQLHelper> probe = t.archive->NewSqlHelper(kRootTable, false, 0, nullptr);
  probe->AutomaticSys_NumArc = false;
  if (t.archive->CountRecords(*probe, true) < 0) {
    ShowMessage(t.env, 755, kTaxYear, t.archive->ArchiveShownName());
    return {};
  }
  if (!ArchiveNumberNamesAnArchive(t)) return {};

  t.user.SetDrive(s.DataDrive);
  std::string report_path = RunFileName(t, ".TXT");
  if (!WorkFilesWritable(t, report_path)) return {};
  std::string host_report;
  Status created = t.env.ToHost(report_path, &host_report);
  if (created.ok()) created = t.report.Create(host_report);
  if (!created.ok()) {
    RefuseWorkFile(t, "il rapporto", report_path, created);
    return {};
  }
  t.report_path = report_path;
  if (!CreateChangeList(t)) return {};
  StartRunRecord(t, argument_string);

  int32_t lengths[kInputFileCount];
  for (int i = 0; i < kInputFileCount; ++i) {
    lengths[i] = t.model->definitions.NRTABLEN(kInputFiles[i].table) + 2;
  }
  if (!ExportFolderHoldsInput(t.env, s.InputDrive + ":" + s.InputFolder)) t.exit_status = kExitNoExport;
  for (int order = 1; order <= kInputFileCount; ++order) {
    for (int i = 0; i < kInputFileCount; ++i) {
      if (kInputFiles[i].check_order == order) {
        CheckInputFile(t.env, s.InputDrive, s.InputFolder, kInputFiles[i].name, lengths[i], &t.input_check_state);
      }
    }
  }
  if (ConversionNeeded(t, *t.archive, 201)) {
    t.input_check_state = kInputNeedsConversion;
    if (!s.PrintReport) ShowMessage(t.env, 95213);
  }
  if (s.LaunchTaxCalc && !s.Preview) LaunchTaxCalculation(t);

  std::string section;
  WriteReportLine(t.report, t.record, 0, kReportHeader, section, "");
  if (t.input_check_state == kInputHasExtension) RunLevelLine(t, kReportFileWithExtension);
  if (t.input_check_state == kInputNeedsConversion) RunLevelLine(t, kReportConversionNeeded);

  BuildReturnQuery(t);
  // A preview's records see what its earlier records did, in one archive transaction undone at the end.
  const bool preview_refused = s.Preview && !BeginPreviewUnits(t);
  std::vector<FileToWalk> to_walk;
  WalkCount count;
  for (int i = 0; i < kInputFileCount && t.input_check_state == kInputOk && !preview_refused; ++i) {
    const InputFile& file = kInputFiles[i];
    if (file.table != 801 && !HasSectionTransfer(file.table)) continue;
    FileToWalk walk{&file, lengths[i], FindInputFile(t.env, s.InputDrive + ":" + s.InputFolder, file.name), 0};
    if (walk.host.empty()) continue;
    const int64_t size = platform::FileSize(walk.host);
    walk.records = size > 0 && walk.record_length > 0 ? static_cast<long>(size / walk.record_length) : 0;
    count.total += walk.records;
    to_walk.push_back(std::move(walk));
  }
  const auto not_walked = [&count] { return count.total - count.read; };
  t.records_not_walked = not_walked;
  std::optional<RecordWorkers> workers;
  if (const int wanted = WorkersWanted(t); wanted > 1 && t.input_check_state == kInputOk) {
    workers.emplace(t, [](Transfer& worker, const InputFile& file, const std::string& text, bool first_of_file) {
      if (first_of_file && file.table != 801) worker.archive->SetHierarchyTables(kHierarchyTables);
      Areas(worker).LoadRecord(file.table, text);
      ProcessRecord(worker, file);
    });
    const int made = workers->Start(wanted, [&t, &not_walked](Transfer& worker) {
      worker.records_not_walked = not_walked;
      return PrepareWorker(t, worker);
    });
    if (made < wanted) {
      // Slower, not wrong: the user learns why the run takes longer than it should.
      const std::string at_once = made < 2 ? std::string("uno alla volta") : std::to_string(made) + " alla volta";
      t.env.box().Show(platform::Utf8ToCp1252("Archivio: il server non concede le " + std::to_string(wanted + 1) +
                                              " connessioni chieste; i record sono elaborati " + at_once + "."),
                       kIconWarning, 0);
    }
    // With fewer than two the run works alone, on its own connection.
    if (made < 2) {
      workers.reset();
    } else if (t.returns) {
      workers->DealReturnQuery(*t.returns);
    }
  }
  std::vector<WalkedFile> walked;
  for (const FileToWalk& walk : to_walk) {
    if (walk.file->table != 801) t.archive->SetHierarchyTables(kHierarchyTables);
    walked.push_back({walk.file, WalkFile(t, walk, workers ? &*workers : nullptr, count)});
  }
  if (workers) workers->Finish();
  if (s.Preview) t.archive->EndPreview();  // all the preview did, undone
  t.records_not_walked = nullptr;
  SummarizeRun(t.report, walked, stdout);
  t.records_not_stored = RecordsNotStored(t.report.tally());
  t.report.Close();
  t.change_list.Close();
  KeepRunHistory(t, RunFileName(t, ".CSV"));
  if (!t.change_list.write_error().empty()) {
    t.env.box().Show(platform::Utf8ToCp1252("Elenco delle modifiche incompleto: " + t.change_list.write_error()),
                     kIconWarning, 0);
  }
  if (!t.report.write_error().empty()) {
    t.env.box().Show(platform::Utf8ToCp1252("Rapporto incompleto: " + t.report.write_error()), kIconWarning, 0);
  }
  WriteRunPageOfRun(t, walked, RunFileName(t, ".html"));
  return TotalCounts(t.report.tally(), walked);
}

void EndOfRun(Transfer& t, const RunCounts& counts) {
  t.returns.reset();
  FinishRunRecord(t, counts, RunExitStatus(t, true));
  // The single-database mode of the office decides where the printing component is looked for.
  const bool db_unico = t.connection && t.connection->DbUnico();
  t.CloseDatabaseConnection();
  if (t.settings.PrintReport && !t.report_path.empty()) {
    PrintTransferReport(t.env, t.settings, t.report_path, db_unico);
  }
  t.progress.UnloadFormElabora();
}

}  // namespace

bool RunDriver(Transfer& transfer, const std::string& argument_string) {
  Transfer& t = transfer;
  // Every entry of the message log names its run; until the archive numbers runs, by the process.
  t.env.box().SetRunLabel("esecuzione pid " + std::to_string(platform::ProcessId()));
  if (!BuildRunSettings(t.env, argument_string, &t.settings, &t.user, &t.flags)) return false;
  t.BuildRunObjects();
  // A run meant to go without dialogue puts no question to a terminal that would repeat work.
  t.env.box().SetUnattended(t.settings.quiet() || t.settings.Online);
  t.marks->SetReadOnly(t.settings.Preview);
  t.report.SetPreview(t.settings.Preview);

  UserStartHooks hooks;
  hooks.ApplyStartupEnvironment = [](Transfer& tr) { ApplyStartupEnvironment(tr); };
  hooks.StartTimingLog = [](Transfer& tr) { tr.StartTimingLog(); };
  hooks.CreateArchiveComponent = [](Transfer& tr) {
    // Until the run's archive number is known to name an archive (MainWork).
    tr.archive->hooks().make_archive_folder = false;
    tr.locks->Attach(tr.user_management.component.get(), ReturnProgramKey());
    // The archive's database name follows the office's single-database setting of the master-data
    // procedure.
    if (!tr.connection) {
      tr.connection.emplace(tr.env, tr.users_link());
      tr.connection->SetApplication(kProcedureMasterData, 0);
    }
    tr.archive->hooks().db_unico = tr.connection->DbUnico();
    tr.archive->hooks().codice_studio = tr.connection->CodiceStudio();
    if (const std::optional<ArchiveServer>& server = tr.connection->ArchiveServerSettings()) {
      tr.archive->hooks().server = server->login;
      tr.archive->hooks().server_database = server->database;
    }
    tr.archive->CreateArchiveComponent();
  };
  if (StartInUserManagement(t, hooks) == UserStart::kRefused) return false;

  // An archive that cannot take the run's records ends the run before anything of the installation is
  // touched. Only the setup tool lays out an archive: a fresh one would number the returns again from the
  // first. An archive refused where it lies (its own message said why) is treated the same way.
  const std::optional<archive::ArchiveFault> fault =
      t.archive->component() ? t.archive->CheckArchive() : std::optional<archive::ArchiveFault>();
  const bool archive_unusable = fault || t.archive->ArchiveRefused();
  TableFileUpdate update{t.env, t.settings, t.user, t.users_link()};
  if (!archive_unusable && !t.settings.Preview && !UpdateTableFiles(update, t.user_management.program.Drive)) {
    return false;
  }

  t.progress.LoadFormElabora(std::string("Trasf. Dati da Contabilita' a VAREVUV AD-") + kTaxYear, false,
                             t.settings.ProgramDrive + t.settings.BasePath);
  LoadDefinitions(t);
  // The archive folder's own message comes first: without the folder, the database is missing too.
  if (!PreRunChecks(t)) return false;
  if (archive_unusable) {
    if (fault) {
      t.env.box().Show(platform::Utf8ToCp1252(
                           archive::ArchiveFaultMessage(*fault, t.archive->ArchiveShownName(), t.archive->OnServer())),
                       kIconError, 0);
    }
    return false;
  }
  const RunCounts counts = t.user.Number != 0 ? MainWork(t, argument_string) : RunCounts();
  EndOfRun(t, counts);
  return true;
}

}  // namespace xfr
