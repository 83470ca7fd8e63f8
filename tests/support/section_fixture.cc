/*
 * Runs section transfers against an in-memory archive and logs what they do. Rows live in a map
 * ordered by table and key 1; reads copy them into the table areas together with a position, and
 * updates find their row again by that position. Most operations add a line to `calls`, which lets
 * a test check the order of steps, while marks and snapshots are kept apart with their values. The
 * fixture writes two definition sets to a temporary installation, loads them and creates the areas
 * before any section can run.
 */
#include "support/section_fixture.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "environment/text.h"
#include "records/definition_writer.h"
#include "records/record_keys.h"
#include "support/records_fixture.h"
#include "support/temp_dir.h"

namespace xfr::testing {
namespace {

// Texts that show their number and parameters, so that a test can tell which message was shown.
const char* kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Messaggi>
  <Messaggio Id="90001" Btns="64">[90001] %1</Messaggio>
  <Messaggio Id="90004" Btns="64">[90004] %1|%2</Messaggio>
  <Messaggio Id="90005" Btns="64">[90005] %1</Messaggio>
  <Messaggio Id="90008" Btns="64">[90008] %1|%2</Messaggio>
  <Messaggio Id="90042" Btns="64">[90042] %1|%2</Messaggio>
  <Messaggio Id="90043" Btns="64">[90043] %1</Messaggio>
</Messaggi>
)";

constexpr int kSectionFile = 15;

std::string ThreeDigits(int16_t t) { return ZeroPad(t, 3); }

}  // namespace

int16_t MemorySections::ReadTableRecord(int16_t t) {
  areas_.SetCurrentTable(t);
  // A held record is left as it is, including changes not yet written. The log says "held", so a
  // test can tell this from a real read.
  if (areas_.HasPosition(t)) {
    calls.push_back("read " + ThreeDigits(t) + " held");
    return 0;
  }
  // The key has to be worked out before NewRecord replaces the contents of the area.
  const std::string key = records::TableKey(areas_, 1);
  auto row = rows_.find({t, key});
  if (row == rows_.end()) {
    areas_.ClearChanged(t);
    areas_.ClearPosition(t);
    areas_.NewRecord(t);
    calls.push_back("read " + ThreeDigits(t) + " new");
    return 1;
  }
  areas_.LoadRecord(t, row->second.record);
  areas_.ClearChanged(t);
  areas_.SetPosition(t, row->second.position);
  calls.push_back("read " + ThreeDigits(t));
  return 0;
}

// Unlike ReadTableRecord, this does not stop at a held position: it searches again each time and
// replaces what the area holds. The ordered map makes the first row at or after the base key the
// lowest one with the prefix, provided table and prefix still match.
int16_t MemorySections::ReadFirstRow(int16_t t) {
  areas_.SetCurrentTable(t);
  const std::string prefix = records::KeyPrefix(areas_, records::BaseKey(areas_));
  auto row = rows_.lower_bound({t, records::BaseKey(areas_)});
  areas_.ClearChanged(t);
  if (row == rows_.end() || row->first.first != t || records::KeyPrefix(areas_, row->first.second) != prefix) {
    areas_.ClearPosition(t);
    areas_.NewRecord(t);
    calls.push_back("first row " + ThreeDigits(t) + " new");
    return 1;
  }
  areas_.LoadRecord(t, row->second.record);
  areas_.SetPosition(t, row->second.position);
  calls.push_back("first row " + ThreeDigits(t) + " " + records::MovementPart(areas_, row->first.second));
  return 0;
}

void MemorySections::WriteNewRecord(int16_t t) {
  areas_.SetCurrentTable(t);
  const std::string key = records::KeyFromRecord(areas_, 1);
  // An existing row is not overwritten. A duplicate insert leaves the stored record, the write
  // count and the area's position alone and shows up only in the log, though the changed flag is
  // cleared in both cases.
  auto [row, inserted] = rows_.try_emplace({t, key});
  if (inserted) {
    // Positions are running numbers as text, "0001", "0002" and so on. The counter is never set
    // back, so the position of an erased row is not given out again.
    row->second.position = ZeroPad(next_position_++, 4);
    row->second.record = areas_.GetRecord(t);
    areas_.SetPosition(t, row->second.position);
    ++writes_;
    calls.push_back("insert " + ThreeDigits(t));
  } else {
    calls.push_back("insert " + ThreeDigits(t) + " duplicate");
  }
  areas_.ClearChanged(t);
}

void MemorySections::WriteExistingRecord(int16_t t) {
  areas_.SetCurrentTable(t);
  if (!areas_.HasPosition(t)) {
    calls.push_back("update " + ThreeDigits(t) + " without position");
    return;
  }
  const std::string position = areas_.GetPosition(t);
  for (auto& [id, row] : rows_) {
    // The row is found by position and not by key, so an update still reaches it when the record's
    // key fields were altered. The row then stays under the key it was inserted with.
    if (id.first == t && row.position == position) {
      row.record = areas_.GetRecord(t);
      ++writes_;
      calls.push_back("update " + ThreeDigits(t));
      areas_.ClearChanged(t);
      return;
    }
  }
  // The area holds a position that no row has, as happens when Erase removed the rows after the
  // read. The changed flag stays set because nothing was written.
  calls.push_back("update " + ThreeDigits(t) + " lost");
}

// The group is a single table here, and each call replaces the previous one. A new group gets a
// new record without a look at the rows; otherwise a held record is kept in silence, and a missing
// one is created and inserted at once, which logs "group 015 missing" followed by "insert 015".
void MemorySections::LoadBufferGroup(int16_t t, int16_t state) {
  group_ = t;
  buffer_state = state;
  areas_.SetCurrentTable(t);
  if (state == sections::kGroupNew) {
    areas_.NewRecord(t);
    calls.push_back("group " + ThreeDigits(t) + " new");
    return;
  }
  if (areas_.HasPosition(t)) return;
  auto row = rows_.find({t, records::TableKey(areas_, 1)});
  if (row == rows_.end()) {
    areas_.NewRecord(t);
    calls.push_back("group " + ThreeDigits(t) + " missing");
    WriteNewRecord(t);
    return;
  }
  areas_.LoadRecord(t, row->second.record);
  areas_.SetPosition(t, row->second.position);
  calls.push_back("group " + ThreeDigits(t));
}

void MemorySections::WriteBufferGroup() {
  // Zero means that no group was loaded yet. An unchanged group is not written in any state, not
  // even a new one.
  if (group_ == 0 || !areas_.IsChanged(group_)) return;
  if (buffer_state == sections::kGroupNew) {
    WriteNewRecord(group_);
  } else if (buffer_state == sections::kGroupExisting) {
    WriteExistingRecord(group_);
  }
}

void MemorySections::SetNextMovementNumber(int16_t t) {
  std::vector<std::string> keys;
  for (const auto& [id, row] : rows_)
    if (id.first == t) keys.push_back(id.second);
  // The log line appears only when the helper reports success, and it shows the number that the
  // area then holds.
  if (SetNextMovementFromKeys(areas_, t, keys)) calls.push_back("number " + ThreeDigits(t) + " " + areas_.GetKeyMov(t));
}

void MemorySections::WriteBufferGroupNumbered() {
  // The extra line tells this call from a plain group write in the log; the writing itself is the
  // same and assigns no number.
  calls.push_back("numbered group");
  WriteBufferGroup();
}

void MemorySections::ReportNegativeAmount(const records::ClsRs& input, int field, double amount) {
  calls.push_back("negative " + ThreeDigits(input.NumTabella()) + "." + ThreeDigits(static_cast<int16_t>(field)) + " " +
                  std::to_string(static_cast<long>(amount)));
}

bool MemorySections::ReadRowByKey(int16_t t, int16_t k, const std::string& key) {
  // The map is sorted by key 1, which is no help when k names another key, so every row of the
  // table is passed to the search.
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& [id, row] : rows_)
    if (id.first == t) rows.push_back({row.position, row.record});
  const bool found = LoadRowWithKey(areas_, t, k, key, rows);
  calls.push_back("find " + ThreeDigits(t) + (found ? "" : " none"));
  return found;
}

void MemorySections::MarkField(records::ClsRs& rs, int field) {
  // The current table is put back after the field text is read, so marking a field does not
  // disturb the section that is working on another table.
  const int16_t previous = areas_.current_table();
  marks.push_back({rs.NumTabella(), field, areas_.GetFieldText(rs.NumTabella(), field)});
  areas_.SetCurrentTable(previous);
}

void MemorySections::TakeSnapshot(int16_t table) {
  // A second snapshot of the same table replaces the first.
  snapshots[table] = areas_.GetRecord(table);
  calls.push_back("snapshot " + ThreeDigits(table));
}

void MemorySections::DropSnapshots() {
  snapshots.clear();
  calls.push_back("discard");
}

void MemorySections::RecordDeclarationType(const std::string& key) { calls.push_back("type " + key); }
void MemorySections::MarkSectionFilled() { calls.push_back("filled"); }
void MemorySections::StampTransferTime() { calls.push_back("stamp"); }

std::string MemorySections::Stored(int16_t t, const std::string& key) const {
  auto row = rows_.find({t, key});
  // An empty result means that there is no such row; Archived passes it on to the area in the same
  // way.
  return row == rows_.end() ? std::string() : row->second.record;
}

void MemorySections::Erase(int16_t t) {
  // Only the rows go. An area that still holds one of these records keeps its position, so clear
  // the area before reading the table again.
  std::erase_if(rows_, [t](const auto& row) { return row.first.first == t; });
}

// The rows, the buffer group with its state and the position counter are kept, so a test can
// prepare records first and then check only the calls that follow.
void MemorySections::ResetLog() {
  calls.clear();
  marks.clear();
  snapshots.clear();
  writes_ = 0;
}

std::vector<records::FieldDef> FieldVector(int count, const std::vector<records::FieldDef>& fields) {
  std::vector<records::FieldDef> vector;
  for (int ip = 1; ip <= count; ++ip) vector.push_back(Field(ip, 1, 0, 0, 0));
  // Field numbers start at 1, so field 3 goes to index 2. A number below 1 or above `count` makes
  // at() throw std::out_of_range, and a repeated number keeps its last definition.
  for (const records::FieldDef& f : fields) vector.at(static_cast<size_t>(f.ip - 1)) = f;
  return vector;
}

records::TableDef SectionTableDef(int id, int len, std::vector<records::FieldDef> fields) {
  records::TableDef t;
  t.id = id;
  t.file = kSectionFile;
  t.padre = 1;
  t.len = len;
  t.def = 2;
  t.fields = std::move(fields);
  return t;
}

records::DefinitionSet SectionSet740(std::vector<records::TableDef> tables) {
  records::DefinitionSet set;
  set.name = "740";
  set.files = {File(1, "DICHIAR", 20, {Key(1, {{2, 4}})}), File(kSectionFile, "QUADRI", 3000, {Key(1, {{2, 4}, {6, 3}})})};
  records::TableDef root;
  root.id = 1;
  root.file = 1;
  root.len = 20;
  set.tables = {root};
  bool has_control = false;
  for (records::TableDef& t : tables) {
    // The id is read before the definition is moved into the set.
    has_control = has_control || t.id == 88;
    set.tables.push_back(std::move(t));
  }
  if (!has_control) set.tables.push_back(SectionTableDef(88, 2920));
  return set;
}

records::DefinitionSet SectionSetTco(const std::vector<std::pair<int, int>>& tables) {
  records::DefinitionSet set;
  set.name = "TCO";
  set.files = {File(801, "INPUT", 3200, {Key(1, {{1, 16}})})};
  // 819 is the largest input table: every area of the registry then lies within the definitions.
  std::vector<std::pair<int, int>> all = tables;
  // It is added without a check, so callers should not list 819 themselves.
  all.emplace_back(819, 10);
  for (const auto& [id, len] : all) {
    records::TableDef t;
    t.id = id;
    t.file = 801;
    t.len = len;
    set.tables.push_back(t);
  }
  return set;
}

// Members are built in the order of their declaration: the areas need the definitions, and the
// context refers to the areas, the flags and the sections. Moving a declaration in the struct can
// break this. The fixed clock makes time stamps repeatable.
SectionFixture::SectionFixture(const records::DefinitionSet& set740, const records::DefinitionSet& tco)
    : definitions(std::make_unique<records::TableDefinitions>(*t.env)),
      areas_holder(std::make_unique<records::TableAreas>(*t.env, *definitions)),
      areas(*areas_holder),
      sections(areas),
      context(areas, flags, sections, [] { return platform::LocalTime{2022, 3, 5, 9, 7, 3}; }) {
  settings.ProgramDrive = "D:";
  settings.DataDrive = "D:";
  settings.RootFolder = "STUDIO";
  settings.BasePath = "\\STUDIO\\2022\\740-2022";
  const std::string folder = t.Drive('D') + "/STUDIO/2022/740-2022";
  std::filesystem::create_directories(folder);
  WriteFile(folder + "/MESSAGGI.XML", kCatalogue);
  // Both sets are written before either is loaded, then the field vectors of both are loaded, then
  // their table definitions, and only after that are the areas created.
  for (const records::DefinitionSet* set : {&set740, &tco}) {
    Status written = records::WriteDefinitionSet(*set, folder);
    EXPECT_TRUE(written.ok()) << written.message();
  }
  for (const char* name : {"740", "TCO"})
    EXPECT_TRUE(definitions->LoadFieldVectors(name, settings.ProgramDrive, settings).ok());
  for (const char* name : {"740", "TCO"})
    EXPECT_TRUE(definitions->LoadTableDefinitions(name, settings.ProgramDrive, settings).ok());
  areas.CreateAreas();
  areas.SetTextOptions(true, true);
  areas.SetKeyPadre(1, return_key);
  // This record exists only in its area: the archive is still empty here, and a row appears only
  // once a section writes one.
  areas.NewRecord(sections::kControlTable);
}

void SectionFixture::LoadInput(int16_t table, const std::string& text) {
  std::string record = text;
  // Text longer than the table's record length is cut off; with a length of 10, "AB" becomes those
  // two letters and eight blanks.
  record.resize(static_cast<size_t>(definitions->NRTABLEN(table)), ' ');
  areas.LoadRecord(table, record);
}

records::ClsRs& SectionFixture::Archived(int16_t table) {
  areas.ClearArea(table);
  // The key is the return key plus the table code, "0012015" for table 15, so this suits tables
  // without a movement number. The reference returned is the live area of the table, and a later
  // read or a second call for the same table changes what it shows.
  areas.LoadRecord(table, sections.Stored(table, return_key + ZeroPad(table, 3)));
  return areas.Buffer(table);
}

}  // namespace xfr::testing
