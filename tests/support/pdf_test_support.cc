/*
 * Brings a printed PDF and the report it came from into the same form, so that a test can compare
 * them line by line. PdfToText gets the text from the pdftotext tool, PrintedLines takes away what
 * printing added, and ExpectedLines prepares the report's own lines.
 */
#include "support/pdf_test_support.h"

#include <cstdio>

#include "components/report_print/text_pdf.h"
#include "environment/text.h"
#include "platform/codepage.h"

namespace xfr::testing {
namespace {

// Lines before index `from` are kept even when blank.
void DropTrailingBlankLines(std::vector<std::string>* lines, size_t from) {
  while (lines->size() > from && lines->back().empty()) lines->pop_back();
}

}  // namespace

std::string PdfToText(const std::string& pdf_host_path) {
  // Error output is merged into the text, so a failed run shows up in the comparison instead of
  // giving nothing.
  std::string command = "pdftotext -fixed 5.7 -enc UTF-8 '" + pdf_host_path + "' - 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

std::vector<std::string> PrintedLines(const std::string& pdf_text, bool* footers_ok) {
  std::vector<std::vector<std::string>> pages;
  size_t start = 0;
  while (start < pdf_text.size()) {
    // A form feed ends each page. The one after the last page adds no empty page, since start then
    // equals the size: "a\fb\f" gives two pages.
    size_t end = pdf_text.find('\f', start);
    if (end == std::string::npos) end = pdf_text.size();
    std::vector<std::string> page;
    for (const std::string& line : TextLines(pdf_text.substr(start, end - start))) page.push_back(RTrim(line));
    pages.push_back(page);
    start = end + 1;
  }
  *footers_ok = !pages.empty();
  // Starts at the largest value so that the first non-blank line sets it. With indents of 6 and 8
  // the margin is 6, and the second line keeps 2 blanks. No line is shorter than the margin, as
  // blank lines are passed over.
  size_t margin = std::string::npos;
  for (size_t p = 0; p < pages.size(); ++p) {
    // The first drop brings the footer to the end of the page; the second, after its removal,
    // takes away the gap between text and footer.
    DropTrailingBlankLines(&pages[p], 0);
    std::string footer = pages[p].empty() ? "" : TrimBlanks(pages[p].back());
    if (footer != PageFooter(static_cast<int>(p + 1), static_cast<int>(pages.size()))) *footers_ok = false;
    if (!pages[p].empty()) pages[p].pop_back();
    DropTrailingBlankLines(&pages[p], 0);
    for (const std::string& line : pages[p]) {
      if (!line.empty()) margin = std::min(margin, line.find_first_not_of(' '));
    }
  }
  std::vector<std::string> lines;
  for (const auto& page : pages) {
    for (const std::string& line : page) lines.push_back(line.empty() ? line : line.substr(margin));
  }
  return lines;
}

std::vector<std::string> ExpectedLines(const std::vector<std::string>& report_lines, int lines_per_page) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < report_lines.size(); ++i) {
    lines.push_back(RTrim(platform::Cp1252ToUtf8(report_lines[i])));
    // A page closes at its last line or at the report's last line: with 60 lines per page and 130
    // lines, at i = 59, 119 and 129.
    if ((i + 1) % static_cast<size_t>(lines_per_page) == 0 || i + 1 == report_lines.size()) {
      size_t page_start = i / static_cast<size_t>(lines_per_page) * static_cast<size_t>(lines_per_page);
      DropTrailingBlankLines(&lines, page_start);
    }
  }
  return lines;
}

}  // namespace xfr::testing
