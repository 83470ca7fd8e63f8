/*
 * Builds the objects of one run and joins them by references and callbacks, so that the archive,
 * the marks and the sections can ask the run for what they need. TransferBindings answers the
 * interfaces of those layers from the Transfer it refers to. BuildRunObjects needs the run
 * settings filled, and has to run before the timing log, the database connection or the section
 * accessors are used, because they go through the bindings it makes.
 */
#include "run/transfer.h"

#include "archive/db_connection/reference_lookup.h"
#include "archive/field_description.h"
#include "archive/record_reads.h"
#include "records/combo_check.h"
#include "report/negative_amount.h"
#include "run/startup_environment.h"
#include "run/user_management_start.h"
#include "sections/return/archive_records.h"
#include "sections/return/business_binding.h"
#include "sections/return/declaration_type.h"
#include "sections/return/pre_write.h"

namespace xfr {

// What the layers below the driver ask of the run, answered from its objects: the user-management link
// of the environment services, the archive operations of the sections, the region lookups of the front
// page, the archive refresh around a launched program.
class TransferBindings : public UserManagementLink, public sections::ReferenceLookup, public ArchiveRefresh {
 public:
  // Dereferences the archive, the writer, the marks and the model, so all four must exist before
  // it runs. Passing *this to reference_ works here because the base classes are already
  // constructed.
  explicit TransferBindings(Transfer& t)
      : t_(t),
        records_(*t.archive, *t.writer, t.flags),
        services_(t.model->areas, records_, *t.marks, t.flags, t.record, platform::Now),
        context_{t.model->areas, t.flags, services_},
        reference_(t.env, *this) {
    services_.SetNegativeAmountReport([&t](const records::ClsRs& input, int field, double amount) {
      ReportNegativeAmount(t.report, t.record, amount, input, static_cast<int16_t>(field),
                           [&t](int16_t table, int f) { return archive::FieldDescription(*t.archive, table, f); });
    });
  }

  sections::SectionContext& context() { return context_; }
  sections::SectionRecords& records() { return records_; }

  // UserManagementLink
  std::optional<UserProgram> CurrentProgram() override {
    if (!t_.user_management.component) return std::nullopt;
    return ToUserProgram(t_.user_management.program);
  }
  std::optional<UserProgram> ProcedureEntry(int procedure, int year) override {
    if (!t_.user_management.component) return std::nullopt;
    auto entry =
        t_.user_management.component->GetProgramByNumber(static_cast<int16_t>(procedure), static_cast<int16_t>(year));
    if (!entry) return std::nullopt;
    return ToUserProgram(*entry);
  }
  bool LockProgram(const std::string& key, int32_t id, const std::string& lock_file) override {
    // Without a component the answer is false, which the caller cannot tell from a refusal; the
    // three calls below behave the same.
    return Component() != nullptr && Component()->LockProgram(key, id, lock_file);
  }
  bool UnlockProgram(const std::string& key) override {
    return Component() != nullptr && Component()->UnlockProgram(key);
  }
  bool LockOpExclusive(const std::string& name) override {
    return Component() != nullptr && Component()->LockOpExclusive(name);
  }
  bool UnLockOpExclusive(const std::string& name) override {
    return Component() != nullptr && Component()->UnLockOpExclusive(name);
  }

  // ReferenceLookup
  std::string RegionDescription(const std::string& region_number) override {
    return reference_.RegionDescription(region_number);
  }
  void ProvinceRegion(const std::string& province_code, std::string* region_number, std::string* description) override {
    // The type needs its namespace because this method's own name hides it inside the class. Both
    // outputs are written without a null check, so the caller must pass two valid pointers.
    xfr::ProvinceRegion found = reference_.ProvinceLookup(province_code);
    *region_number = found.region_number;
    *description = found.description;
  }

  // ArchiveRefresh
  void ExecuteUpdateQuery() override {
    if (t_.archive) t_.archive->ExecuteUpdateQuery();
  }
  void ClearCache() override {
    if (t_.archive) t_.archive->ClearCache();
  }

 private:
  usermgmt::UserManagement* Component() { return t_.user_management.component.get(); }

  static UserProgram ToUserProgram(const usermgmt::ProgramEntry& e) {
    UserProgram p;
    p.Key = e.Key;
    p.Year = e.Year;
    p.name = e.name;
    p.Id = e.Id;
    p.Drive = e.Drive;
    p.DatiDrive = e.DatiDrive;
    p.ArchiveDrive = e.ArchiveDrive;
    p.CompletePath = e.CompletePath;
    p.FileName = e.FileName;
    return p;
  }

  // Members are initialised in this order, whatever the constructor's list says: records_ must
  // stay ahead of services_, and services_ ahead of context_, as each is handed to the next.
  Transfer& t_;
  sections::ArchiveSectionRecords records_;
  sections::BusinessSectionServices services_;
  sections::SectionContext context_;
  ReferenceLookupMemo reference_;
};

Transfer::Transfer(Environment& environment) : env(environment), progress(environment), form(host_form) {}

// Defined here, where TransferBindings is complete, since a unique_ptr cannot destroy a type that
// is only forward-declared. As the last member, bindings_ goes first, before the archive and the
// marks it refers to.
Transfer::~Transfer() = default;

void Transfer::BuildRunObjects() {
  model = std::make_unique<records::RecordModel>(
      env, [this] { return records::DebugMessagesEnabled(env, settings, ReturnProgramKey()); });
  locks = std::make_unique<archive::UserManagementLocks>(env, flags, model->areas);
  archive = std::make_unique<archive::RecordOperations>(env, settings, flags, model->areas, *locks);
  // The locks and the archive need each other: the archive takes the locks in its constructor, so
  // the locks are built first and told of the archive afterwards.
  locks->SetArchiveSource(archive.get());
  archive->SetProgramPathPrefix(settings.ProgramDrive);
  // The two steps get separate ranks: the files close at 20, before the program ends in user
  // management at 40, and the archive is disposed of at 50.
  archive->RegisterSteps(exit_steps, kExitCloseArchiveFiles, kExitDisposeArchive);
  archive->hooks().create_database = false;  // only the setup tool lays out an archive
  archive->hooks().for_writing = true;
  archive->hooks().timing = &timing;  // the opening of the archive is a timed step
  // The parts are joined with no separator added: "F:" and "\DATI" give "F:\DATI", so one of them
  // must bring the backslash. The entry is read at each call, so a later change to it is seen.
  archive->hooks().shared_folder = [this] {
    const usermgmt::ProgramEntry& entry = user_management.program;
    return entry.ArchiveDrive + entry.CompletePath;
  };
  archive->hooks().sibling_folder = [this](const std::string& code, const std::string& file) {
    return SiblingArchiveFolder(*this, *archive, code, file);
  };
  writer = std::make_unique<archive::RecordWriter>(env, *archive, flags, form, sections::PreWrite);
  marks = std::make_unique<sections::Marks>(env, settings, flags, model->areas,
                                            [this]() -> std::optional<sections::MarkFileEntry> {
                                              if (!user_management.component) return std::nullopt;
                                              const usermgmt::ProgramEntry& e = user_management.program;
                                              sections::MarkFileEntry entry{e.ArchiveDrive, e.CompletePath, {}};
                                              if (e.attributes.count("FileLav") != 0) {
                                                entry.FileLav = e.getAttribute("FileLav");
                                              }
                                              return entry;
                                            });
  marks->InstallForceDataMerge();
  staged_marks = std::make_unique<ArchiveStagedMarks>(*archive);
  marks->SetJournal(staged_marks.get());
  changes = std::make_unique<archive::RecordChanges>(model->areas);
  // The archive's traffic and the fields the marks keep go into the same collector, from which the
  // unit's change-list rows and undo images are both drawn.
  archive->SetTraffic(changes.get());
  marks->SetKeptFieldObserver(
      [this](int16_t table, int field, const std::string& value) { changes->FieldKept(table, field, value); });
  bindings_ = std::make_unique<TransferBindings>(*this);
  front_page = std::make_unique<sections::FrontPage>(model->areas, bindings_->records(), *marks, *bindings_, flags,
                                                     user, platform::Now);
  // Rank 10 puts this ahead of the closing of the archive files at 20, so the query is released
  // while they are still open.
  exit_steps.Add(kExitReleaseQuery, "ReleaseQuery", [this] { returns.reset(); });
}

void Transfer::StartTimingLog() {
  std::optional<UserProgram> program = users_link().CurrentProgram();
  if (program) timing.StartTimingLog(env, settings, user, *program);
}

void Transfer::OpenDatabaseConnection() {
  connection.emplace(env, users_link());
  connection->SetApplication(kProcedureReferenceTables, 0);
}

void Transfer::CloseDatabaseConnection() {
  connection.reset();
}

UserManagementLink& Transfer::users_link() {
  return *bindings_;
}
// Null until BuildRunObjects has run, whereas the other accessors here dereference the bindings
// and must not be called earlier.
ArchiveRefresh* Transfer::archive_refresh() {
  return bindings_.get();
}
sections::SectionRecords& Transfer::section_records() {
  return bindings_->records();
}
sections::SectionContext& Transfer::section_context() {
  return bindings_->context();
}

}  // namespace xfr
