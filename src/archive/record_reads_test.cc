// The keyed reads of the record model over the archive fixture.

#include "archive/record_reads.h"

#include <gtest/gtest.h>

#include "support/archive_fixture.h"
#include "records/record_keys.h"

namespace xfr::archive {
namespace {

using testing::ArchiveFixture;

std::string Section(const std::string& key, const std::string& text = "") {
  std::string record = key + std::string(8, '\0') + text;
  record.resize(30, ' ');
  return record;
}

class RecordReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string root = "0001Rossi";
    root.resize(60, ' ');
    ASSERT_EQ(f.Insert(1, root), 0);
    ASSERT_EQ(f.Insert(35, Section("00010350001", "first")), 0);
    ASSERT_EQ(f.Insert(35, Section("00010350002", "second")), 0);
    ASSERT_EQ(f.Insert(35, Section("00030350001", "other")), 0);
    for (int16_t t : {1, 35, 40, 88}) f.areas->ClearArea(t);
    f.areas->SetKeyPadre(1, "0001");
  }
  // Table t of return `number` made current with a clean area.
  void Select(int16_t t, const std::string& number, const std::string& movement = "") {
    f.areas->SetKeyPadre(1, number);
    f.areas->SetCurrentTable(t);
    f.areas->ClearArea(t);
    f.areas->SetKeyMov(t, movement);
  }
  ArchiveFixture f;
};

TEST_F(RecordReadsTest, ReadTableRecordReadsByKeyOrPreparesANewRecord) {
  int16_t result = -1;
  Select(35, "0001", "0002");
  ReadTableRecord(*f.ops, 1, result);
  EXPECT_EQ(result, kRecordRead);
  EXPECT_TRUE(f.areas->HasPosition(35));
  EXPECT_EQ(f.areas->GetRecord(35).substr(19, 6), "second");
  // An area that holds an archive record is not read again.
  f.areas->SetKeyMov(35, "0009");
  ReadTableRecord(*f.ops, 1, result);
  EXPECT_EQ(result, kRecordRead);
  EXPECT_EQ(f.areas->GetRecord(35).substr(19, 6), "second");
  // A key the archive lacks gives a new record with its key.
  Select(35, "0001", "0009");
  ReadTableRecord(*f.ops, 1, result);
  EXPECT_EQ(result, kRecordNew);
  EXPECT_FALSE(f.areas->HasPosition(35));
  EXPECT_EQ(f.areas->GetRecord(35).substr(0, 11), "00010350009");
  EXPECT_FALSE(f.areas->IsChanged(35));
  // The key of another table of the same file is another key: table 40 has no records.
  Select(40, "0001", "0001");
  ReadTableRecord(*f.ops, 1, result);
  EXPECT_EQ(result, kRecordNew);
  EXPECT_EQ(f.areas->GetRecord(40).substr(0, 11), "00010400001");
}

TEST_F(RecordReadsTest, ReadByPrefixTakesTheFirstMovementOfTheParentOnly) {
  int16_t result = -1;
  Select(35, "0001");
  ReadTableRecordByPrefix(*f.ops, 1, result);
  EXPECT_EQ(result, kRecordRead);
  EXPECT_EQ(f.areas->GetRecord(35).substr(19, 5), "first");
  // Return 0002 has none; the next key belongs to return 0003 and is not taken.
  Select(35, "0002");
  ReadTableRecordByPrefix(*f.ops, 1, result);
  EXPECT_EQ(result, kRecordNew);
  EXPECT_EQ(f.areas->GetRecord(35).substr(0, 7), "0002035");
}

TEST_F(RecordReadsTest, LoadTableRecordOpensAndClosesTheFileItNeedsAndRestoresTheTable) {
  f.ops->CloseAllFiles();
  f.areas->SetCurrentTable(1);
  f.areas->SetKeyPadre(1, "0001");
  f.areas->SetKeyMov(35, "0001");
  LoadTableRecord(*f.ops, 35);
  EXPECT_EQ(f.areas->current_table(), 1);
  EXPECT_TRUE(f.areas->HasPosition(35));
  EXPECT_EQ(f.areas->GetRecord(35).substr(19, 5), "first");
  EXPECT_TRUE(f.ops->PositionBlock(35).empty());
  f.areas->ClearArea(35);
  f.areas->SetKeyMov(35, "0005");
  LoadTableRecord(*f.ops, 35);
  EXPECT_FALSE(f.areas->HasPosition(35));
  EXPECT_EQ(f.areas->GetRecord(35).substr(0, 11), "00010350005");
}

TEST_F(RecordReadsTest, BufferGroupStatesBuildReadAndInsert) {
  // State 1: new records, nothing read.
  f.areas->SetKeyPadre(1, "0001");
  f.areas->SetKeyMov(35, "0001");
  LoadBufferGroup(*f.ops, kBufferNew, {35, 88, 0, 1}, DefaultGroupInsert(*f.ops, kBufferNew));
  EXPECT_EQ(f.areas->current_table(), 88);
  EXPECT_FALSE(f.areas->HasPosition(35));
  EXPECT_EQ(f.areas->GetRecord(35).substr(0, 11), "00010350001");

  // State 2: 88 of return 0001 is missing and is inserted at once; 1 is read.
  for (int16_t t : {1, 35, 88}) f.areas->ClearArea(t);
  f.areas->SetKeyPadre(1, "0001");
  LoadBufferGroup(*f.ops, kBufferExisting, {88, 1}, DefaultGroupInsert(*f.ops, kBufferExisting));
  EXPECT_TRUE(f.areas->HasPosition(88));
  EXPECT_TRUE(f.areas->HasPosition(1));
  EXPECT_EQ(f.areas->GetRecord(1).substr(4, 5), "Rossi");
  f.areas->SetCurrentTable(88);
  std::string position, key = "0001", found;
  EXPECT_EQ(f.ops->GetEqual(position, 1, key, found), 0);

  // State 4: nothing is written.
  f.areas->ClearArea(35);
  f.areas->SetKeyPadre(1, "0002");
  f.areas->SetKeyMov(35, "0001");
  LoadBufferGroup(*f.ops, kBufferReadOnly, {35}, DefaultGroupInsert(*f.ops, kBufferReadOnly));
  EXPECT_FALSE(f.areas->HasPosition(35));
  f.areas->SetCurrentTable(35);
  key = "00020350001";
  EXPECT_EQ(f.ops->GetEqual(position, 1, key, found), archive_db::kStatusKeyNotFound);

  LoadBufferGroup(*f.ops, 3, {35}, nullptr);
  EXPECT_EQ(f.Count(90043), 1);
}

TEST_F(RecordReadsTest, MovementGroupReadsTheFirstMovementOfTheParent) {
  f.areas->SetKeyPadre(1, "0001");
  f.areas->SetKeyMov(35, "");
  std::vector<int16_t> inserted;
  LoadBufferGroup(*f.ops, kBufferExisting, {35}, [&](int16_t t) { inserted.push_back(t); });
  EXPECT_TRUE(inserted.empty());
  EXPECT_TRUE(f.areas->HasPosition(35));
  EXPECT_EQ(f.areas->GetRecord(35).substr(19, 5), "first");
}

}  // namespace
}  // namespace xfr::archive
