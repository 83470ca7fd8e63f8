// The cost of the marks of one input record: the mark file read and parsed twice, a section's fields
// marked, the whole file written and renamed; and the force-data merge of one table.

#include <benchmark/benchmark.h>

#include "sections/business/marks.h"
#include "support/return_fixture.h"

namespace xfr::sections {
namespace {

constexpr int kFields = 259;  // a large section: every field of table 35 but one

struct Setup {
  Setup() {
    marks.SetMarkSource(kMarkSourceAccounting);
    marks.InstallForceDataMerge();
    f.areas.SetCurrentTable(35);
    f.areas.NewRecord(35);
    for (int field = 1; field <= kFields; ++field) f.areas.SetFieldText(35, field, field == 259 ? "1234.5" : "X");
    // The file as an earlier transfer left it.
    marks.OpenMarks(true);
    for (int field = 1; field <= kFields; ++field) marks.MarkField(f.areas.Buffer(35), field);
    marks.SaveMarks();
  }
  testing::ReturnFixture f;
  Marks marks{*f.t.env, f.settings, f.flags, f.areas, [] {
                return std::optional<MarkFileEntry>(MarkFileEntry{"D:", "\\STUDIO\\2022\\740-2022", std::nullopt});
              }};
};

// state.range(0): 1 when every record brings a new value (the file is rewritten), 0 when the record repeats
// what the file holds (a transfer run again on the same input: nothing is written).
void BM_MarksOfOneRecord(benchmark::State& state) {
  Setup s;
  double amount = 1234.5;
  for (auto _ : state) {
    if (state.range(0) != 0) s.f.areas.SetFieldNumber(35, 259, amount += 1);
    s.marks.OpenMarks(true);
    for (int field = 1; field <= kFields; ++field) s.marks.MarkField(s.f.areas.Buffer(35), field);
    s.marks.PrepareMarks();
    s.marks.CommitMarks();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["fields"] = kFields;
}
BENCHMARK(BM_MarksOfOneRecord)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ForceDataMerge(benchmark::State& state) {
  Setup s;
  s.marks.OpenMarks(true);
  s.marks.SetSnapshot(35, s.f.areas.GetRecord(35));
  s.f.flags.InTransfer = true;
  s.f.flags.ForceData = true;
  for (auto _ : state) benchmark::DoNotOptimize(s.f.areas.IsChanged(35));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ForceDataMerge)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace xfr::sections

BENCHMARK_MAIN();
