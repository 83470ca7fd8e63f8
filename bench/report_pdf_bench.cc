// How long the report of a large office takes to become a PDF: one outcome line per input record, a few
// thousand taxpayers with several sections each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "components/report_print/text_pdf.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

std::vector<std::string> ReportLines(int lines) {
  std::vector<std::string> out;
  for (int i = 0; i < lines; ++i) {
    std::string pf = std::to_string(10000 + i % 9999).substr(1);
    out.push_back("| " + pf + " |01/01/2021|31/12/2021|O| |RSSMRA80A01H501U |RF/Dati x ISA    |X|"
                  "Dati gia' recuperati da Calcolo Imposte \xE0\xE8\xE9                 |");
  }
  return out;
}

void BM_ReportToPdf(benchmark::State& state) {
  std::vector<std::string> lines = ReportLines(static_cast<int>(state.range(0)));
  std::string pdf = xfr::platform::TempFolder() + "/xfrcont-bench-" + std::to_string(xfr::platform::ProcessId()) +
                    ".pdf";
  for (auto _ : state) {
    xfr::PdfFailure failure;
    if (!xfr::WriteTextPdf(lines, "IMPOR001.TXT", pdf, xfr::TextPageLayout{}, &failure)) {
      state.SkipWithError(failure.description.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["pdf_bytes"] = static_cast<double>(xfr::platform::FileSize(pdf));
  std::remove(pdf.c_str());
}
BENCHMARK(BM_ReportToPdf)->Arg(1000)->Arg(15000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
