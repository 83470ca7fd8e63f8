// The transfer end to end on an archive on a PostgreSQL server that the test starts on 127.0.0.1: the same
// runs give the same archive as on SQLite, a killed run is completed by the next, and two workstations
// transfer into one archive at once. Skipped, with the reason, when the server is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "run/input_files.h"
#include "support/db_test_support.h"
#include "transfer/office.h"
#include "transfer/preview_scenario.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

const std::vector<std::string> kMasterAndE = {"740-ANA", "740-E"};

// A server of one scenario, with the login the installations are set up with.
class ServerArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartServer()); }
  // A fresh server (the one before stopped): every case has an office database of its own.
  void StartServer(const std::string& max_connections = "") {
    server_ = std::make_unique<xfr::testing::PostgresServer>();
    if (!max_connections.empty()) {
      server_->AddSetting("max_connections", max_connections);
      server_->AddSetting("superuser_reserved_connections", "0");  // the test's login is the server's owner
    }
    std::string problem = server_->Start("postgres_scenarios", "ufficio", "Pg-Ufficio-9");
    if (problem.rfind("skip:", 0) == 0) GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    login_ = {"127.0.0.1", server_->port(), "ufficio", "Pg-Ufficio-9", ""};
  }
  std::unique_ptr<xfr::testing::PostgresServer> server_;
  archive_db::ServerLogin login_;
};

// Every return's dump, by number, without the stamps of the control record (date, time and user of the
// last change, of the last transfer and of the business income).
std::map<int, std::string> Dumps(Office& office) {
  static const std::set<std::string> kStampPositions = {"92", "108", "120", "572", "588", "2048", "2064"};
  std::map<int, std::string> dumps;
  for (const ReturnRow& row : office.Returns()) {
    std::string dump = office.Dump(std::stoi(row.number)), kept;
    for (size_t at = 0; at < dump.size();) {
      size_t end = dump.find('\n', at);
      std::string line = dump.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
      at = end == std::string::npos ? dump.size() : end + 1;
      size_t tab = line.find('\t');
      std::string position = tab == std::string::npos ? "" : line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
      if (line.rfind("088.", 0) == 0 && kStampPositions.count(position)) continue;
      kept += line;
    }
    dumps[std::stoi(row.number)] = kept;
  }
  return dumps;
}

// The outcome lines without what differs from run to run.
std::vector<std::string> Lines(Office& office) {
  std::vector<std::string> lines;
  for (const Outcome& o : office.Outcomes())
    lines.push_back(o.pf + o.fiscal + o.section + o.message + std::to_string(o.code));
  return lines;
}

TEST_F(ServerArchiveTest, TheRunsOfAnExportGiveTheSameArchiveAsOnSqlite) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, int>> kind_zero;
    int runs;
  } cases[] = {
      {"new returns from master data", {"740-ANA"}, {}, 1},
      {"sections of returns made by the run before, run twice", kMasterAndE, {{"740-E", kSectionELength}}, 3},
      {"records refused for their kind and their missing returns", {"740-E", "740-F"}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) {
      ASSERT_NO_FATAL_FAILURE(StartServer());
    }
    Office sqlite, server(&login_);
    for (Office* office : {&sqlite, &server}) {
      office->WriteSample(16, 11, c.files);
      for (const auto& [file, length] : c.kind_zero) KindZero(*office, file, length);
    }
    for (int run = 0; run < c.runs; ++run) {
      ASSERT_EQ(sqlite.Run(), 0) << sqlite.RunErrors();
      ASSERT_EQ(server.Run(), 0) << server.RunErrors();
      EXPECT_EQ(Lines(server), Lines(sqlite)) << "run " << run + 1 << " reports the same outcomes";
    }
    EXPECT_FALSE(sqlite.Outcomes().empty());
    EXPECT_EQ(Office::FirstDifference(server.ArchiveContent(), sqlite.ArchiveContent()), "");
    EXPECT_EQ(Dumps(server), Dumps(sqlite));
    ExpectSameArchiveAndMarks(server, sqlite);
    // Nothing of the run went to a database file beside the archives.
    EXPECT_FALSE(fs::exists(server.ArchiveFolder() + "/cbstudio.sqlite"));
  }
}

TEST_F(ServerArchiveTest, ARepeatedRunChangesNothingButTheStamps) {
  Office office(&login_);
  office.WriteSample(14, 5, kMasterAndE);
  KindZero(office, "740-E", kSectionELength);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::string archive = office.ArchiveContent();
  const size_t returns = office.Returns().size();
  ASSERT_GT(returns, 0u);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  EXPECT_EQ(office.Returns().size(), returns);
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), archive), "");
}

// A preview on the server is one transaction of its own connection, never committed: the archive there
// stays as it was, and the preview tells what the real run then does (see preview_test.cc).
TEST_F(ServerArchiveTest, APreviewOfNewClientsSeesItsOwnReturnsAndLeavesTheArchive) {
  Office office(&login_);
  WriteNewClientsExport(office, 24, 31);
  PreviewAndRun runs = PreviewThenRun(office);
  ExpectPreviewShowsTheRun(runs);
  for (const Outcome& o : runs.previewed) EXPECT_EQ(o.code, 1) << o.fiscal << " " << o.section << " " << o.message;
}

TEST_F(ServerArchiveTest, APreviewsLaterRecordSeesTheMarksOfAnEarlierOne) {
  Office office(&login_);
  ASSERT_NE(WriteSecondRecordUnderForceData(office).forced, 0);
  ExpectPreviewShowsTheRun(PreviewThenRun(office));
}

TEST_F(ServerArchiveTest, ARunKilledWhileFillingSectionsIsCompletedByTheNext) {
  KillInTheMiddleOfRun({2, kMasterAndE, {{"740-E", kSectionELength}}, {{"RE/Dati x ISA", 15}}}, &login_);
}

// Two workstations, each with its own host settings and user data, on one server archive, started together
// on the same export: nothing lost, nothing doubled (the archive is a single run's), and every record
// either carried or reported as held by the other and then carried by the next run.
TEST_F(ServerArchiveTest, TwoWorkstationsOnOneArchiveLoseAndDoubleNothing) {
  Office single, first(&login_), second(&login_);
  for (Office* office : {&single, &first, &second}) office->WriteSample(40, 23, kMasterAndE);
  ASSERT_EQ(single.Run(), 0) << single.RunErrors();
  ASSERT_EQ(single.Run(), 0) << single.RunErrors();
  for (int run = 0; run < 2; ++run) {
    pid_t a = first.Start(), b = second.Start();
    ASSERT_EQ(Office::Wait(a), 0) << first.RunErrors();
    ASSERT_EQ(Office::Wait(b), 0) << second.RunErrors();
    for (Office* office : {&first, &second}) {
      for (const Outcome& o : office->Outcomes()) {
        EXPECT_TRUE(o.code == 1 || o.code == 2 || (run == 0 && o.code == 5))
            << o.fiscal << " " << o.section << " " << o.message;
      }
    }
  }
  // What either workstation still held is carried by a run of its own.
  ASSERT_EQ(first.Run(), 0) << first.RunErrors();
  std::set<std::string> numbers;
  for (const ReturnRow& row : first.Returns())
    EXPECT_TRUE(numbers.insert(row.number).second) << "return " << row.number;
  std::map<std::string, int> taxpayers;
  for (const ReturnRow& row : first.Returns()) ++taxpayers[row.taxpayer];
  for (const auto& [taxpayer, count] : taxpayers) EXPECT_EQ(count, 1) << "returns of " << taxpayer;
  EXPECT_EQ(first.Returns().size(), single.Returns().size());
  EXPECT_EQ(Office::FirstDifference(first.ArchiveContent(), single.ArchiveContent()), "");
}

// The same with the files whose records depend on their order (a building before its suppliers, the IRAP
// section before the advance payments and the IS rows): a record one workstation finds held by the other
// holds its return back for the rest of the run, so that the next run carries its records in order. Each
// try on a fresh server; the archive equals one workstation's every time.
TEST_F(ServerArchiveTest, TwoWorkstationsOnOrderDependentFilesLeaveWhatOneLeavesEveryTime) {
  const std::vector<std::string> files = {"740-ANA", "740-IRAP", "740-AC1", "740-AC2", "740-ACC", "740-IS", "IS-EXP"};
  Office single;
  single.WriteSample(40, 29, files);
  for (int run = 0; run < 3; ++run) ASSERT_EQ(single.Run(), 0) << single.RunErrors();
  const std::string expected = single.ArchiveContent();
  constexpr int kTries = 10;
  int contended = 0;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt));
    if (attempt > 1) {
      ASSERT_NO_FATAL_FAILURE(StartServer());
    }
    Office first(&login_), second(&login_);
    for (Office* office : {&first, &second}) office->WriteSample(40, 29, files);
    bool held = false;
    for (int run = 0; run < 2; ++run) {
      pid_t a = first.Start(), b = second.Start();
      ASSERT_EQ(Office::Wait(a), 0) << first.RunErrors();
      ASSERT_EQ(Office::Wait(b), 0) << second.RunErrors();
      for (Office* office : {&first, &second}) {
        for (const Outcome& o : office->Outcomes()) held = held || o.code == 2;
      }
    }
    contended += held ? 1 : 0;
    ASSERT_EQ(first.Run(), 0) << first.RunErrors();
    for (const Outcome& o : first.Outcomes()) EXPECT_NE(o.code, 2) << "carried by the run alone: " << o.fiscal;
    std::set<std::string> numbers;
    for (const ReturnRow& row : first.Returns()) EXPECT_TRUE(numbers.insert(row.number).second) << row.number;
    EXPECT_EQ(first.Returns().size(), single.Returns().size());
    EXPECT_EQ(Office::FirstDifference(first.ArchiveContent(), expected), "");
  }
  std::printf("two workstations at once: contended in %d of %d tries\n", contended, kTries);
  EXPECT_GT(contended, 0) << "the workstations never met: the tries show nothing";
}

// The sessions the server has seen on the office databases, asked with the server's own client.
long OfficeSessions(const archive_db::ServerLogin& login) {
  std::string out;
  const std::string command = "PGPASSWORD='" + login.password + "' psql -h 127.0.0.1 -p " + std::to_string(login.port) +
                              " -U " + login.user +
                              " -d postgres_scenarios -Atc \"SELECT coalesce(sum(sessions), 0)"
                              " FROM pg_stat_database WHERE datname LIKE 'CBSTUDIO-%'\" 2>&1";
  if (xfr::testing::RunCommand(command, &out) != 0) return -1;
  return std::atol(out.c_str());
}

// Every line of the report after its header, and every row of the change list but those of the control
// record's stamps (date, time and user of the last change, of the last transfer and of the business income), which
// follow the clock.
std::vector<std::string> ReportAndChangeList(Office& office) {
  std::vector<std::string> lines = office.ReportLines();
  lines.erase(lines.begin(), lines.begin() + std::min<size_t>(6, lines.size()));
  const std::string list = ReadFile(office.ArchiveFolder() + "/LOG/IMPOR001.CSV");
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find("\r\n", at);
    if (end == std::string::npos) end = list.size();
    const std::string row = list.substr(at, end - at);
    at = end + 2;
    bool stamp = false;
    for (const char* field : {";088;15;", ";088;16;", ";088;17;", ";088;90;", ";088;91;", ";088;343;", ";088;344;"}) {
      stamp = stamp || row.find(field) != std::string::npos;
    }
    if (!stamp) lines.push_back(row);
  }
  return lines;
}

// On a server the run works records of different taxpayers at once, on several connections. What it
// leaves is what a run that works alone leaves: the same returns with the same numbers (new ones in input
// order), the same report and change list line for line, the same marks.
TEST_F(ServerArchiveTest, RecordsWorkedAtOnceLeaveWhatARunAloneLeaves) {
  std::vector<std::string> all_files;
  for (const xfr::InputFile& file : kInputFiles) all_files.push_back(file.name);
  Office alone, at_once(&login_);
  for (Office* office : {&alone, &at_once}) office->WriteSample(40, 41, all_files);
  // A few records of every section file find only the returns made before their run.
  for (Office* office : {&alone, &at_once}) KindZero(*office, "740-E", kSectionELength);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    const long sessions = OfficeSessions(login_);
    ASSERT_GE(sessions, 0) << "the server's client answers";
    ASSERT_EQ(alone.Run(), 0) << alone.RunErrors();
    ASSERT_EQ(at_once.Run(), 0) << at_once.RunErrors();
    EXPECT_EQ(ReportAndChangeList(at_once), ReportAndChangeList(alone));
    EXPECT_EQ(Office::FirstDifference(at_once.ArchiveContent(), alone.ArchiveContent()), "");
    ExpectSameArchiveAndMarks(at_once, alone);
    // The run's own connection and its four workers' (the default), seen once their backends have ended.
    long seen = OfficeSessions(login_);
    for (int wait = 0; wait < 100 && seen < sessions + 5; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      seen = OfficeSessions(login_);
    }
    EXPECT_GE(seen, sessions + 5);
  }
}

// A server that takes fewer connections than the run asks for: the run says so and works with those it
// gets, and leaves what a run alone leaves.
TEST_F(ServerArchiveTest, ARunWithFewerConnectionsThanItAsksForSaysSoAndLeavesTheSameArchive) {
  // The run's own connection and two workers': the third worker is refused, the second gives its back.
  ASSERT_NO_FATAL_FAILURE(StartServer("3"));
  Office alone, at_once(&login_);
  for (Office* office : {&alone, &at_once}) office->WriteSample(20, 7, kMasterAndE);
  ASSERT_EQ(alone.Run(), 0) << alone.RunErrors();
  ASSERT_EQ(at_once.Run(), 0) << at_once.RunErrors();
  EXPECT_NE(at_once.RunErrors().find("il server non concede le 5 connessioni chieste; i record sono elaborati uno "
                                     "alla volta"),
            std::string::npos)
      << at_once.RunErrors();
  EXPECT_EQ(at_once.RunErrors().find("errore di connessione"), std::string::npos) << at_once.RunErrors();
  EXPECT_EQ(ReportAndChangeList(at_once), ReportAndChangeList(alone));
  ExpectSameArchiveAndMarks(at_once, alone);
}

// An office moves: its SQLite archive copied into the empty server database, the installation switched to
// the server, and the next run goes on there as it would have on the file.
TEST_F(ServerArchiveTest, AnArchiveCopiedToTheServerIsTheSameArchiveThere) {
  Office office, reference;
  for (Office* o : {&office, &reference}) o->WriteSample(12, 17, kMasterAndE);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  ASSERT_EQ(reference.Run(), 0) << reference.RunErrors();
  const std::string before = office.ArchiveContent();
  const std::map<int, std::string> dumps = Dumps(office);
  testing::WriteFile(office.At("server-pw.txt"), login_.password + "\n");
  const std::vector<std::string> copy = {"copy",
                                         "--to-server",
                                         "127.0.0.1:" + std::to_string(login_.port),
                                         "--user",
                                         login_.user,
                                         "--password-file",
                                         office.At("server-pw.txt")};
  int status = -1;
  std::string said = office.ArchiveTool(copy, &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("copied "), std::string::npos) << said;
  EXPECT_EQ(said.find(login_.password), std::string::npos) << said;
  office.ArchiveTool(copy, &status);
  EXPECT_EQ(status, 1) << "a server archive that holds records is never copied into";

  office.MoveToServer(login_);
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), before), "");
  EXPECT_EQ(Dumps(office), dumps) << "xfrcont-archive reads the server now";
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  ASSERT_EQ(reference.Run(), 0) << reference.RunErrors();
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), reference.ArchiveContent()), "");
  EXPECT_EQ(Lines(office), Lines(reference));
}

// A server that does not answer and one that refuses the login end the run at the start, each with its
// own cause, naming the archive and never the password; no record is walked.
TEST_F(ServerArchiveTest, AServerThatCannotBeUsedEndsTheRunWithItsCauseWithoutThePassword) {
  struct Case {
    const char* name;
    std::function<void(Office&)> arrange;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"a wrong password in the server settings",
       [](Office& o) {
         const std::string settings = o.At("d/STUDIO/ServerConfig.ini");
         std::string text = ReadFile(settings);
         const size_t at = text.find("SqlPwd=");
         ASSERT_NE(at, std::string::npos) << text;
         text.replace(at, text.find('\n', at) - at, "SqlPwd=Sbagliata-1");
         xfr::testing::WriteFile(settings, text);
       },
       ": il server rifiuta l'accesso ("},
      // The last case: the server of the test stops.
      {"nothing listens on the port", [this](Office&) { server_->Stop(); }, ": il server non risponde ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Office office(&login_);
    office.WriteSample(3, 5, {"740-ANA"});
    c.arrange(office);
    EXPECT_EQ(office.Run(), 1) << office.RunErrors();
    const std::string shown = office.RunErrors();
    EXPECT_NE(shown.find("Archivio database CBSTUDIO-"), std::string::npos) << shown;
    EXPECT_NE(shown.find("on ufficio@127.0.0.1:" + std::to_string(login_.port) + c.said), std::string::npos) << shown;
    EXPECT_EQ(shown.find("(755)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Pg-Ufficio-9"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Sbagliata-1"), std::string::npos) << shown;
    EXPECT_TRUE(office.ReportLines().empty()) << "no report, no record walked";
  }
}

}  // namespace
}  // namespace xfr::transfer_test
