// The undo of a run: what the run changed and nobody changed since is put back, marks included, on either
// engine; a change made since is kept and listed; the undo is a run itself and can be undone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>

#include <string>
#include <vector>

#include "run/input_files.h"
#include "support/db_test_support.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

// Runs `xfrcont-archive undo RUN` (with --preview when asked); its output.
std::string Undo(Office& office, int run, int expected_status, bool preview = false) {
  std::vector<std::string> args = {"undo", std::to_string(run)};
  if (preview) args.push_back("--preview");
  int status = -1;
  const std::string out = office.ArchiveTool(args, &status);
  EXPECT_EQ(status, expected_status) << out << office.ToolErrors();
  return out;
}

size_t Lines(const std::string& text, const std::string& start) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text.compare(at, start.size(), start) == 0) ++count;
    if (text.find('\n', at) == std::string::npos) break;
  }
  return count;
}

// A run then its undo leaves archive and marks as before the run; the undo of the undo brings the run back.
void UndoPutsBack(const archive_db::ServerLogin* server) {
  Office office(server);
  FirstRun(office, 12);
  const std::string before = office.ArchiveContent(true);
  const auto marks_before = MarkFiles(office);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::string after = office.ArchiveContent(true);
  const auto marks_after = MarkFiles(office);
  ASSERT_NE(after, before);
  ASSERT_NE(marks_after, marks_before);

  const std::string preview = Undo(office, 2, 0, true);
  EXPECT_EQ(preview.rfind("preview of the undo of run 2 (as run 3): returns undone ", 0), 0u) << preview;
  EXPECT_EQ(office.ArchiveContent(true), after) << "a preview changes nothing";
  EXPECT_EQ(MarkFiles(office), marks_after);

  const std::string undone = Undo(office, 2, 0);
  EXPECT_EQ(undone.rfind("undo of run 2 (run 3): returns undone ", 0), 0u) << undone;
  EXPECT_NE(undone.find(", changes left 0, returns not undone 0"), std::string::npos) << undone;
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(true), before), "");
  EXPECT_EQ(MarkFiles(office), marks_before);

  Undo(office, 3, 0);
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(true), after), "");
  EXPECT_EQ(MarkFiles(office), marks_after);
  int status = -1;
  const std::string runs = office.ArchiveTool({"runs"}, &status);
  EXPECT_EQ(Lines(runs, "3\t"), 1u) << runs;
  EXPECT_EQ(Lines(runs, "4\t"), 1u) << runs;
}

TEST(Undo, ARunAndItsUndoLeaveTheArchiveAndMarksAsBefore) { UndoPutsBack(nullptr); }

// Every file of the export: a return gets several records in one run, each writing its mark file; the
// undo puts the file back through every one of them, last first.
TEST(Undo, AReturnWithSeveralRecordsInTheRunIsPutBackWhole) {
  std::vector<std::string> files;
  for (const xfr::InputFile& file : kInputFiles) files.push_back(file.name);
  Office office;
  office.WriteSample(12, 1, files);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::string before = office.ArchiveContent(true);
  const auto marks_before = MarkFiles(office);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  ASSERT_NE(MarkFiles(office), marks_before);
  const std::string undone = Undo(office, 2, 0);
  EXPECT_NE(undone.find(", changes left 0, returns not undone 0"), std::string::npos) << undone;
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(true), before), "");
  EXPECT_EQ(MarkFiles(office), marks_before);
}

TEST(Undo, OnTheServerToo) {
  xfr::testing::PostgresServer postgres;
  archive_db::ServerLogin login;
  const std::string problem = StartOfficeServer(postgres, "postgres_undo", &login);
  if (problem.rfind("skip:", 0) == 0) GTEST_SKIP() << problem;
  ASSERT_EQ(problem, "");
  UndoPutsBack(&login);
}

// The first byte where two records differ; npos when they are the same.
size_t FirstDifferingByte(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) return i;
  }
  return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

// The third run brings new figures into sections the second made; one of them is then changed by hand.
TEST(Undo, AFieldChangedByHandSinceIsKeptAndListed) {
  Office office;
  ChangeByHandUnderForceData(office);
  std::map<int, std::string> before;
  for (const auto& [taxpayer, number] : NumbersByTaxpayer(office)) before[number] = office.Record(15, number);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  int changed = 0;
  size_t at = std::string::npos;
  for (const auto& [number, record] : before) {
    at = FirstDifferingByte(record, office.Record(15, number));
    if (!record.empty() && at != std::string::npos && at < record.size()) {
      changed = number;
      break;
    }
  }
  ASSERT_NE(changed, 0) << "the run changes a record of table 015 that was there before";
  office.Patch(15, changed, static_cast<int>(at * 2), "#");
  const std::string by_hand = office.Record(15, changed);

  const std::string out = Undo(office, 3, 4);
  EXPECT_NE(out.find("left\treturn " + std::to_string(changed) + "\ttable 15\trecord "), std::string::npos) << out;
  EXPECT_NE(out.find("\tnow: #"), std::string::npos) << out;
  EXPECT_EQ(office.Record(15, changed), by_hand) << "the hand's change is kept";
  for (const auto& [number, record] : before) {
    if (number == changed) continue;
    EXPECT_EQ(office.Record(15, number), record) << "return " << number;
  }
}

// Undoing the first run after the second changed the same returns leaves everything the second did.
TEST(Undo, AnEarlierRunIsUndoneOnlyWhereTheLaterOneDidNotChangeIt) {
  Office office;
  FirstRun(office, 12);
  const std::map<std::string, int> numbers = NumbersByTaxpayer(office);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  std::map<int, std::string> second;
  for (const auto& [taxpayer, number] : numbers) second[number] = office.Record(15, number);
  const std::string out = Undo(office, 1, 4);
  EXPECT_GT(Lines(out, "left\t"), 0u) << out;
  for (const auto& [number, record] : second) {
    EXPECT_EQ(office.Record(15, number), record) << "return " << number << ": the second run's section stays";
  }
}

// Killed between the commit of its second return and that return's mark file, the undo has put back one
// return whole and the second in the archive; a second undo completes it, marks included.
TEST(Undo, AKilledUndoIsCompletedByASecondOne) {
  if (!TracerWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
  Office office;
  FirstRun(office, 24);
  const std::string before = office.ArchiveContent(true);
  const auto marks_before = MarkFiles(office);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::string calls = "rename,renameat,renameat2";
  const std::string command = "XFRCONT_HOST='" + office.At("host.ini") + "' " + kTracer +
                              " -qq -o /dev/null -e trace=" + calls + " -e inject=" + calls +
                              ":error=EIO:signal=KILL:when=2 '" + XFRCONT_ARCHIVE_BIN +
                              "' undo 2 >/dev/null 2>&1 </dev/null";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE((WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) || (WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + SIGKILL))
      << "the undo was not killed: " << raw;
  ASSERT_TRUE(office.ArchiveContent(true) != before || MarkFiles(office) != marks_before)
      << "the undo was killed on its way";

  const std::string out = Undo(office, 2, 0);
  EXPECT_NE(out.find(", changes left 0, returns not undone 0"), std::string::npos) << out;
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(true), before), "");
  EXPECT_EQ(MarkFiles(office), marks_before);
}

// A return another user holds is left as the run left it and listed; once free, a second undo puts it back.
TEST(Undo, AReturnHeldByAnotherUserIsLeftAndListed) {
  Office office;
  FirstRun(office, 12);
  const std::string before = office.ArchiveContent(true);
  std::map<int, std::string> dumps;
  for (const auto& [taxpayer, number] : NumbersByTaxpayer(office)) dumps[number] = office.Dump(number);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  int held = 0;
  for (const auto& [number, dump] : dumps) {
    if (office.Dump(number) != dump) held = number;
  }
  ASSERT_NE(held, 0) << "the run changes a return";
  const std::string held_after = office.Dump(held);
  {
    LockHolder holder(office.At("d/STUDIO"), "7402022-001-" + Number4(held) + ".ope");
    ASSERT_TRUE(holder.held());
    const std::string out = Undo(office, 2, 5);
    EXPECT_NE(out.find("not undone\treturn " + std::to_string(held) + ": held by another user"), std::string::npos)
        << out;
    EXPECT_EQ(office.Dump(held), held_after);
  }
  Undo(office, 2, 0);
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(true), before), "");
}

TEST(Undo, ARunWithoutImagesIsRefused) {
  Office office;
  FirstRun(office, 6);
  int status = -1;
  office.ArchiveTool({"undo", "7"}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(office.ToolErrors().find("undo of run 7: run 7 is not in the run table"), std::string::npos)
      << office.ToolErrors();
}

}  // namespace
}  // namespace xfr::transfer_test
