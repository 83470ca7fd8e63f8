// The cost of one section transfer per input record: section RE on the installation's definitions with
// the real marks and epilogue, the return's records in memory (the archive's own cost is measured by
// archive_ops), so that what is left is the engine, the field accessors and the marks.

#include <benchmark/benchmark.h>

#include "environment/text.h"
#include "sections/business/quadro_re.h"
#include "support/installed_sections.h"

namespace xfr::sections {
namespace {

// A "740-E" record with a value in every amount, the day counts and both index series.
std::string ReInput() {
  std::string input(927, ' ');
  auto put = [&](int position, const std::string& text) { input.replace(position / 2, text.size(), text); };
  put(78, "STUDIO TECNICO ASSOCIATO");
  put(170, "711200");
  put(184, "02");
  put(190, "H501");
  put(198, "ROMA");
  put(254, "VIA APPIA 12");
  put(314, "00100");
  put(324, "RM");
  put(328, "01012021");
  for (int position = 346; position <= 1066; position += 20) put(position, "    125000");
  put(1086, "2");
  for (int mode = 1088; mode <= 1120; mode += 8) put(mode, "0365");
  for (int position = 1128; position <= 1414; position += 26) put(position, "     1250.250");
  for (int position : {1440, 1466, 1492, 1518}) put(position, "101       900");
  for (int position = 1594; position <= 1830; position += 24) put(position, "      300000");
  return input;
}

// The same record over the return it already filled: nothing to write, every field marked.
void BM_ReUnchangedRecord(benchmark::State& state) {
  testing::InstalledSections s;
  const std::string input = ReInput();
  s.Run(kReInputTable, input, QUADROE);
  s.areas.LoadRecord(kReInputTable, input);
  for (auto _ : state) benchmark::DoNotOptimize(QUADROE(s.context));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReUnchangedRecord);

// A new return every time: both records built, written and marked.
void BM_ReNewReturn(benchmark::State& state) {
  testing::InstalledSections s;
  s.areas.LoadRecord(kReInputTable, ReInput());
  long n = 0;
  for (auto _ : state) {
    s.areas.SetKeyPadre(kRootTable, ZeroPad(++n % 10000, 4));
    benchmark::DoNotOptimize(QUADROE(s.context));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReNewReturn);

// The whole per-record road of the section: the mark file read, the transfer, the mark file written.
void BM_ReRecordWithMarkFile(benchmark::State& state) {
  testing::InstalledSections s;
  const std::string input = ReInput();
  for (auto _ : state) benchmark::DoNotOptimize(s.Run(kReInputTable, input, QUADROE));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReRecordWithMarkFile);

}  // namespace
}  // namespace xfr::sections

BENCHMARK_MAIN();
