/*
 * Tests the record writer against the archive fixture, with a pre-write routine that logs each
 * table and marks table 35. A typical test sets the buffer state, builds a record in an area,
 * writes it, and then checks the log, the area's marks and the stored record. The helpers and the
 * writer share the form state and the areas, so the order of calls matters: Stored reads through
 * the same areas and replaces what they hold.
 */
#include "archive/record_write.h"

#include <gtest/gtest.h>

#include "support/archive_fixture.h"
#include "records/record_keys.h"

namespace xfr::archive {
namespace {

// The placeholder %1 lets a test look for the table number in the shown text.
const char kMessages[] =
    "<Messaggi><Messaggio Id=\"90001\" Btns=\"48\">[90001] %1</Messaggio>"
    "<Messaggio Id=\"90004\" Btns=\"48\">[90004] %1</Messaggio>"
    "<Messaggio Id=\"90005\" Btns=\"48\">[90005]</Messaggio>"
    "<Messaggio Id=\"90016\" Btns=\"48\">[90016] %1|%2|%3</Messaggio>"
    "<Messaggio Id=\"90034\" Btns=\"36\">[90034]</Messaggio>"
    "<Messaggio Id=\"90042\" Btns=\"48\">[90042] %1|%2</Messaggio></Messaggi>";

// The writer comes last among the members because it keeps references to earlier ones, and members
// are built in order of declaration.
class RecordWriteTest : public ::testing::Test {
 protected:
  RecordWriteTest()
      : writer(*f.t.env, *f.ops, f.flags, form, [this](int16_t table, records::ClsRs& rs) {
          pre_written.push_back(table);
          // The first argument is twice the character offset: 38 puts the mark at character 19,
          // where the tests look for it.
          if (table == 35) rs.SetCampoString(38, 11, false, "PREWRITTEN");
        }) {
    xfr::testing::WriteFile(f.t.dir / "msg.xml", kMessages);
    f.t.env->catalogue().Load(f.t.dir / "msg.xml");
    host.Load();
  }

  records::TableAreas& areas() { return *f.areas; }
  // Prepares the area of table t of return 0001 (movement `mov` for table 35) as a new record.
  void NewArea(int16_t t, const std::string& mov = "0001") {
    // The key parts are set before NewRecord, which puts them into the record's key.
    areas().SetKeyPadre(kRootTable, "0001");
    areas().SetCurrentTable(t);
    areas().ClearArea(t);
    areas().SetKeyMov(t, mov);
    areas().NewRecord(t);
  }
  // The stored record of table t at key `key`, read straight from the archive.
  std::string Stored(int16_t t, const std::string& key) {
    // Leaves t current and the record read in its area, so unsaved edits there are lost; an empty
    // string means the read failed.
    areas().SetCurrentTable(t);
    std::string copy = key, position, found;
    if (f.ops->GetEqual(position, 1, copy, found) != 0) return "";
    return areas().GetRecord(t);
  }
  void SetGroup(int16_t state, std::initializer_list<const char*> tables) {
    frm.SetBufState(state);
    frm.ClearColTabDb();
    for (const char* t : tables) frm.AddColTabDb(t);
  }

  testing::ArchiveFixture f;
  FrmRidotto host;
  ClsFrm frm{host};
  ClsFrm& form = frm;
  std::vector<int16_t> pre_written;
  RecordWriter writer;
};

// Both writes return before the pre-write routine, so the log stays empty.
TEST_F(RecordWriteTest, StateFourWritesNothingNotEvenThePreWrite) {
  frm.SetBufState(kBufferReadOnly);
  NewArea(35);
  writer.WriteNewRecord();
  writer.WriteExistingRecord();
  EXPECT_TRUE(pre_written.empty());
  EXPECT_FALSE(areas().HasPosition(35));
  EXPECT_EQ(Stored(35, "00010350001"), "");
}

TEST_F(RecordWriteTest, NewRecordIsInsertedAfterThePreWrite) {
  frm.SetBufState(kBufferExisting);
  NewArea(35);
  // The edit sets the change mark, so that its clearing by the write can be seen.
  areas().Buffer(35).SetCampoString(22, 8, false, "X");
  ASSERT_TRUE(areas().IsChanged(35));
  writer.WriteNewRecord();
  EXPECT_EQ(pre_written, std::vector<int16_t>{35});
  EXPECT_TRUE(areas().HasPosition(35));
  EXPECT_FALSE(areas().IsChanged(35));
  EXPECT_EQ(Stored(35, "00010350001").substr(19, 10), "PREWRITTEN");
}

TEST_F(RecordWriteTest, ExistingRecordReadAndChangedIsUpdated) {
  frm.SetBufState(kBufferExisting);
  NewArea(35);
  writer.WriteNewRecord();
  pre_written.clear();
  areas().Buffer(35).SetCampoString(38, 11, false, "CHANGED");  // the pre-write puts its mark back
  // Writes the code the key already has at characters 4 to 6, so the parent check raises no 90001.
  areas().Buffer(35).SetCampoString(8, 3, false, "035");
  // WriteSlice counts from 1, so 16 is character 15 in the substr below.
  areas().WriteSlice(35, 16, 3, "ABC");
  ASSERT_TRUE(areas().IsChanged(35));
  writer.WriteExistingRecord();
  EXPECT_FALSE(areas().IsChanged(35));
  EXPECT_EQ(Stored(35, "00010350001").substr(15, 3), "ABC");
  EXPECT_EQ(f.Count(90001), 0);
}

TEST_F(RecordWriteTest, ExistingRecordWithoutArchiveRecord) {
  frm.SetBufState(kBufferExisting);
  NewArea(88);  // a table the test's pre-write leaves alone
  // Without a position the mark alone decides whether 90005 is shown, so the unchanged case is set
  // up explicitly.
  areas().ClearChanged(88);
  writer.WriteExistingRecord();
  EXPECT_EQ(f.Count(90005), 1) << "an unchanged area without record";
  areas().MarkChanged(88);
  writer.WriteExistingRecord();
  EXPECT_EQ(f.Count(90005), 1) << "a changed one: its failed insert was reported already";
  EXPECT_EQ(Stored(88, "0001"), "");
}

TEST_F(RecordWriteTest, RecordOfAnotherParentIsUpdatedWithAWarning) {
  frm.SetBufState(kBufferExisting);
  areas().SetKeyPadre(kRootTable, "0002");
  areas().SetCurrentTable(35);
  areas().SetKeyMov(35, "0001");
  areas().NewRecord(35);
  writer.WriteNewRecord();
  ASSERT_TRUE(areas().HasPosition(35));
  // The record was stored under 0002, so its key prefix now differs from that of the area's key
  // and 90001 is shown.
  areas().SetKeyPadre(kRootTable, "0001");  // the area now speaks of another return
  writer.WriteExistingRecord();
  EXPECT_EQ(f.Count(90001), 1);
  EXPECT_NE(f.Last(90001).find("35"), std::string::npos);
}

TEST_F(RecordWriteTest, StateTwoGroupWithOneChangedTableWritesBoth) {
  frm.SetBufState(kBufferExisting);
  NewArea(35);
  writer.WriteNewRecord();
  NewArea(88);
  writer.WriteNewRecord();
  pre_written.clear();
  SetGroup(kBufferExisting, {"035", "088"});
  // Only table 88 is edited, yet the log has to show 35 as well.
  areas().Buffer(88).SetCampoString(8, 2, false, "SI");
  writer.WriteBufferGroup();
  EXPECT_EQ(pre_written, (std::vector<int16_t>{35, 88}));
  EXPECT_EQ(Stored(88, "0001").substr(4, 2), "SI");
  EXPECT_EQ(areas().current_table(), 88);

  pre_written.clear();
  writer.WriteBufferGroup();
  EXPECT_TRUE(pre_written.empty()) << "nothing changed, nothing written";
}

TEST_F(RecordWriteTest, StateOneGroupLedByTheRootUpdatesTheRootAndInsertsTheOthers) {
  ASSERT_EQ(f.Insert(kRootTable, std::string("0001ROSSI") + std::string(31, ' ')), 0);
  areas().SetKeyPadre(kRootTable, "0001");
  NewArea(35);
  NewArea(88);
  // Cleared marks show that a leading root gets the group written without any change.
  areas().ClearChanged(35);
  areas().ClearChanged(88);
  areas().ClearChanged(kRootTable);
  SetGroup(kBufferNew, {"001", "035", "088"});
  writer.WriteBufferGroup();
  EXPECT_EQ(pre_written, (std::vector<int16_t>{1, 35, 88}));
  EXPECT_NE(Stored(35, "00010350001"), "");
  EXPECT_NE(Stored(88, "0001"), "");

  pre_written.clear();
  // Without the root in front the same tables need a change mark, and the first group write
  // cleared theirs.
  SetGroup(kBufferNew, {"035", "088"});
  writer.WriteBufferGroup();
  EXPECT_TRUE(pre_written.empty()) << "led by another table and unchanged: nothing";
}

TEST_F(RecordWriteTest, LockedNumberingGivesTheNewRecordTheNextMovement) {
  frm.SetBufState(kBufferExisting);
  NewArea(35, "0007");
  // Stored with locking off, so 0007 is the highest movement; the next record asks for 0001 and
  // gets 7 + 1 = 0008.
  writer.WriteNewRecord();
  frm.SetWriteLockPrg(true);
  NewArea(35, "0001");
  writer.WriteNewRecord();
  areas().SetCurrentTable(35);
  EXPECT_EQ(records::KeyFromRecord(areas(), 1), "00010350008");
  EXPECT_NE(Stored(35, "00010350008"), "");
  EXPECT_TRUE(f.locks.released.count("00010350008")) << "its lock was taken and given back";
}

TEST_F(RecordWriteTest, LockedNumberingLeavesAKeyWithoutMovementAsItIs) {
  frm.SetBufState(kBufferExisting);
  areas().SetKeyPadre(kRootTable, "0005");
  areas().SetCurrentTable(88);
  areas().ClearArea(88);
  areas().NewRecord(88);
  // Key 0005 is now in the file; numbering the whole key would turn the next record's 0001 into
  // 0006.
  writer.WriteNewRecord();
  frm.SetWriteLockPrg(true);
  NewArea(88);
  writer.WriteNewRecord();
  EXPECT_NE(Stored(88, "0001"), "") << "the control record of return 0001 keeps its key";
  EXPECT_EQ(Stored(88, "0006"), "") << "not numbered after the highest key of the file";
}

}  // namespace
}  // namespace xfr::archive
