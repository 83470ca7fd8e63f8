/*
 * Lays lines of text out on numbered A4 landscape pages with libharu and saves them as a PDF.
 * TextLines makes the lines; WriteTextPdf passes each through Printable, places it by its index
 * and adds a PageFooter. libharu reports trouble through OnHaruError into one HaruErrors record,
 * which WriteTextPdf checks between pages, around saving and at the end rather than after every
 * call.
 */
#include "components/report_print/text_pdf.h"

#include <hpdf.h>

#include <cstdio>

namespace xfr {
namespace {

// The first error libharu reports; later calls on a failed document are pointless.
struct HaruErrors {
  HPDF_STATUS number = HPDF_OK;
  HPDF_STATUS detail = 0;
};

void OnHaruError(HPDF_STATUS error, HPDF_STATUS detail, void* user_data) {
  auto* errors = static_cast<HaruErrors*>(user_data);
  if (errors->number == HPDF_OK) {
    errors->number = error;
    errors->detail = detail;
  }
}

// The bytes WinAnsi leaves undefined print as "?"; control characters (NUL included) as blanks.
std::string Printable(const std::string& line) {
  std::string out = line;
  for (char& c : out) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) c = '?';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // With trailing blanks removed, a line of blanks comes out empty and WriteTextPdf draws nothing
  // for it.
  return out;
}

// A4 landscape in points.
constexpr double kPageWidth = 841.89, kPageHeight = 595.28;
constexpr double kTopMargin = 36, kFooterBaseline = 22;
constexpr int kColumns = 130;

}  // namespace

std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // A text ending in '\n' puts start at text.size(), so no empty line is added after the last
    // one.
    start = end + 1;
  }
  return lines;
}

std::string PageFooter(int page, int pages) {
  return "Pagina " + std::to_string(page) + " di " + std::to_string(pages);
}

bool WriteTextPdf(const std::vector<std::string>& lines, const std::string& title, const std::string& pdf_host_path,
                  const TextPageLayout& layout, PdfFailure* failure) {
  HaruErrors errors;
  HPDF_Doc pdf = HPDF_New(OnHaruError, &errors);
  if (pdf == nullptr) {
    *failure = {HPDF_FAILD_TO_ALLOC_MEM, "documento PDF non creato"};
    return false;
  }
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "xfrcont");
  HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, Printable(title).c_str());
  HPDF_Font font = HPDF_GetFont(pdf, "Courier", "WinAnsiEncoding");
  // A Courier character is 0.6 of the font size wide: 130 x 0.6 x 9.5 = 741 points, which leaves
  // (841.89 - 741) / 2 = 50.4 on each side.
  const double text_width = kColumns * 0.6 * layout.font_size;
  const double left = (kPageWidth - text_width) / 2;
  const int per_page = layout.lines_per_page > 0 ? layout.lines_per_page : 1;
  // Rounded up: 103 lines at 45 a page give (103 + 44) / 45 = 3 pages. An empty report still gets
  // one page with its footer.
  const int pages = lines.empty() ? 1 : static_cast<int>((lines.size() + per_page - 1) / per_page);
  for (int p = 0; p < pages && errors.number == HPDF_OK; ++p) {
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_LANDSCAPE);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, static_cast<HPDF_REAL>(layout.font_size));
    for (int i = 0; i < per_page; ++i) {
      size_t index = static_cast<size_t>(p) * per_page + i;
      if (index >= lines.size()) break;
      std::string text = Printable(lines[index]);
      // A skipped line still takes up its place, since y comes from i.
      if (text.empty()) continue;
      // y is the baseline, measured up from the bottom edge. With the default layout the 45th line
      // lies at 595.28 - 36 - 9.5 - 44 x 11.4 = 48.18, above the footer at 22.
      double y = kPageHeight - kTopMargin - layout.font_size - i * layout.line_height;
      HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(y), text.c_str());
    }
    std::string footer = PageFooter(p + 1, pages);
    // Ends where column 130 ends: "Pagina 1 di 3" has 13 characters, 74.1 points, so it starts at
    // 50.4 + 741 - 74.1 = 717.3.
    double footer_x = left + text_width - footer.size() * 0.6 * layout.font_size;
    HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(footer_x), static_cast<HPDF_REAL>(kFooterBaseline), footer.c_str());
    HPDF_Page_EndText(page);
  }
  if (errors.number == HPDF_OK) {
    // Written beside the target and renamed, so a viewer never opens half a file.
    std::string partial = pdf_host_path + ".part";
    if (HPDF_SaveToFile(pdf, partial.c_str()) == HPDF_OK && errors.number == HPDF_OK) {
      if (std::rename(partial.c_str(), pdf_host_path.c_str()) != 0) {
        std::remove(partial.c_str());
        *failure = {-1, "PDF non scritto: " + pdf_host_path};
        HPDF_Free(pdf);
        return false;
      }
    } else {
      std::remove(partial.c_str());
    }
  }
  HPDF_Free(pdf);
  if (errors.number != HPDF_OK) {
    char number[32];
    std::snprintf(number, sizeof number, "0x%04X", static_cast<unsigned>(errors.number));
    *failure = {static_cast<long>(errors.number), "errore libharu " + std::string(number) + " (" +
                                                      std::to_string(errors.detail) + ") scrivendo " + pdf_host_path};
    return false;
  }
  return true;
}

}  // namespace xfr
