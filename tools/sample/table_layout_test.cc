/*
 * Checks how the text of a field-layout source becomes a TableLayout, and which messages a
 * malformed source gives. Most cases build the text in memory from kHeader plus field rows and
 * call ParseTableLayout. One test goes through LoadTableLayout to read a source from the
 * repository's data folder, so it needs that folder to be present.
 */
#include "sample/table_layout.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace xfr::sample {
namespace {

const char* kHeader = "IP\tNAME\tTYPE\tLEN\tDEC\tPOS\tDESCRIPTION\n";

TEST(TableLayoutTest, ReadsKindsPositionsAndRecordLength) {
  // The source also shows what is tolerated: a comment and a blank line before the header, and
  // rows with six cells or an empty seventh.
  std::string text = std::string("# Table 899: a test\n\n") + kHeader +
                     "1\tCodFis\ttext\t16\t0\t0\tfiscal code\n"
                     "2\tTick\tflag\t1\t0\t32\n"
                     "3\tFILLER\tfiller\t3\t0\t34\t\n"
                     "4\tEmpty\ttext\t0\t0\t40\tzero length\n"
                     "5\tAmount\tdigits\t10\t2\t40\tamount\n"
                     "6\tCode\tcoded-text\t1\t0\t60\tcoded\n"
                     "7\tOld\t2\t4\t0\t62\tnumeric type code\n";
  TableLayout layout;
  Status s = ParseTableLayout(text, "899.tsv", 899, &layout);
  ASSERT_TRUE(s.ok()) << s.message();
  // The lengths add up in characters: 16 + 1 + 3 + 0 + 10 + 1 + 4 = 35.
  EXPECT_EQ(layout.record_length, 35);
  ASSERT_EQ(layout.fields.size(), 7u);
  EXPECT_EQ(layout.fields[1].kind, FieldKind::kFlag);
  EXPECT_EQ(layout.fields[2].kind, FieldKind::kFiller);
  EXPECT_EQ(layout.fields[4].decimals, 2);
  EXPECT_EQ(layout.fields[5].kind, FieldKind::kText);
  EXPECT_EQ(layout.fields[6].kind, FieldKind::kDigits);
  // The zero-length field shares position 40 but is never the field found there.
  ASSERT_NE(layout.FieldAt(40), nullptr);
  EXPECT_EQ(layout.FieldAt(40)->name, "Amount");
  // Position 42 lies inside Amount, which starts at 40; only the start of a field finds it.
  EXPECT_EQ(layout.FieldAt(42), nullptr);
}

TEST(TableLayoutTest, ErrorsNameTheLine) {
  // In the first case field A has 2 characters, which take 4 position units from 0, so B must
  // start at 4 and not at 6.
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"1\tA\ttext\t2\t0\t0\n2\tB\ttext\t2\t0\t6\n", "899.tsv line 3: POS 6 leaves a gap or overlap (expected 4)"},
      {"1\tA\tbinary\t2\t0\t0\n", "899.tsv line 2: unknown TYPE 'binary'"},
      {"1\tA\ttext\t300\t0\t0\n", "899.tsv line 2: LEN '300' is not a length from 0 to 255"},
      {"1\tA\ttext\t2\n", "899.tsv line 2: six or seven TAB-separated cells expected"},
      {"", "899.tsv: no fields"},
  };
  for (const Case& c : cases) {
    TableLayout layout;
    Status s = ParseTableLayout(kHeader + c.body, "899.tsv", 899, &layout);
    EXPECT_EQ(s.message(), c.message) << c.body;
  }
  TableLayout layout;
  EXPECT_EQ(ParseTableLayout("ID\tNAME\n", "899.tsv", 899, &layout).message(),
            "899.tsv line 1: header row IP NAME TYPE LEN DEC POS DESCRIPTION expected");
}

TEST(TableLayoutTest, LoadsTheSourceOfATableNumberedBelowOneHundred) {
  TableLayout layout;
  Status s = LoadTableLayout(testing::SourceDir() + "/data/definitions/740", 1, &layout);
  ASSERT_TRUE(s.ok()) << s.message();  // 001.tsv
  EXPECT_GT(layout.record_length, 0);
}

}  // namespace
}  // namespace xfr::sample
