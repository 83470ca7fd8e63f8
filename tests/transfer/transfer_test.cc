// The transfer as an office runs it: an installation laid out by the setup tool, the accounting
// program's export (the sample writer, or records edited where a case needs a precise one), the real
// xfrcont, and what it leaves: the report, the archive and the mark files.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "components/user_mgmt/user_management.h"
#include "platform/codepage.h"
#include "run/user_management_start.h"
#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

const std::vector<std::string> kMasterAndE = {"740-ANA", "740-E"};

// Region descriptions of the reference data by region number, and each province's region number.
struct Regions {
  Regions() {
    std::string source = std::string(XFRCONT_DATA_DIR) + "/reference/";
    std::istringstream regions(ReadFile(source + "regioni.csv")), provinces(ReadFile(source + "province.csv"));
    std::string line;
    std::getline(regions, line);
    while (std::getline(regions, line)) {
      std::vector<std::string> cells = Cells(line);
      by_number[cells[1]] = cells[2];
    }
    std::getline(provinces, line);
    while (std::getline(provinces, line)) {
      std::vector<std::string> cells = Cells(line);
      of_province[cells[0]] = cells[2];
    }
  }
  static std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    return cells;
  }
  // The region the front page names for a region number (two digits, "00" or blank for none) and a province.
  std::string Expected(const std::string& number, const std::string& province) const {
    std::string region = of_province.count(province) ? of_province.at(province) : "";
    if (InputNumber(number) > 0) {
      region = "0" + std::to_string(static_cast<int>(InputNumber(number)));
      region = region.substr(region.size() - 2);
    }
    return by_number.count(region) ? by_number.at(region) : "";
  }
  std::map<std::string, std::string> by_number, of_province;
};

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(Transfer, NewReturnsGetTheirFrontPagesFromTheMasterData) {
  Office office;
  office.WriteSample(12, 7, {"740-ANA"});
  InputFile master = InputFile::Load(office.ExportFile("740-ANA"), kMasterLength);
  ASSERT_GE(master.records.size(), 10u);
  // A fiscal code that names a folder two levels up, where a taxpayer's XML file lies: the return is
  // made, the file is not copied out of the export folder into a folder above the archive.
  const std::string escaping = "..\\..\\EVILCODE12";
  ASSERT_EQ(escaping.size(), 16u);
  master.records.push_back(master.records.front());
  Put(master.records.back(), 6, escaping);
  master.Save(office.ExportFile("740-ANA"));
  testing::WriteFile(office.At("EVILCODE12_.XML"), "<TAXPAYER/>");
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(office.At("d"))) {
    EXPECT_NE(entry.path().filename(), "EVILCODE12_.XML") << entry.path();
  }

  std::vector<std::string> lines = office.ReportLines();
  ASSERT_EQ(lines.size(), 6 + master.records.size() + 1) << "header, a line a record, the closing line";
  EXPECT_EQ(lines[0].rfind(" RECUPERO DEI DATI DA CONTABILITA'/PAGHE        DATA: ", 0), 0u) << lines[0];
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(lines[i].size(), 130u) << lines[i];
  std::vector<Outcome> outcomes = office.Outcomes();
  std::vector<ReturnRow> returns = office.Returns();
  ASSERT_EQ(returns.size(), master.records.size());

  Regions regions;
  int named_regions = 0;
  for (size_t i = 0; i < master.records.size(); ++i) {
    const std::string& record = master.records[i];
    SCOPED_TRACE("record " + std::to_string(i + 1) + " " + TaxpayerKey(record));
    ASSERT_LT(i, outcomes.size());
    EXPECT_EQ(outcomes[i].code, 1) << outcomes[i].message;
    EXPECT_EQ(outcomes[i].section, "Frontespizio");
    EXPECT_EQ(outcomes[i].pf, Number4(static_cast<int>(i + 1))) << "numbered in the order of the records";
    EXPECT_EQ(outcomes[i].fiscal, TaxpayerKey(record));
    EXPECT_EQ(returns[i].taxpayer, TaxpayerKey(record));
    EXPECT_EQ(returns[i].closed, "");

    int number = static_cast<int>(i + 1);
    std::string identity = Get(record, 6, 16);
    identity.erase(0, identity.find_first_not_of(' '));
    identity.resize(16, ' ');
    std::string record_001 = office.Record(1, number);
    ASSERT_FALSE(record_001.empty());
    EXPECT_EQ(Get(record_001, 24, 4), Number4(number));
    EXPECT_EQ(Get(record_001, 322, 16), identity) << "the fiscal code";
    // Second address and municipality: the region by its number, else by the province just written (the
    // municipality of a new return falls back to the first address's).
    std::string second = regions.Expected(Get(record, 758, 2), Get(record, 624, 2));
    bool own_municipality = TrimRight(Get(record, 918, 4)).size() > 0;
    std::string municipality =
        regions.Expected(Get(record, 986, 2), own_municipality ? Get(record, 982, 2) : Get(record, 380, 2));
    EXPECT_EQ(TrimRight(platform::Cp1252ToUtf8(Get(record_001, 1218, 40))), second) << "region of the second address";
    EXPECT_EQ(TrimRight(platform::Cp1252ToUtf8(Get(record_001, 1378, 40))), municipality)
        << "region of the municipality";
    named_regions += !second.empty();
    // A new return's control record: its stamp and the defaults of a new return.
    std::string control = office.Record(88, number);
    ASSERT_FALSE(control.empty());
    EXPECT_EQ(Get(control, 4804, 6), "202101");
    EXPECT_EQ(Get(control, 4816, 6), "202206");
    EXPECT_EQ(Get(control, 120, 10), "ADMIN     ") << "the user's alias";
    // The empty records every return carries.
    for (int table : {12, 19, 27, 35, 450}) EXPECT_FALSE(office.Record(table, number).empty()) << table;
  }
  EXPECT_GE(named_regions, 5) << "the reference database answered";

  // The taxpayers' XML files are copied beside the mark files.
  int copied = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(office.At("e/EXPORT"))) {
    if (entry.path().extension() != ".XML") continue;
    std::string copy = office.ArchiveFolder() + "/001/" + entry.path().filename().string();
    ASSERT_TRUE(fs::exists(copy)) << copy;
    EXPECT_EQ(ReadFile(copy), ReadFile(entry.path().string()));
    ++copied;
  }
  EXPECT_GT(copied, 0);
}

TEST(Transfer, SectionRecordsOfKindZeroFillReturnsThatExistedBeforeTheRun) {
  Office office;
  office.WriteSample(16, 11, kMasterAndE);
  KindZero(office, "740-ANA", kMasterLength);
  KindZero(office, "740-E", kSectionELength);
  InputFile e = InputFile::Load(office.ExportFile("740-E"), kSectionELength);
  ASSERT_GE(e.records.size(), 2u);

  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  std::vector<Outcome> first = office.Outcomes();
  std::map<std::string, int> numbers = NumbersByTaxpayer(office);
  ASSERT_EQ(first.size(), numbers.size() + e.records.size());
  ASSERT_GT(numbers.size(), e.records.size());
  for (size_t i = numbers.size(); i < first.size(); ++i) {
    EXPECT_EQ(first[i].code, 5) << "the query of returns was made before they were created";
    EXPECT_EQ(first[i].pf, "----");
    EXPECT_EQ(first[i].section, "RE/Dati x ISA");
  }
  for (const auto& [taxpayer, number] : numbers) EXPECT_TRUE(office.Record(15, number).empty()) << number;

  // A run of user 1 is quiet: a master record of an existing return writes no line.
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  std::vector<Outcome> second = office.Outcomes();
  ASSERT_EQ(second.size(), e.records.size());
  for (size_t i = 0; i < e.records.size(); ++i) {
    const std::string& record = e.records[i];
    const Outcome& outcome = second[i];
    SCOPED_TRACE("740-E record " + std::to_string(i + 1) + " " + TaxpayerKey(record));
    ASSERT_TRUE(numbers.count(TaxpayerKey(record)));
    int number = numbers[TaxpayerKey(record)];
    EXPECT_EQ(outcome.code, 1) << outcome.message;
    EXPECT_EQ(outcome.pf, Number4(number));

    std::string dump = office.Dump(number, {15, 35});
    std::string marks = ReadFile(office.MarkFile(number));
    bool marked = false;
    // Text, numeric text and amounts of RE, and the four code-and-amount pairs of RS.
    EXPECT_EQ(TrimRight(Office::DumpValue(dump, 15, 10)), TrimRight(Get(record, 170, 6)));
    EXPECT_EQ(MarkOf(marks, 15, 10, &marked), Get(record, 170, 6)) << "a text is marked at its full width";
    EXPECT_TRUE(marked);
    const struct {
      int table, field, input, length;
    } amounts[] = {{15, 27, 366, 10},   {15, 31, 406, 10},   {15, 87, 1066, 10},  {15, 172, 1830, 12},
                   {35, 260, 1446, 10}, {35, 262, 1472, 10}, {35, 264, 1498, 10}, {35, 266, 1524, 10}};
    for (const auto& a : amounts) {
      double input = InputNumber(Get(record, a.input, a.length));
      std::string value = Office::DumpValue(dump, a.table, a.field);
      EXPECT_NEAR(Shown(value), input, 1e-6) << a.table << "." << a.field << " from " << a.input;
      EXPECT_EQ(MarkOf(marks, a.table, a.field, &marked), value) << a.table << "." << a.field;
      EXPECT_TRUE(marked) << a.table << "." << a.field;
    }
    for (int field : {259, 261, 263, 265}) {
      int input = static_cast<int>(InputNumber(Get(record, 1440 + (field - 259) * 13, 3)));
      EXPECT_EQ(Shown(Office::DumpValue(dump, 35, field)), input) << "RS code " << field;
      MarkOf(marks, 35, field, &marked);
      EXPECT_TRUE(marked) << field;
    }
    // Section RE and the RS pairs present in the control record.
    std::string control = office.Record(88, number);
    EXPECT_EQ(Get(control, 674, 1), "X");
    EXPECT_EQ(Get(control, 698, 1), "X");
  }
}

// The taxpayers that have a record in the input file.
std::set<std::string> BusinessTaxpayers(Office& office, const std::string& file, int length) {
  std::set<std::string> taxpayers;
  for (const std::string& record : InputFile::Load(office.ExportFile(file), length).records)
    taxpayers.insert(TaxpayerKey(record));
  return taxpayers;
}

// A figure of a business input record and the field of a section table it lands in.
struct Carried {
  int table, field, input, length;
  double tolerance;  // amounts with decimals are stored rounded to three
};

// Every record of the file (of kind 0, so found in the second run) carried into its return: report line,
// the figures through the dump, their marks, the status of the section record, its presence. Table 35 is
// not checked for the taxpayers in `rs_later`, whose later section record fills it again.
void ExpectBusinessSectionCarried(Office& office, const std::string& file, int length, const std::string& section,
                                  int16_t main_table, int presence, const std::vector<Carried>& figures,
                                  int result_input, const std::set<std::string>& rs_later = {}) {
  InputFile input = InputFile::Load(office.ExportFile(file), length);
  ASSERT_FALSE(input.records.empty()) << file;
  std::map<std::string, int> numbers = NumbersByTaxpayer(office);
  std::vector<Outcome> outcomes;
  for (const Outcome& o : office.Outcomes())
    if (o.section == section) outcomes.push_back(o);
  ASSERT_EQ(outcomes.size(), input.records.size()) << file;
  for (size_t i = 0; i < input.records.size(); ++i) {
    const std::string& record = input.records[i];
    SCOPED_TRACE(file + " record " + std::to_string(i + 1) + " " + TaxpayerKey(record));
    ASSERT_TRUE(numbers.count(TaxpayerKey(record)));
    const int number = numbers[TaxpayerKey(record)];
    EXPECT_EQ(outcomes[i].code, 1) << outcomes[i].message;
    EXPECT_TRUE(outcomes[i].transferred);
    EXPECT_EQ(outcomes[i].pf, Number4(number));
    std::vector<int> tables;
    for (const Carried& c : figures) tables.push_back(c.table);
    const std::string dump = office.Dump(number, tables);
    const std::string marks = ReadFile(office.MarkFile(number));
    bool marked = false;
    EXPECT_EQ(TrimRight(Office::DumpValue(dump, main_table, 11)), TrimRight(Get(record, 170, 6))) << "code";
    EXPECT_EQ(MarkOf(marks, main_table, 11, &marked), Get(record, 170, 6));
    for (const Carried& c : figures) {
      if (c.table == 35 && rs_later.count(TaxpayerKey(record))) continue;  // the later section's table 35
      const double figure = InputNumber(Get(record, c.input, c.length));
      const std::string value = Office::DumpValue(dump, c.table, c.field);
      EXPECT_NEAR(Shown(value), figure, c.tolerance) << c.table << "." << c.field << " from " << c.input;
      EXPECT_EQ(MarkOf(marks, c.table, c.field, &marked), value) << c.table << "." << c.field;
      EXPECT_TRUE(marked) << c.table << "." << c.field;
    }
    if (result_input != 0) {
      // The year's result split by its sign into profit (field 30) and loss (field 31).
      const double result = InputNumber(Get(record, result_input, 10));
      EXPECT_EQ(Shown(Office::DumpValue(dump, main_table, 30)), result > 0 ? result : 0);
      EXPECT_EQ(Shown(Office::DumpValue(dump, main_table, 31)), result < 0 ? -result : 0);
    }
    EXPECT_EQ(Office::DumpValue(dump, main_table, 7), "2") << "the status of a transferred section record";
    EXPECT_EQ(MarkOf(marks, main_table, 7, &marked), "2");
    std::string control = office.Record(88, number);
    EXPECT_EQ(Get(control, presence, 1), "X");
    EXPECT_EQ(Get(control, 2030, 1), "X");
  }
}

TEST(Transfer, BusinessIncomeRecordsFillTheirSections) {
  Office office;
  office.WriteSample(24, 41, {"740-ANA", "740-F", "740-G"});
  KindZero(office, "740-F", kSectionFLength);
  KindZero(office, "740-G", kSectionGLength);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  ExpectBusinessSectionCarried(office, "740-F", kSectionFLength, "RF/Dati x ISA", 72, 676,
                               {{72, 43, 372, 10, 0},    {72, 404, 2934, 10, 0},
                                {72, 471, 3182, 10, 0},  {35, 260, 2960, 10, 0},  {35, 275, 3402, 10, 0},
                                {302, 9, 3928, 12, 5e-4}, {302, 16, 4120, 12, 5e-4}, {280, 60, 4144, 12, 0},
                                {280, 121, 5992, 12, 0}},
                               352, BusinessTaxpayers(office, "740-G", kSectionGLength));
  ExpectBusinessSectionCarried(office, "740-G", kSectionGLength, "RG/Dati x ISA", 44, 678,
                               {{44, 29, 352, 10, 0},      {44, 119, 1136, 10, 0},   {44, 396, 4008, 13, 5e-4},
                                {44, 322, 2682, 10, 0},    {35, 260, 2728, 10, 0},   {35, 304, 2928, 10, 0},
                                {315, 9, 3012, 12, 5e-4},  {244, 19, 3276, 12, 0},   {244, 68, 3738, 12, 0},
                                {244, 77, 3422, 12, 0}},
                               0);
}

// A section locked against import in the return: the record is reported with the section's code and its
// tables are left as they were.
TEST(Transfer, LockedBusinessSectionsAreReportedWithTheirCodes) {
  Office office;
  office.WriteSample(24, 43, {"740-ANA", "740-F", "740-G"});
  KindZero(office, "740-F", kSectionFLength);
  KindZero(office, "740-G", kSectionGLength);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  std::map<std::string, int> numbers = NumbersByTaxpayer(office);
  const struct {
    const char* file;
    int length;
    int table, table_length;
    const char* section;
    int code;
    const char* message;
    std::vector<int> others;  // the section's own later tables
  } cases[] = {{"740-F", kSectionFLength, 72, 3299, "RF/Dati x ISA", 13, "Quadro RF bloccato", {302, 280}},
               {"740-G", kSectionGLength, 44, 2613, "RG/Dati x ISA", 14, "Quadro RG bloccato", {315, 244}}};
  std::map<int, std::string> locked, rs_before;
  for (const auto& c : cases) {
    InputFile input = InputFile::Load(office.ExportFile(c.file), c.length);
    ASSERT_FALSE(input.records.empty()) << c.file;
    ASSERT_TRUE(numbers.count(TaxpayerKey(input.records[0]))) << c.file;
    const int number = numbers.at(TaxpayerKey(input.records[0]));
    office.Insert(c.table, number, c.table_length, {{44, "X"}});
    locked[c.table] = office.Record(c.table, number);
    rs_before[c.table] = office.Record(35, number);
  }
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    InputFile input = InputFile::Load(office.ExportFile(c.file), c.length);
    const int number = numbers.at(TaxpayerKey(input.records[0]));
    std::vector<Outcome> outcomes;
    for (const Outcome& o : office.Outcomes())
      if (o.section == c.section) outcomes.push_back(o);
    ASSERT_EQ(outcomes.size(), input.records.size());
    EXPECT_EQ(outcomes[0].code, c.code);
    EXPECT_EQ(outcomes[0].message, c.message);
    EXPECT_FALSE(outcomes[0].transferred);
    EXPECT_EQ(outcomes[0].pf, Number4(number));
    EXPECT_EQ(office.Record(c.table, number), locked[c.table]);
    // Table 35 is shared with the other business section, which may fill it for the same taxpayer.
    const bool shared = BusinessTaxpayers(office, c.code == 13 ? "740-G" : "740-F",
                                          c.code == 13 ? kSectionGLength : kSectionFLength)
                            .count(TaxpayerKey(input.records[0])) != 0;
    if (!shared) {
      EXPECT_EQ(office.Record(35, number), rs_before[c.table]);
    }
    for (int other : c.others) EXPECT_TRUE(office.Record(other, number).empty()) << other;
    for (size_t i = 1; i < outcomes.size(); ++i) {
      if (numbers.count(outcomes[i].fiscal)) {
        EXPECT_EQ(outcomes[i].code, 1) << outcomes[i].message;
      }
    }
  }
}

TEST(Transfer, RefusedRecordsAreReportedWithTheirCodes) {
  Office office;
  office.WriteSample(14, 23, kMasterAndE);
  KindZero(office, "740-ANA", kMasterLength);
  InputFile master = InputFile::Load(office.ExportFile("740-ANA"), kMasterLength);
  InputFile sample_e = InputFile::Load(office.ExportFile("740-E"), kSectionELength);
  ASSERT_GE(master.records.size(), 10u);
  ASSERT_FALSE(sample_e.records.empty());
  const std::string e_template = sample_e.records.front();
  auto e_for = [&](const std::string& record_801, const std::string& kind) {
    std::string record = e_template;
    Put(record, 6, Get(record_801, 6, 16));
    Put(record, 38, Get(record_801, 38, 1));
    Put(record, 40, Get(record_801, 40, 8));
    Put(record, 56, Get(record_801, 56, 8));
    Put(record, 72, Get(record_801, 72, 1));
    Put(record, 74, kind);
    return record;
  };
  // First run: the returns, and one RE record of kind 1 that gives return 5 its declaration type.
  InputFile first_e;
  first_e.records.push_back(e_for(master.records[4], "1"));
  first_e.Save(office.ExportFile("740-E"));
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  ASSERT_EQ(office.Outcomes().back().code, 1) << "kind 1 matches the new return's full key";
  ASSERT_EQ(office.Returns().at(4).kind, "1");

  // The office's own work between the runs.
  const std::string untouched = office.ArchiveContent();
  office.Patch(88, 1, 38, "X");  // return 1 closed
  std::string difference = Office::FirstDifference(office.ArchiveContent(), untouched);
  EXPECT_NE(difference.find("at position 38: 58"), std::string::npos) << difference;
  office.Insert(15, 2, 1411, {{44, "X"}});  // section RE of return 2 locked against import
  // Returns 3, 9 and 10: data brought in by the tax-calculation link, in sections RF, RX or IRAP.
  office.Insert(72, 3, 3299, {{38, std::string("\x03\x00", 2)}});
  office.Insert(44, 9, 2613, {{38, std::string("\x03\x00", 2)}});
  office.Insert(40, 10, 2978, {{42, std::string("\x01\x00", 2)}});
  std::string before_locked = office.Record(15, 2);

  InputFile second_e;
  std::string invalid = e_for(master.records[7], "0");
  Put(invalid, 6, "1234567890      ");
  std::string unknown = e_for(master.records[7], "0");
  Put(unknown, 6, "RSSMRA80A01H501U");
  const struct {
    std::string record;
    int code;
    std::string pf;
  } cases[] = {
      {e_for(master.records[0], "0"), 4, "0001"},   // closed
      {e_for(master.records[1], "0"), 16, "0002"},  // RE locked
      {e_for(master.records[2], "0"), 17, "0003"},  // already brought in by the tax-calculation link
      {e_for(master.records[8], "0"), 17, "0009"},
      {e_for(master.records[9], "0"), 17, "0010"},
      {e_for(master.records[3], "0"), 2, "0004"},   // locked by another process
      {e_for(master.records[4], "3"), 11, "0005"},  // kind 3 against a return of kind 1
      {invalid, 3, "----"},
      {e_for(master.records[6], "7"), 10, "0000"},
      {unknown, 5, "----"},
      {e_for(master.records[5], "0"), 1, "0006"},
  };
  for (const auto& c : cases) second_e.records.push_back(c.record);
  second_e.Save(office.ExportFile("740-E"));
  InputFile only_master;
  only_master.records.assign(master.records.begin(), master.records.begin() + 4);
  only_master.Save(office.ExportFile("740-ANA"));

  {
    const std::string lock = "7402022-001-0004.ope";
    LockHolder holder(office.At("d/STUDIO"), lock);
    ASSERT_TRUE(holder.held());
    ASSERT_EQ(office.Run(), 0) << office.RunErrors();
    usermgmt::UserManagement um;
    ASSERT_TRUE(um.Initialize(office.At("d/STUDIO"), kUserManagementCallerCode));
    EXPECT_TRUE(um.LockFileExists(lock)) << "the other process still holds its lock";
    EXPECT_FALSE(um.LockOperation(lock, static_cast<int32_t>(getpid())));
  }
  // The master records of existing returns write no line in a quiet run; every section record one.
  std::vector<Outcome> outcomes = office.Outcomes();
  ASSERT_EQ(outcomes.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Outcome& outcome = outcomes[i];
    EXPECT_EQ(outcome.code, cases[i].code) << "740-E record " << i + 1 << ": " << outcome.message;
    EXPECT_EQ(outcome.pf, cases[i].pf) << "740-E record " << i + 1;
    EXPECT_EQ(outcome.fiscal, TaxpayerKey(cases[i].record));
  }
  EXPECT_EQ(office.Record(15, 2), before_locked) << "a locked section is left as it was";
  EXPECT_EQ(Office::DumpValue(office.Dump(2, {35}), 35, 260), "") << "nor its RS pairs";
  for (int number : {1, 3, 4, 9, 10}) EXPECT_TRUE(office.Record(15, number).empty()) << number;
  EXPECT_FALSE(office.Record(15, 6).empty());

  // A file with an extension in the export folder: one line, and nothing walked.
  std::string archive = office.ArchiveContent();
  fs::copy_file(office.ExportFile("740-E"), office.ExportFile("740-E.TXT"));
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  outcomes = office.Outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].code, 8);
  EXPECT_EQ(outcomes[0].pf, "----");
  EXPECT_EQ(office.ReportLines().at(6).substr(0, 71), "| ---- |" + std::string(10, ' ') + "|" + std::string(10, ' ') +
                                                          "| | |" + std::string(17, ' ') + "|" + std::string(17, ' ') +
                                                          "| ")
      << "a line of the run, of no record";
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), archive), "");
}

// A run that logs in is not quiet: the master record of an existing return updates its front page, or is
// refused with the reason.
TEST(Transfer, MasterRecordsOfExistingReturnsInARunThatLogsIn) {
  Office office;
  office.WriteSample(8, 31, {"740-ANA"});
  KindZero(office, "740-ANA", kMasterLength);
  InputFile master = InputFile::Load(office.ExportFile("740-ANA"), kMasterLength);
  ASSERT_GE(master.records.size(), 5u);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();

  office.Patch(88, 1, 38, "X");
  office.Insert(72, 2, 3299, {{38, std::string("\x03\x00", 2)}});
  const std::string closed = office.Record(88, 1), recovered = office.Record(88, 2), held = office.Record(88, 3);
  const std::string updated = office.Record(88, 4);
  {
    const std::string lock = "7402022-001-0003.ope";
    LockHolder holder(office.At("d/STUDIO"), lock);
    ASSERT_TRUE(holder.held());
    ASSERT_EQ(office.Run(Office::ByLogin()), 0) << office.RunErrors();
  }
  // The run's own user is a temporary one: the first number that user 1 leaves free.
  std::vector<Outcome> outcomes = office.Outcomes(2);
  ASSERT_EQ(outcomes.size(), master.records.size());
  const int codes[] = {4, 17, 2, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(outcomes[i].code, codes[i]) << "record " << i + 1 << ": " << outcomes[i].message;
    EXPECT_EQ(outcomes[i].pf, Number4(i + 1));
    EXPECT_EQ(outcomes[i].section, "Frontespizio");
  }
  EXPECT_EQ(office.Record(88, 1), closed) << "a closed return is left alone";
  EXPECT_EQ(office.Record(88, 2), recovered);
  EXPECT_EQ(office.Record(88, 3), held);
  EXPECT_EQ(Get(updated, 120, 10), "ADMIN     ");
  EXPECT_EQ(Get(office.Record(88, 4), 120, 10), std::string(10, ' '))
      << "the updated front page is stamped by the run's user, a temporary one without alias";
  EXPECT_EQ(office.Returns().size(), master.records.size()) << "no return is made twice";
}

// Three runs over the same export of the files (section records of kind 0): the third changes nothing
// in the archive or the marks but the stamps, and transfers every record of the sections again.
void ExpectRepeatedRunChangesNothing(unsigned seed, const std::vector<std::string>& files,
                                     const std::map<std::string, int>& kind_zero,
                                     const std::vector<std::string>& sections) {
  Office office;
  office.WriteSample(14, seed, files);
  for (const auto& [file, length] : kind_zero) KindZero(office, file, length);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  std::vector<ReturnRow> returns = office.Returns();
  std::map<int, std::string> marks;
  for (const ReturnRow& row : returns) {
    int number = std::stoi(row.number);
    if (fs::exists(office.MarkFile(number))) marks[number] = ReadFile(office.MarkFile(number));
  }
  std::string archive = office.ArchiveContent();
  std::vector<Outcome> outcomes = office.Outcomes();
  for (const std::string& section : sections) {
    ASSERT_GT(std::count_if(outcomes.begin(), outcomes.end(),
                            [&](const Outcome& o) { return o.section == section && o.code == 1; }),
              0)
        << section;
  }

  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  EXPECT_EQ(office.Returns().size(), returns.size()) << "no return is created again";
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), archive), "");
  for (const auto& [number, text] : marks) {
    EXPECT_FALSE(MarkSet(text).empty()) << number;
    EXPECT_EQ(MarkSet(ReadFile(office.MarkFile(number))), MarkSet(text)) << number;
  }
  // The sections were transferred again (and found equal), not refused.
  for (const Outcome& outcome : office.Outcomes()) {
    if (std::find(sections.begin(), sections.end(), outcome.section) != sections.end()) {
      EXPECT_EQ(outcome.code, 1) << outcome.section << " " << outcome.fiscal << outcome.message;
    }
  }
}

TEST(Transfer, ARepeatedRunChangesNothingButTheStamps) {
  ExpectRepeatedRunChangesNothing(5, kMasterAndE, {{"740-E", kSectionELength}}, {"RE/Dati x ISA"});
}

TEST(Transfer, ARepeatedRunOfBusinessIncomeChangesNothingButTheStamps) {
  ExpectRepeatedRunChangesNothing(7, {"740-ANA", "740-F", "740-G"},
                                  {{"740-F", kSectionFLength}, {"740-G", kSectionGLength}},
                                  {"RF/Dati x ISA", "RG/Dati x ISA"});
}

TEST(Transfer, ForceDataKeepsWhatTheUserChangedAndTakesTheRest) {
  Office office;
  HandChanges hand = ChangeByHandUnderForceData(office);
  ASSERT_NE(hand.forced, 0);
  const int forced = hand.forced, plain = hand.plain;
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();

  const struct {
    int number;
    double field27;
  } cases[] = {{forced, kHandValue}, {plain, 777}};
  for (const auto& c : cases) {
    std::string dump = office.Dump(c.number, {15});
    EXPECT_EQ(Shown(Office::DumpValue(dump, 15, 27)), c.field27) << c.number;
    EXPECT_EQ(Shown(Office::DumpValue(dump, 15, 31)), 555) << "a field the user left alone takes the new value";
    bool marked = false;
    EXPECT_EQ(MarkOf(ReadFile(office.MarkFile(c.number)), 15, 27, &marked), "777")
        << "the mark holds the transferred value, so the protection lasts";
  }
}

// Master data only: a section record of kind 0 finds the returns of the killed run in the next one,
// which an uninterrupted first run could not.
TEST(Transfer, ARunKilledWhileCreatingReturnsIsCompletedByTheNext) {
  KillInTheMiddleOfRun({1, {"740-ANA"}, {}, {}});
}

TEST(Transfer, ARunKilledWhileFillingSectionsIsCompletedByTheNext) {
  KillInTheMiddleOfRun({2, kMasterAndE, {{"740-E", kSectionELength}}, {{"RE/Dati x ISA", 15}}});
}

// A kill between a record's archive commit and the rename of its new mark file (the tracer kills the
// program at its n-th rename, before the rename happens). The completing run must finish those marks:
// the fields that only a new return or a new table takes are not marked again by a later run.
TEST(Transfer, MarksOfACommittedRecordSurviveAKillBeforeTheirRename) {
  if (!TracerWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
  struct Case {
    int runs;  // the last one is killed
    std::vector<std::string> files;
    int rename;
  };
  const std::vector<Case> cases = {
      {1, {"740-ANA"}, 2},  // a return just created: no mark file yet
      {1, {"740-ANA"}, 9},
      {2, kMasterAndE, 5},  // section RE of an existing return
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kill at rename " + std::to_string(c.rename) + " of run " + std::to_string(c.runs));
    Office reference, killed;
    PrepareOffices(reference, killed, {c.runs, c.files, {{"740-E", kSectionELength}}, {}});
    for (int i = 0; i + 1 < c.runs; ++i) ASSERT_EQ(killed.Run(), 0) << killed.RunErrors();
    const std::string calls = "rename,renameat,renameat2";
    killed.SetLauncher({kTracer, "-qq", "-o", "/dev/null", "-e", "trace=" + calls, "-e",
                        "inject=" + calls + ":error=EIO:signal=KILL:when=" + std::to_string(c.rename)});
    ASSERT_EQ(killed.Run(), -SIGKILL) << "the run ended before its rename " << c.rename;
    killed.SetLauncher({});
    ASSERT_EQ(killed.Run(), 0) << killed.RunErrors();
    ExpectSameArchiveAndMarks(killed, reference);
  }
}

// Every path below a folder, with the size of each file.
std::map<std::string, uintmax_t> Tree(const std::string& folder) {
  std::map<std::string, uintmax_t> tree;
  if (!fs::exists(folder)) return tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    tree[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  return tree;
}

// Only the setup tool lays out an archive: a run whose archive database is not there (removed, a share not
// mounted, a root folder that names nothing) ends with a message naming what is missing and creates
// nothing; a file that is not a database ends the same way and stays as it was.
TEST(Transfer, AMissingArchiveDatabaseEndsTheRunAndCreatesNothing) {
  struct Case {
    const char* name;
    std::function<void(Office&)> damage;
    std::vector<std::string> said;  // empty: the program folder under the same root is missing first
  };
  const std::string shown = "Archivio D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\cbstudio.sqlite: ";
  const std::vector<Case> cases = {
      {"database removed",
       [](Office& o) { fs::remove(o.ArchiveFolder() + "/cbstudio.sqlite"); },
       {shown + "il file non esiste (", "/ARCHIVI/cbstudio.sqlite)"}},
      // The folder's own message comes first: without the folder the database is missing too.
      {"archive folder missing",
       [](Office& o) { fs::remove_all(o.ArchiveFolder()); },
       {"(95149)", "Cartella ARCHIVI non trovata in D:\\STUDIO\\2022\\740-2022"}},
      // A damaged file is left as it is for recovery.
      {"a file that is not a database",
       [](Office& o) { testing::WriteFile(o.ArchiveFolder() + "/cbstudio.sqlite", std::string(8192, 'x')); },
       {shown + "il file non è un archivio di questo programma (open: file is not a database)"}},
      {"a root folder of thousands of characters",
       [](Office& o) {
         std::string root;
         for (int i = 0; i < 2500; ++i) root += "X\\";
         std::string registry = ReadFile(o.At("registry.ini"));
         size_t at = registry.find("D:=STUDIO");
         ASSERT_NE(at, std::string::npos) << registry;
         registry.replace(at, 9, "D:=" + root);
         testing::WriteFile(o.At("registry.ini"), registry);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Office office;
    office.WriteSample(5, 3, {"740-ANA"});
    c.damage(office);
    const std::map<std::string, uintmax_t> before = Tree(office.At("d/STUDIO/2022"));
    const int status = office.Run();
    const std::string errors = office.RunErrors();
    if (!c.said.empty()) {
      EXPECT_EQ(status, 1) << "the run ended early through a message\n" << errors;
      for (const std::string& text : c.said) EXPECT_NE(errors.find(text), std::string::npos) << text << "\n" << errors;
      EXPECT_EQ(errors.find("(755)"), std::string::npos) << "the cause, not the generic message\n" << errors;
    } else {
      EXPECT_NE(status, 0) << errors;
    }
    EXPECT_EQ(errors.find("95205"), std::string::npos) << "no folder was tried";
    EXPECT_EQ(Tree(office.At("d/STUDIO/2022")), before);
    EXPECT_FALSE(fs::exists(office.At("d/X")));
  }
}

// A killed run leaves the operation lock of the return it was working on; the next run removes it at its
// start, whatever returns that run touches.
TEST(Transfer, OperationLocksOfAKilledRunGoAtTheNextStart) {
  if (!TracerWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
  Office office;
  office.WriteSample(20, 5, {"740-ANA"});
  const std::string calls = "rename,renameat,renameat2";
  office.SetLauncher({kTracer, "-qq", "-o", "/dev/null", "-e", "trace=" + calls, "-e",
                      "inject=" + calls + ":error=EIO:signal=KILL:when=4"});
  ASSERT_EQ(office.Run(), -SIGKILL);
  office.SetLauncher({});
  auto operation_locks = [&] {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(office.At("d/STUDIO/USERS/LOCK"))) {
      if (entry.path().extension() == ".ope") names.push_back(entry.path().filename().string());
    }
    return names;
  };
  ASSERT_EQ(operation_locks().size(), 1u) << "the killed run held one return";
  testing::WriteFile(office.ExportFile("740-ANA"), "");  // the next run touches no return
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  EXPECT_EQ(operation_locks(), std::vector<std::string>{});
}

}  // namespace
}  // namespace xfr::transfer_test
