// Sections IRAP and IS end to end: the sample export of "740-IRAP", "740-IS" and "IS-EXP" (records edited
// where a case needs one) carried by the real xfrcont into table 040 and the rows of table 290.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "environment/text.h"
#include "records/binary_fields.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

// Each test lets xfrcont carry a generated export and then compares the archive with the same
// input records, matched by taxpayer key and return number. These numbers stand for the input
// files and give their record lengths; the literals 40, 88 and 290 in the tests are tables of the
// archive.
constexpr int kIrap = 805, kIsRows = 816, kIsFigures = 819;
constexpr int kRowLength = 60;  // table 290

// The input files must be of kind 0 before the first run, and the numbers can be read only once
// the runs have made the returns. A failed run is recorded, but the constructor goes on.
struct IrapOffice {
  // The master data and the three files, of kind 0, carried by two runs.
  explicit IrapOffice(unsigned seed) {
    office.WriteSample(40, seed, {"740-ANA", "740-IRAP", "740-IS", "IS-EXP"});
    for (const auto& [file, table] : kFiles) KindZero(office, file, InputLength(table));
    EXPECT_EQ(office.Run(), 0) << office.RunErrors();
    EXPECT_EQ(office.Run(), 0) << office.RunErrors();
    numbers = NumbersByTaxpayer(office);
  }
  // Loads the file anew on each call, so it shows the export as it stands now, edits included. An
  // unknown table gives an empty list.
  std::vector<std::string> Input(int table) const {
    for (const auto& [file, t] : kFiles)
      if (t == table) return InputFile::Load(office.ExportFile(file), InputLength(table)).records;
    return {};
  }
  // The 740-IS records of each return, in file order.
  std::map<int, std::vector<std::string>> IsRecordsByReturn() const {
    // Records of taxpayers without a return are left out, so each list holds just what table 290
    // should hold for that return.
    std::map<int, std::vector<std::string>> by_return;
    for (const std::string& record : Input(kIsRows)) {
      auto number = numbers.find(TaxpayerKey(record));
      if (number != numbers.end()) by_return[number->second].push_back(record);
    }
    return by_return;
  }
  std::vector<Outcome> Lines(const std::string& section) {
    std::vector<Outcome> lines;
    for (const Outcome& o : office.Outcomes())
      if (o.section == section) lines.push_back(o);
    return lines;
  }

  const std::map<std::string, int> kFiles = {{"740-IRAP", kIrap}, {"740-IS", kIsRows}, {"IS-EXP", kIsFigures}};
  Office office;
  std::map<std::string, int> numbers;
};

// Positions advance by two per byte: the integer at 116 fills bytes 58 and 59, the last two of a
// 60-byte row.
int16_t IntegerAt(const std::string& record, int position) {
  return records::DecodeInt16(Get(record, position, 2));
}

// Each transferred row holds its record's code and amount, numbered in file order after `first - 1`.
void ExpectTransferredRows(const std::vector<std::string>& rows, const std::vector<std::string>& records,
                           int first) {
  // Rows and records are paired by index below, so their counts must agree first. A failure leaves
  // this helper only, not the calling test.
  ASSERT_EQ(rows.size(), records.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    // With first = 1 the rows read 0001, 0002 and so on; with first = 51 they start at 0051.
    EXPECT_EQ(Get(rows[i], 44, 4), ZeroPad(first + static_cast<int>(i), 4));
    EXPECT_EQ(Get(rows[i], 52, 16), Get(records[i], 76, 16));
    // The input holds the amount as 12 characters of text, the row as an eight-byte binary double.
    EXPECT_DOUBLE_EQ(records::DecodeDouble(Get(rows[i], 84, 8)), InputNumber(Get(records[i], 108, 12)));
    EXPECT_EQ(IntegerAt(rows[i], 116), 1) << "a transferred row";
  }
}

TEST(SectionsIrapIs, TheFiguresAndRowsReachTheReturnsAndARepeatedRunLeavesTheSameRows) {
  IrapOffice o(5);
  const std::vector<std::string> irap = o.Input(kIrap), figures = o.Input(kIsFigures);
  // Too small a sample would let the loops below pass with little or nothing compared.
  ASSERT_GE(irap.size(), 3u);
  ASSERT_GE(figures.size(), 3u);
  const std::map<int, std::vector<std::string>> rows_of = o.IsRecordsByReturn();
  size_t several = 0;
  for (const auto& [number, records] : rows_of) several += records.size() > 1 ? 1 : 0;
  ASSERT_GE(several, 2u) << "returns with several IS rows";

  for (const std::string& record : irap) {
    auto number = o.numbers.find(TaxpayerKey(record));
    // No return means no section to compare; the code 5 of such a record's line is checked further
    // down.
    if (number == o.numbers.end()) continue;
    SCOPED_TRACE("740-IRAP " + TaxpayerKey(record));
    std::string section = o.office.Record(40, number->second);
    ASSERT_FALSE(section.empty());
    EXPECT_DOUBLE_EQ(records::DecodeDouble(Get(section, 118, 8)), InputNumber(Get(record, 100, 10)));
    EXPECT_EQ(IntegerAt(section, 42), 2);
    EXPECT_EQ(Get(o.office.Record(88, number->second), 692, 1), "X");
  }
  for (const std::string& record : figures) {
    auto number = o.numbers.find(TaxpayerKey(record));
    if (number == o.numbers.end()) continue;
    // The IS-EXP figure lands in the same table 040 record that the IRAP figures fill, so neither
    // file may wipe out what the other brought.
    EXPECT_DOUBLE_EQ(records::DecodeDouble(Get(o.office.Record(40, number->second), 3018, 8)),
                     InputNumber(Get(record, 76, 6)))
        << "IS-EXP " << TaxpayerKey(record);
  }
  for (const auto& [number, records] : rows_of) {
    SCOPED_TRACE("return " + std::to_string(number));
    ExpectTransferredRows(o.office.Records(290, number), records, 1);
  }
  for (const char* section : {"Quadro IQ", "Quadro IS Sez. X", "Quadro IS I/II"}) {
    EXPECT_FALSE(o.Lines(section).empty()) << section;
    for (const Outcome& line : o.Lines(section)) {
      if (line.code == 22) continue;  // a negative IRAP amount, besides its record's own line
      // Code 1 is expected where the taxpayer has a return, code 5 where there is none.
      EXPECT_EQ(line.code, o.numbers.count(line.fiscal) ? 1 : 5) << section << " " << line.fiscal << line.message;
    }
  }

  // The next run removes the transferred rows and writes them again: the same rows, nothing else changed.
  const std::string archive = o.office.ArchiveContent();
  ASSERT_EQ(o.office.Run(), 0) << o.office.RunErrors();
  EXPECT_EQ(Office::FirstDifference(o.office.ArchiveContent(), archive), "");
  for (const auto& [number, records] : rows_of) ExpectTransferredRows(o.office.Records(290, number), records, 1);

  // A row the user typed stays, and the transferred rows follow it.
  const int number = rows_of.begin()->first;
  // The key ends in row number 0050, and only the text at 52 is given, not the 1 at 116 that marks
  // a transferred row. The next run must therefore keep this row and number its own from 0051.
  o.office.Insert(290, number, kRowLength, {{52, "DIGITATA"}}, "040290" "0050");
  ASSERT_EQ(o.office.Run(), 0) << o.office.RunErrors();
  std::vector<std::string> rows = o.office.Records(290, number);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(Get(rows.front(), 44, 4), "0050");
  EXPECT_EQ(Get(rows.front(), 52, 8), "DIGITATA");
  // With the typed row gone, the remaining rows line up with the records by index again.
  rows.erase(rows.begin());
  ExpectTransferredRows(rows, rows_of.begin()->second, 51);
}

TEST(SectionsIrapIs, ALockedIrapSectionRefusesAllThreeAndANegativeAmountIsReported) {
  IrapOffice o(7);
  // A return with IRAP figures and IS rows gets its IRAP section locked by hand.
  const std::map<int, std::vector<std::string>> rows_of = o.IsRecordsByReturn();
  std::set<int> with_irap;
  for (const std::string& record : o.Input(kIrap))
    if (o.numbers.count(TaxpayerKey(record))) with_irap.insert(o.numbers.at(TaxpayerKey(record)));
  int locked = 0;
  // The map runs in ascending order and the loop does not stop, so the highest return number that
  // has both kinds of data is taken; 0 means none was found.
  for (const auto& [number, records] : rows_of)
    if (with_irap.count(number)) locked = number;
  ASSERT_NE(locked, 0);
  o.office.Patch(40, locked, 40, "X");
  // Taken after the lock is set, so the later comparison covers the X itself along with the
  // figures.
  const std::string section_before = o.office.Record(40, locked);
  const std::vector<std::string> rows_before = o.office.Records(290, locked);

  // Another return's IRAP record brings a negative amount at position 80 (field 11 of table 805).
  InputFile irap = InputFile::Load(o.office.ExportFile("740-IRAP"), InputLength(kIrap));
  std::string negative_key;
  for (std::string& record : irap.records) {
    auto number = o.numbers.find(TaxpayerKey(record));
    // The locked return is passed over, because its record would be refused and the negative
    // amount never stored.
    if (number == o.numbers.end() || number->second == locked) continue;
    // Only field 11 is negative among the amounts that are reported.
    for (int position : {120, 200, 460, 520, 540, 560, 580, 600, 620, 640, 680}) Put(record, position, "         1");
    // Position 80 is byte 40, so these ten characters are characters 41-50, the range the expected
    // message names.
    Put(record, 80, "   -150.00");
    negative_key = TaxpayerKey(record);
    break;
  }
  ASSERT_FALSE(negative_key.empty());
  irap.Save(o.office.ExportFile("740-IRAP"));
  ASSERT_EQ(o.office.Run(), 0) << o.office.RunErrors();

  std::vector<Outcome> outcomes = o.office.Outcomes();
  int refused = 0;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const Outcome& line = outcomes[i];
    if (line.pf == Number4(locked)) {
      EXPECT_EQ(line.code, 15) << line.section;
      // Counted because the code 15 check alone would also pass if the locked return had no line
      // at all.
      ++refused;
    }
    if (line.code == 22 && line.fiscal == negative_key) {
      EXPECT_EQ(line.section, "Quadro IQ");
      EXPECT_EQ(line.message, "Campo 'IRAP: importo n.11 (car. 41-50)' negativo.");
      // The record's own line must come right after the code 22 line, so there has to be a next
      // one to look at.
      ASSERT_LT(i + 1, outcomes.size());
      EXPECT_EQ(outcomes[i + 1].fiscal, negative_key) << "the record's own line follows";
      EXPECT_EQ(outcomes[i + 1].code, 1) << "and says the data arrived";
    }
  }
  EXPECT_GE(refused, 2) << "the IRAP record and the IS rows of the locked return";
  // The loop above checks a code 22 line only if it meets one; this count proves that exactly one
  // was written.
  size_t negative_lines = 0;
  for (const Outcome& line : outcomes) negative_lines += line.code == 22 && line.fiscal == negative_key ? 1 : 0;
  EXPECT_EQ(negative_lines, 1u);
  EXPECT_EQ(o.office.Record(40, locked), section_before);
  // A run normally removes the transferred rows before it writes them again, so equality shows
  // that the lock stops the removal as well.
  EXPECT_EQ(o.office.Records(290, locked), rows_before) << "not cleared, nothing added";

  // Input field 11 of table 805 is read back as field 14 of table 040, sign included.
  std::string dump = o.office.Dump(o.numbers.at(negative_key), {40});
  EXPECT_DOUBLE_EQ(Shown(Office::DumpValue(dump, 40, 14)), -150) << "the negative amount is stored";
}

}  // namespace
}  // namespace xfr::transfer_test
