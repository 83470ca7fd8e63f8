/*
 * Builds a test installation on disk, loads its definition sets into table areas, and offers an
 * in-memory archive and reference data over them. The archive keeps its rows in one map ordered by
 * table and key 1, each with a generated position. A read copies a row into the table's area and
 * sets that position there, and a later update needs the position, so reading or inserting has to
 * come before updating. The areas hold the current table, which the key helpers depend on, so the
 * archive's methods select a table before they ask for a key.
 */
#include "support/return_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "environment/messages.h"
#include "environment/text.h"
#include "platform/codepage.h"
#include "records/definition_writer.h"
#include "records/record_keys.h"
#include "support/records_fixture.h"
#include "support/temp_dir.h"

namespace xfr::testing {
namespace {

const char* kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Messaggi>
  <Messaggio Id="90004" Btns="64">[90004] %1|%2</Messaggio>
  <Messaggio Id="90005" Btns="64">[90005] %1</Messaggio>
  <Messaggio Id="90008" Btns="64">[90008] %1|%2</Messaggio>
  <Messaggio Id="90042" Btns="64">[90042] %1|%2</Messaggio>
  <Messaggio Id="90055" Btns="64">[90055] %1|%2</Messaggio>
</Messaggi>
)";

struct Override {
  int ip, type_code, length, decimals, position;
};

// `count` fields, each a 1-character text at position 2 * (ip - 1), with the overrides in their place.
std::vector<records::FieldDef> Fields(int count, std::initializer_list<Override> overrides) {
  // The result holds exactly `count` entries in field order, so an override whose ip lies above
  // `count` has no effect, and of two overrides for one ip the later wins. Field 3 without an
  // override lands at position 4.
  std::vector<records::FieldDef> fields;
  for (int ip = 1; ip <= count; ++ip) {
    records::FieldDef f = Field(ip, 1, 1, 0, 2 * (ip - 1));
    for (const Override& o : overrides)
      if (o.ip == ip) f = Field(ip, o.type_code, o.length, o.decimals, o.position);
    fields.push_back(f);
  }
  return fields;
}

records::TableDef Table(int id, int file, int padre, int len, int def, std::vector<records::FieldDef> fields) {
  // The qualified name is needed: an unqualified Table would find only the six-argument function
  // being defined here and not the five-argument one of the enclosing namespace.
  records::TableDef t = testing::Table(id, file, padre, len, def);
  t.fields = std::move(fields);
  return t;
}

// Every other table with an area gets a small record of file 2 (or 801), so that the areas can be created.
void AddOtherAreaTables(records::DefinitionSet& set, int from, int to) {
  for (int16_t t : records::kAreaTables) {
    if (t < from || t > to) continue;
    bool known = false;
    // The scan runs over the set as it grows, so a table that the caller defined, or that this
    // loop has already added, is not defined twice.
    for (const records::TableDef& table : set.tables) known = known || table.id == t;
    if (!known) set.tables.push_back(Table(t, t >= 801 ? 801 : 2, t >= 801 ? 0 : 1, 100, t >= 801 ? 0 : 2, {}));
  }
}

records::DefinitionSet ReturnSet740() {
  records::DefinitionSet set;
  set.name = "740";
  // Key 1 of file 2 joins four characters from POS 2 and three from POS 6, so the rows of one
  // return sort together and the table code tells them apart, as in "0012015".
  set.files = {File(1, "DICHIAR", 1000, {Key(1, {{2, 4}})}), File(2, "QUADRI", 3300, {Key(1, {{2, 4}, {6, 3}})}),
               File(18, "TABELLE", 600, {Key(1, {{1, 3}})})};
  set.tables = {
      Table(1, 1, 0, 1000, 0, Fields(20, {{17, 106, 2, 0, 222}, {18, 106, 2, 0, 226}})),
      Table(12, 2, 1, 100, 2, {}),
      Table(15, 2, 1, 400, 2,
            Fields(30, {{11, 1, 46, 0, 100}, {23, 8, 8, 3, 200}, {24, 6, 2, 0, 220}, {26, 11, 8, 0, 240}})),
      Table(19, 2, 1, 100, 2, {}),
      Table(27, 2, 1, 100, 2, {}),
      Table(35, 2, 1, 700, 2, Fields(260, {{259, 8, 8, 2, 1200}})),
      Table(70, 18, 0, 600, 0, {}),
      Table(88, 2, 1, 3300, 2, Fields(860, {{593, 1, 1, 0, 4684}, {594, 1, 1, 0, 4686}, {857, 106, 2, 0, 6418}})),
      Table(450, 2, 1, 100, 2, {}),
  };
  // This comes after the explicit list, because tables already in the set are skipped and so keep
  // their own lengths and fields.
  AddOtherAreaTables(set, 1, 450);
  return set;
}

records::DefinitionSet ReturnSetTco() {
  records::DefinitionSet set;
  set.name = "TCO";
  set.files = {File(801, "ANAGRAF", 700, {Key(1, {{7, 16}})})};
  set.tables = {Table(801, 801, 0, 700, 0, Fields(2, {}))};
  AddOtherAreaTables(set, 801, 819);
  return set;
}

// Rows of a reference CSV file (UTF-8, comma-separated, a header row), as Windows-1252.
std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadFile(path));
  std::string line;
  bool header = true;
  // The first line is dropped as the header whatever it holds, and later empty lines are skipped.
  while (std::getline(in, line)) {
    if (header || line.empty()) {
      header = false;
      continue;
    }
    std::vector<std::string> row;
    std::istringstream fields(platform::Utf8ToCp1252(line));
    // Quotes have no special meaning here, so every comma splits. An empty last field is not
    // returned: "a,b," gives two fields, not three, and callers therefore check the row size
    // before indexing.
    for (std::string field; std::getline(fields, field, ',');) row.push_back(field);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// The key comes from the record now in the area of the current table, so the caller must have made
// the wanted table current and filled its record first.
std::string MemoryArchive::KeyOfCurrentRecord() {
  return records::KeyFromRecord(areas_, 1);
}

// The counter is raised before use and laid out in four bytes, lowest byte first: the first
// position is 01 00 00 00, and number 258 gives 02 01 00 00. Inserts and Store share the counter,
// so their positions differ.
std::string MemoryArchive::NextPosition() {
  ++last_position_;
  std::string position(4, '\0');
  for (int i = 0; i < 4; ++i) position[static_cast<size_t>(i)] = static_cast<char>((last_position_ >> (8 * i)) & 0xFF);
  return position;
}

// The table's area is borrowed to work out the key, since only a loaded record can give it. The
// area's record and the current table are saved first and put back afterwards. A row with the same
// key is replaced and gets a new position, and nothing is added to `writes`.
void MemoryArchive::Store(int16_t t, const std::string& record) {
  const int16_t previous = areas_.current_table();
  const std::string kept = areas_.GetRecord(t);
  areas_.SetCurrentTable(t);
  areas_.LoadRecord(t, record);
  rows_[{t, KeyOfCurrentRecord()}] = {NextPosition(), record};
  areas_.LoadRecord(t, kept);
  areas_.SetCurrentTable(previous);
}

std::optional<std::string> MemoryArchive::Find(int16_t t, const std::string& key) const {
  auto it = rows_.find({t, key});
  if (it == rows_.end()) return std::nullopt;
  return it->second.second;
}

// Returns 0 when the area holds a stored record and 1 when it was given a new one. Table t stays
// current afterwards; LoadTableRecord is the variant that restores the previous one.
int16_t MemoryArchive::ReadTableRecord(int16_t t) {
  areas_.SetCurrentTable(t);
  // A position means the record is already in the area, so it is not read again and changes not
  // yet written survive.
  if (areas_.HasPosition(t)) return 0;
  auto it = rows_.find({t, records::TableKey(areas_, 1)});
  areas_.ClearChanged(t);
  if (it == rows_.end()) {
    // Without a position the new record can't be taken for a stored one: WriteExistingRecord
    // refuses it until WriteNewRecord has inserted it.
    areas_.ClearPosition(t);
    areas_.NewRecord(t);
    return 1;
  }
  areas_.LoadRecord(t, it->second.second);
  areas_.SetPosition(t, it->second.first);
  return 0;
}

int16_t MemoryArchive::ReadTableRecordByPrefix(int16_t t) {
  areas_.SetCurrentTable(t);
  if (areas_.HasPosition(t)) return 0;
  areas_.ClearChanged(t);
  const std::string prefix = records::KeyPrefix(areas_, records::BaseKey(areas_));
  // The map is sorted by table and then key, so this finds the first row at or after the base key.
  // That may be a row of the next table, a row with another prefix or the end, hence the three
  // tests that follow.
  auto it = rows_.lower_bound({t, records::BaseKey(areas_)});
  if (it == rows_.end() || it->first.first != t || records::KeyPrefix(areas_, it->first.second) != prefix) {
    areas_.ClearPosition(t);
    areas_.NewRecord(t);
    return 1;
  }
  areas_.LoadRecord(t, it->second.second);
  areas_.SetPosition(t, it->second.first);
  return 0;
}

void MemoryArchive::LoadTableRecord(int16_t t) {
  const int16_t previous = areas_.current_table();
  ReadTableRecord(t);
  areas_.SetCurrentTable(previous);
}

void MemoryArchive::WriteNewRecord(int16_t t) {
  // State 4 suppresses inserts and updates alike: the map, the positions and `writes` all stay as
  // they were.
  if (buffer_state == 4) return;
  areas_.SetCurrentTable(t);
  std::string written = "I" + ZeroPad(t, 3);
  if (locked_numbering && (areas_.definitions().GETFLAGKEY(t) & records::kDefMovement) != 0) {
    // As the archive's locked numbering does: a taken number moves on to the next free one.
    written = "N" + ZeroPad(t, 3);
    const records::TableDefinitions& defs = areas_.definitions();
    const records::DesSeg last = defs.KeySegments(defs.NRTABIDX(t), 1).back();
    // Each pass reads the number from the record's key, raises it by one and writes it back into
    // the last key segment. If numbers 1 and 2 are stored and the record carries 1, the loop runs
    // twice, logs "taken" twice and stores the record as 3.
    while (rows_.count({t, KeyOfCurrentRecord()}) != 0) {
      written += " taken";
      const long number = static_cast<long>(NumericValue(records::MovementPart(areas_, KeyOfCurrentRecord())));
      areas_.SetMovementNumber(t, number + 1);
      // The record itself must receive the new number, because the loop condition builds the key
      // from the record. Setting the movement number alone would leave the key unchanged and the
      // loop would not end.
      areas_.WriteSlice(t, last.POS, last.LEN, areas_.GetKeyMov(t));
    }
  }
  const std::string position = NextPosition();
  // The key is taken after any renumbering. Without locked numbering, a row already stored under
  // this key is overwritten.
  rows_[{t, KeyOfCurrentRecord()}] = {position, areas_.GetRecord(t)};
  // With the position set, the area counts as holding a stored record, so the next
  // WriteExistingRecord can update it.
  areas_.SetPosition(t, position);
  areas_.ClearChanged(t);
  writes.push_back(written);
}

void MemoryArchive::SetNextMovementNumber(int16_t t) {
  std::vector<std::string> keys;
  for (const auto& [id, row] : rows_)
    if (id.first == t) keys.push_back(id.second);
  SetNextMovementFromKeys(areas_, t, keys);
}

std::vector<std::string> MemoryArchive::Rows(int16_t t, const std::string& prefix) const {
  std::vector<std::string> found;
  for (const auto& [id, row] : rows_) {
    // An empty prefix matches every row of the table, and a key shorter than the prefix does not
    // match.
    if (id.first == t && id.second.compare(0, prefix.size(), prefix) == 0) found.push_back(row.second);
  }
  return found;
}

void MemoryArchive::WriteExistingRecord(int16_t t) {
  if (buffer_state == 4) return;
  areas_.SetCurrentTable(t);
  if (!areas_.HasPosition(t)) {
    if (!areas_.IsChanged(t)) ShowMessage(areas_.env(), 90005, std::to_string(t));
    return;
  }
  // The row keeps the position it was read or inserted with, so the area's position stays valid
  // for further updates.
  rows_[{t, KeyOfCurrentRecord()}] = {areas_.GetPosition(t), areas_.GetRecord(t)};
  areas_.ClearChanged(t);
  writes.push_back("U" + ZeroPad(t, 3));
}

bool MemoryArchive::ReadRowByKey(int16_t t, int16_t k, const std::string& key) {
  // The map is ordered by key 1 only, while k may name another key, so all rows of the table are
  // handed over as position and record for the search.
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& [id, row] : rows_)
    if (id.first == t) rows.push_back(row);
  return LoadRowWithKey(areas_, t, k, key, rows);
}

// In state 1 each table of the group starts from a new record and the stored rows are not
// consulted. In the other states a held record is kept, a stored one is loaded, and a missing one
// is created and inserted at once. Group names must be numeric, or std::stoi throws.
void MemoryArchive::LoadBufferGroup() {
  for (const std::string& name : group) {
    const int16_t t = static_cast<int16_t>(std::stoi(name));
    areas_.SetCurrentTable(t);
    if (buffer_state == 1) {
      areas_.NewRecord(t);
      continue;
    }
    if (areas_.HasPosition(t)) continue;
    auto it = rows_.find({t, records::TableKey(areas_, 1)});
    if (it == rows_.end()) {
      areas_.NewRecord(t);
      WriteNewRecord(t);
    } else {
      areas_.LoadRecord(t, it->second.second);
      areas_.SetPosition(t, it->second.first);
    }
  }
}

void MemoryArchive::WriteBufferGroup() {
  if (buffer_state != 1 && buffer_state != 2) return;
  bool changed = false;
  // One changed table is enough to write the whole group: in state 2, with 15 and 19 loaded and
  // only 19 changed, both are updated.
  for (const std::string& name : group) changed = areas_.IsChanged(static_cast<int16_t>(std::stoi(name))) || changed;
  const int16_t first = group.empty() ? 0 : static_cast<int16_t>(std::stoi(group.front()));
  // A new group that begins with table 2 or the root table is written even when nothing in it
  // changed.
  if (buffer_state == 1 && (first == 2 || first == kRootTable || changed)) {
    for (const std::string& name : group) {
      const int16_t t = static_cast<int16_t>(std::stoi(name));
      if (t == kRootTable) {
        // The root record is updated even in a new group, so it must already have a position,
        // while the other tables are inserted.
        WriteExistingRecord(t);
      } else {
        WriteNewRecord(t);
      }
    }
  } else if (buffer_state == 2 && changed) {
    for (const std::string& name : group) WriteExistingRecord(static_cast<int16_t>(std::stoi(name)));
  }
}

MemoryReference::MemoryReference() {
  const std::string folder = SourceDir() + "/data/reference/";
  // Provinces name their region by this code, while lookups by region use its number. The regions
  // must therefore be read first; a province with an unknown code gets an empty description.
  std::map<std::string, std::string> by_code;  // PK_CodiceRegione -> description
  for (const auto& row : CsvRows(folder + "regioni.csv")) {
    if (row.size() < 3) continue;
    regions_[row[1]] = row[2];
    by_code[row[0]] = row[2];
  }
  for (const auto& row : CsvRows(folder + "province.csv")) {
    if (row.size() < 4) continue;
    provinces_[row[0]] = {row[2], by_code[row[3]]};
  }
}

std::string MemoryReference::RegionDescription(const std::string& region_number) {
  // Unsuccessful lookups count too.
  ++lookups;
  auto it = regions_.find(region_number);
  return it == regions_.end() ? std::string() : it->second;
}

// Both outputs are written on every call, as empty strings for an unknown province, so neither
// pointer may be null.
void MemoryReference::ProvinceRegion(const std::string& province_code, std::string* region_number,
                                     std::string* description) {
  ++lookups;
  auto it = provinces_.find(province_code);
  *region_number = it == provinces_.end() ? std::string() : it->second.first;
  *description = it == provinces_.end() ? std::string() : it->second.second;
}

ReturnFixture::ReturnFixture(bool installation) {
  settings.ProgramDrive = "D:";
  settings.DataDrive = "D:";
  settings.RootFolder = "STUDIO";
  settings.BasePath = "\\STUDIO\\2022\\740-2022";
  folder_host = t.Drive('D') + "/STUDIO/2022/740-2022";
  std::filesystem::create_directories(folder_host + "/ARCHIVI/001");
  if (installation) {
    namespace fs = std::filesystem;
    for (const char* set : {"740", "TCO"}) {
      for (const char* file : {"FIL_%s.XML", "IND_%s.XML", "TAB_%s.XML", "CMB_%s.XML", "VET_%s.TAB", "ILI_%s.TAB"}) {
        char name[32];
        // The set name fills the pattern, so "FIL_%s.XML" becomes "FIL_740.XML".
        std::snprintf(name, sizeof name, file, set);
        fs::copy_file(BinaryDir() + "/definitions/" + name, folder_host + "/" + name);
      }
    }
    fs::copy_file(SourceDir() + "/data/messages/MESSAGGI.XML", folder_host + "/MESSAGGI.XML");
  } else {
    WriteFile(folder_host + "/MESSAGGI.XML", kCatalogue);
    Status written = records::WriteDefinitionSet(ReturnSet740(), folder_host);
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow. A failed write is thus reported and construction goes on.
    EXPECT_TRUE(written.ok()) << written.message();
    written = records::WriteDefinitionSet(ReturnSetTco(), folder_host);
    EXPECT_TRUE(written.ok()) << written.message();
  }
  // Both sets must be on disk by now and fully loaded before the areas are created, since the
  // areas cover tables of both.
  for (const char* set : {"740", "TCO"}) EXPECT_TRUE(definitions.LoadFieldVectors(set, "D:", settings).ok());
  for (const char* set : {"740", "TCO"}) EXPECT_TRUE(definitions.LoadTableDefinitions(set, "D:", settings).ok());
  areas.CreateAreas();
  areas.SetTextOptions(true, true);
  areas.SetKeyPadre(kRootTable, "0012");
  user.Alias = "ROSSI";
}

int ReturnFixture::Count(int number) const {
  const std::string log = t.Log();
  // The brackets keep a number from matching inside a longer one: "[9000]" is not found in
  // "[90004]".
  const std::string marker = "[" + std::to_string(number) + "]";
  int count = 0;
  for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) ++count;
  return count;
}

}  // namespace xfr::testing
