// Every run of the program is a row of the archive's run table, numbered at its start and completed at its
// end with its counts and exit status; `xfrcont-archive runs` lists them, on either engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/db_test_support.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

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
  // folder, command line
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row.size(), 11u) << i;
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
  EXPECT_GT(transferred, 0) << "the last run brings section RE";
}

TEST(RunTable, EveryRunIsNumberedAndCompleted) { RunsAreRecorded(nullptr); }

TEST(RunTable, OnTheServerToo) {
  xfr::testing::PostgresServer postgres;
  const std::string problem = postgres.Start("postgres_runs", "ufficio", "Pg-Ufficio-9");
  if (problem.rfind("skip:", 0) == 0) GTEST_SKIP() << problem;
  ASSERT_EQ(problem, "");
  const archive_db::ServerLogin login{"127.0.0.1", postgres.port(), "ufficio", "Pg-Ufficio-9", ""};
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
  ASSERT_EQ(rows[0].size(), 11u);
  EXPECT_EQ(rows[0][2], "");
  EXPECT_EQ(rows[0][8], "");
  EXPECT_EQ(rows[1][0], "2");
  EXPECT_EQ(rows[1][8], "0");
}

}  // namespace
}  // namespace xfr::transfer_test
