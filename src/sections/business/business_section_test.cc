/*
 * Runs the section frame over small sections built here and compares the log of service calls in
 * their order, the stored records, the marks and the control record with what is expected. An
 * input record goes into the input table's area, RunBusinessSection carries it through, and the
 * checks read the result. Records stored by one run stay for the next run of the same test, so
 * repeated runs show updates and unchanged records. The control record and the call log also carry
 * over until a test renews them.
 */
#include "sections/business/business_section.h"

#include <gtest/gtest.h>

#include "records/record_buffer.h"
#include "support/section_fixture.h"

namespace xfr::sections {
namespace {

// A small section of the same shape as the business sections: main table 15 (lock 44, force data 42),
// table 35 read at the start, and table 302 read with the main table when its step begins.
constexpr int16_t kMain = 15, kPairs = 35, kLate = 302, kInput = 802;
constexpr int16_t kLockedCode = 16;

// Start order and handling order differ: 35 is read before 15, but 15 is handled first. Positions
// in the steps and records count two for each character: input position 10 is character 5 of the
// input text, and record position 60 is character 30 of the record.
BusinessSection ToySection() {
  BusinessSection s;
  s.name = "TOY";
  s.input_table = kInput;
  s.main_table = kMain;
  s.lock_tick = 44;
  s.locked_code = kLockedCode;
  s.start_tables = {kPairs, kMain};
  SectionTable main;
  main.table = kMain;
  main.force_data_tick = 42;
  main.presence = 674;
  main.stamp_business_income = true;
  main.groups = {{TickOrNew(0), {Text(2, 4, 60, 1)}}, {Always(), {Amount(10, 10, 80, 2)}}};
  SectionTable pairs;
  pairs.table = kPairs;
  pairs.force_data_tick = 42;
  pairs.presence = 698;
  pairs.groups = {{Always(), {Integer(30, 3, 60, 1)}}};
  SectionTable late;
  late.table = kLate;
  late.force_data_tick = 174;
  late.presence = 676;
  late.stamp_business_income = true;
  // Has the main table read again in this step, because its area was cleared after its own. A
  // return still without a main record gets one first, with 2 at position 38 and a mark on field
  // 7.
  late.companion = kMain;
  late.companion_status = StatusOnWrite{38, 2, 7};
  late.groups = {{Always(), {Amount(40, 12, 46, 1, 3)}}};
  s.tables = {main, pairs, late};
  return s;
}

class FrameTest : public ::testing::Test {
 protected:
  // Defines just the fields that the steps and the status write: for the main table the text at
  // 60, the amount at 80 and the status at 38.
  static records::DefinitionSet Set() {
    using testing::Field;
    return testing::SectionSet740(
        {testing::SectionTableDef(
             kMain, 100,
             testing::FieldVector(7, {Field(1, 1, 4, 0, 60), Field(2, 28, 8, 0, 80), Field(7, 6, 2, 0, 38)})),
         testing::SectionTableDef(kPairs, 100, testing::FieldVector(1, {Field(1, 6, 2, 0, 60)})),
         testing::SectionTableDef(kLate, 100, testing::FieldVector(1, {Field(1, 28, 8, 3, 46)}))});
  }
  FrameTest() : f(Set(), testing::SectionSetTco({{kInput, 40}})) {}

  // Input: tick 0, text 2, amount 10, code 30, late amount 40.
  void Input(const std::string& tick, const std::string& late = "") {
    // The text, amount and code are the same in every call, so repeating an input changes nothing;
    // without a late amount its characters stay blank and count as zero.
    std::string record(40, ' ');
    record.replace(0, 1, tick);
    record.replace(1, 4, "ABCD");
    record.replace(5, 10, "      1250");
    record.replace(15, 3, "101");
    if (!late.empty()) record.replace(20, late.size(), late);
    f.LoadInput(kInput, record);
  }
  std::string Control(int position, int length = 1) {
    return f.areas.Buffer(kControlTable).CampoString(position, length);
  }
  void ExpectCleared(int16_t t) {
    EXPECT_EQ(f.areas.GetLenBuffer(t), 0) << t;
    EXPECT_FALSE(f.areas.HasPosition(t)) << t;
    EXPECT_FALSE(f.areas.Buffer(t).AreaUpd()) << t;
  }

  testing::SectionFixture f;
  BusinessSection section = ToySection();
};

TEST_F(FrameTest, NewReturnTakesTheTickedGroupsAndWritesEveryTable) {
  Input(" ");  // no tick: a new record takes the group all the same
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  for (int16_t t : {kMain, kPairs, kLate}) ExpectCleared(t);
  // The start reads come first. The main and pairs tables then log their snapshot, insert,
  // bookkeeping, stamp and discard in turn; the second read of 015 finds the record just inserted,
  // hence no "new".
  const std::vector<std::string> expected = {
      "read 035 new", "read 015 new", "snapshot 015", "insert 015", "type TIPODICH", "filled", "stamp", "discard",
      "snapshot 035", "insert 035", "type TIPODICH", "filled", "stamp", "discard",
      // Nothing for the late table: it stays unwritten, and so does the main table it would create.
      "read 015", "read 302 new", "snapshot 302", "stamp", "discard"};
  EXPECT_EQ(f.sections.calls, expected);
  EXPECT_EQ(f.Archived(kMain).CampoString(60, 4), "ABCD");
  EXPECT_EQ(f.Archived(kMain).CampoDouble(80, 0, false), 1250);
  EXPECT_EQ(f.Archived(kPairs).CampoInteger(60), 101);
  for (int position : {674, 698, 2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
  EXPECT_EQ(Control(676), " ");
  // The fixture's clock stands at 5 March 2022, 09:07:03; day, month, hour, minute and second are
  // padded to two digits.
  EXPECT_EQ(Control(2048, 8), "05032022");
  EXPECT_EQ(Control(2064, 6), "090703");
  // Every written field is marked, also the late table's zero amount that did not change its record.
  ASSERT_EQ(f.sections.marks.size(), 4u);
  EXPECT_EQ(f.sections.marks[0].value, "ABCD");
  EXPECT_EQ(f.sections.marks[1].value, "1250");
  EXPECT_EQ(f.sections.marks[3].table, kLate);
  EXPECT_EQ(f.sections.marks[3].value, "");
  EXPECT_FALSE(f.flags.ForceData);
  EXPECT_EQ(f.Messages(), "");
}

TEST_F(FrameTest, LockTickStopsTheSectionBeforeAnyTransfer) {
  // The tick is in the stored record, so it is seen only after both start reads; the log below
  // ends there.
  f.Seed(kMain, [](records::ClsRs& rs) { rs.SetCampoString(44, 1, false, "X"); });
  Input("X");
  EXPECT_FALSE(RunBusinessSection(section, f.context));
  EXPECT_EQ(f.flags.SectionReportCode, kLockedCode);
  EXPECT_EQ(f.sections.calls, (std::vector<std::string>{"read 035 new", "read 015"}));
  EXPECT_EQ(f.sections.Writes(), 0);
  EXPECT_TRUE(f.sections.marks.empty());
  for (int16_t t : {kMain, kPairs}) ExpectCleared(t);
  EXPECT_EQ(f.Archived(kMain).CampoString(60, 4), "    ");
  for (int position : {674, 698, 2030, 2104, 2048}) EXPECT_EQ(Control(position), " ") << position;
}

TEST_F(FrameTest, UnchangedAreaWritesNothingButIsStamped) {
  Input("X");
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  f.areas.NewRecord(kControlTable);  // the driver's next record starts from a fresh control record
  f.sections.ResetLog();
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  // There are no insert, update, type or filled entries, as these belong to a changed area. The
  // late table is still new, because its zero amount created no record in the first run.
  const std::vector<std::string> expected = {"read 035",     "read 015", "snapshot 015", "stamp",    "discard",
                                             "snapshot 035", "stamp",    "discard",      "read 015", "read 302 new",
                                             "snapshot 302", "stamp",    "discard"};
  EXPECT_EQ(f.sections.calls, expected);
  EXPECT_EQ(f.sections.Writes(), 0);
  for (int position : {674, 698, 2030, 2104, 2048}) EXPECT_EQ(Control(position), " ") << position;
  // Unchanged fields are marked all the same: the marks say what the transfer brings.
  EXPECT_EQ(f.sections.marks.size(), 4u);
}

TEST_F(FrameTest, ExistingRecordKeepsUntickedGroupAndIsUpdated) {
  // With a stored record and no input tick the text group does not run; the changed amount alone
  // causes the update.
  f.Seed(kMain, [](records::ClsRs& rs) { rs.SetCampoString(60, 4, false, "KEEP"); });
  Input(" ");
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  EXPECT_EQ(f.sections.calls[3], "update 015");
  EXPECT_EQ(f.Archived(kMain).CampoString(60, 4), "KEEP");
  EXPECT_EQ(f.Archived(kMain).CampoDouble(80, 0, false), 1250);
}

TEST_F(FrameTest, EachTableGetsItsSnapshotAndItsOwnForceDataTick) {
  f.Seed(kMain, [](records::ClsRs& rs) {
    rs.SetCampoString(42, 1, false, "X");
    rs.SetCampoString(60, 4, false, "OLD ");
  });
  // Holds copies of what the merge can see when it is called, because the frame drops the
  // snapshots and lowers the flag at the end of each table's step.
  struct Seen {
    int16_t table;
    bool force_data;
    std::string snapshot;
  };
  std::vector<Seen> seen;
  // Called when the frame asks whether a table changed, after its steps and before its write; this
  // one only records and merges nothing.
  f.areas.SetForceDataMerge([&](int16_t t) {
    auto snapshot = f.sections.snapshots.find(t);
    seen.push_back({t, f.flags.ForceData, snapshot == f.sections.snapshots.end() ? "" : snapshot->second});
  });
  Input("X", "12.5");
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].table, kMain);
  EXPECT_TRUE(seen[0].force_data);
  // Position 60 is character 30 of the record. The input's ABCD is already in the area by then,
  // yet the snapshot still has the old text.
  EXPECT_EQ(seen[0].snapshot.substr(30, 4), "OLD ");  // the record as read, before the transfer
  EXPECT_EQ(seen[1].table, kPairs);
  // The pairs table also looks for its tick at 42, but in its own area, so the main table's X does
  // not carry over.
  EXPECT_FALSE(seen[1].force_data);
  EXPECT_EQ(seen[2].table, kLate);
  EXPECT_FALSE(seen[2].force_data);
  EXPECT_FALSE(f.flags.ForceData);
}

TEST_F(FrameTest, MainTableGetsItsStatusOnlyWhenItIsWritten) {
  section.tables[0].status = StatusOnWrite{38, 2, 7};
  Input("X");
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  EXPECT_EQ(f.Archived(kMain).CampoInteger(38), 2);
  // The main table's text and amount are marks 0 and 1; the status is set at the write, after the
  // steps, and so comes third.
  ASSERT_GE(f.sections.marks.size(), 3u);
  EXPECT_EQ(f.sections.marks[2].table, kMain);  // after the main table's own fields
  EXPECT_EQ(f.sections.marks[2].field, 7);
  EXPECT_EQ(f.sections.marks[2].value, "2");

  // A user sets the status back; an unchanged record is not written, so the status stays as the user left it.
  f.Change(kMain, [](records::ClsRs& rs) { rs.SetCampoInteger(38, 1); });
  // The input record is still in its area, as the frame does not clear it, so the same values come
  // in again and leave the main record unchanged.
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  EXPECT_EQ(f.sections.Writes(), 0);
  EXPECT_EQ(f.Archived(kMain).CampoInteger(38), 1);
  for (const auto& mark : f.sections.marks) EXPECT_NE(mark.field, 7) << mark.table;
}

TEST_F(FrameTest, LateTableCreatesTheMainRecordWithItsStatus) {
  // The main table's step changes nothing (no tick, zero amount, and a record that is new but empty
  // has nothing to write), the late table brings an amount.
  section.tables[0].groups.clear();
  Input(" ", "12.5");
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  // Only the end of the log is compared, from the late table's step on. The main record goes in
  // before the record that needs it, without bookkeeping of its own.
  const std::vector<std::string> tail = {"read 015 new",  "read 302 new", "snapshot 302", "insert 015", "insert 302",
                                         "type TIPODICH", "filled",       "stamp",        "discard"};
  ASSERT_GE(f.sections.calls.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(f.sections.calls.end() - static_cast<long>(tail.size()), f.sections.calls.end()),
            tail);
  for (int16_t t : {kMain, kLate}) ExpectCleared(t);
  EXPECT_EQ(f.Archived(kMain).CampoInteger(38), 2);
  EXPECT_DOUBLE_EQ(f.Archived(kLate).CampoDouble(46, 3, false), 12.5);
  // The late table's own mark, then the main record's status field.
  ASSERT_EQ(f.sections.marks.size(), 3u);
  EXPECT_EQ(f.sections.marks[1].table, kLate);
  EXPECT_EQ(f.sections.marks[2].table, kMain);
  EXPECT_EQ(f.sections.marks[2].field, 7);
  EXPECT_EQ(f.sections.marks[2].value, "2");
  EXPECT_EQ(Control(676), "X");
  // The main record was created as a companion here, and only the table being handled gets its
  // presence tick.
  EXPECT_EQ(Control(674), " ");
}

TEST_F(FrameTest, AKeptAreaGivesItsTickToTheNextTableAndIsClearedWithIt) {
  f.Seed(kMain, [](records::ClsRs& rs) { rs.SetCampoString(42, 1, false, "X"); });
  // The main table's area outlives its own step: the pairs step looks for the tick at 42 in it and
  // clears it together with its own area, before the late table's step reads the main table anew.
  section.tables[0].keep_area = true;
  section.tables[1].force_data_of = kMain;
  struct Seen {
    int16_t table;
    bool force_data;
    bool main_held;
  };
  std::vector<Seen> seen;
  f.areas.SetForceDataMerge([&](int16_t t) { seen.push_back({t, f.flags.ForceData, f.areas.HasPosition(kMain)}); });
  Input("X");
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1].table, kPairs);
  EXPECT_TRUE(seen[1].force_data) << "the tick of the kept main table";
  EXPECT_TRUE(seen[1].main_held);
  for (int16_t t : {kMain, kPairs, kLate}) ExpectCleared(t);
}

// A table held only for the merge: loaded through the buffer group (inserted when the return lacks it),
// the steps writing into the control record, no write and no stamp of its own.
TEST_F(FrameTest, AHeldTableLetsItsStepsWriteElsewhere) {
  SectionTable held;
  held.table = kLate;
  held.force_data_tick = 174;
  held.load = TableLoad::kExistingRow;
  held.steps_into = kControlTable;
  held.written = false;
  held.groups = {{Always(), {Flag(0, 78, kNoMark)}}};
  section.start_tables.clear();
  section.lock_tick = 0;
  section.tables = {held};
  // The group load of an existing row works in state 2, so starting from 1 lets the check below
  // see whether the earlier state comes back.
  f.sections.buffer_state = 1;
  Input("x");
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  EXPECT_EQ(f.sections.calls, (std::vector<std::string>{"group 302 missing", "insert 302", "snapshot 302", "discard"}));
  EXPECT_EQ(Control(78), "X");
  EXPECT_EQ(f.sections.buffer_state, 1) << "the buffer state is given back";
  ExpectCleared(kLate);

  f.sections.ResetLog();
  // The control record is still the one from the first run, so the blank input has to take the X
  // away again.
  Input(" ");
  ASSERT_TRUE(RunBusinessSection(section, f.context));
  EXPECT_EQ(f.sections.calls, (std::vector<std::string>{"group 302", "snapshot 302", "discard"}));
  EXPECT_EQ(Control(78), " ");
}

// Rows of a multi-row table under the main table: file 290's key is the return, the parent's code, the
// table's code and a four-digit movement number.
class NewRowTest : public ::testing::Test {
 protected:
  static constexpr int16_t kRows = 290;
  static records::DefinitionSet Set() {
    using testing::Field;
    records::DefinitionSet set = testing::SectionSet740({testing::SectionTableDef(
        kMain, 100, testing::FieldVector(7, {Field(1, 1, 4, 0, 60), Field(7, 6, 2, 0, 38)}))});
    // A key reads return, parent, table, movement: 0012 015 290 0001 is row 1 of return 0012 under
    // table 15.
    set.files.push_back(testing::File(kRows, "RIGHE", 100, {testing::Key(1, {{2, 4}, {6, 3}, {9, 3}, {12, 4}})}));
    records::TableDef rows = testing::SectionTableDef(
        kRows, 60, testing::FieldVector(3, {Field(1, 1, 4, 0, 40), Field(2, 6, 2, 0, 80), Field(3, 1, 1, 0, 90)}));
    rows.file = kRows;
    rows.padre = kMain;
    rows.def = 6;
    set.tables.push_back(rows);
    return set;
  }
  NewRowTest() : f(Set(), testing::SectionSetTco({{kInput, 40}})) {
    SectionTable row;
    row.table = kRows;
    row.load = TableLoad::kNewRow;
    row.companion = kMain;
    // Given to the parent only when it is inserted along with a row; the row's own status, 1 at
    // position 80, goes with each row written.
    row.companion_status = StatusOnWrite{38, 2, 7};
    row.status = StatusOnWrite{80, 1, kNoMark};
    row.presence = 692;
    row.income = false;
    row.declaration_type = "TIPODICH_IRAP";
    row.stamp_transfer_time = false;
    row.groups = {{Always(), {Text(2, 4, 40, kNoMark)}}};
    section.name = "ROWS";
    section.input_table = kInput;
    section.main_table = kMain;
    section.lock_tick = 44;
    section.locked_code = 15;
    section.start_tables = {kMain};
    section.tables = {row};
  }
  bool Run(const std::string& code) {
    std::string record(40, ' ');
    record.replace(1, code.size(), code);
    f.LoadInput(kInput, record);
    f.sections.ResetLog();
    return RunBusinessSection(section, f.context);
  }
  // Gives the row's text as stored, position 40 being character 20, or an empty string when there
  // is no row with that number.
  std::string Row(const std::string& movement) {
    const std::string stored = f.sections.Stored(kRows, "0012015290" + movement);
    return stored.empty() ? stored : stored.substr(20, 4);
  }

  std::string Control(int position) { return f.areas.Buffer(kControlTable).CampoString(position, 1); }
  void ExpectCleared(int16_t t) {
    EXPECT_EQ(f.areas.GetLenBuffer(t), 0) << t;
    EXPECT_FALSE(f.areas.HasPosition(t)) << t;
  }

  testing::SectionFixture f;
  BusinessSection section;
};

TEST_F(NewRowTest, EveryRecordAddsARowWithTheNextNumberAndTheFirstCreatesTheParent) {
  // A new row is loaded in state 1, so 2 shows whether the frame gives the earlier state back.
  f.sections.buffer_state = 2;
  ASSERT_TRUE(Run("AAAA"));
  // The row is numbered and loaded before the parent is stored, but the inserts go parent first;
  // the row then goes in through the group under locked numbering.
  EXPECT_EQ(f.sections.calls,
            (std::vector<std::string>{"read 015 new", "number 290 0001", "group 290 new", "snapshot 290", "insert 015",
                                      "numbered group", "insert 290", "type TIPODICH_IRAP", "filled", "discard"}));
  EXPECT_EQ(f.sections.buffer_state, 2) << "the buffer state is given back";
  for (int16_t t : {kMain, kRows}) ExpectCleared(t);
  EXPECT_EQ(f.Archived(kMain).CampoInteger(38), 2) << "the parent's status";
  EXPECT_EQ(Control(692), "X");
  EXPECT_EQ(Control(2104), "X");
  EXPECT_EQ(Control(2030), " ") << "not an income section";

  // A row typed by the user between the runs: numbering goes on after the highest row.
  f.areas.SetCurrentTable(kMain);
  f.sections.ReadTableRecord(kMain);
  f.areas.SetCurrentTable(kRows);
  f.areas.SetMovementNumber(kRows, 7);
  f.areas.NewRecord(kRows);
  f.areas.Buffer(kRows).SetCampoString(40, 4, false, "USER");
  f.sections.WriteNewRecord(kRows);
  f.areas.ClearArea(kRows);
  f.areas.ClearArea(kMain);

  // Row 7 is now the highest, so the next is 8; the gap from 2 to 6 is not filled.
  ASSERT_TRUE(Run("BBBB"));
  EXPECT_EQ(f.sections.calls,
            (std::vector<std::string>{"read 015", "number 290 0008", "group 290 new", "snapshot 290", "numbered group",
                                      "insert 290", "type TIPODICH_IRAP", "filled", "discard"}))
      << "the parent exists: only the row is inserted";
  EXPECT_EQ(Row("0001"), "AAAA");
  EXPECT_EQ(Row("0007"), "USER");
  EXPECT_EQ(Row("0008"), "BBBB");
  EXPECT_EQ(f.sections.marks.size(), 0u) << "the row marks nothing of its own";
  f.areas.ClearArea(kRows);
  f.areas.SetCurrentTable(kRows);
  f.areas.LoadRecord(kRows, f.sections.Stored(kRows, "00120152900008"));
  EXPECT_EQ(f.areas.Buffer(kRows).CampoInteger(80), 1) << "a transferred row carries its status";
}

TEST_F(NewRowTest, ARowWithNothingToWriteAndALockedParentAddNothing) {
  // The row's status cannot make it count as changed, because it is set only after the frame has
  // asked whether the area changed.
  ASSERT_TRUE(Run(""));
  EXPECT_EQ(Row("0001"), "") << "an unchanged new row is not inserted";
  EXPECT_EQ(f.sections.Writes(), 0) << "nor its parent";

  f.Seed(kMain, [](records::ClsRs& rs) { rs.SetCampoString(44, 1, false, "X"); });
  EXPECT_FALSE(Run("CCCC"));
  EXPECT_EQ(f.flags.SectionReportCode, 15);
  EXPECT_EQ(f.sections.calls, (std::vector<std::string>{"read 015"}));
  EXPECT_EQ(Row("0001"), "");
}

// The return's first row of a multi-row table: read when its step begins, or made with the next free
// number when the return has none; the insert steps run on a new row only.
class FirstRowTest : public NewRowTest {
 protected:
  // Keeps the base's main table as start table but drops the lock and the companion, so the frame
  // reads the main record and does not insert it.
  FirstRowTest() {
    SectionTable row;
    row.table = kRows;
    row.load = TableLoad::kFirstRow;
    row.presence = 708;
    row.groups = {{Always(), {Text(2, 4, 40, kNoMark)}}};
    row.on_insert = {SetInteger(80, 5, kNoMark)};
    section.lock_tick = 0;
    section.tables = {row};
  }
  int16_t Status(const std::string& movement) {
    f.areas.ClearArea(kRows);
    f.areas.SetCurrentTable(kRows);
    f.areas.LoadRecord(kRows, f.sections.Stored(kRows, "0012015290" + movement));
    const int16_t status = f.areas.Buffer(kRows).CampoInteger(80);
    f.areas.ClearArea(kRows);
    return status;
  }
};

TEST_F(FirstRowTest, TheFirstRowIsMadeOnceAndThenUpdated) {
  ASSERT_TRUE(Run("AAAA"));
  // No numbered group precedes the insert: a first row takes the keyed write even when it is new.
  EXPECT_EQ(f.sections.calls,
            (std::vector<std::string>{"read 015 new", "first row 290 new", "number 290 0001", "snapshot 290",
                                      "insert 290", "type TIPODICH", "filled", "stamp", "discard"}));
  EXPECT_EQ(Row("0001"), "AAAA");
  EXPECT_EQ(Status("0001"), 5) << "the insert steps on the new row";
  EXPECT_EQ(Control(708), "X");
  ExpectCleared(kRows);

  // The first run stored the row without a main record; this gives the return one, which the
  // second run then reads.
  f.Seed(kMain, [](records::ClsRs&) {});
  ASSERT_TRUE(Run("BBBB"));
  EXPECT_EQ(f.sections.calls, (std::vector<std::string>{"read 015", "first row 290 0001", "snapshot 290", "update 290",
                                                        "type TIPODICH", "filled", "stamp", "discard"}));
  EXPECT_EQ(Row("0001"), "BBBB");
  EXPECT_EQ(Row("0002"), "") << "no second row";
}

TEST_F(FirstRowTest, TheLowestRowOfTheReturnIsTheFirst) {
  f.Seed(kMain, [](records::ClsRs&) {});
  // Stored highest first, so that the lowest number and not the order of arrival decides which row
  // is the first.
  for (long number : {9, 4}) {
    f.areas.SetCurrentTable(kMain);
    f.sections.ReadTableRecord(kMain);
    f.areas.SetCurrentTable(kRows);
    f.areas.SetMovementNumber(kRows, number);
    f.areas.NewRecord(kRows);
    f.areas.Buffer(kRows).SetCampoString(40, 4, false, "USER");
    // Differs from the 5 of the insert steps, so running those on an existing row would show.
    f.areas.Buffer(kRows).SetCampoInteger(80, 1);
    f.sections.WriteNewRecord(kRows);
    f.areas.ClearArea(kRows);
    f.areas.ClearArea(kMain);
  }
  ASSERT_TRUE(Run("CCCC"));
  EXPECT_EQ(Row("0004"), "CCCC");
  EXPECT_EQ(Status("0004"), 1) << "an existing row gets no insert steps";
  EXPECT_EQ(Row("0009"), "USER");
}

}  // namespace
}  // namespace xfr::sections
