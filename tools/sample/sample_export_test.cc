/*
 * Writes real exports and judges them by their bytes. The fixture makes one of 300 taxpayers with
 * seed 1 for each of its tests, keeps the summary and reads the folder back; the tests then cut
 * records at fixed character places and compare counts, codes and texts. The determinism test
 * writes four smaller exports into a temporary folder, and the argument test touches no files. The
 * indexes into kInputFiles rely on that table's order.
 */
#include "sample/sample_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "run/input_files.h"
#include "sample/fiscal_code.h"
#include "sample/table_layout.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"

namespace xfr::sample {
namespace {

std::string Definitions() { return testing::SourceDir() + "/data/definitions/TCO"; }

SampleOptions Options(const std::string& out, uint64_t seed, int taxpayers = 300) {
  SampleOptions o;
  o.taxpayers = taxpayers;
  o.seed = seed;
  o.out_folder = out;
  o.definitions = Definitions();
  return o;
}

// Takes in hidden names too, so a working file left behind would show up in the comparisons.
std::map<std::string, std::string> Written(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = testing::ReadFile(entry.path().string());
  }
  return files;
}

int RecordLength(int table) {
  TableLayout layout;
  Status s = LoadTableLayout(Definitions(), table, &layout);
  EXPECT_TRUE(s.ok()) << s.message();
  return layout.record_length;
}

class SampleExportTest : public ::testing::Test {
 protected:
  // Runs anew for each test. A fatal failure here keeps the test body from running on a missing
  // export.
  void SetUp() override {
    SampleSummary summary;
    Status s = WriteSample(Options(t_.Drive('E') + "/EXPORT", 1), &summary);
    ASSERT_TRUE(s.ok()) << s.message();
    summary_ = summary;
    files_ = Written(t_.Drive('E') + "/EXPORT");
  }
  // The records of one input file, framed as the program frames them.
  std::vector<std::string> Records(const InputFile& file) {
    std::vector<std::string> records;
    InputRecordReader reader;
    EXPECT_TRUE(reader.Open(t_.Drive('E') + "/EXPORT/" + file.name, RecordLength(file.table) + 2));
    std::string text;
    while (reader.Next(&text)) records.push_back(text);
    return records;
  }
  testing::TestEnvironment t_;
  SampleSummary summary_;
  std::map<std::string, std::string> files_;
};

TEST_F(SampleExportTest, FilesAreWholeRecordsThatTheProgramsCheckAccepts) {
  for (const InputFile& file : kInputFiles) {
    ASSERT_EQ(files_.count(file.name), 1u) << file.name;
    const std::string& bytes = files_[file.name];
    size_t framed = static_cast<size_t>(RecordLength(file.table)) + 2;
    EXPECT_GT(bytes.size(), 0u) << file.name;
    EXPECT_EQ(bytes.size() % framed, 0u) << file.name;
    EXPECT_EQ(bytes.size() / framed, static_cast<size_t>(summary_.records[file.name])) << file.name;
    for (size_t at = 0; at < bytes.size(); at += framed) {
      std::string record = bytes.substr(at, framed - 2);
      ASSERT_EQ(bytes.substr(at + framed - 2, 2), "\r\n") << file.name << " record at byte " << at;
      // The length 3 is given because the text holds a NUL, at which a plain literal would end. A
      // line end inside a record would break the framing.
      ASSERT_EQ(record.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << file.name << " at " << at;
    }
    // The check passes an absent file silently: make sure it sees this one.
    ASSERT_TRUE(std::filesystem::exists(t_.env->HostPathOrEmpty(std::string("E:\\EXPORT\\") + file.name)));
    int state = kInputOk;
    CheckInputFile(*t_.env, "E", "\\EXPORT\\", file.name, static_cast<int32_t>(framed), &state);
    EXPECT_EQ(state, kInputOk) << file.name;
  }
  // The working name must be gone once the file has its own.
  EXPECT_EQ(files_.count(".740-ANA.partial"), 0u);
}

TEST_F(SampleExportTest, HeadersCarryValidFiscalCodesDatesAndKinds) {
  int persons = 0, companies = 0, invalid = 0;
  std::set<std::string> kinds;
  for (const std::string& r : Records(kInputFiles[0])) {
    std::string code = r.substr(3, 16);
    // A company code is 11 digits and five blanks, so the personal check refuses it and the second
    // test picks it up. What is neither counts as faulty.
    if (IsValidPersonalCode(code)) {
      ++persons;
    } else if (code.substr(11) == "     " && IsValidCompanyCode(code.substr(0, 11))) {
      ++companies;
    } else {
      ++invalid;
    }
    std::string start = r.substr(20, 8), end = r.substr(28, 8);
    // A calendar year, a year from July to June, or no dates at all.
    EXPECT_TRUE((start == "01012021" && end == "31122021") || (start == "01072020" && end == "30062021") ||
                (start == "        " && end == "        "))
        << start << " " << end;
    kinds.insert(r.substr(37, 1));
  }
  EXPECT_GT(persons, 150);
  EXPECT_GT(companies, 30);
  EXPECT_GT(invalid, 0) << "some records are wrong on purpose";
  // The default of 2 percent makes about 6 of 300 taxpayers faulty, so 20 leaves ample room.
  EXPECT_LT(invalid, 20);
  EXPECT_TRUE(kinds.count("0") && kinds.count("1") && kinds.count("2")) << "record kinds 0, 1, 2 at least";
}

TEST_F(SampleExportTest, SectionsHoldSeveralRowsBuildingsSuppliersAndNegativeAmounts) {
  auto rows_per_taxpayer = [&](const InputFile& file) {
    std::map<std::string, int> rows;
    // Characters 3 to 19, the fiscal code and one character more, serve as the taxpayer's key.
    for (const std::string& r : Records(file)) ++rows[r.substr(3, 17)];
    return rows;
  };
  for (int f : {11, 13}) {  // 740-IS and 740-RS
    int several = 0;
    // The comparison adds 1 for a taxpayer with two rows or more.
    for (const auto& [key, count] : rows_per_taxpayer(kInputFiles[f])) several += count > 1;
    EXPECT_GT(several, 10) << kInputFiles[f].name;
  }
  std::set<std::string> buildings;
  // The building's key stands in the same 16 characters, 38 to 53, in both files, so the supplier
  // rows below can be matched against this set.
  for (const std::string& r : Records(kInputFiles[6])) buildings.insert(r.substr(38, 16));
  int known = 0, bare = 0;
  for (const std::string& r : Records(kInputFiles[7])) {
    EXPECT_NE(r.substr(54, 16), std::string(16, ' '));
    (buildings.count(r.substr(38, 16)) ? known : bare)++;
  }
  EXPECT_GT(known, 10);
  EXPECT_GT(bare, 0) << "a supplier whose building arrives only with it";
  int negative = 0, blank = 0, decimals = 0;
  for (const std::string& r : Records(kInputFiles[5])) {  // 740-IRAP, amounts of 10 from position 80
    // Places count single characters from 0 here, while the 80 above counts two per character. The
    // last amount starts at 740, which makes 71 per record.
    for (int at = 40; at + 10 <= 750; at += 10) {
      std::string amount = r.substr(static_cast<size_t>(at), 10);
      negative += amount.find('-') != std::string::npos;
      blank += amount == std::string(10, ' ');
      decimals += amount.find('.') != std::string::npos;
    }
  }
  EXPECT_GT(negative, 0);
  EXPECT_GT(blank, 0);
  EXPECT_GT(decimals, 0);
}

TEST_F(SampleExportTest, StreetsAndXmlFilesOfTheMasterRecords) {
  std::set<std::string> streets, keys;
  for (const std::string& r : Records(kInputFiles[0])) {
    streets.insert(r.substr(197, 30));
    keys.insert(r.substr(3, 17));
  }
  // \xC0 is the single Windows-1252 byte for an accented A.
  for (const char* street : {"PIAZZA GARIBALDI, 3", "LOCALIT\xC0 SAN ROCCO", "LOC. PIANO 123456", "VIA GARIBALDI"}) {
    // Padded and cut to 30 characters, the width of the street in the record. The set holds a
    // street once however many records carry it, so 1 means present.
    EXPECT_EQ(streets.count((std::string(street) + std::string(30, ' ')).substr(0, 30)), 1u) << street;
  }
  int xml = 0;
  for (const auto& [name, bytes] : files_) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".XML") continue;
    ++xml;
    std::string key = name.substr(0, name.size() - 4);
    // File names carry _ where the key has a blank, so the name has to be turned back before the
    // search.
    for (char& c : key) c = c == '_' ? ' ' : c;
    EXPECT_EQ(keys.count(key), 1u) << name << " belongs to no master record";
    EXPECT_NE(bytes.find("<Contribuente"), std::string::npos);
  }
  EXPECT_EQ(xml, summary_.xml_files);
  EXPECT_GT(xml, 10);
}

TEST(SampleExportDeterminism, SameSeedSameBytesAndChosenFilesAlike) {
  testing::TempDir dir;
  SampleSummary s1, s2, s3, s4;
  ASSERT_TRUE(WriteSample(Options(dir / "a", 42, 120), &s1).ok());
  ASSERT_TRUE(WriteSample(Options(dir / "b", 42, 120), &s2).ok());
  ASSERT_TRUE(WriteSample(Options(dir / "c", 43, 120), &s3).ok());
  // Same seed as the first export but two files, to show that their bytes don't depend on which
  // others are written.
  SampleOptions some = Options(dir / "d", 42, 120);
  some.files = {"740-E", "740-RS"};
  ASSERT_TRUE(WriteSample(some, &s4).ok());
  std::map<std::string, std::string> a = Written(dir / "a"), b = Written(dir / "b"), c = Written(dir / "c"),
                                     d = Written(dir / "d");
  // Compares names as well as bytes, XML files included.
  EXPECT_EQ(a, b);
  EXPECT_NE(a["740-ANA"], c["740-ANA"]);
  ASSERT_EQ(d.size(), 2u) << "only the chosen files, and no XML without the master file";
  EXPECT_EQ(d["740-E"], a["740-E"]);
  EXPECT_EQ(d["740-RS"], a["740-RS"]);
}

TEST(SampleArguments, RequiredValuesAndNamesAreChecked) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--seed", "1", "--out", "x"}, "--taxpayers is required"},
      {{"--taxpayers", "0", "--seed", "1", "--out", "x"}, "--taxpayers 0: a number from 1 to 1000000 is expected"},
      {{"--taxpayers", "5", "--seed", "-1", "--out", "x"}, "--seed -1: a whole number is expected"},
      {{"--taxpayers", "5", "--seed", "1"}, "--out is required"},
      {{"--taxpayers", "5", "--seed", "1", "--out", "x", "--files", "740-ANA,740-Z"},
       "--files: '740-Z' is not an input file name"},
      {{"--taxpayers", "5", "--seed", "1", "--out", "x", "--colour", "red"}, "--colour: unknown option"},
      {{"--taxpayers", "5", "--seed"}, "--seed: a value is missing"},
  };
  for (const Case& c : cases) {
    // Parsing starts at the second argument, so a program name goes first.
    std::vector<std::string> args = {"xfrcont-sample"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SampleOptions o;
    // Set beforehand, as the cases give no --definitions.
    o.definitions = "defs";
    EXPECT_EQ(ParseSampleArguments(args, &o).message(), c.message);
  }
  SampleOptions o;
  o.definitions = "defs";
  // The largest seed has 20 digits and must pass both the length and the overflow check.
  ASSERT_TRUE(ParseSampleArguments({"x", "--taxpayers", "9", "--seed", "18446744073709551615", "--out", "o",
                                    "--files", "740-ANA,IS-EXP"},
                                   &o)
                  .ok());
  EXPECT_EQ(o.seed, UINT64_MAX);
  EXPECT_EQ(o.files, (std::vector<std::string>{"740-ANA", "IS-EXP"}));
}

}  // namespace
}  // namespace xfr::sample
