/*
 * Builds small definition sets in memory, writes them to an installation folder and loads them
 * back as a program run would. The small builders fill single structs, and Set740 and SetTco
 * assemble them into sets. A set must be written before it is loaded, because loading reads the
 * folder's files. Count and Last check messages through the environment's log, while the last two
 * functions carry out archive steps over plain lists, so that no archive is needed.
 */
#include "support/records_fixture.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "environment/text.h"
#include "records/definition_writer.h"
#include "records/record_keys.h"
#include "support/temp_dir.h"

namespace xfr::testing {
namespace {

// Each text starts with its own number in brackets, because Count and Last find messages in the
// log by that marker. A message added here needs the same form.
const char* kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Messaggi>
  <Messaggio Id="90004" Btns="64">[90004] %1|%2</Messaggio>
  <Messaggio Id="90008" Btns="64">[90008] %1|%2</Messaggio>
  <Messaggio Id="90042" Btns="64">[90042] %1|%2</Messaggio>
  <Messaggio Id="90043" Btns="64">[90043] %1</Messaggio>
  <Messaggio Id="90055" Btns="64">[90055] %1|%2</Messaggio>
  <Messaggio Id="90072" Btns="64">[90072] %1|%2</Messaggio>
  <Messaggio Id="90073" Btns="64">[90073] %1|%2|%3|%4</Messaggio>
</Messaggi>
)";

// The names are derived from the numbers: table 35 and field 7 give "CAMPO7", "Campo 7" and
// "Tabella 35".
records::ComboDef Combo(int ilin, int ip, int type, std::string disable, std::vector<std::string> values) {
  records::ComboDef c;
  c.ilin = ilin;
  c.ip = ip;
  c.field_name = "CAMPO" + std::to_string(ip);
  c.descr_field = "Campo " + std::to_string(ip);
  c.descr_table = "Tabella " + std::to_string(ilin);
  c.field_type = type;
  c.disable_check = std::move(disable);
  c.values = std::move(values);
  return c;
}

}  // namespace

records::TableDef Table(int id, int file, int padre, int len, int def) {
  records::TableDef t;
  t.id = id;
  t.file = file;
  t.padre = padre;
  t.len = len;
  t.def = def;
  return t;
}

records::FileDef File(int id, std::string name, int reclen, std::vector<records::KeyDef> keys) {
  records::FileDef f;
  f.id = id;
  f.name = std::move(name);
  f.reclen = reclen;
  f.keys = std::move(keys);
  return f;
}

records::FieldDef Field(int ip, int type_code, int length, int decimals, int position) {
  records::FieldDef f;
  f.ip = ip;
  f.type_code = type_code;
  f.length = length;
  f.decimals = decimals;
  f.position = position;
  return f;
}

// Positions are taken as given, not worked out from the lengths. In {2, 4}, {6, 3}, {9, 4} each
// segment starts where the one before ends: 2 + 4 = 6 and 6 + 3 = 9.
records::KeyDef Key(int id, std::initializer_list<std::pair<int, int>> segments) {
  records::KeyDef k;
  k.id = id;
  int n = 0;
  for (const auto& [pos, len] : segments) {
    records::SegmentDef s;
    s.id = ++n;
    s.pos = pos;
    s.len = len;
    k.segments.push_back(s);
  }
  return k;
}

RecordsFixture::RecordsFixture() {
  settings.ProgramDrive = "D:";
  settings.DataDrive = "D:";
  settings.RootFolder = "STUDIO";
  settings.BasePath = "\\STUDIO\\2022\\740-2022";
  folder_windows = "D:\\STUDIO\\2022\\740-2022\\";
  folder_host = t.Drive('D') + "/STUDIO/2022/740-2022";
  std::filesystem::create_directories(folder_host);
  WriteFile(folder_host + "/MESSAGGI.XML", kCatalogue);
}

void RecordsFixture::Write(const records::DefinitionSet& set) {
  Status status = records::WriteDefinitionSet(set, folder_host);
  // A failure ends only this method; WriteBoth still goes on to the second set.
  ASSERT_TRUE(status.ok()) << status.message();
}

void RecordsFixture::WriteBoth() {
  Write(Set740());
  Write(SetTco());
}

void RecordsFixture::LoadBoth(records::TableDefinitions& definitions) {
  ASSERT_TRUE(definitions.LoadFieldVectors("740", settings.ProgramDrive, settings).ok());
  ASSERT_TRUE(definitions.LoadFieldVectors("TCO", settings.ProgramDrive, settings).ok());
  ASSERT_TRUE(definitions.LoadTableDefinitions("740", settings.ProgramDrive, settings).ok());
  ASSERT_TRUE(definitions.LoadTableDefinitions("TCO", settings.ProgramDrive, settings).ok());
}

int RecordsFixture::Count(int number) const {
  const std::string log = t.Log();
  // The brackets keep one number from matching inside a longer one: "[9004]" is not found in
  // "[90042]".
  const std::string marker = "[" + std::to_string(number) + "]";
  int count = 0;
  for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) ++count;
  return count;
}

std::string RecordsFixture::Last(int number) const {
  const std::string log = t.Log();
  const std::string marker = "[" + std::to_string(number) + "] ";
  // Searching from the end finds the latest message. Its text runs to the end of the line, so
  // "[90042] a|0" gives "a|0". A message that was never shown gives an empty string, just like one
  // shown with an empty text.
  size_t at = log.rfind(marker);
  if (at == std::string::npos) return std::string();
  size_t end = log.find('\n', at);
  return log.substr(at + marker.size(), end == std::string::npos ? std::string::npos : end - at - marker.size());
}

records::DefinitionSet Set740() {
  records::DefinitionSet set;
  set.name = "740";
  set.files = {
      File(1, "DICHIAR", 20, {Key(1, {{2, 4}})}),
      File(35, "QUADRI", 60, {Key(1, {{2, 4}, {6, 3}, {9, 4}}), Key(2, {{20, 6}})}),
      File(18, "TABELLE", 10, {Key(1, {{1, 3}})}),
      File(141, "DOCUMENTI", 20, {Key(1, {{2, 4}, {6, 4}})}),
  };
  // These are list indexes, not ids: file 35, its key 1, the segment at POS 6. Reordering the
  // files above would put the attribute on another file's key.
  set.files[1].keys[0].segments[1].attr = 32;
  records::TableDef t1 = Table(1, 1, 0, 20, 0);
  records::TableDef t35 = Table(35, 35, 1, 60, 6);
  // Positions do not follow from the lengths: field 1 has length 10, yet field 2 starts at 20. A
  // new field needs its position worked out by hand.
  t35.fields = {Field(1, 1, 10, 0, 0),   Field(2, 6, 2, 0, 20),   Field(3, 9, 4, 0, 24),
                Field(4, 7, 4, 2, 32),   Field(5, 8, 8, 2, 40),   Field(6, 11, 8, 0, 56),
                Field(7, 106, 2, 0, 72), Field(8, 101, 2, 0, 76), Field(9, 28, 8, 0, 80),
                Field(10, 3, 2, 0, 96),  Field(11, 1, 0, 0, 98),  Field(12, 6, 2, 0, 100)};
  t1.fields = {Field(1, 1, 4, 0, 2)};
  records::TableDef t40 = Table(40, 35, 1, 60, 2);
  t40.id_racc = "RX1";
  records::TableDef t44 = Table(44, 35, 1, 60, 2);
  t44.id_racc = "";
  records::TableDef t12 = Table(12, 141, 1, 20, 2);
  records::TableDef t11 = Table(11, 141, 1, 20, 2);
  t11.id_racc = "ABC";
  // The tables are copied into the list here, so their fields and ID_RACC must be set before this
  // point.
  set.tables = {t1,
                Table(2, 1, 0, 20, 0),
                t35,
                Table(48, 35, 1, 60, 2),
                t40,
                t44,
                Table(23, 35, 0, 60, 4),
                Table(25, 35, 0, 60, 8),
                Table(26, 35, 0, 60, 12),
                Table(27, 35, 0, 60, 2),
                t12,
                t11,
                Table(19, 18, 0, 10, 0)};
  // The combo types are the field types less 100: field 7 has type 106 and its combo 6, field 8
  // has 101 and its combo 1.
  set.combos = {Combo(35, 7, 6, "0", {"1", "2", "3"}), Combo(35, 8, 1, "0", {"AA", "BB"}),
                Combo(1, 3, 1, "1", {"X"})};
  return set;
}

records::DefinitionSet SetTco() {
  records::DefinitionSet set;
  set.name = "TCO";
  set.files = {File(801, "INPUT", 30, {Key(1, {{1, 16}})})};
  records::TableDef t801 = Table(801, 801, 0, 30, 0);
  t801.fields = {Field(1, 1, 10, 0, 0), Field(2, 6, 2, 0, 20)};
  records::TableDef t802 = Table(802, 801, 0, 30, 0);
  t802.txt = "y";
  set.tables = {t801, t802, Table(819, 801, 0, 30, 0)};
  // The second combo belongs to table 12, which is defined in Set740 and not in this set.
  set.combos = {Combo(801, 2, 6, "0", {"5", "6"}), Combo(12, 1, 1, "0", {"A"})};
  return set;
}

bool SetNextMovementFromKeys(records::TableAreas& areas, int16_t t, const std::vector<std::string>& keys) {
  // Must come first: BaseKey, KeyPrefix and MovementPart get no table number and work on the
  // current table. Table t stays current afterwards, even when the answer is false.
  areas.SetCurrentTable(t);
  if ((areas.definitions().GETFLAGKEY(t) & records::kDefMovement) == 0) return false;
  const std::string prefix = records::BaseKey(areas);
  // With no matching key the new number is 1; with movements 3 and 7 under the return's prefix it
  // is 8. Keys with another prefix do not count, however high they are.
  long last = 0;
  for (const std::string& key : keys) {
    if (records::KeyPrefix(areas, key) == prefix)
      last = std::max(last, static_cast<long>(NumericValue(records::MovementPart(areas, key))));
  }
  areas.SetMovementNumber(t, last + 1);
  return true;
}

bool LoadRowWithKey(records::TableAreas& areas, int16_t t, int16_t k, const std::string& key,
                    const std::vector<std::pair<std::string, std::string>>& rows) {
  // KeyFromRecord is given no table either, so t has to be current during the search.
  const int16_t previous = areas.current_table();
  areas.SetCurrentTable(t);
  bool found = false;
  for (const auto& [position, record] : rows) {
    // Each candidate is loaded into the area because the key is built from there. If several rows
    // have the key, the first one wins.
    areas.LoadRecord(t, record);
    if (records::KeyFromRecord(areas, k) == key) {
      areas.SetPosition(t, position);
      // A row just read must not count as changed by the caller.
      areas.ClearChanged(t);
      found = true;
      break;
    }
  }
  // After a search without a match the area still holds the last row tried, which the caller could
  // take for the one asked for.
  if (!found) areas.ClearArea(t);
  areas.SetCurrentTable(previous);
  return found;
}

}  // namespace xfr::testing
