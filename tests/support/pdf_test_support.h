#pragma once
// Test support: the text of a PDF as pdftotext reads it, and the comparison of that text with a report.

#include <string>
#include <vector>

namespace xfr::testing {

// pdftotext with the report font's fixed pitch, so columns come back where they were printed (UTF-8).
std::string PdfToText(const std::string& pdf_host_path);

// The pages of pdftotext's text: page footers checked and removed, the common left margin removed,
// trailing blanks and blank lines at the end of each page dropped. `footers_ok` tells whether every page
// ended with "Pagina n di m" in order.
std::vector<std::string> PrintedLines(const std::string& pdf_text, bool* footers_ok);

// The report's lines as they must print: UTF-8, trailing blanks dropped, blank lines at the end of each page
// of `lines_per_page` dropped.
std::vector<std::string> ExpectedLines(const std::vector<std::string>& report_lines_cp1252, int lines_per_page);

}  // namespace xfr::testing
