/*
 * Compares the report's output with exact texts, since its readers depend on column positions. The
 * fixture opens a report in a temporary folder and fixes the clock and the context; Write() sends
 * one line, closes the file and returns the last line read back. A test that calls Write() more
 * than once must therefore call Create in between. The tests of holding write directly, to look at
 * the file while it is still open.
 */
#include "report/transfer_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "support/temp_dir.h"

namespace xfr {
namespace {

// Splits at CR LF and drops the terminators. A tail without CR LF fails the test and ends the
// loop, because there is no position to go on from.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    EXPECT_TRUE(report_.Create(dir_ / "IMPOR007.TXT").ok());
    // Single-digit day, month, hour and minute, so the header test also covers the padding zeros.
    report_.SetClock([] { return platform::LocalTime{2023, 3, 7, 9, 5, 0}; });
    context_.FiscalYearStart = "01012021";
    context_.FiscalYearEnd = "31122021";
    context_.SimulationMark = " ";
    context_.DeclarationKind = 1;
  }
  // Takes section by value because WriteReportLine overwrites it. Returns an empty string when the
  // file has no line.
  std::string Write(int16_t number, int16_t code, std::string section = "E ",
                    std::string fiscal = "RSSMRA80A01H501U ", std::string description = "") {
    WriteReportLine(report_, context_, number, code, section, fiscal, description);
    report_.Close();
    std::vector<std::string> lines = Lines(testing::ReadFile(dir_ / "IMPOR007.TXT"));
    return lines.empty() ? "" : lines.back();
  }
  testing::TempDir dir_;
  TransferReport report_;
  RecordContext context_;
};

TEST_F(ReportTest, HeaderLines) {
  std::string section;
  WriteReportLine(report_, context_, 0, kReportHeader, section, "");
  report_.Close();
  std::vector<std::string> lines = Lines(testing::ReadFile(dir_ / "IMPOR007.TXT"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], " RECUPERO DEI DATI DA CONTABILITA'/PAGHE        DATA: 07/03/2023 ORA: 09:05");
  EXPECT_EQ(lines[1].size(), 130u);
  EXPECT_EQ(lines[2].size(), 130u);
  for (int i : {3, 4, 5}) EXPECT_EQ(lines[i].size(), 130u) << i;
  // The same rule stands above and below the column titles.
  EXPECT_EQ(lines[3], lines[5]);
}

TEST_F(ReportTest, OutcomeLines) {
  // Besides plain lines, the cases cover a hidden number (code 3), a section code without a name
  // ("ZZ", printed as it is) and a number of five digits, of which the last four remain.
  struct Case {
    int16_t number;
    int16_t code;
    const char* section;
    const char* expected;
  } cases[] = {
      {1, 1, "E ",
       "| 0001 |01/01/2021|31/12/2021|O| |RSSMRA80A01H501U |RE/Dati x ISA    |X|                                      "
       "                   |"},
      {0, 1, "A ",
       "| 0000 |01/01/2021|31/12/2021|O| |RSSMRA80A01H501U |Frontespizio     |X|                                      "
       "                   |"},
      {123, 3, "A",
       "| ---- |01/01/2021|31/12/2021|O| |RSSMRA80A01H501U |Frontespizio     | |Codice fiscale errato                "
       "                    |"},
      {12, 16, "ZZ",
       "| 0012 |01/01/2021|31/12/2021|O| |RSSMRA80A01H501U |ZZ               | |Quadro RE bloccato                   "
       "                    |"},
      {12345, 2, "RS",
       "| 2345 |01/01/2021|31/12/2021|O| |RSSMRA80A01H501U |Quadro RS Obbl.  | |Altro utente attivo                  "
       "                    |"},
  };
  for (const Case& c : cases) {
    // Write() closed the report in the previous round; creating it anew also empties the file.
    ASSERT_TRUE(report_.Create(dir_ / "IMPOR007.TXT").ok());
    std::string line = Write(c.number, c.code, c.section);
    EXPECT_EQ(line, c.expected);
    EXPECT_EQ(line.size(), 130u);
  }
}

TEST_F(ReportTest, CodesOutsideTheTableWriteNothing) {
  // Gaps between the codes of the outcome table, and a negative one.
  for (int16_t code : {6, 7, 12, 18, 21, 23, -1}) {
    ASSERT_TRUE(report_.Create(dir_ / "IMPOR007.TXT").ok());
    EXPECT_EQ(Write(1, code), "") << code;
  }
}

TEST_F(ReportTest, DatesKindsAndSimulation) {
  context_.FiscalYearStart = "";
  // Seven digits fill the picture from the right, so the day keeps one digit and a blank: "
  // 1/07/2021".
  context_.FiscalYearEnd = "1072021";
  // Just above the last kind, 5, so the letter column stays blank.
  context_.DeclarationKind = 6;
  context_.SimulationMark = "S";
  std::string line = Write(5, 1);
  EXPECT_EQ(line.substr(0, 34), "| 0005 |          | 1/07/2021| |S|");
}

TEST_F(ReportTest, RunLevelLinesWithBlankColumns) {
  context_ = RecordContext();
  // The fiscal code is passed as 17 blanks because WriteReportLine does not pad that column.
  std::string line = Write(0, kReportFileWithExtension, "  ", std::string(17, ' '));
  EXPECT_EQ(line.substr(0, 71), "| ---- |          |          | | |                 |                 | ");
  EXPECT_EQ(line.size(), 130u);
}

TEST_F(ReportTest, NegativeAmountMessageKeepsItsWidth) {
  // 39 is the longest description that fits: 57 less the 18 characters of the fixed words. The
  // blanks around it are trimmed and do not count.
  std::string exact(39, 'd');
  std::string line = Write(1, kReportNegativeAmount, "I", "RSSMRA80A01H501U ", "  " + exact + "  ");
  EXPECT_EQ(line.substr(71), "|Campo '" + exact + "' negativo.|");
  ASSERT_TRUE(report_.Create(dir_ / "IMPOR007.TXT").ok());
  line = Write(1, kReportNegativeAmount, "I", "RSSMRA80A01H501U ", std::string(45, 'e'));
  // With 45 characters, 5 of the 57 remain after the description, enough for "' neg".
  EXPECT_EQ(line.substr(71), "|Campo '" + std::string(45, 'e') + "' neg|");
  EXPECT_EQ(line.size(), 130u);
}

TEST_F(ReportTest, HeldLinesLandOnlyWhenReleased) {
  std::string section = "E ";
  report_.Hold();
  WriteReportLine(report_, context_, 1, kReportTransferred, section, "RSSMRA80A01H501U ");
  // Read while the report is open: lines are flushed one by one, so an empty file shows that the
  // line is held and not merely buffered.
  EXPECT_EQ(testing::ReadFile(dir_ / "IMPOR007.TXT"), "");
  report_.Release(false);
  report_.Hold();
  // Set again because the first call replaced it with the padded section name.
  section = "E ";
  WriteReportLine(report_, context_, 2, kReportTransferred, section, "RSSMRA80A01H501U ");
  report_.Release(true);
  std::string text = testing::ReadFile(dir_ / "IMPOR007.TXT");
  EXPECT_EQ(text.find("| 0001 |"), std::string::npos);
  EXPECT_NE(text.find("| 0002 |"), std::string::npos);
}

TEST_F(ReportTest, HeldLinesOfARecordTheArchiveRefusedSaySo) {
  std::string section = "E ";
  report_.Hold();
  WriteReportLine(report_, context_, 3, kReportTransferred, section, "RSSMRA80A01H501U ");
  report_.ReleaseNotStored();
  report_.Close();
  std::vector<std::string> lines = Lines(testing::ReadFile(dir_ / "IMPOR007.TXT"));
  ASSERT_EQ(lines.size(), 1u);
  // The columns up to the section name survive; the X of code 1 gives way to a blank and the
  // message of code 30.
  EXPECT_EQ(lines[0],
            "| 0003 |01/01/2021|31/12/2021|O| |RSSMRA80A01H501U |RE/Dati x ISA    | |Dati non registrati: errore "
            "dell'archivio                |");
  EXPECT_EQ(lines[0].size(), 130u);
}

TEST(FormatPicture, FromTheRight) {
  EXPECT_EQ(FormatPicture("##/##/####", "01012021"), "01/01/2021");
  EXPECT_EQ(FormatPicture("##/##/####", "1012021"), " 1/01/2021");
  // Ten digits for eight places: the two leading ones are dropped.
  EXPECT_EQ(FormatPicture("##/##/####", "9901012021"), "01/01/2021");
  EXPECT_EQ(FormatPicture("##/##/####", "   "), "          ");
  EXPECT_EQ(FormatPicture("##/##/####", "  2021"), "      2021");
  EXPECT_EQ(FormatPicture("##/##/####", "12021"), "    1/2021");
}

TEST(Report, WriteErrorIsRemembered) {
  TransferReport report;
  EXPECT_FALSE(report.Create("/nonexistent-folder/IMPOR001.TXT").ok());
  TransferReport full;
  // On Linux this device opens normally but refuses every write for lack of space, so the error
  // comes from AppendLine and not from Create.
  ASSERT_TRUE(full.Create("/dev/full").ok());
  full.AppendLine("x");
  EXPECT_NE(full.write_error(), "");
}

}  // namespace
}  // namespace xfr
