// Sections LM, RS, RX and AC end to end: the sample export of "740-LM", "740-RS", "740-RX", "740-AC1" and
// "740-AC2" (records edited where a case needs one) carried by the real xfrcont into the archive.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <algorithm>
#include <filesystem>

#include <sqlite3.h>

#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

using testing::ReadFile;

// Table numbers of the five sections. They serve as keys of the loaded input files and, through
// InputLength, give the record length of each file.
constexpr int kLm = 815, kRx = 817, kRs = 818, kAc1 = 807, kAc2 = 808;
// Runs parallel to kFiveFiles: the table at an index belongs to the file at the same index.
// TwoRuns and the killed-run test pair them that way, so a change of order in one list needs the
// same change in the other.
const std::vector<int> kFiveTables = {kLm, kRx, kRs, kAc1, kAc2};
const std::vector<std::string> kFiveFiles = {"740-LM", "740-RX", "740-RS", "740-AC1", "740-AC2"};

// Strips spaces only. A field of nothing but spaces becomes empty, which is how the tests below
// recognise a blank code.
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Gives exactly one character: either case of x becomes a capital X, anything else, an empty
// string included, a space.
std::string XFlag(const std::string& c) { return c == "X" || c == "x" ? "X" : " "; }

// Positions count two per byte, so position 76 is byte 38. The eight bytes are copied because a
// double inside a record need not be aligned; the record must reach at least position / 2 + 8
// bytes.
double DoubleAt(const std::string& record, int position) {
  double value = 0;
  std::memcpy(&value, record.data() + position / 2, sizeof value);
  return value;
}

// Reads two bytes, low byte first: position 92 takes bytes 46 and 47, and 01 00 gives 1. The casts
// to unsigned char keep a byte above 127 from spreading its sign over the other half.
int16_t IntegerAt(const std::string& record, int position) {
  return static_cast<int16_t>(static_cast<unsigned char>(record[static_cast<size_t>(position / 2)]) |
                              static_cast<unsigned char>(record[static_cast<size_t>(position / 2 + 1)]) << 8);
}

using Edit = std::function<void(std::map<int, InputFile>&)>;

// An office whose sample export holds the master data and the given section files, all of kind 0 (and
// edited where a case needs it), after two runs: the first makes the returns, the second fills their
// sections.
struct TwoRuns {
  // The entries of tables and files pair up by index. The order matters: the files are written,
  // set to kind 0 and loaded, then edited and saved, and only then do the two runs read them.
  TwoRuns(int taxpayers, unsigned seed, const std::vector<int>& tables, const std::vector<std::string>& files,
          const Edit& edit = {}) {
    // The master data is always exported too, since the first run makes the returns from it and
    // the sections need a return to go into.
    std::vector<std::string> all = {"740-ANA"};
    all.insert(all.end(), files.begin(), files.end());
    office.WriteSample(taxpayers, seed, all);
    for (size_t i = 0; i < files.size(); ++i) {
      KindZero(office, files[i], InputLength(tables[i]));
      input[tables[i]] = InputFile::Load(office.ExportFile(files[i]), InputLength(tables[i]));
    }
    if (edit) {
      // The edit changes only the loaded records, so every file is saved back afterwards;
      // otherwise the runs would read the unedited export while the tests computed their
      // expectations from the edited one.
      edit(input);
      for (size_t i = 0; i < files.size(); ++i) input[tables[i]].Save(office.ExportFile(files[i]));
    }
    // EXPECT, because ASSERT returns from the function and cannot be used in a constructor. A
    // failed run is therefore recorded and the test body still executes.
    EXPECT_EQ(office.Run(), 0) << office.RunErrors();
    EXPECT_EQ(office.Run(), 0) << office.RunErrors();
    // Read after the runs, because the returns do not exist before them.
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
  // By table number, the records as the runs read them, edits included. Expected rows are computed
  // from these.
  std::map<int, InputFile> input;
  // A taxpayer missing here has no return. The tests look a key up with count before at, which
  // would throw on such a taxpayer.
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
  // Line i is taken to belong to record i in the loop below, so a differing count has to end the
  // test before any indexing.
  ASSERT_EQ(lm_lines.size(), lm.size());
  ASSERT_EQ(rx_lines.size(), rx.size());

  for (size_t i = 0; i < lm.size(); ++i) {
    const std::string& record = lm[i];
    SCOPED_TRACE("740-LM record " + std::to_string(i + 1) + " " + TaxpayerKey(record));
    // A record whose taxpayer has no return still gets its line, with code 5, and there is nothing
    // in the archive to compare.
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
    // The flag is trimmed on the expected side, so an unset one is compared as an empty string and
    // not as a space.
    EXPECT_EQ(Office::DumpValue(dump, 58, 9), TrimRight(XFlag(Get(record, 76, 1))));
    const struct {
      int table, field, input;
    } amounts[] = {{58, 16, 1570}, {58, 41, 348}, {58, 100, 824}, {58, 136, 1004},
                   {160, 8, 604},  {160, 40, 784}, {35, 260, 1030}, {35, 331, 1270}};
    for (const auto& a : amounts) {
      // Both sides are turned into numbers first, so a different way of writing the same amount
      // does not count as a difference.
      EXPECT_NEAR(Shown(Office::DumpValue(dump, a.table, a.field)), InputNumber(Get(record, a.input, 10)), 1e-6)
          << a.table << "." << a.field << " from " << a.input;
    }
    bool marked = false;
    std::string marks = ReadFile(r.office.MarkFile(number));
    for (auto [table, field] : std::initializer_list<std::pair<int, int>>{{58, 16}, {58, 97}, {35, 259}, {35, 328}}) {
      MarkOf(marks, table, field, &marked);
      EXPECT_TRUE(marked) << table << "." << field;
    }
    // The variable is still true from the loop above when all those marks were found, so this
    // check relies on MarkOf clearing it for a field without a mark.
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

// What the RS and AC files of one taxpayer bring, in file order.
struct Expected {
  std::vector<std::pair<std::string, double>> rs;  // code, amount
  std::vector<std::string> buildings;              // codes, in the order their rows are made
  // Parallel to buildings: entry i tells whether building i came from a supplier record only.
  std::vector<bool> bare;                          // made by a supplier alone
  // Per building code: the suppliers in first-seen order with the last amount brought.
  std::map<std::string, std::vector<std::pair<std::string, double>>> suppliers;
};

// Works out from the input alone what the archive should hold. All building records are read
// before the supplier records, which fixes the row order: buildings A and B followed by suppliers
// of C and A give A, B, C, with only C bare.
std::map<std::string, Expected> ExpectedRows(std::map<int, InputFile>& input) {
  std::map<std::string, Expected> expected;
  // RS records are neither merged nor skipped: equal ones count twice and a blank code still makes
  // a row.
  for (const std::string& r : input[kRs].records)
    expected[TaxpayerKey(r)].rs.push_back({Get(r, 76, 16), InputNumber(Get(r, 108, 10))});
  // The first mention of a code decides its place and its bare flag. A supplier naming a building
  // already listed changes neither.
  auto add_building = [&](Expected& e, const std::string& code, bool bare) {
    for (const std::string& known : e.buildings)
      if (known == code) return;
    e.buildings.push_back(code);
    e.bare.push_back(bare);
  };
  for (const std::string& r : input[kAc1].records) {
    // Skipped before the map is touched, so a taxpayer with blank codes only gets no entry from
    // here.
    if (TrimRight(Get(r, 76, 16)).empty()) continue;
    add_building(expected[TaxpayerKey(r)], Get(r, 76, 16), false);
  }
  for (const std::string& r : input[kAc2].records) {
    if (TrimRight(Get(r, 76, 16)).empty() || TrimRight(Get(r, 108, 16)).empty()) continue;
    Expected& e = expected[TaxpayerKey(r)];
    add_building(e, Get(r, 76, 16), true);
    auto& list = e.suppliers[Get(r, 76, 16)];
    const double amount = InputNumber(Get(r, 342, 12));
    bool known = false;
    // A supplier repeated for the same building keeps its place and takes the later amount: S1
    // with 10, S2 with 20, then S1 with 30 leaves S1 with 30 followed by S2 with 20.
    for (auto& [code, last] : list) {
      if (code == Get(r, 108, 16)) {
        last = amount;
        known = true;
      }
    }
    if (!known) list.push_back({Get(r, 108, 16), amount});
  }
  return expected;
}

// Every return holds the RS rows, the buildings and the suppliers its records brought, and no other.
void ExpectRows(Office& office, const std::map<std::string, int>& numbers, const std::map<std::string, Expected>& all) {
  for (const auto& [taxpayer, e] : all) {
    if (!numbers.count(taxpayer)) continue;
    const int number = numbers.at(taxpayer);
    SCOPED_TRACE("return " + Number4(number) + " " + taxpayer);
    std::vector<std::string> rows = office.Records(79, number);
    // The counts must agree before rows are compared by index. A failed ASSERT leaves this
    // function only; the calling test goes on.
    ASSERT_EQ(rows.size(), e.rs.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(Get(rows[i], 44, 16), e.rs[i].first) << "RS row " << i;
      EXPECT_NEAR(DoubleAt(rows[i], 76), e.rs[i].second, 1e-6) << "RS row " << i;
      EXPECT_EQ(IntegerAt(rows[i], 92), 1) << "RS row " << i;
    }
    std::vector<std::string> buildings = office.Records(48, number);
    ASSERT_EQ(buildings.size(), e.buildings.size());
    std::vector<std::string> suppliers = office.Records(49, number);
    // Runs on across all buildings of the return: supplier rows are expected grouped by building
    // in row order, and within a building in first-seen order.
    size_t next_supplier = 0;
    for (size_t i = 0; i < buildings.size(); ++i) {
      const std::string row = Number4(static_cast<int>(i) + 1);
      EXPECT_EQ(Get(buildings[i], 38, 4), row);
      EXPECT_EQ(Get(buildings[i], 78, 16), e.buildings[i]) << "building " << row;
      EXPECT_EQ(Get(buildings[i], 46, 16), e.buildings[i]) << "building " << row << " search code";
      // The 40 characters at 110 are blank exactly when a supplier alone brought the building,
      // since its record has no such text to give.
      EXPECT_EQ(TrimRight(Get(buildings[i], 110, 40)).empty(), e.bare[i]) << "building " << row;
      auto list = e.suppliers.find(e.buildings[i]);
      if (list == e.suppliers.end()) continue;
      for (const auto& [code, amount] : list->second) {
        ASSERT_LT(next_supplier, suppliers.size());
        const std::string& supplier = suppliers[next_supplier++];
        // The 14 characters tie a supplier to its building: four for the return, 048, four for the
        // building's row number, 049.
        EXPECT_EQ(Get(supplier, 24, 14), Number4(number) + "048" + row + "049");
        EXPECT_EQ(Get(supplier, 136, 16), code);
        EXPECT_NEAR(DoubleAt(supplier, 370), amount, 1e-6) << code;
      }
    }
    // Catches supplier rows left over, which belong to no expected building or are there twice.
    EXPECT_EQ(next_supplier, suppliers.size());
  }
}

TEST(SectionsRsAc, RowsBuildingsAndSuppliersReachTheReturns) {
  TwoRuns r(60, 5, kFiveTables, kFiveFiles);
  std::map<std::string, Expected> expected = ExpectedRows(r.input);
  // The sample brings what the cases need.
  size_t bare = 0, shared = 0, several_rs = 0;
  // Counts only taxpayers with a return, because ExpectRows passes over the others. Without these
  // counts a sample lacking the special cases would pass unnoticed.
  for (const auto& [taxpayer, e] : expected) {
    if (!r.numbers.count(taxpayer)) continue;
    for (bool b : e.bare) bare += b;
    for (const auto& [code, list] : e.suppliers) shared += list.size() >= 2;
    several_rs += e.rs.size() >= 2;
  }
  EXPECT_GT(bare, 0u) << "a supplier whose building the return does not hold";
  EXPECT_GT(shared, 0u) << "two suppliers of one building";
  EXPECT_GT(several_rs, 0u) << "several RS rows of one return";
  ExpectRows(r.office, r.numbers, expected);
  for (const char* section : {"Quadro RS Obbl.", "Quadro AC", "Quadro AC-For", "Quadro LM", "Quadro RX"}) {
    std::vector<Outcome> lines = r.Lines(section);
    EXPECT_FALSE(lines.empty()) << section;
    for (const Outcome& o : lines) {
      // Lines showing dashes in place of a return number are exempt; all others must report code
      // 1.
      if (o.pf != "----") {
        EXPECT_EQ(o.code, 1) << section << " " << o.fiscal << " " << o.message;
      }
    }
  }
  for (const auto& [taxpayer, e] : expected) {
    if (!r.numbers.count(taxpayer) || e.buildings.empty()) continue;
    EXPECT_EQ(Get(r.office.Record(88, r.numbers.at(taxpayer)), 664, 1), "X") << taxpayer;
  }
}

TEST(SectionsRsAc, ARepeatedRunLeavesTheSameRowsAndTypedRsRowsStay) {
  TwoRuns r(40, 9, kFiveTables, kFiveFiles);
  const std::string archive = r.office.ArchiveContent();
  std::map<int, std::string> marks;
  for (const auto& [taxpayer, number] : r.numbers) {
    if (std::filesystem::exists(r.office.MarkFile(number))) marks[number] = ReadFile(r.office.MarkFile(number));
  }
  ASSERT_EQ(r.office.Run(), 0) << r.office.RunErrors();
  EXPECT_EQ(Office::FirstDifference(r.office.ArchiveContent(), archive), "")
      << "no RS row, building or supplier twice";
  // Marks are compared as parsed sets, not as file text.
  for (const auto& [number, text] : marks) EXPECT_EQ(MarkSet(ReadFile(r.office.MarkFile(number))), MarkSet(text));
  ExpectRows(r.office, r.numbers, ExpectedRows(r.input));

  // A row the user typed in (field 10 is not 1) survives the removal of the transferred rows.
  auto with_return = std::find_if(r.input[kRs].records.begin(), r.input[kRs].records.end(),
                                  [&](const std::string& record) { return r.numbers.count(TaxpayerKey(record)) > 0; });
  ASSERT_NE(with_return, r.input[kRs].records.end());
  const int number = r.numbers.at(TaxpayerKey(*with_return));
  const size_t transferred = r.office.Records(79, number).size();
  // Only the code at 44 is given, so the row does not carry the 1 that ExpectRows finds at 92 in
  // transferred rows.
  r.office.Insert(79, number, 48, {{44, "TYPED BY HAND   "}}, "035079");
  ASSERT_EQ(r.office.Run(), 0) << r.office.RunErrors();
  std::vector<std::string> rows = r.office.Records(79, number);
  // One more than before proves both halves: the transferred rows were replaced, not added again,
  // and the typed row was not removed with them.
  ASSERT_EQ(rows.size(), transferred + 1);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& row) { return Get(row, 44, 6) == "TYPED "; }), 1);
}

TEST(SectionsRsAc, EqualRecordsAreAllKeptAndRecordsWithoutCodesAreSkipped) {
  std::string doubled, no_building, no_supplier, blank_supplier_building;
  TwoRuns r(40, 13, kFiveTables, kFiveFiles, [&](std::map<int, InputFile>& input) {
    // The first RS record twice; the first building and two suppliers without their codes.
    std::vector<std::string>& rs = input[kRs].records;
    // The copy goes right behind the original at the head of the file, so the two must become the
    // first two RS rows of that return.
    rs.insert(rs.begin() + 1, rs.front());
    doubled = TaxpayerKey(rs.front());
    Put(input[kAc1].records.front(), 76, std::string(16, ' '));
    no_building = TaxpayerKey(input[kAc1].records.front());
    ASSERT_GE(input[kAc2].records.size(), 2u);
    // One supplier record loses its supplier code and the next its building code, as either blank
    // alone must make the record be skipped.
    Put(input[kAc2].records[0], 108, std::string(16, ' '));
    Put(input[kAc2].records[1], 76, std::string(16, ' '));
  });
  std::map<std::string, Expected> expected = ExpectedRows(r.input);
  ExpectRows(r.office, r.numbers, expected);
  ASSERT_TRUE(r.numbers.count(doubled));
  std::vector<std::string> rows = r.office.Records(79, r.numbers.at(doubled));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], rows[1]) << "both rows of the equal records are kept";
  // A record skipped for a null code writes no line.
  size_t written_ac1 = 0, written_ac2 = 0;
  // Records of taxpayers without a return are counted too, because they also get a line; only
  // blank codes reduce the number.
  for (const std::string& record : r.input[kAc1].records) written_ac1 += !TrimRight(Get(record, 76, 16)).empty();
  for (const std::string& record : r.input[kAc2].records)
    written_ac2 += !TrimRight(Get(record, 76, 16)).empty() && !TrimRight(Get(record, 108, 16)).empty();
  EXPECT_EQ(r.Lines("Quadro AC").size(), written_ac1);
  EXPECT_EQ(r.Lines("Quadro AC-For").size(), written_ac2);
}

// The archive refuses every new building (as it would a row number another workstation took first): the
// record is not reported as transferred, its return keeps what it had, and the walk goes on.
TEST(SectionsRsAc, ARefusedNewRowIsNoTransfer) {
  TwoRuns r(30, 21, {kAc1, kAc2}, {"740-AC1", "740-AC2"});
  std::string record;
  // Ends with the last building record whose taxpayer has a return.
  for (const std::string& candidate : r.input[kAc1].records)
    if (r.numbers.count(TaxpayerKey(candidate))) record = candidate;
  ASSERT_FALSE(record.empty());
  const int number = r.numbers.at(TaxpayerKey(record));
  const size_t buildings = r.office.Records(48, number).size();
  // A code the return does not hold yet forces an insert into table 048, the one operation the
  // trigger below refuses.
  Put(record, 76, "NEW BUILDING    ");
  InputFile one;
  one.records = {record};
  one.Save(r.office.ExportFile("740-AC1"));
  // A supplier of a building its return holds: its row goes in as before.
  InputFile supplier;
  // Takes the first supplier whose building is already stored in its return. It needs no new row
  // in table 048, so the trigger cannot stop it.
  for (const std::string& candidate : r.input[kAc2].records) {
    if (!r.numbers.count(TaxpayerKey(candidate)) || !supplier.records.empty()) continue;
    for (const std::string& building : r.office.Records(48, r.numbers.at(TaxpayerKey(candidate))))
      if (Get(building, 78, 16) == Get(candidate, 76, 16)) supplier.records = {candidate};
  }
  ASSERT_EQ(supplier.records.size(), 1u);
  supplier.Save(r.office.ExportFile("740-AC2"));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((r.office.ArchiveFolder() + "/cbstudio.sqlite").c_str(), &db), SQLITE_OK);
    // The trigger is stored in the database itself, so it still acts on the program's own
    // connection after this one is closed. RAISE(ABORT) undoes the insert and returns an error to
    // the program.
    EXPECT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON F048 BEGIN SELECT RAISE(ABORT, 'x'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // Status 5, as a record was left unstored, although the run reached its end.
  ASSERT_EQ(r.office.Run(), 5) << r.office.RunErrors();
  std::vector<Outcome> lines = r.office.Outcomes();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const Outcome& o) { return o.section == "Quadro AC" && o.code == 30; }),
            1)
      << "the refused building's line says it was not stored";
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const Outcome& o) { return o.section == "Quadro AC" && o.transferred; }),
            0)
      << "no line claims the refused building";
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const Outcome& o) { return o.section == "Quadro AC-For"; }), 1)
      << "the walk goes on with the next record";
  // The return keeps the number of buildings it had before the refused insert.
  EXPECT_EQ(r.office.Records(48, number).size(), buildings);
  EXPECT_NE(r.office.RunErrors().find("rifiutata"), std::string::npos) << r.office.RunErrors();
}

TEST(SectionsLmRsRxAc, ARunKilledInTheMiddleOfTheseFilesIsCompletedByTheNext) {
  KilledRun scenario;
  // Two runs are needed, since the first makes the returns and the second fills these sections.
  scenario.runs = 2;
  scenario.files = {"740-ANA"};
  scenario.files.insert(scenario.files.end(), kFiveFiles.begin(), kFiveFiles.end());
  for (size_t i = 0; i < kFiveFiles.size(); ++i) scenario.kind_zero.push_back({kFiveFiles[i], InputLength(kFiveTables[i])});
  // Pairs each section title, as the outcome lines show it, with the archive table its records go
  // to.
  scenario.claimed = {{"Quadro LM", 58}, {"Quadro RX", 12}, {"Quadro RS Obbl.", 79}, {"Quadro AC", 48},
                      {"Quadro AC-For", 49}};
  KillInTheMiddleOfRun(scenario);
}

}  // namespace
}  // namespace xfr::transfer_test
