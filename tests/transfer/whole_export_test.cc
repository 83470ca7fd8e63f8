// The whole export end to end: every file the sample writer makes, carried by the real xfrcont. Each
// record of a carried file gets its report line, a run that follows changes nothing but the stamps, and a
// run killed in the middle is completed by the next to the same archive as an uninterrupted run.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "environment/text.h"
#include "report/transfer_report.h"
#include "run/dispatch.h"
#include "run/input_files.h"
#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// The section files whose transfers are carried (the driver's dispatch table: all of them), with the name
// their lines have in the report.
struct CarriedFile {
  std::string file;
  int table;
  std::string report_name;
};
std::vector<CarriedFile> Carried() {
  std::vector<CarriedFile> carried;
  for (const xfr::InputFile& file : kInputFiles) {
    if (file.table != 801 && HasSectionTransfer(file.table))
      carried.push_back({file.name, file.table, TrimBlanks(SectionColumn(file.section_code))});
  }
  return carried;
}

// A table that a transferred record of the file leaves in its return (the section's main table).
const std::map<std::string, int> kFilledTable = {{"740-D", 110},   {"740-E", 15},   {"740-F", 72},  {"740-G", 44},
                                                 {"740-EC", 31},   {"740-ACC", 30}, {"740-LM", 58}, {"740-RX", 12},
                                                 {"740-IRAP", 40}, {"740-IS", 290}, {"IS-EXP", 40}, {"740-RS", 79},
                                                 {"740-AC1", 48},  {"740-AC2", 49}};

// An input tick: "X" or "x".
bool XFlagOf(const std::string& c) { return c == "X" || c == "x"; }

// A record that the driver skips without a line: an AC record without its codes.
bool SkippedWithoutLine(int table, const std::string& record) {
  if (table == 807) return NullText(Get(record, 76, 16));
  if (table == 808) return NullText(Get(record, 76, 16)) || NullText(Get(record, 108, 16));
  return false;
}

std::vector<std::string> AllFiles() {
  std::vector<std::string> files;
  for (const xfr::InputFile& file : kInputFiles) files.push_back(file.name);
  return files;
}

std::vector<std::pair<std::string, int>> CarriedOfKindZero() {
  std::vector<std::pair<std::string, int>> files;
  for (const CarriedFile& carried : Carried()) files.emplace_back(carried.file, InputLength(carried.table));
  return files;
}

// The section lines of a report as (report name, taxpayer key), each expected to say "transferred", or
// "no return" for a taxpayer the master file does not hold. The quiet run updates the front pages of
// existing returns without a line; the lines of negative IRAP amounts come besides the records' own.
std::vector<std::pair<std::string, std::string>> SectionLines(const std::vector<Outcome>& outcomes,
                                                              const std::map<std::string, int>& numbers) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const Outcome& outcome : outcomes) {
    if (outcome.section == "Frontespizio") continue;
    if (outcome.code == kReportNegativeAmount) {
      EXPECT_EQ(outcome.section, "Quadro IQ") << outcome.message;
      continue;
    }
    EXPECT_EQ(outcome.code, numbers.count(outcome.fiscal) ? 1 : 5)
        << outcome.section << " " << outcome.fiscal << ": " << outcome.message;
    lines.emplace_back(outcome.section, outcome.fiscal);
  }
  return lines;
}

TEST(WholeExport, EveryCarriedFileIsWalkedRecordByRecord) {
  Office office;
  office.WriteSample(40, 41, AllFiles());
  for (const auto& [file, length] : CarriedOfKindZero()) KindZero(office, file, length);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();

  // Every record of a carried file, in the walk order.
  std::vector<std::pair<std::string, std::string>> expected;
  for (const CarriedFile& carried : Carried()) {
    InputFile input = InputFile::Load(office.ExportFile(carried.file), InputLength(carried.table));
    EXPECT_FALSE(input.records.empty()) << carried.file;
    for (const std::string& record : input.records)
      if (!SkippedWithoutLine(carried.table, record)) expected.emplace_back(carried.report_name, TaxpayerKey(record));
  }
  // Every file of the export is carried.
  std::set<std::string> carried_files;
  for (const CarriedFile& carried : Carried()) carried_files.insert(carried.file);
  for (const xfr::InputFile& file : kInputFiles) {
    if (file.table == 801) continue;
    EXPECT_TRUE(carried_files.count(file.name)) << file.name << " is walked";
    EXPECT_TRUE(kFilledTable.count(file.name)) << file.name << " has its table here";
  }
  const std::map<std::string, int> numbers = NumbersByTaxpayer(office);
  EXPECT_EQ(SectionLines(office.Outcomes(), numbers), expected);

  // The figures arrived: an amount of RD, EC, IRAP and IS sections I and II in each return's table.
  const struct {
    const char* file;
    int input_table, source, source_length, table, field;
  } figures[] = {{"740-D", 814, 202, 10, 110, 147},
                 {"740-EC", 810, 112, 12, 31, 11},
                 {"740-IRAP", 805, 100, 10, 40, 16},
                 {"IS-EXP", 819, 76, 6, 40, 241}};
  for (const auto& f : figures) {
    for (const std::string& record : InputFile::Load(office.ExportFile(f.file), InputLength(f.input_table)).records) {
      auto number = numbers.find(TaxpayerKey(record));
      if (number == numbers.end()) continue;
      std::string dump = office.Dump(number->second, {f.table});
      EXPECT_NEAR(Shown(Office::DumpValue(dump, f.table, f.field)), InputNumber(Get(record, f.source, f.source_length)),
                  1e-6)
          << f.file << " " << TaxpayerKey(record);
    }
  }

  // The advance payments' pair of table 152 in the return's one row, numbered 0001 (none of the sample's
  // returns has a row before), unless the record leaves the first pair out.
  int rows_checked = 0;
  for (const std::string& record : InputFile::Load(office.ExportFile("740-ACC"), InputLength(813)).records) {
    auto number = numbers.find(TaxpayerKey(record));
    if (number == numbers.end() || XFlagOf(Get(record, 78, 1))) continue;
    const std::vector<std::string> rows = office.Records(152, number->second);
    ASSERT_EQ(rows.size(), 1u) << TaxpayerKey(record);
    EXPECT_EQ(Get(rows[0], 38, 4), "0001");
    double amount;
    std::memcpy(&amount, rows[0].data() + 562 / 2, sizeof amount);
    EXPECT_NEAR(amount, InputNumber(Get(record, 480, 10)), 1e-6) << TaxpayerKey(record);
    ++rows_checked;
  }
  EXPECT_GT(rows_checked, 0);

  // A run that follows finds everything as it is.
  std::string archive = office.ArchiveContent();
  std::map<int, std::string> marks;
  for (const ReturnRow& row : office.Returns()) {
    int number = std::stoi(row.number);
    if (fs::exists(office.MarkFile(number))) marks[number] = ReadFile(office.MarkFile(number));
  }
  ASSERT_FALSE(marks.empty());
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), archive), "");
  for (const auto& [number, text] : marks)
    EXPECT_EQ(MarkSet(ReadFile(office.MarkFile(number))), MarkSet(text)) << number;
  EXPECT_EQ(SectionLines(office.Outcomes(), numbers), expected);
}

TEST(WholeExport, ARunKilledInTheMiddleIsCompletedByTheNext) {
  KilledRun scenario;
  scenario.runs = 2;
  scenario.files = AllFiles();
  scenario.kind_zero = CarriedOfKindZero();
  for (const CarriedFile& carried : Carried())
    if (kFilledTable.count(carried.file)) scenario.claimed[carried.report_name] = kFilledTable.at(carried.file);
  KillInTheMiddleOfRun(scenario);
}

}  // namespace
}  // namespace xfr::transfer_test
