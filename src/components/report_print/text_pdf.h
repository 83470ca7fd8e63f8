#pragma once
// A fixed-width text (Windows-1252, lines ended by CR LF) laid out as PDF pages: A4 landscape, a built-in
// monospaced font in WinAnsi encoding (so every character of the code page prints as it is), every column
// of a 130-character line on the page, lines never wrapped, pages numbered.

#include <string>
#include <string_view>
#include <vector>

namespace xfr {

struct PdfFailure {
  long number = 0;
  std::string description;
};

struct TextPageLayout {
  double font_size = 9.5;
  double line_height = 11.4;
  int lines_per_page = 45;
};

// The lines of the text: CR LF or LF end a line; a last line without end counts too.
std::vector<std::string> TextLines(std::string_view text);

// The page footer: "Pagina 2 di 5".
std::string PageFooter(int page, int pages);

// Writes the PDF; false with the failure described (libharu's error number, or the file system's).
bool WriteTextPdf(const std::vector<std::string>& lines, const std::string& title, const std::string& pdf_host_path,
                  const TextPageLayout& layout, PdfFailure* failure);

}  // namespace xfr
