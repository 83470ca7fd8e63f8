/*
 * Turns a report text file into a PDF: PrintFile reads the whole source, splits it with TextLines
 * and hands the lines to WriteTextPdf.
 */
#include "components/report_print/com_print.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ini_document.h"

namespace xfr {

void ComPrint::Impostazioni(const std::string& Year, const std::string& pathLayoutEmbedded) {
  year_ = Year;
  layout_folder_ = pathLayoutEmbedded;
}

bool ComPrint::PrintFile(const std::string& source, const std::string& target, bool to_file, const std::string& printer,
                         bool preview, const std::string& year, bool delete_source, PdfFailure* failure) {
  (void)printer;
  (void)preview;
  if (!to_file) {
    *failure = {-1, "stampa diretta non disponibile: indicare un file PDF"};
    return false;
  }
  std::string text;
  Status read = platform::ReadWholeFile(source, &text);
  if (!read.ok()) {
    *failure = {ENOENT, read.message()};
    return false;
  }
  // An empty year keeps the one given to Impostazioni.
  if (!year.empty()) year_ = year;
  // The PDF title is what follows the last '/'. With no '/' find_last_of gives npos, and npos + 1
  // wraps to 0, so the whole source is the title.
  std::string title = source.substr(source.find_last_of('/') + 1);
  if (!WriteTextPdf(TextLines(text), title, target, TextPageLayout{}, failure)) return false;
  if (delete_source) std::remove(source.c_str());
  return true;
}

}  // namespace xfr
