// What a run says of itself when the archive will not take its work: no line claims data the archive does
// not hold, a question nobody can answer does not keep the run turning, and the end of every run counts
// its records in the report's closing line and on standard output, as the report's own lines have them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/sqlite_check.h"
#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

using testing::ReadFile;

// Another program's rule in the archive: every statement of `sql_event` on the file's table fails.
void RefuseInArchive(Office& office, const std::string& trigger) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((office.ArchiveFolder() + "/cbstudio.sqlite").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << trigger;
  sqlite3_close(db);
}

void AllowInArchive(Office& office) {
  RefuseInArchive(office, "DROP TRIGGER refuse");
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Every section record updates its return's control record: with that update refused mid-record, the
// rest of the record is undone and its line says so; the archive and the marks stay as they were.
TEST(RunOutcome, ARecordWhoseChangeTheArchiveRefusesIsNeverReportedTransferred) {
  Office office;
  FirstRun(office);
  const std::string before = office.ArchiveContent();
  const auto marks_before = MarkFiles(office);
  RefuseInArchive(office, "CREATE TRIGGER refuse BEFORE UPDATE ON F088 BEGIN SELECT RAISE(ABORT, 'refused'); END");

  EXPECT_EQ(RunAtMost(office, 120), 5) << office.RunErrors();
  size_t sections = 0;
  for (const Outcome& o : office.Outcomes()) {
    if (o.section != "RE/Dati x ISA") continue;
    ++sections;
    EXPECT_FALSE(o.transferred) << o.fiscal;
    EXPECT_EQ(o.code, 30) << o.fiscal << " " << o.message;
  }
  EXPECT_GT(sections, 0u);
  const std::string errors = office.RunErrors();
  EXPECT_NE(errors.find("non è riuscita (aggiornamento nella tabella 088: stato 5"), std::string::npos) << errors;
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), before), "");
  EXPECT_EQ(MarkFiles(office), marks_before);

  AllowInArchive(office);
  ASSERT_EQ(office.Run(), 0) << "a later run brings what was refused\n" << office.RunErrors();
  for (const Outcome& o : office.Outcomes()) {
    if (o.section == "RE/Dati x ISA") {
      EXPECT_EQ(o.code, 1) << o.fiscal << " " << o.message;
    }
  }
}

// A new IS row is inserted under the next free number; with every insert refused the search would go on
// for ever. Without a terminal the question whether to go on is answered No at once: the run ends
// through the orderly shutdown, nothing of the record lands.
TEST(RunOutcome, ARetryQuestionNobodyCanAnswerEndsTheRun) {
  Office office;
  office.WriteSample(12, 41, {"740-ANA", "740-IS"});
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::string before = office.ArchiveContent();
  RefuseInArchive(office, "CREATE TRIGGER refuse BEFORE INSERT ON F290 BEGIN SELECT RAISE(ABORT, 'refused'); END");

  EXPECT_EQ(RunAtMost(office, 120), 2) << office.RunErrors();
  const std::string log = ReadFile(office.At("messages.log"));
  EXPECT_EQ(Count(log, "(90034)"), 1u) << "asked once\n" << log;
  EXPECT_NE(log.find("-> 7 (nobody to answer)"), std::string::npos) << log;
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(), before), "");

  office.AddHostSetting("Messages", "Answer.90034=7");
  EXPECT_EQ(RunAtMost(office, 120), 2) << "a preset answer still decides\n" << office.RunErrors();
  EXPECT_NE(ReadFile(office.At("messages.log")).find("-> 7 (preset)"), std::string::npos);
}

// The counts of the closing line and of standard output, against the report's own lines: the first run
// of an export whose section records of kind 0 find no return yet, some of them refused with code 5.
TEST(RunOutcome, TheEndOfARunCountsWhatItsReportLinesSay) {
  Office office;
  office.WriteSample(30, 7, {"740-ANA", "740-E", "740-LM"});
  KindZero(office, "740-E", kSectionELength);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();

  const std::vector<Outcome> outcomes = office.Outcomes();
  std::map<std::string, std::map<int, long>> lines;  // section name -> code -> lines
  for (const Outcome& o : outcomes) ++lines[o.section][o.code];
  ASSERT_GT(lines["RE/Dati x ISA"][5], 0) << "the fixture refuses some records";

  const std::string out = office.RunOutput();
  const std::map<std::string, std::pair<std::string, int>> files = {{"740-ANA", {"Frontespizio", kMasterLength}},
                                                                    {"740-E", {"RE/Dati x ISA", kSectionELength}},
                                                                    {"740-LM", {"Quadro LM", InputLength(815)}}};
  long read_in_all = 0, transferred_in_all = 0, refused_in_all = 0;
  for (const auto& [file, section] : files) {
    SCOPED_TRACE(file);
    const long read = static_cast<long>(InputFile::Load(office.ExportFile(file), section.second).records.size());
    long refused = 0;
    std::string codes;
    for (const auto& [code, count] : lines[section.first]) {
      if (code == 1 || code == 22) continue;
      refused += count;
      codes +=
          (codes.empty() ? "" : "; ") + std::string("codice ") + std::to_string(code) + ": " + std::to_string(count);
    }
    const long transferred = lines[section.first][1];
    std::string expected = "xfrcont: " + file + std::string(file.size() < 9 ? 9 - file.size() : 0, ' ') + " letti " +
                           std::to_string(read) + ", trasferiti " + std::to_string(transferred) + ", non trasferiti " +
                           std::to_string(refused);
    if (!codes.empty()) expected += " (" + codes + ")";
    EXPECT_NE(out.find(expected + "\n"), std::string::npos) << expected << "\n" << out;
    read_in_all += read;
    transferred_in_all += transferred;
    refused_in_all += refused;
  }
  EXPECT_NE(out.find("xfrcont: totale    letti " + std::to_string(read_in_all)), std::string::npos) << out;

  const std::vector<std::string> report = office.ReportLines();
  ASSERT_FALSE(report.empty());
  const std::string closing = report.back();
  EXPECT_EQ(closing.size(), 130u);
  const std::regex counts(
      " FINE RECUPERO - RECORD LETTI: (\\d+)  TRASFERITI: (\\d+)  NON TRASFERITI: (\\d+)  SENZA "
      "ESITO: (\\d+) *");
  std::smatch found;
  ASSERT_TRUE(std::regex_match(closing, found, counts)) << closing;
  EXPECT_EQ(std::stol(found[1]), read_in_all);
  EXPECT_EQ(std::stol(found[2]), transferred_in_all);
  EXPECT_EQ(std::stol(found[3]), refused_in_all);
  EXPECT_EQ(std::stol(found[4]), read_in_all - transferred_in_all - refused_in_all);
}

}  // namespace
}  // namespace xfr::transfer_test
