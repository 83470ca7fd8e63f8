/*
 * Turns a SECTION operand into force-data ticks, then shows or sets those ticks on one return. The
 * operand is resolved from the section definitions alone; the rest works on the open archive,
 * where the current table of the table areas is shared state that must be right before a record
 * call. A change runs in a fixed order: open a lock session, read the root record under the
 * operation lock, write the ticks in one unit of work, unlock, then read the records again for the
 * printed rows. Showing alone opens no session and asks for no lock.
 */
#include "force_data.h"

#include <memory>
#include <ostream>

#include "archive/declaration_locks.h"
#include "archive/record_reads.h"
#include "components/user_mgmt/user_management.h"
#include "environment/environment.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "platform/ini_document.h"
#include "records/record_keys.h"
#include "report/transfer_report.h"
#include "run/input_files.h"
#include "run/user_management_start.h"

namespace xfr::archive_tool {
namespace {

using sections::ForceDataTick;

// The report's name of a section transfer ("RF/Dati x ISA").
std::string ReportName(const sections::BusinessSection& section) {
  // The match is on the input table; a section whose table is in no kInputFiles entry falls back
  // to its own name.
  for (const InputFile& file : kInputFiles) {
    if (file.table == section.input_table) return TrimBlanks(SectionColumn(file.section_code));
  }
  return section.name;
}

std::vector<ForceDataTick> AllTicks() {
  std::vector<ForceDataTick> all;
  // Several sections may read the same tick. The first occurrence is kept, so sections with ticks
  // A, B and B, C give A, B, C in section order.
  for (const sections::BusinessSection* section : sections::SectionTransfers()) {
    for (const ForceDataTick& tick : sections::ForceDataTicks(*section)) {
      bool seen = false;
      for (const ForceDataTick& known : all) seen = seen || known == tick;
      if (!seen) all.push_back(tick);
    }
  }
  return all;
}

// The empty text does not count as digits, so std::stoi is not reached with it.
bool IsDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The field of table t at a record-buffer position; 0 when none begins there.
int FieldAt(const records::TableDefinitions& defs, int16_t t, int position) {
  // Field numbers start at 1, which leaves 0 free to mean that no field begins at the position.
  for (int p = 1; p <= defs.GetFieldCount(t); ++p) {
    if (defs.GetFieldDescriptor(t, p).Position == position) return p;
  }
  return 0;
}

// Makes table t current with its file open (made in the database when missing).
void UseTable(archive::RecordOperations& ops, int16_t t) {
  // An empty position block is taken to mean that the file is not open yet. The table is made
  // current last because GetEqual, UpdateRecord and UnlockRecord are given no table and rely on
  // the current one.
  records::TableAreas& areas = ops.areas();
  const int16_t f = areas.definitions().NRTABIDX(t);
  if (ops.PositionBlock(f).empty()) {
    ops.CreateFile(f);
    ops.OpenFile(f, 0);
  }
  areas.SetCurrentTable(t);
}

// The return's record of tick table t read into its area, its parents' first (a child's key begins with its
// parent's); false when the return has none.
bool ReadTickRecord(archive::RecordOperations& ops, int16_t t) {
  records::TableAreas& areas = ops.areas();
  std::vector<int16_t> chain;
  // Climbs from t to the root, putting each parent in front: t under p under the root gives {p,
  // t}. The root is left out, so its area must already hold the return, as RunForceData sees to.
  for (int16_t table = t; table > 0 && table != kRootTable; table = areas.definitions().GETPADRE(table)) {
    chain.insert(chain.begin(), table);
  }
  for (int16_t table : chain) {
    UseTable(ops, table);
    areas.ClearArea(table);
    archive::LoadTableRecord(ops, table);
  }
  return areas.HasPosition(t);
}

// The tool's session in user management, as a transfer that logs in has one: a temporary user enabled for
// the program, whose name the return's lock shows to anyone who meets it.
class LockSession {
 public:
  explicit LockSession(ForceDataContext& c) : c_(c), locks_(c.env, c.flags, c.ops.areas()) {}
  // Detaches the locks before the members go, so c_.locks is not left pointing at a destroyed
  // locks_.
  ~LockSession() { c_.locks.SetTarget(nullptr); }

  // Empty when the session is open, else why not.
  std::string Open() {
    const std::string folder = c_.settings.DataDrive + "\\" + c_.settings.RootFolder;
    std::string host;
    Status mapped = c_.env.ToHost(folder, &host);
    if (!mapped.ok()) return mapped.message();
    if (!users_.Initialize(host, kUserManagementCallerCode)) return "user management in " + folder + ": " + users_.LastError();
    const std::string key = ReturnProgramKey();
    std::map<std::string, usermgmt::ProgramEntry> programs = users_.GetAllPrograms();
    auto entry = programs.find(key);
    if (entry == programs.end()) return "user management in " + folder + " has no program " + key;
    const std::string temporary = users_.NewUserTemp(entry->second.Id);
    if (temporary.empty() || !users_.Login(temporary, temporary)) {
      return "user management in " + folder + ": " + users_.LastError();
    }
    locks_.Attach(&users_, key);
    locks_.SetArchiveSource(&c_.ops);
    // Comes after each step that can fail; until then SwitchableLocks refuses a lock, so a failed
    // Open leaves the tool unable to take one.
    c_.locks.SetTarget(&locks_);
    return "";
  }
  // Who holds the lock of the current table's record `identity`.
  std::string Holder(const std::string& identity) {
    return users_.GetLockUserName(locks_.LockName(identity, 0, 0, ""));
  }

 private:
  ForceDataContext& c_;
  // Declared before locks_, which holds a pointer to it: members are destroyed in reverse order,
  // so the user management outlives the locks.
  usermgmt::UserManagement users_;
  archive::UserManagementLocks locks_;
};

int Refuse(ForceDataContext& c, const std::string& text) {
  c.err << "xfrcont-archive: " << platform::Cp1252ToUtf8(text) << "\n";
  return 1;
}

// Sets the ticks in one unit of work; empty when it committed, else why nothing was changed.
std::string SetTicks(ForceDataContext& c, const std::string& number, const std::vector<ForceDataTick>& ticks,
                     bool on) {
  archive::RecordOperations& ops = c.ops;
  records::TableAreas& areas = ops.areas();
  if (ops.BeginRecordWork() != 0) return "the archive's transaction cannot begin: " + ops.component()->TextERRORSQL();
  for (const ForceDataTick& tick : ticks) {
    // A tick table without a record is passed over, not created; RunForceData refuses afterwards
    // if none of the tables had one.
    if (!ReadTickRecord(ops, tick.table)) continue;
    records::ClsRs& record = areas.Buffer(tick.table);
    // Skips a tick already in the wanted state: a blank field with `on` false compares false ==
    // false and is left, while with `on` true it is written.
    if ((record.CampoString(tick.position, 1) == "X") == on) continue;
    record.SetCampoString(tick.position, 1, false, on ? "X" : " ");
    areas.SetCurrentTable(tick.table);
    std::string position = areas.GetPosition(tick.table), found;
    const int16_t status = ops.UpdateRecord(position, 1, found);
    if (status != 0) {
      // Also undoes the ticks written earlier in this loop, which is what lets the caller say that
      // nothing was changed.
      ops.RollbackRecordWork();
      return "table " + ZeroPad(tick.table, 3) + " of return " + number + " cannot be written (status " +
             std::to_string(status) + " " + ops.component()->TextERRORSQL() + ")";
    }
  }
  if (ops.CommitRecordWork() != 0) {
    ops.RollbackRecordWork();
    return "the archive's transaction cannot be committed: " + ops.component()->TextERRORSQL();
  }
  return "";
}

}  // namespace

std::vector<ForceDataTick> TicksNamed(const std::string& operand, std::string* problem) {
  const std::vector<ForceDataTick> all = AllTicks();
  // At most three digits keeps std::stoi in range and reads "072" as 72. A number that is no tick
  // table falls through to the section names and ends in the problem text.
  if (IsDigits(operand) && operand.size() <= 3) {
    for (const ForceDataTick& tick : all) {
      if (tick.table == std::stoi(operand)) return {tick};
    }
  }
  std::string sections, tables;
  for (const sections::BusinessSection* section : sections::SectionTransfers()) {
    const std::string name = ReportName(*section);
    if (platform::EqualsNoCase(TrimBlanks(operand), name)) {
      std::vector<ForceDataTick> ticks = sections::ForceDataTicks(*section);
      if (ticks.empty()) *problem = "the section " + name + " has no \"Forza dati\" tick";
      return ticks;
    }
    // The names gathered on the way serve the problem text, which is used when no section matches.
    if (!sections::ForceDataTicks(*section).empty()) sections += (sections.empty() ? "" : ", ") + name;
  }
  for (const ForceDataTick& tick : all) tables += (tables.empty() ? "" : ", ") + ZeroPad(tick.table, 3);
  *problem = "\"" + operand + "\" names no section with a \"Forza dati\" tick; the sections: " + sections +
             "; the tables: " + tables;
  return {};
}

std::string SectionsReading(const ForceDataTick& tick) {
  std::string names;
  for (const sections::BusinessSection* section : sections::SectionTransfers()) {
    for (const ForceDataTick& read : sections::ForceDataTicks(*section)) {
      if (read == tick) names += (names.empty() ? "" : ", ") + ReportName(*section);
    }
  }
  return names;
}

int RunForceData(ForceDataContext& c, const std::string& number, const std::vector<ForceDataTick>& ticks,
                 ForceDataAction action) {
  archive::RecordOperations& ops = c.ops;
  records::TableAreas& areas = ops.areas();
  // Stays null for kShow. Below, its presence decides both whether the root is read under the lock
  // and whether anything is written.
  std::unique_ptr<LockSession> session;
  if (action != ForceDataAction::kShow) {
    session = std::make_unique<LockSession>(c);
    const std::string problem = session->Open();
    if (!problem.empty()) return Refuse(c, problem + "; nothing was changed");
  }

  // The return's root record, with its operation lock when the ticks are to change.
  UseTable(ops, kRootTable);
  areas.ClearArea(kRootTable);
  areas.Buffer(kRootTable).SetKeyPadre(number);
  std::string key = records::TableKey(areas, 1), position, found;
  const int16_t read = ops.GetEqual(position, 1, key, found, session ? archive::kLockOperation : 0);
  // Tested before the general failure, or a return that another user holds would be reported as
  // missing.
  if (read == archive::kStatusLockRefused) {
    return Refuse(c, "return " + number + " is held by " + session->Holder(number) + "; nothing was changed");
  }
  if (read != 0) return Refuse(c, "archive " + ops.ArchiveNumberValue() + " has no return " + number);

  if (session) {
    const std::string problem = SetTicks(c, number, ticks, action == ForceDataAction::kOn);
    // SetTicks may leave a tick table current, so the root is made current again for the unlock.
    // The problem is looked at after that, so a failed write releases the lock too.
    UseTable(ops, kRootTable);
    ops.UnlockRecord();
    if (!problem.empty()) return Refuse(c, problem + "; nothing was changed");
  }

  const records::TableDefinitions& defs = areas.definitions();
  c.out << "table\tfield\tposition\tforza_dati\tread_by\n";
  bool any = false;
  for (const ForceDataTick& tick : ticks) {
    // Read (again): what the row says is what the archive holds now.
    const bool present = ReadTickRecord(ops, tick.table);
    any = any || present;
    const std::string state = !present ? "-" : areas.Buffer(tick.table).CampoString(tick.position, 1) == "X" ? "X" : "";
    c.out << ZeroPad(tick.table, 3) << "\t" << ZeroPad(FieldAt(defs, tick.table, tick.position), 3) << "\t"
          << tick.position << "\t" << state << "\t" << platform::Cp1252ToUtf8(SectionsReading(tick)) << "\n";
  }
  // The rows are already printed at this point, each with "-". One record among the ticked tables
  // is enough for status 0, and kShow does not refuse here.
  if (!any && action != ForceDataAction::kShow) {
    return Refuse(c, "return " + number + " has no record of the tables to tick (a transfer of the section writes "
                     "them); nothing was changed");
  }
  return 0;
}

}  // namespace xfr::archive_tool
