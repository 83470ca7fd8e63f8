// Every run of the program is a row of the archive's run table, numbered at its start and completed at its
// end with its counts and exit status; `xfrcont-archive runs` lists them, on either engine.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

#include "support/db_test_support.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

using testing::ReadFile;

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t from = 0;
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
    cells.push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
  cells.push_back(line.substr(from));
  return cells;
}

// The rows of `xfrcont-archive runs`, without its header.
std::vector<std::vector<std::string>> RunRows(Office& office) {
  int status = -1;
  const std::string out = office.ArchiveTool({"runs"}, &status);
  EXPECT_EQ(status, 0) << office.ToolErrors();
  std::vector<std::vector<std::string>> rows;
  size_t from = out.find('\n') + 1;
  for (size_t end = out.find('\n', from); end != std::string::npos; from = end + 1, end = out.find('\n', from)) {
    rows.push_back(Cells(out.substr(from, end - from)));
  }
  return rows;
}

long Transferred(const std::vector<Outcome>& outcomes) {
  long count = 0;
  for (const Outcome& o : outcomes) count += o.transferred ? 1 : 0;
  return count;
}

// A preview stores nothing, its row neither: the run table holds the two real runs.
void RunsAreRecorded(const archive_db::ServerLogin* server) {
  Office office(server);
  FirstRun(office, 6);
  std::vector<std::string> preview = Office::ByNumber();
  preview.push_back("-ANTEPRIMA");
  ASSERT_EQ(office.Run(preview), 0) << office.RunErrors();
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const long transferred = Transferred(office.Outcomes());

  const std::vector<std::vector<std::string>> rows = RunRows(office);
  ASSERT_EQ(rows.size(), 2u);
  // number, started, ended, workstation, user, read, transferred, not transferred, exit status, input
  // folder, command line, history
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row.size(), 12u) << i;
    EXPECT_EQ(row[0], std::to_string(i + 1));
    EXPECT_EQ(row[1].size(), 19u) << row[1];
    EXPECT_GE(row[2], row[1]) << "a run ends after it starts";
    EXPECT_FALSE(row[3].empty());
    EXPECT_EQ(row[4].substr(0, 2), "1 ") << row[4];
    EXPECT_GT(std::stol(row[5]), 0) << i;
    EXPECT_EQ(row[8], "0") << i;
    EXPECT_EQ(row[9].substr(0, 2), "E:") << row[9];
    EXPECT_FALSE(row[10].empty());
  }
  EXPECT_EQ(std::stol(rows[1][6]), transferred);
  // The preview went by the number the real run after it took.
  EXPECT_EQ(rows[1][11], "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG\\STORICO\\2-IMPOR001-ANTEPRIMA.CSV "
                         "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG\\STORICO\\2-IMPOR001-ANTEPRIMA.TXT "
                         "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG\\STORICO\\2-IMPOR001.CSV "
                         "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG\\STORICO\\2-IMPOR001.TXT");
  EXPECT_GT(transferred, 0) << "the last run brings section RE";
}

TEST(RunTable, EveryRunIsNumberedAndCompleted) { RunsAreRecorded(nullptr); }

TEST(RunTable, OnTheServerToo) {
  xfr::testing::PostgresServer postgres;
  archive_db::ServerLogin login;
  const std::string problem = StartOfficeServer(postgres, "postgres_runs", &login);
  if (problem.rfind("skip:", 0) == 0) GTEST_SKIP() << problem;
  ASSERT_EQ(problem, "");
  RunsAreRecorded(&login);
}

// A run killed in the middle keeps its number and has no end; the next run is numbered after it.
TEST(RunTable, AKilledRunHasNoEnd) {
  Office office;
  WriteFirstExport(office, 24);
  KillWhenReportShows(office, 10);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::vector<std::vector<std::string>> rows = RunRows(office);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 12u);
  EXPECT_EQ(rows[0][2], "");
  EXPECT_EQ(rows[0][8], "");
  EXPECT_EQ(rows[1][0], "2");
  EXPECT_EQ(rows[1][8], "0");
}

// With [Archive] KeepRuns=2 the third run drops what the first kept: its history files and its undo.
TEST(RunTable, TheHistoryAndTheUndoKeepTheLatestRuns) {
  Office office;
  office.AddHostSetting("Archive", "KeepRuns=2");
  FirstRun(office, 6);
  for (int run = 2; run <= 3; ++run) ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(office.ArchiveFolder() + "/LOG/STORICO")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"2-IMPOR001.CSV", "2-IMPOR001.TXT", "3-IMPOR001.CSV", "3-IMPOR001.TXT"}));
  EXPECT_EQ(ReadFile(office.ArchiveFolder() + "/LOG/STORICO/3-IMPOR001.TXT"),
            ReadFile(office.ArchiveFolder() + "/LOG/IMPOR001.TXT"));
  int status = -1;
  office.ArchiveTool({"undo", "1"}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(office.ToolErrors().find("run 1 keeps nothing to undo"), std::string::npos) << office.ToolErrors();
}

// With [Archive] BackupBeforeRun=yes each run first copies the archive and its marks into
// ARCHIVI/BACKUP/<run>; put back, the copy is the archive as it was before the run.
TEST(RunTable, ABackupBeforeTheRunPutsTheArchiveBackAsItWas) {
  Office office;
  office.AddHostSetting("Archive", "KeepRuns=2");
  office.AddHostSetting("Archive", "BackupBeforeRun=yes");
  FirstRun(office, 6);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::string before = office.ArchiveContent(true);
  const auto marks_before = MarkFiles(office);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  EXPECT_NE(office.RunErrors().find("Copia dell'archivio prima del trasferimento: "
                                    "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\BACKUP\\3."),
            std::string::npos)
      << office.RunErrors();
  namespace fs = std::filesystem;
  const std::string backups = office.ArchiveFolder() + "/BACKUP";
  std::set<std::string> kept;
  for (const auto& entry : fs::directory_iterator(backups)) kept.insert(entry.path().filename().string());
  EXPECT_EQ(kept, (std::set<std::string>{"2", "3"}));

  const std::string archive = office.ArchiveFolder() + "/cbstudio.sqlite";
  for (const char* journal : {"-wal", "-shm"}) fs::remove(archive + journal);
  fs::copy_file(backups + "/3/cbstudio.sqlite", archive, fs::copy_options::overwrite_existing);
  for (const auto& entry : fs::directory_iterator(backups + "/3/001")) {
    fs::copy_file(entry.path(), office.ArchiveFolder() + "/001/" + entry.path().filename().string(),
                  fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(true), before), "");
  EXPECT_EQ(MarkFiles(office), marks_before);
}

}  // namespace
}  // namespace xfr::transfer_test
