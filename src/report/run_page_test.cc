// The run's page as text: what it takes from a report and a change list, what it leaves out, and that no
// text of outside origin reaches it as markup. The browser test opens a real run's page.

#include "report/run_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment/text.h"
#include "report/change_list.h"
#include "report/change_list_reader.h"
#include "report/html_text.h"
#include "report/transfer_report.h"

namespace xfr {
namespace {

// A report's text: the header of 2027-01-05 09:30, then one line per (number, code, section, fiscal code).
struct Line {
  int16_t number, code;
  // The fiscal code goes into its 17-character column as it stands, so a code of 16 characters is
  // given with a trailing blank. `field` shows up in the line only for a negative amount.
  std::string section, fiscal_code, field;
};
// Goes through the real writer, so the tests read what a run would produce. With `closed` false
// the closing line is missing, as in a run that was cut short.
std::string ReportText(const std::vector<Line>& lines, bool closed = true) {
  TransferReport report;
  std::vector<ReportLine> sink;
  // Captured lines go into the vector before any file is considered, so the report needs no Create
  // here.
  report.CaptureInto(&sink);
  // A fixed clock makes the date and time in the header predictable; a test below expects them on
  // the page.
  report.SetClock([] { return platform::LocalTime{2027, 1, 5, 9, 30, 0}; });
  RecordContext context;
  std::string section;
  WriteReportLine(report, context, 0, kReportHeader, section, "");
  for (const Line& l : lines) {
    // WriteReportLine replaces the section code with its 17-character name, so the code has to be
    // set afresh before every line.
    section = l.section;
    WriteReportLine(report, context, l.number, l.code, section, l.fiscal_code, l.field);
  }
  if (closed) WriteClosingLine(report, RunCounts{static_cast<long>(lines.size()), 0, 0});
  std::string text;
  // Ends each line as AppendLine does in the file, because the readers are given the file's form.
  for (const ReportLine& line : sink) text += line.text + "\r\n";
  return text;
}

// Ten cells in the order of the change list, with the value before left empty. The last cell is
// what tells a kept user value from a changed one.
std::vector<std::string> Change(const std::string& number, const std::string& fiscal, const std::string& table,
                                const std::string& field, const std::string& after, bool kept = false) {
  return {number, fiscal, "740-E", "RE/Dati x ISA", table, field, "descr", "", after,
          kept ? "valore dell'utente mantenuto" : ""};
}

// The rows as the change list's file holds them, read back.
struct Rows {
  // Sends the cells through CsvLine and Parse instead of building ChangeCells by hand, with the
  // byte order mark and header in front. EXPECT is used because the ASSERT macros cannot return
  // from a constructor.
  explicit Rows(const std::vector<std::vector<std::string>>& cells) {
    std::string text = "\xEF\xBB\xBF" + CsvLine(ChangeListHeader());
    for (const auto& row : cells) text += CsvLine(row);
    EXPECT_TRUE(list.Parse(text).ok());
  }
  ChangeListRows list;
  // The reference lives as long as this object. A temporary Rows is fine as an argument of one
  // call; a test that uses the rows again must name the object.
  const std::vector<ChangeCells>& rows() const { return list.rows(); }
};

// Sixteen characters, one short of the report's column, hence the blank added wherever it goes
// into a report line.
const std::string kFiscal = "RSSMRA80A01H501U";

// Covers the ways a code is recognised: by the X column, by the start of a negative amount's
// message, and by a message in the outcome table. Code 5 also shows a number hidden behind dashes,
// although 12 was passed in.
TEST(ReadOutcomeLine, GivesBackWhatTheReportWrote) {
  const struct {
    Line line;
    std::string number, message;
  } cases[] = {
      {{12, kReportTransferred, "E", kFiscal + " ", ""}, "0012", ""},
      {{12, kReportClosed, "E", kFiscal + " ", ""}, "0012", "Dichiarazione chiusa"},
      {{12, kReportNoReturn, "C1", kFiscal + " ", ""}, "----", "Dichiarazione inesistente in archivio Varevuv AD"},
      {{3, kReportNegativeAmount, "I", kFiscal + " ", "importo n.17"}, "0003", "Campo 'importo n.17' negativo."},
      {{7, kReportNotStored, "E", "<b>\"x'&</b>      ", ""}, "0007", "Dati non registrati: errore dell'archivio"},
  };
  for (const auto& c : cases) {
    const std::string text = ReportText({c.line}, false);
    // The last line break starts at size - 2, so searching back from size - 3 finds the one before
    // it. Two characters further the last line begins, and 130 is its full width.
    const std::string line = text.substr(text.rfind("\r\n", text.size() - 3) + 2, 130);
    OutcomeLineFields fields;
    ASSERT_TRUE(ReadOutcomeLine(line, &fields)) << line;
    EXPECT_EQ(fields.code, c.line.code) << line;
    EXPECT_EQ(fields.return_number, c.number);
    // The column's padding does not come back, so the expected code is cut after its last nonblank
    // character.
    EXPECT_EQ(fields.fiscal_code, c.line.fiscal_code.substr(0, c.line.fiscal_code.find_last_not_of(' ') + 1));
    // The line holds the section's name, not its code: "C1" comes back as "Quadro AC".
    EXPECT_EQ(fields.section, TrimBlanks(SectionColumn(c.line.section)));
    EXPECT_EQ(fields.message, c.message);
  }
  OutcomeLineFields fields;
  // The column heads and the closing line share the frame but are no outcome.
  for (const std::string& line : {ReportText({}, true)}) {
    // Walks the header and the closing line one by one; each must be refused, whichever check
    // refuses it.
    size_t start = 0;
    while (start < line.size()) {
      const size_t end = line.find("\r\n", start);
      EXPECT_FALSE(ReadOutcomeLine(line.substr(start, end - start), &fields)) << line.substr(start, end - start);
      start = end + 2;
    }
  }
}

// Compares the parsed cells with those the writer started from, using a separator, quotes, a
// leading equals sign and markup as the awkward values.
TEST(ParseChangeList, UndoesTheQuotingOfTheWriter) {
  ChangeRow row;
  row.return_number = "0012";
  row.fiscal_code = kFiscal;
  row.input_file = "740-E";
  row.section = "RE/Dati x ISA";
  row.table = 15;
  row.field = 27;
  row.description = "a; \"b\"";
  row.before = "=1+2";
  row.after = "<script>";
  ChangeListRows rows;
  ASSERT_TRUE(rows.Parse("\xEF\xBB\xBF" + CsvLine(ChangeListHeader()) + CsvLine(ChangeRowCells(row))).ok());
  ASSERT_EQ(rows.rows().size(), 1u);
  const std::vector<std::string> cells(rows.rows()[0].begin(), rows.rows()[0].end());
  EXPECT_EQ(cells, ChangeRowCells(row));
  const std::string header = CsvLine(ChangeListHeader());
  // In turn: a wrong header, an empty text, a row of two cells, a row of eleven, and a row of ten
  // cells whose line end is missing, as when a file was cut off.
  for (const std::string& bad : {std::string("Dichiarazione;x\r\n"), std::string(), header + "0012;X\r\n",
                                 header + "a;b;c;d;e;f;g;h;i;j;k\r\n", header + "a;b;c;d;e;f;g;h;i;j"}) {
    EXPECT_FALSE(rows.Parse(bad).ok()) << bad;
  }
}

TEST(HtmlText, EscapesWhatMarkupAndScriptsWouldRead) {
  EXPECT_EQ(HtmlEscape("\"><img onerror='x'>&"), "&quot;&gt;&lt;img onerror=&#39;x&#39;&gt;&amp;");
  EXPECT_EQ(JsonString("</script><!--\"\\\n\xE2\x80\xA8"), "\"\\u003c/script\\u003e\\u003c!--\\\"\\\\\\u000a\\u2028\"");
  // Other UTF-8 text passes unchanged.
  EXPECT_EQ(JsonString("citt\xC3\xA0"), "\"citt\xC3\xA0\"");
}

// Outside text anywhere on the page: only the page's own two script elements exist.
TEST(BuildRunPage, OutsideTextNeverBecomesMarkup) {
  const std::string hostile = "<script>z()</script>";
  const std::string report = ReportText({{1, kReportNoReturn, "E", "<SCRIPT>ALERT(1)", ""},
                                         {2, kReportNegativeAmount, "E", kFiscal + " ", "\"><img onerror=z()>"}});
  const std::string html = BuildRunPage(report, Rows({Change("0002", kFiscal, "001", "10", hostile)}).rows(),
                                        RunPageFacts{"001", "001", "E:\\<b>\\", 0, 0, "completata", "X.CSV"},
                                        {{"740-E", "E", 2}});
  // Counts opening tags; a third would mean that a value had become an element.
  size_t scripts = 0;
  for (size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) ++scripts;
  EXPECT_EQ(scripts, 2u);
  for (const char* raw : {"<SCRIPT", "<img", "<b>"}) EXPECT_EQ(html.find(raw), std::string::npos) << raw;
  EXPECT_NE(html.find("E:\\&lt;b&gt;\\"), std::string::npos);
  // The value is still there, only in its JSON form, so the checks above do not pass merely
  // because it was dropped.
  EXPECT_NE(html.find("\\u003cscript\\u003ez()\\u003c/script\\u003e"), std::string::npos);
  EXPECT_NE(html.find("Content-Security-Policy"), std::string::npos);
  EXPECT_EQ(html.find("http://"), html.find("http://www.w3.org/2000/svg"));  // nothing to fetch
}

TEST(BuildRunPage, HeaderCountsAndStampsLeftOut) {
  // Three lines belong to section E and one to D. The closed return in D must therefore not show
  // in the counts of 740-E.
  const std::string report = ReportText({{1, kReportTransferred, "E", kFiscal + " ", ""},
                                         {0, kReportNoReturn, "E", "BNCNMR98T57F205Y ", ""},
                                         {0, kReportNoReturn, "E", "CSTSRA40H53A794G ", ""},
                                         {0, kReportClosed, "D", "CSTSRA40H53A794G ", ""}});
  const std::string html =
      BuildRunPage(report,
                   Rows({Change("0001", kFiscal, "088", "90", "05012027"), Change("0001", kFiscal, "015", "3", "7")})
                       .rows(),
                   RunPageFacts{"001", "004", "E:\\EXPORT\\", 0, 0, "completata", "IMPOR004.CSV"},
                   {{"740-D", "D", 1}, {"740-E", "E", 4}, {"740-F", "F", -1}});
  EXPECT_NE(html.find("<dd id=\"data-ora\">05/01/2027 09:30</dd>"), std::string::npos);
  // Run number 0 means not known and shows as a dash, whereas exit status 0 is a real value and is
  // printed.
  EXPECT_NE(html.find("<dd id=\"esecuzione\">\xE2\x80\x94</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dd id=\"stato-uscita\">0 (completata)</dd>"), std::string::npos);
  // Of four records read, one was transferred and two were refused with code 5; the column of code
  // 4 stays 0.
  EXPECT_NE(html.find("<td>740-E</td><td>RE/Dati x ISA</td><td class=\"letti\">4</td><td class=\"trasferiti\">1"
                      "</td><td class=\"non-trasferiti\">2</td><td data-codice=\"4\">0</td><td data-codice=\"5\">2"),
            std::string::npos);
  EXPECT_EQ(html.find("<td>740-F</td>"), std::string::npos);  // neither walked nor in the report
  EXPECT_EQ(html.find("\"088\",\"90\""), std::string::npos);
  EXPECT_NE(html.find("[\"015\",\"3\",\"descr\",\"\",\"7\""), std::string::npos);
  // The return had two change rows, but the stamp in table 088 is left out of its counts as well.
  EXPECT_NE(html.find("\"campi\":1,\"tabelle\":[[\"015\",1]]"), std::string::npos);
}

// Over the bound, the returns with a refusal, a kept value or a negative amount go in whole first.
TEST(BuildRunPage, BoundKeepsTheReturnsToLookAtWhole) {
  const std::string refused = "CSTSRA40H53A794G", kept = "BNCNMR98T57F205Y", plain = "MRNLNZ85H08D969O";
  const std::string report = ReportText({{0, kReportClosed, "D", refused + " ", ""}});
  // Five rows: two for the plain return, two for the refused one, one for the kept one. The plain
  // return comes first, so taking returns in list order would let it in.
  const Rows list({Change("0001", plain, "015", "1", "1"), Change("0001", plain, "015", "2", "2"),
                   Change("0002", refused, "015", "1", "1"), Change("0002", refused, "015", "2", "2"),
                   Change("0003", kept, "015", "1", "1", true)});
  const std::vector<ChangeCells>& rows = list.rows();
  // Finds the return by its fiscal code, then looks at the next "righe" key. The 12 characters
  // compared are the key, the colon and null, which stands for counts only.
  const auto in_full = [](const std::string& html, const std::string& fiscal) {
    const size_t at = html.find("\"cf\":\"" + fiscal + "\"");
    return html.compare(html.find("\"righe\":", at), 12, "\"righe\":null") != 0;
  };
  // A bound of 3 is used up by the refused return's two rows and the kept one's single row.
  const std::string html = BuildRunPage(report, rows, RunPageFacts{}, {{"740-E", "E", 5}}, 3);
  EXPECT_TRUE(in_full(html, refused));
  EXPECT_TRUE(in_full(html, kept));
  EXPECT_FALSE(in_full(html, plain));
  EXPECT_NE(html.find("1 dichiarazioni (2 campi cambiati) sono qui solo con i conteggi"), std::string::npos);
  // With room for all five rows even the plain return is whole.
  EXPECT_TRUE(in_full(BuildRunPage(report, rows, RunPageFacts{}, {}, 5), plain));
}

// A record the archive did not take is counted but does not make the run unfinished; only the
// missing closing line does.
TEST(ReportEndOf, TellsAWholeRunFromOneCutShort) {
  const std::string stored = ReportText({{1, kReportNotStored, "E", kFiscal + " ", ""}});
  EXPECT_TRUE(ReportEndOf(stored).closed);
  EXPECT_EQ(ReportEndOf(stored).records_not_stored, 1);
  EXPECT_FALSE(ReportEndOf(ReportText({{1, kReportTransferred, "E", kFiscal + " ", ""}}, false)).closed);
}

}  // namespace
}  // namespace xfr
