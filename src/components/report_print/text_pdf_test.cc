/*
 * Prints a whole report through ComPrint and compares the text read back from the PDF with the
 * lines that went in, then checks failures and line splitting. SampleReport builds the content for
 * this: several pages, lines of full width, blank lines and the printable bytes of the code page.
 */
#include "components/report_print/text_pdf.h"

#include <gtest/gtest.h>

#include "components/report_print/com_print.h"
#include "support/pdf_test_support.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace xfr {
namespace {

// A report of several pages: the 130-character header, outcome lines with accented letters and the
// printable bytes of the code page, blank lines inside a page.
std::vector<std::string> SampleReport() {
  std::vector<std::string> lines = {
      " RECUPERO DEI DATI DA CONTABILITA'/PAGHE        DATA: 22/12/2026 ORA: 01:30",
      " * = DATI RECUPERATI  X = RECUPERO DATI ESEGUITO  S = SIMULAZIONE" + std::string(65, ' '),
      "+------+----------+----------+-+-+-----------------+-----------------+-+---------------------------------"
      "------------------------+",
  };
  std::string all;
  for (int c = 0x20; c < 0x100; ++c) {
    if (c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) continue;  // undefined
    if (c == 0xA0 || c == 0xAD) continue;  // they print, but pdftotext reads them back as blank and "-"
    all.push_back(static_cast<char>(c));
  }
  for (int i = 0; i < 100; ++i) {
    // Three digits with leading zeros: 1000 + 7 is "1007", and substr(1) gives "007".
    std::string pf = std::to_string(1000 + i).substr(1);
    std::string line = "| 0" + pf +
                       " |01/01/2021|31/12/2021|O| |RSSMRA80A01H501U |Frontespizio     |X|"
                       "Citt\xE0 d'origine: N\xB0 civico \x80 perch\xE9 gi\xE0 \xC8 cos\xEC     |";
    // Blank lines fall at i = 5, 22, 39 and so on, to show that a line with nothing to draw still
    // keeps its place.
    if (i % 17 == 5) line = "";
    // i = 7, 30, 53, 76 and 99 take stretches of the 216 collected bytes from offsets 150, 100,
    // 50, 0 and 150, which together cover them all. Four blanks and up to 126 bytes fill at most
    // 130 columns.
    if (i % 23 == 7) line = "    " + all.substr(static_cast<size_t>(i % 4) * 50, 126);
    lines.push_back(line);
  }
  return lines;
}

TEST(TextPdf, ReportPrintsLineForLineOnNumberedPages) {
  testing::TempDir dir;
  std::vector<std::string> report = SampleReport();
  std::string text;
  for (const std::string& line : report) text += line + "\r\n";
  testing::WriteFile(dir / "IMPOR007.TXT", text);

  ComPrint printer;
  printer.Impostazioni("2022", "C:\\KORA-STD\\ZezedeZur\\Layout");
  PdfFailure failure;
  ASSERT_TRUE(printer.PrintFile(dir / "IMPOR007.TXT", dir / "r.pdf", true, "", false, "2022", false, &failure))
      << failure.description;
  EXPECT_TRUE(platform::PathExists(dir / "IMPOR007.TXT"));
  // A finished PDF has been renamed from its .part file, so none may be left.
  EXPECT_FALSE(platform::PathExists(dir / "r.pdf.part"));

  bool footers_ok = false;
  std::vector<std::string> printed = testing::PrintedLines(testing::PdfToText(dir / "r.pdf"), &footers_ok);
  EXPECT_TRUE(footers_ok);
  std::vector<std::string> expected = testing::ExpectedLines(report, TextPageLayout{}.lines_per_page);
  ASSERT_EQ(printed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(printed[i], expected[i]) << "line " << i + 1;
}

TEST(TextPdf, FailuresAreDescribed) {
  testing::TempDir dir;
  ComPrint printer;
  PdfFailure failure;
  EXPECT_FALSE(printer.PrintFile(dir / "missing.txt", dir / "r.pdf", true, "", false, "2022", false, &failure));
  EXPECT_NE(failure.description.find("missing.txt"), std::string::npos);
  testing::WriteFile(dir / "r.txt", "riga\r\n");
  // The source can be read but the target folder is missing, so this failure comes from saving and
  // names the target path.
  EXPECT_FALSE(
      printer.PrintFile(dir / "r.txt", dir / "no/such/folder/r.pdf", true, "", false, "2022", false, &failure));
  EXPECT_NE(failure.number, 0);
  EXPECT_NE(failure.description.find("no/such/folder/r.pdf"), std::string::npos) << failure.description;
  // to_file false is refused before the source is read, whatever the printer name.
  EXPECT_FALSE(printer.PrintFile(dir / "r.txt", dir / "r.pdf", false, "LPT1", false, "2022", false, &failure));
}

TEST(TextPdf, TextLinesSplitsOnLineEnds) {
  // The text is cut at each '\n' and then loses one '\r' per piece: "a\r", "b", "\r" and "c"
  // become "a", "b", "" and "c".
  EXPECT_EQ(TextLines("a\r\nb\n\r\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(TextLines("a\r\n"), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(TextLines("").empty());
}

}  // namespace
}  // namespace xfr
