// Sections LM, RS, RX and AC end to end: the sample export of "740-LM", "740-RS", "740-RX", "740-AC1" and
// "740-AC2" (records edited where a case needs one) carried by the real xfrcont into the archive.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

using testing::ReadFile;

constexpr int kLm = 815, kRx = 817;

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string XFlag(const std::string& c) { return c == "X" || c == "x" ? "X" : " "; }

// An office whose sample export holds the master data and the given section files, all of kind 0, after
// two runs: the first makes the returns, the second fills their sections.
struct TwoRuns {
  TwoRuns(int taxpayers, unsigned seed, const std::vector<int>& tables, const std::vector<std::string>& files) {
    std::vector<std::string> all = {"740-ANA"};
    all.insert(all.end(), files.begin(), files.end());
    office.WriteSample(taxpayers, seed, all);
    for (size_t i = 0; i < files.size(); ++i) {
      KindZero(office, files[i], InputLength(tables[i]));
      input[tables[i]] = InputFile::Load(office.ExportFile(files[i]), InputLength(tables[i]));
    }
    EXPECT_EQ(office.Run(), 0) << office.RunErrors();
    EXPECT_EQ(office.Run(), 0) << office.RunErrors();
    numbers = NumbersByTaxpayer(office);
    outcomes = office.Outcomes();
  }
  // The outcome lines of one section, in file order.
  std::vector<Outcome> Lines(const std::string& section) const {
    std::vector<Outcome> lines;
    for (const Outcome& o : outcomes)
      if (o.section == section) lines.push_back(o);
    return lines;
  }

  Office office;
  std::map<int, InputFile> input;
  std::map<std::string, int> numbers;
  std::vector<Outcome> outcomes;
};

TEST(SectionsLmRx, TheFlatRateRegimeAndTheRxFlagReachTheReturns) {
  TwoRuns r(60, 3, {kLm, kRx}, {"740-LM", "740-RX"});
  const std::vector<std::string>& lm = r.input[kLm].records;
  const std::vector<std::string>& rx = r.input[kRx].records;
  ASSERT_GE(lm.size(), 3u);
  ASSERT_GE(rx.size(), 3u);
  std::vector<Outcome> lm_lines = r.Lines("Quadro LM"), rx_lines = r.Lines("Quadro RX");
  ASSERT_EQ(lm_lines.size(), lm.size());
  ASSERT_EQ(rx_lines.size(), rx.size());

  for (size_t i = 0; i < lm.size(); ++i) {
    const std::string& record = lm[i];
    SCOPED_TRACE("740-LM record " + std::to_string(i + 1) + " " + TaxpayerKey(record));
    if (!r.numbers.count(TaxpayerKey(record))) {
      EXPECT_EQ(lm_lines[i].code, 5);
      continue;
    }
    int number = r.numbers.at(TaxpayerKey(record));
    EXPECT_EQ(lm_lines[i].code, 1) << lm_lines[i].message;
    EXPECT_EQ(lm_lines[i].pf, Number4(number));
    std::string dump = r.office.Dump(number, {58, 160, 35});
    // A new section takes its code; every amount arrives; the RS figures go to table 035.
    EXPECT_EQ(TrimRight(Office::DumpValue(dump, 58, 15)), TrimRight(Get(record, 86, 6)));
    EXPECT_EQ(Office::DumpValue(dump, 58, 9), TrimRight(XFlag(Get(record, 76, 1))));
    const struct {
      int table, field, input;
    } amounts[] = {{58, 16, 1570}, {58, 41, 348}, {58, 100, 824}, {58, 136, 1004},
                   {160, 8, 604},  {160, 40, 784}, {35, 260, 1030}, {35, 331, 1270}};
    for (const auto& a : amounts) {
      EXPECT_NEAR(Shown(Office::DumpValue(dump, a.table, a.field)), InputNumber(Get(record, a.input, 10)), 1e-6)
          << a.table << "." << a.field << " from " << a.input;
    }
    bool marked = false;
    std::string marks = ReadFile(r.office.MarkFile(number));
    for (auto [table, field] : std::initializer_list<std::pair<int, int>>{{58, 16}, {58, 97}, {35, 259}, {35, 328}}) {
      MarkOf(marks, table, field, &marked);
      EXPECT_TRUE(marked) << table << "." << field;
    }
    MarkOf(marks, 160, 8, &marked);
    EXPECT_FALSE(marked) << "table 160 is never marked";
    std::string control = r.office.Record(88, number);
    EXPECT_EQ(Get(control, 720, 1), "X");
    EXPECT_EQ(Get(control, 698, 1), "X");
  }

  for (size_t i = 0; i < rx.size(); ++i) {
    const std::string& record = rx[i];
    SCOPED_TRACE("740-RX record " + std::to_string(i + 1) + " " + TaxpayerKey(record));
    if (!r.numbers.count(TaxpayerKey(record))) continue;
    int number = r.numbers.at(TaxpayerKey(record));
    EXPECT_EQ(rx_lines[i].code, 1) << rx_lines[i].message;
    EXPECT_EQ(Get(r.office.Record(88, number), 78, 1), XFlag(Get(record, 76, 1)));
    std::string rx_table = r.office.Record(12, number);
    ASSERT_FALSE(rx_table.empty()) << "the return got its table 012";
    EXPECT_EQ(Get(rx_table, 42, 2), "  ") << "and nothing was written into it";
  }
}

}  // namespace
}  // namespace xfr::transfer_test
