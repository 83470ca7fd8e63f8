#pragma once
// Test support for the section transfers: small definition sets written with the program's own writer,
// the table areas over them, and MemorySections, an in-memory stand-in for the record operations, the
// marks and the epilogue routines. MemorySections keeps the return's records in a map and follows the
// read and write rules of the record layer (keys, positions, new records, changed flags); it logs every
// call so that a test can check the frame's order.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "environment/run_context.h"
#include "records/definition_set.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"
#include "sections/business/business_section.h"
#include "support/records_fixture.h"
#include "support/test_environment.h"

namespace xfr::testing {

struct RecordedMark {
  int16_t table = 0;
  int field = 0;
  std::string value;  // GetFieldText at the time of marking
};

class MemorySections : public sections::SectionServices {
 public:
  explicit MemorySections(records::TableAreas& areas) : areas_(areas) {}

  int16_t ReadTableRecord(int16_t t) override;
  int16_t ReadFirstRow(int16_t t) override;
  void WriteNewRecord(int16_t t) override;
  void WriteExistingRecord(int16_t t) override;
  void LoadBufferGroup(int16_t t, int16_t state) override;
  int16_t BufferState() override { return buffer_state; }
  void SetBufferState(int16_t state) override { buffer_state = state; }
  void WriteBufferGroup() override;
  void SetNextMovementNumber(int16_t t) override;
  void WriteBufferGroupNumbered() override;
  void ReportNegativeAmount(const records::ClsRs& input, int field, double amount) override;
  bool ReadRowByKey(int16_t t, int16_t k, const std::string& key) override;
  void MarkField(records::ClsRs& rs, int field) override;
  void TakeSnapshot(int16_t table) override;
  void DropSnapshots() override;
  void RecordDeclarationType(const std::string& key) override;
  void MarkSectionFilled() override;
  void StampTransferTime() override;

  // The archive's record of table t under its key 1 (empty when there is none).
  std::string Stored(int16_t t, const std::string& key) const;
  int Writes() const { return writes_; }
  // Forgets the records of table t.
  void Erase(int16_t t);
  // Forgets the log, the marks and the counters; the records stay.
  void ResetLog();

  std::vector<std::string> calls;  // "read 015 new", "insert 015", "update 035", "snapshot 015", "stamp", ...
  int16_t buffer_state = 2;        // of the buffer group, whose list is the one table last loaded
  std::vector<RecordedMark> marks;
  std::map<int16_t, std::string> snapshots;

 private:
  struct Row {
    std::string position;
    std::string record;
  };
  records::TableAreas& areas_;
  std::map<std::pair<int16_t, std::string>, Row> rows_;
  int next_position_ = 1;
  int16_t group_ = 0;
  int writes_ = 0;
};

// A field vector of `count` fields: the given ones under their numbers, the others zero-length texts.
std::vector<records::FieldDef> FieldVector(int count, const std::vector<records::FieldDef>& fields);
// A section table of the return: file 15, PADRE 1, DEF 2 (key: return key + table code).
records::TableDef SectionTableDef(int id, int len, std::vector<records::FieldDef> fields = {});
// The archive set: file 1 (key POS 2 LEN 4), file 15 (key POS 2 LEN 4 + POS 6 LEN 3), the root table 1,
// the given section tables and the control table 88 (LEN 2920, no fields) unless they include one.
records::DefinitionSet SectionSet740(std::vector<records::TableDef> tables);
// The input set: file 801 with the given input tables (number, record length).
records::DefinitionSet SectionSetTco(const std::vector<std::pair<int, int>>& tables);

// An installation folder with both sets loaded, the areas created (upper-case and no-write-of-zero on)
// and a return "0012" whose control record is loaded; the clock stands at 5 March 2022, 09:07:03.
struct SectionFixture {
  SectionFixture(const records::DefinitionSet& set740, const records::DefinitionSet& tco);

  // Loads the input record text into the input table's area (padded with blanks to its length).
  void LoadInput(int16_t table, const std::string& text);
  // Stores a record of table t for the return in place of any it had: a new record changed by `fill`,
  // written and cleared.
  template <typename Fill>
  void Seed(int16_t t, Fill fill) {
    sections.Erase(t);
    areas.ClearArea(t);
    sections.ReadTableRecord(t);
    fill(areas.Buffer(t));
    sections.WriteNewRecord(t);
    areas.ClearArea(t);
    sections.ResetLog();
  }
  // Changes the stored record of table t as a user would: read, changed by `change`, updated, cleared.
  template <typename Edit>
  void Change(int16_t t, Edit change) {
    areas.ClearArea(t);
    sections.ReadTableRecord(t);
    change(areas.Buffer(t));
    sections.WriteExistingRecord(t);
    areas.ClearArea(t);
    sections.ResetLog();
  }
  // The stored record of table t of the return, loaded into a scratch area of t for reading.
  records::ClsRs& Archived(int16_t t);
  // Message lines shown so far.
  std::string Messages() const { return t.Log(); }

  TestEnvironment t;
  RunSettings settings;
  std::unique_ptr<records::TableDefinitions> definitions;
  std::unique_ptr<records::TableAreas> areas_holder;
  records::TableAreas& areas;
  RunFlags flags;
  MemorySections sections;
  sections::SectionContext context;
  std::string return_key = "0012";
};

}  // namespace xfr::testing
