// The rows of the obligatory RS data ("740-RS", table 818) in a real archive: one row of table 079 under
// the return's 035 per record, built by hand at the record's positions and read back from the archive.

#include <gtest/gtest.h>

#include "records/binary_fields.h"
#include "sections/business/quadro_re.h"
#include "sections/return/quadro_lm.h"
#include "support/archived_sections.h"

namespace xfr::sections {
namespace {

using testing::At;

class QuadroRsTest : public ::testing::Test {
 protected:
  // The code goes to index 38 and the amount to index 54 of a blank record, which leaves 16
  // characters for the code. A shorter code is thus followed by blanks, as the 16 characters read
  // back from the row show.
  void Transfer(const std::string& code, const std::string& amount) {
    std::string input(200, ' ');
    input.replace(76 / 2, code.size(), code);
    input.replace(108 / 2, amount.size(), amount);
    s.Run(kRsInputTable, input, QUADRORS);
  }
  std::string Control(int position, int length = 1) {
    return s.f.areas.Buffer(kControlTable).CampoString(position, length);
  }
  static double Amount(const std::string& row) { return records::DecodeDouble(At(row, 76, 8)); }

  testing::ArchivedSections s;
};

TEST_F(QuadroRsTest, EachRecordAddsItsRowAndTheFirstBringsSectionRs) {
  Transfer("RS100001", "      1500");
  Transfer("RS107002", "       -20");
  std::vector<std::string> rows = s.Rows(kRsRowTable);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(At(rows[0], 44, 16), "RS100001        ");
  EXPECT_EQ(Amount(rows[0]), 1500);
  EXPECT_EQ(At(rows[1], 44, 16), "RS107002        ");
  EXPECT_EQ(Amount(rows[1]), -20);
  for (const std::string& row : rows) {
    // The ten characters end in 035 and 079, the numbers of the section's table and of the row's
    // own table, which ties the row to its parent.
    EXPECT_EQ(At(row, 24, 10), "0012035079") << "under the return's section RS";
    EXPECT_EQ(records::DecodeInt16(At(row, 92, 2)), 1) << "a row written by a transfer";
  }
  EXPECT_EQ(s.Rows(kRsTable).size(), 1u) << "the return's 035 is inserted once, with the first row";
  for (int position : {698, 2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
  EXPECT_EQ(Control(572, 8), "05032022");
  EXPECT_EQ(s.f.flags.PendingIncomeType, 1);
  EXPECT_FALSE(s.f.flags.RowRefused);
}

TEST_F(QuadroRsTest, TwoEqualRecordsOfOneReturnAreBothKept) {
  Transfer("RS101001", "       300");
  Transfer("RS101001", "       300");
  std::vector<std::string> rows = s.Rows(kRsRowTable);
  ASSERT_EQ(rows.size(), 2u) << "key 1 of table 079 admits duplicates";
  // The whole records are compared, key included, so the second insert was accepted with a key
  // equal to the first.
  EXPECT_EQ(rows[0], rows[1]);
}

TEST_F(QuadroRsTest, AReturnWithSectionRsKeepsItsRecord) {
  // Section RS is stored beforehand with its force-data tick set. Comparing the complete records
  // before and after the transfer catches a change to any field, while the new row must still
  // arrive with its 75.
  s.Store(kRsTable, [](records::ClsRs& rs) { rs.SetCampoString(42, 1, false, "X"); });
  const std::vector<std::string> before = s.Rows(kRsTable);
  Transfer("RS120001", "        75");
  EXPECT_EQ(s.Rows(kRsTable), before);
  ASSERT_EQ(s.Rows(kRsRowTable).size(), 1u);
  EXPECT_EQ(Amount(s.Rows(kRsRowTable)[0]), 75);
}

}  // namespace
}  // namespace xfr::sections
