#include "records/record_keys.h"

#include <gtest/gtest.h>

#include "support/records_fixture.h"

namespace xfr::records {
namespace {

class KeysTest : public testing::LoadedRecordsTest {
 protected:
  void SetUp() override {
    LoadedRecordsTest::SetUp();
    areas_.SetKeyPadre(1, "0012");  // the return's key in its root table
  }
};

TEST_F(KeysTest, SectionTableWithCustomAndMovementParts) {
  areas_.SetCurrentTable(35);
  EXPECT_EQ(ParentKey(areas_), "0012");
  EXPECT_EQ(BaseKey(areas_), "0012035");
  EXPECT_EQ(areas_.GetKeyPadre(35), "0012");
  EXPECT_EQ(areas_.GetKeyCustom(35), "035");
  areas_.SetKeyMov(35, "0001");
  std::string key = TableKey(areas_, 1);
  EXPECT_EQ(key, "00120350001");
  EXPECT_EQ(KeyPrefix(areas_, key), "0012035");
  EXPECT_EQ(MovementPart(areas_, key), "0001");
  EXPECT_EQ(MovementSegment(defs_, 35), std::make_pair(3, 4));
  EXPECT_EQ(TableKey(areas_, 2), "");
}

TEST_F(KeysTest, CustomPartFromTableNumberOrIdRacc) {
  struct Case {
    int16_t table;
    const char* key;
  } cases[] = {
      {12, "0012D012"},  // file 141: "D" before the table code
      {11, "0012DABC"},  // file 141 with ID_RACC
      {40, "0012RX1"},   // ID_RACC
      {44, "0012044"},   // ID_RACC present but empty
      {48, "0012048"},
  };
  for (const Case& c : cases) {
    areas_.SetCurrentTable(c.table);
    EXPECT_EQ(TableKey(areas_, 1), c.key) << c.table;
  }
}

TEST_F(KeysTest, KeysOfSpecialFiles) {
  areas_.SetCurrentTable(1);  // file 1: the return's key, for every key number
  EXPECT_EQ(TableKey(areas_, 1), "0012");
  EXPECT_EQ(TableKey(areas_, 2), "0012");
  areas_.SetCurrentTable(19);  // file 18: the table code
  EXPECT_EQ(TableKey(areas_, 1), "019");
}

TEST_F(KeysTest, ParentKeyCarriesTheParentsCustomAndMovementParts) {
  // 801 has no parent: its key part stays as it was set.
  areas_.SetCurrentTable(801);
  EXPECT_EQ(ParentKey(areas_), "");
  areas_.SetKeyPadre(801, "KEEP");
  EXPECT_EQ(BaseKey(areas_), "KEEP");
}

TEST_F(KeysTest, KeyFromRecordTakesTheSegmentsOfTheRecord) {
  areas_.SetCurrentTable(35);
  std::string record = "I0012035000" + std::string(49, ' ');
  record[11] = '9';
  record.replace(19, 6, "ABCDEF");
  areas_.LoadRecord(35, record);
  EXPECT_EQ(KeyFromRecord(areas_, 1), "00120350009");
  EXPECT_EQ(KeyFromRecord(areas_, 2), "ABCDEF");
  EXPECT_EQ(KeyFromRecord(areas_, 3), "");
}

}  // namespace
}  // namespace xfr::records
