#include "sections/return/declaration_type.h"

#include <gtest/gtest.h>

#include "records/binary_fields.h"
#include "support/return_fixture.h"

namespace xfr::sections {
namespace {

TEST(RecordDeclarationType, OnlyTheExactKeysRecordTheCurrentType) {
  struct Case {
    const char* key;
    int16_t income, irap;
  };
  for (const Case& c : {Case{"TIPODICH", 3, 7}, Case{"TIPODICH_IRAP", 5, 3}, Case{"TIPODICH ", 5, 7},
                        Case{"tipodich", 5, 7}, Case{"TIPODICH_irap", 5, 7}, Case{"", 5, 7}}) {
    RunFlags flags;
    flags.PendingIncomeType = 5;
    flags.PendingIrapType = 7;
    RecordContext record;
    record.DeclarationKind = 3;
    RecordDeclarationType(flags, record, c.key);
    EXPECT_EQ(flags.PendingIncomeType, c.income) << "'" << c.key << "'";
    EXPECT_EQ(flags.PendingIrapType, c.irap) << "'" << c.key << "'";
  }
}

class EpilogueTest : public ::testing::Test {
 protected:
  records::ClsRs& control() { return f_.areas.Buffer(88); }
  testing::ReturnFixture f_;
};

TEST_F(EpilogueTest, SectionFilledSelectsTheFirstOfThreeChoices) {
  f_.areas.NewRecord(88);
  control().SetCampoString(2376, 1, false, "X");
  control().SetCampoString(2378, 1, false, "X");
  MarkSectionFilled(f_.areas);
  EXPECT_EQ(control().CampoString(2374, 3), "X  ");
  EXPECT_TRUE(control().AreaUpd());
}

TEST_F(EpilogueTest, TransferTimeReadsTheClockOnceForTheDateAndOnceForTheTime) {
  f_.areas.NewRecord(88);
  int reads = 0;
  ReturnClock clock = [&reads] {
    ++reads;
    // The second reading is a second later: the time comes from it.
    return reads == 1 ? platform::LocalTime{2022, 3, 5, 9, 7, 3} : platform::LocalTime{2022, 3, 5, 9, 7, 4};
  };
  StampTransferTime(f_.areas, clock);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(control().CampoString(kPosTransferDate, 8, true), "05032022");
  EXPECT_EQ(control().CampoString(kPosTransferTime, 6, true), "090704");
}

struct TypesCase {
  int16_t stored_income, stored_irap, stored_summary;
  int16_t pending_income, pending_irap;
  int16_t income, irap, summary;
  bool written;
};

class ApplyTypes : public EpilogueTest, public ::testing::WithParamInterface<TypesCase> {};

TEST_P(ApplyTypes, WritesPendingTypesAndTheirSummary) {
  const TypesCase& c = GetParam();
  records::ClsRs& root = f_.areas.Buffer(1);
  f_.areas.SetCurrentTable(1);
  f_.areas.NewRecord(1);
  root.SetCampoComboInteger(kFieldIncomeType, kPosIncomeType, c.stored_income);
  root.SetCampoComboInteger(kFieldIrapType, kPosIrapType, c.stored_irap);
  root.SetCampoInteger(kPosTypeSummary, c.stored_summary);
  f_.archive.Store(1, f_.areas.GetRecord(1));
  f_.areas.ClearArea(1);
  f_.areas.LoadRecord(1, std::string(1000, 'Z'));  // whatever the area held is not used

  f_.flags.PendingIncomeType = c.pending_income;
  f_.flags.PendingIrapType = c.pending_irap;
  f_.areas.SetCurrentTable(35);
  ApplyDeclarationTypes(f_.areas, f_.archive, f_.flags);

  EXPECT_EQ(f_.areas.current_table(), 35);
  EXPECT_EQ(f_.flags.PendingIncomeType, 0);
  EXPECT_EQ(f_.flags.PendingIrapType, 0);
  EXPECT_EQ(f_.archive.writes, c.written ? std::vector<std::string>{"U001"} : std::vector<std::string>{});
  const std::string stored = f_.archive.Find(1, "0012").value();
  EXPECT_EQ(records::DecodeInt16(stored.substr(kPosIncomeType / 2, 2)), c.income);
  EXPECT_EQ(records::DecodeInt16(stored.substr(kPosIrapType / 2, 2)), c.irap);
  EXPECT_EQ(records::DecodeInt16(stored.substr(kPosTypeSummary / 2, 2)), c.summary);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyTypes,
    ::testing::Values(
        // An IRAP transfer on a return of income type 1 without IRAP type.
        TypesCase{1, 0, 0, 0, 1, 1, 1, 2, true},
        // An income type alone gives 0; already so: nothing to write.
        TypesCase{1, 0, 0, 0, 0, 1, 0, 0, false},
        // An IRAP type without income type gives 1.
        TypesCase{0, 2, 0, 0, 2, 0, 2, 1, true},
        // An income section replaces the income type and leaves the IRAP type (preloaded by the driver).
        TypesCase{3, 4, 2, 1, 4, 1, 4, 2, true},
        // A stale summary is recomputed even when no section recorded a type.
        TypesCase{1, 0, 2, 0, 0, 1, 0, 0, true}));

}  // namespace
}  // namespace xfr::sections
