#pragma once
// The end of a run that asked for a printed report: the report becomes a PDF in the temporary folder,
// which is then opened.

#include <string>

#include "environment/run_context.h"

namespace xfr {

class Environment;

// Does nothing when the report path is empty or the report is missing or empty. A printing failure shows
// message 90063 ("%1" = error number and description) and leaves the report as it is. Returns the host
// path of the PDF written, or the empty text.
std::string PrintTransferReport(Environment& env, const RunSettings& settings, const std::string& report_path,
                                bool db_unico);

// "CBTMP LOG DD-MM-YYYY-HH-MM-SS <ticks>.PDF"
std::string ReportPdfName();

}  // namespace xfr
