#pragma once
// The report-printing component: turns a fixed-width text report into a PDF file.

#include <string>

#include "components/report_print/text_pdf.h"

namespace xfr {

class ComPrint {
 public:
  // The year of the reports and the folder of the component's layouts (kept; the text layout is built in).
  void Impostazioni(const std::string& Year, const std::string& pathLayoutEmbedded);

  // Prints the text file `source` (host path) into the PDF `target` (host path). `to_file` must be true:
  // there is no printer here, so `printer` and `preview` are not used; `delete_source` removes the text
  // once the PDF is written. False with the failure described.
  bool PrintFile(const std::string& source, const std::string& target, bool to_file, const std::string& printer,
                 bool preview, const std::string& year, bool delete_source, PdfFailure* failure);

  const std::string& year() const { return year_; }
  const std::string& layout_folder() const { return layout_folder_; }

 private:
  std::string year_;
  std::string layout_folder_;
};

}  // namespace xfr
