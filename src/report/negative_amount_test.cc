/*
 * Runs ReportNegativeAmount against a real report file in a temporary folder, with a describer
 * that records each table and field it is asked for. Report() closes the file before reading it,
 * so a test calls it after its last write.
 */
#include "report/negative_amount.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace xfr {
namespace {

class NegativeAmountTest : public ::testing::Test {
 protected:
  NegativeAmountTest() {
    storage_.assign(2 * 100, '\0');
    rs_.Init(&storage_, 100, 805, 10, 0);
    EXPECT_TRUE(report_.Create(dir_ / "IMPOR001.TXT").ok());
    context_.CurrentFiscalCode = "RSSMRA80A01H501U ";
    context_.CurrentDeclarationNumber = 12;
    context_.FiscalYearStart = "01012021";
    context_.FiscalYearEnd = "31122021";
  }
  std::string Report() {
    report_.Close();
    return testing::ReadFile(dir_ / "IMPOR001.TXT");
  }
  testing::TempDir dir_;
  std::string storage_;
  records::ClsRs rs_;
  TransferReport report_;
  RecordContext context_;
  std::vector<std::pair<int16_t, int>> asked_;
  FieldDescriptionSource describe_ = [this](int16_t table, int field) {
    asked_.emplace_back(table, field);
    return std::string("Valore della produzione");
  };
};

TEST_F(NegativeAmountTest, BelowZeroNamesTheFieldOfTheBuffersTable) {
  double amount = -1234.5;
  EXPECT_EQ(ReportNegativeAmount(report_, context_, amount, rs_, 12, describe_), -1234.5);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], (std::pair<int16_t, int>{805, 12}));
  std::string line = Report();
  // Declaration number 12 is padded to four digits.
  EXPECT_EQ(line.substr(0, 8), "| 0012 |");
  // Section "I" becomes "Quadro IQ" padded to 17, and the blank between bars is the X column of a
  // line without a transfer.
  EXPECT_NE(line.find("|RSSMRA80A01H501U |Quadro IQ        | |Campo 'Valore della produzione' negativo."),
            std::string::npos)
      << line;
  EXPECT_EQ(line.size(), 132u);  // 130 and CR LF
}

TEST_F(NegativeAmountTest, ZeroAndAboveWriteNothing) {
  // Zero is the boundary: 0.0 must neither ask for a description nor leave a line.
  for (double value : {0.0, 0.01, 99.0}) {
    double amount = value;
    EXPECT_EQ(ReportNegativeAmount(report_, context_, amount, rs_, 12, describe_), value);
  }
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(Report(), "");
}

}  // namespace
}  // namespace xfr
