// A return held by another user for one of its records: the run refuses that record and every later one of
// the same return, although the return is free again by then, because the records depend on their order
// (a supplier's record makes its building bare when the building's own record did not land; advance
// payments or IS rows make the IRAP section that takes some amounts only when it is new). The next run
// carries them all in order and leaves the archive as a run that never met the lock.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/db_test_support.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;

struct SectionFile {
  const char* name;
  int table;
};
// The order-dependent files, in the order the run walks them.
const std::vector<SectionFile> kSectionFiles = {{"740-IRAP", 805}, {"740-AC1", 807}, {"740-AC2", 808},
                                                {"740-ACC", 813},  {"740-IS", 816},  {"IS-EXP", 819}};

std::vector<std::string> AllFiles() {
  std::vector<std::string> files = {"740-ANA"};
  for (const SectionFile& file : kSectionFiles) files.push_back(file.name);
  return files;
}

// The first run makes the returns; the section files wait beside the export.
void MakeReturns(Office& office) {
  office.WriteSample(60, 5, AllFiles());
  for (const SectionFile& file : kSectionFiles) fs::rename(office.ExportFile(file.name), office.At(file.name));
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  for (const SectionFile& file : kSectionFiles) fs::rename(office.At(file.name), office.ExportFile(file.name));
}

// A taxpayer with a record in every order-dependent file.
std::string ChooseTaxpayer(Office& office) {
  std::map<std::string, int> files_of;
  for (const SectionFile& file : kSectionFiles) {
    std::set<std::string> keys;
    for (const std::string& record : InputFile::Load(office.ExportFile(file.name), InputLength(file.table)).records)
      keys.insert(TaxpayerKey(record));
    for (const std::string& key : keys) ++files_of[key];
  }
  std::string chosen;
  for (const auto& [key, files] : files_of) {
    if (files == static_cast<int>(kSectionFiles.size())) chosen = key;
  }
  if (chosen.empty()) return chosen;
  // Its IRAP record first, its building last: the return is free again long before the building comes.
  InputFile irap = InputFile::Load(office.ExportFile("740-IRAP"), InputLength(805));
  std::stable_partition(irap.records.begin(), irap.records.end(),
                        [&](const std::string& record) { return TaxpayerKey(record) == chosen; });
  irap.Save(office.ExportFile("740-IRAP"));
  InputFile buildings = InputFile::Load(office.ExportFile("740-AC1"), InputLength(807));
  std::stable_partition(buildings.records.begin(), buildings.records.end(),
                        [&](const std::string& record) { return TaxpayerKey(record) != chosen; });
  buildings.Save(office.ExportFile("740-AC1"));
  return chosen;
}

// The reference is an SQLite office (an office's database on one server is shared by all its installations);
// the runs give the same archive on either engine.
void HeldForOneRecord(const archive_db::ServerLogin* server) {
  Office reference, office(server);
  for (Office* o : {&reference, &office}) ASSERT_NO_FATAL_FAILURE(MakeReturns(*o));
  const std::string taxpayer = ChooseTaxpayer(office);
  ASSERT_FALSE(taxpayer.empty()) << "the sample has a taxpayer in every file";
  ASSERT_EQ(ChooseTaxpayer(reference), taxpayer);
  const int number = NumbersByTaxpayer(office).at(taxpayer);
  const std::string before = office.Dump(number);

  // The lock goes as soon as the report shows the first refusal: the run waits (stopped) until it has.
  size_t released_at = 0;
  {
    LockHolder holder(office.At("d/STUDIO"), "7402022-001-" + Number4(number) + ".ope");
    ASSERT_TRUE(holder.held());
    // The master records of the run write no line (a quiet run): the first line after the report's header
    // is the refused IRAP record's, and the run is stopped the moment it is there.
    const std::string report = office.ArchiveFolder() + "/LOG/IMPOR001.TXT";
    fs::remove(report);
    const pid_t pid = office.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(report, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (std::count(text.begin(), text.end(), '\n') > 6) break;
    }
    kill(pid, SIGSTOP);
    holder.Release();
    released_at = office.Outcomes().size();
    kill(pid, SIGCONT);
    ASSERT_EQ(Office::Wait(pid), 0) << office.RunErrors();
  }
  const std::vector<Outcome> outcomes = office.Outcomes();
  std::vector<size_t> lines;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].fiscal != taxpayer) continue;
    lines.push_back(i);
    EXPECT_EQ(outcomes[i].code, 2) << outcomes[i].section << " " << outcomes[i].message;
  }
  ASSERT_GE(lines.size(), kSectionFiles.size()) << "a line for each of the taxpayer's records";
  EXPECT_EQ(outcomes[lines[0]].section, "Quadro IQ");
  // With one worker the lines come as the records are worked: the later records met a free return.
  if (server == nullptr) {
    EXPECT_LE(released_at, lines[1]) << "the return was free again before its next record";
  }
  EXPECT_EQ(office.Dump(number), before) << "nothing of the held return was written";

  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  ASSERT_EQ(reference.Run(), 0) << reference.RunErrors();
  for (const Outcome& o : office.Outcomes()) {
    if (o.fiscal == taxpayer) {
      EXPECT_NE(o.code, 2) << "carried by the next run: " << o.section;
    }
  }
  ExpectSameArchiveAndMarks(office, reference);
}

TEST(HeldReturn, ARefusedRecordKeepsTheReturnsLaterRecordsForTheNextRun) {
  HeldForOneRecord(nullptr);
}

TEST(HeldReturn, OnTheServerToo) {
  xfr::testing::PostgresServer postgres;
  archive_db::ServerLogin login;
  const std::string problem = StartOfficeServer(postgres, "postgres_held", &login);
  if (problem.rfind("skip:", 0) == 0) GTEST_SKIP() << problem;
  ASSERT_EQ(problem, "");
  HeldForOneRecord(&login);
}

}  // namespace
}  // namespace xfr::transfer_test
