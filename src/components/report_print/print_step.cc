/*
 * Ends a run by turning its report into a PDF in the temporary folder and opening it.
 * PrintTransferReport first checks the report, then has a ComPrint made through CreateComponent.
 * Both ways of failing, no component or no PDF, meet in one PdfFailure that is shown as a message.
 */
#include "components/report_print/print_step.h"

#include <chrono>
#include <thread>

#include "components/report_print/com_print.h"
#include "environment/component_creation.h"
#include "environment/environment.h"
#include "environment/launch.h"
#include "environment/messages.h"
#include "environment/settings_files.h"
#include "environment/time_text.h"
#include "platform/files.h"
#include "platform/process.h"

namespace xfr {

// The time goes down to the second; the tick count after it helps to tell apart names made within
// the same second.
std::string ReportPdfName() {
  return "CBTMP LOG " + FormatTime(platform::Now(), "dd-MM-yyyy-hh-mm-ss") + " " +
         std::to_string(platform::TickCount()) + ".PDF";
}

std::string PrintTransferReport(Environment& env, const RunSettings& settings, const std::string& report_path,
                                bool db_unico) {
  if (report_path.empty() || FileLength(env, report_path) <= 0) return "";
  std::string report_host = env.HostPathOrEmpty(report_path);
  std::string pdf = platform::TempFolder() + "/" + ReportPdfName();
  // Only the drive letter is kept, so "C:" and "C:\" both give "C:".
  std::string drive = settings.ProgramDrive.substr(0, 1) + ":";
  const std::string folder = "\\KORA-STD\\ZezedeZur";
  ComponentPlace place{"Fnv.Framework.Base.Serv_InteropZezedeZur.dll",
                       "Serv_InteropZezedeZur.ComPrint",
                       "ZezedeZur",
                       drive,
                       folder,
                       "ZezedeZur_Serv_InteropZezedeZur"};

  std::unique_ptr<ComPrint> printer =
      CreateComponent<ComPrint>(env, place, db_unico, [] { return std::make_unique<ComPrint>(); });
  PdfFailure failure;
  bool printed = false;
  if (printer == nullptr) {
    failure = {91, "componente di stampa non creato"};
  } else {
    printer->Impostazioni(kTaxYear, drive + folder + "\\Layout");
    // The last false is delete_source: the report stays on disk after printing.
    printed = printer->PrintFile(report_host, pdf, true, "", false, kTaxYear, false, &failure);
  }
  // The component is released before a message or the viewer comes up.
  printer.reset();
  if (!printed) {
    ShowMessage(env, 90063, std::to_string(failure.number) + " " + failure.description);
    return "";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  if (platform::PathExists(pdf)) OpenDocument(env, pdf);
  return pdf;
}

}  // namespace xfr
