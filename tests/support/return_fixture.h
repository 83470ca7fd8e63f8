#pragma once
// Test support for the front page, the marks and the section endings: an installation folder with a small
// pair of definition sets holding a return's tables (written with the program's own writer and loaded as a
// run loads them), the table areas with upper-casing and no-write-of-zero on, an in-memory archive of the
// return's records behind the section-records interface, and the regions and provinces of the installation
// data in memory.
//
// The definition sets (positions as the buffer accessors take them):
//  740: file 1 (key 1: POS 2 LEN 4) with table 1 (LEN 1000); file 2 (key 1: 4 + 3 from POS 2) with the
//       return tables 12, 15, 19, 27, 35, 88, 450 (PADRE 1, DEF 2); file 18 (key 1: POS 1 LEN 3) with the
//       settings table 70. Field i of a table is a 1-character text at position 2 * (i - 1) unless listed:
//       table 1 (20 fields): 17 and 18 coded integers at 222 and 226;
//       table 15 (30 fields): 11 text 46 at 100, 23 double (3 decimals) at 200, 24 int16 at 220, 26 date at 240;
//       table 35 (260 fields): 259 double (2 decimals) at 1200;
//       table 88 (860 fields, LEN 3300): 593 at 4684, 594 at 4686, 857 coded integer at 6418.
//  TCO: table 801 (LEN 700), the master record of "740-ANA".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "environment/run_context.h"
#include "records/record_model.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"
#include "sections/return/front_page.h"
#include "sections/return/section_records.h"
#include "support/test_environment.h"

namespace xfr::testing {

// A return's records kept in memory, reached the way the record operations reach the archive: by key 1 of
// the current table, with a record position per stored record.
class MemoryArchive : public sections::SectionRecords {
 public:
  explicit MemoryArchive(records::TableAreas& areas) : areas_(areas) {}

  int16_t ReadTableRecord(int16_t t) override;
  int16_t ReadTableRecordByPrefix(int16_t t) override;
  void LoadTableRecord(int16_t t) override;
  void WriteNewRecord(int16_t t) override;
  void WriteExistingRecord(int16_t t) override;
  void ClearBufferGroup() override { group.clear(); }
  void AddToBufferGroup(const std::string& table) override { group.push_back(table); }
  void LoadBufferGroup() override;
  void WriteBufferGroup() override;
  int16_t BufferState() override { return buffer_state; }
  void SetBufferState(int16_t state) override { buffer_state = state; }
  void SetNextMovementNumber(int16_t t) override;
  bool LockedNumbering() override { return locked_numbering; }
  void SetLockedNumbering(bool on) override { locked_numbering = on; }

  // The stored records of table t whose key 1 begins with `prefix`, in key order.
  std::vector<std::string> Rows(int16_t t, const std::string& prefix) const;
  // Forgets the stored record of table t whose key 1 is `key`.
  void Erase(int16_t t, const std::string& key) { rows_.erase({t, key}); }
  bool ReadRowByKey(int16_t t, int16_t k, const std::string& key) override;

  // Stores a record as an earlier run left it, under its own key 1.
  void Store(int16_t t, const std::string& record);
  // The stored record of table t whose key 1 is `key`.
  std::optional<std::string> Find(int16_t t, const std::string& key) const;

  int16_t buffer_state = 1;
  bool locked_numbering = false;
  std::vector<std::string> group;
  // Every write in order: "I015" insert, "U001" update, "N290" insert under locked numbering.
  std::vector<std::string> writes;

 private:
  std::string KeyOfCurrentRecord();
  std::string NextPosition();
  records::TableAreas& areas_;
  std::map<std::pair<int16_t, std::string>, std::pair<std::string, std::string>> rows_;  // -> position, record
  int32_t last_position_ = 0;
};

// The regions and provinces of data/reference, in memory.
class MemoryReference : public sections::ReferenceLookup {
 public:
  MemoryReference();
  std::string RegionDescription(const std::string& region_number) override;
  void ProvinceRegion(const std::string& province_code, std::string* region_number, std::string* description) override;
  int lookups = 0;

 private:
  std::map<std::string, std::string> regions_;                            // number -> description
  std::map<std::string, std::pair<std::string, std::string>> provinces_;  // code -> number, description
};

struct ReturnFixture {
  // Writes and loads the small sets (or, with `installation`, the compiled installation sets and message
  // catalogue), creates the areas and gives table 1 the return key "0012".
  explicit ReturnFixture(bool installation = false);

  // How many times message `number` was shown so far.
  int Count(int number) const;

  TestEnvironment t;
  RunSettings settings;
  RunFlags flags;
  RecordContext record;
  CurrentUser user;
  std::string folder_host;                                   // D:\STUDIO\2022\740-2022
  records::RecordModel model{*t.env, [] { return false; }};  // coded fields checked, no debug messages
  records::TableDefinitions& definitions = model.definitions;
  records::TableAreas& areas = model.areas;
  MemoryArchive archive{areas};
};

}  // namespace xfr::testing
