// The hot path of every section transfer: typed field access by position on a record buffer, and the
// field-number access through the field vectors.

#include <benchmark/benchmark.h>

#include <functional>

#include "records/table_areas.h"
#include "support/records_fixture.h"

namespace xfr::records {
namespace {

// One loaded installation with its areas, made by main and handed to every benchmark.
struct Loaded {
  // The definitions must be loaded before the areas are created from them. The values set here in
  // table 35 are the ones the read benchmarks find.
  Loaded() {
    fixture.WriteBoth();
    fixture.LoadBoth(definitions);
    areas.CreateAreas();
    ClsRs& rs = areas.Buffer(35);
    rs.SetCampoString(0, 10, false, "Rossi");
    rs.SetCampoInteger(20, 300);
    rs.SetCampoDouble(40, 0, true, 1234.56);
    rs.SetCampoDate(56, 8, "31122021");
  }
  // The order of these members matters: the definitions take the fixture's environment, and the
  // areas take both, so each is built after what it refers to and destroyed before it.
  testing::RecordsFixture fixture;
  TableDefinitions definitions{*fixture.t.env};
  TableAreas areas{*fixture.t.env, definitions};
};

void BM_CampoStringRead(benchmark::State& state, Loaded& loaded) {
  ClsRs& rs = loaded.areas.Buffer(35);
  rs.SetUcaseString(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(rs.CampoString(0, 10, false));
  // The buffer is shared by all the benchmarks, so the upper-case switch is put back; otherwise
  // later reads would be timed with it on.
  rs.SetUcaseString(false);
}

void BM_CampoStringWriteUnchanged(benchmark::State& state, Loaded& loaded) {
  ClsRs& rs = loaded.areas.Buffer(35);
  // "Rossi" is what the constructor stored, so this times a write that repeats the field's value.
  for (auto _ : state) rs.SetCampoString(0, 10, true, "Rossi");
}

void BM_CampoStringWriteChanged(benchmark::State& state, Loaded& loaded) {
  ClsRs& rs = loaded.areas.Buffer(35);
  bool flip = false;
  for (auto _ : state) {
    // Begins with "Bianchi" and alternates, so from the second iteration on each write differs
    // from the one before it. The field may be left with either name.
    rs.SetCampoString(0, 10, false, flip ? "Rossi" : "Bianchi");
    flip = !flip;
  }
}

void BM_CampoIntegerRead(benchmark::State& state, Loaded& loaded) {
  ClsRs& rs = loaded.areas.Buffer(35);
  for (auto _ : state) benchmark::DoNotOptimize(rs.CampoInteger(20));
}

void BM_CampoDoubleRead(benchmark::State& state, Loaded& loaded) {
  ClsRs& rs = loaded.areas.Buffer(35);
  for (auto _ : state) benchmark::DoNotOptimize(rs.CampoDouble(40, 3, false));
}

void BM_CampoDoubleWrite(benchmark::State& state, Loaded& loaded) {
  ClsRs& rs = loaded.areas.Buffer(35);
  double value = 0;
  for (auto _ : state) {
    rs.SetCampoDouble(40, 3, false, value);
    // A new value for each write; 0.5 is exact in binary, so the steps add no rounding of their
    // own.
    value += 0.5;
  }
}

void BM_CampoDateRead(benchmark::State& state, Loaded& loaded) {
  ClsRs& rs = loaded.areas.Buffer(35);
  for (auto _ : state) benchmark::DoNotOptimize(rs.CampoDate(56, 8));
}

void BM_AreaLookup(benchmark::State& state, Loaded& loaded) {
  TableAreas& areas = loaded.areas;
  for (auto _ : state) {
    // Only the addresses are taken, so the lookup is timed without touching a buffer's contents.
    // Two tables per iteration are why the items are counted twice.
    benchmark::DoNotOptimize(&areas.Buffer(35));
    benchmark::DoNotOptimize(&areas.Buffer(819));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

// Field 1 is text, 2 a 16-bit integer, 5 a double with decimals, 6 a date.
void BM_GetFieldText(benchmark::State& state, Loaded& loaded) {
  TableAreas& areas = loaded.areas;
  const int field = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(areas.GetFieldText(35, field));
}

void BM_SetFieldTextUnchanged(benchmark::State& state, Loaded& loaded) {
  TableAreas& areas = loaded.areas;
  // Whatever an earlier benchmark left in the field, it holds this text from the second iteration
  // on.
  for (auto _ : state) areas.SetFieldText(35, 1, "Rossi");
}

}  // namespace
}  // namespace xfr::records

// Written out in place of BENCHMARK_MAIN because the benchmarks take an argument: one Loaded is
// built before they are registered and outlives the last run, so loading is neither repeated nor
// timed.
int main(int argc, char** argv) {
  using namespace xfr::records;
  Loaded loaded;
  // RegisterBenchmark keeps copies of its extra arguments; std::ref makes that a copy of the
  // reference, so all the benchmarks work on the same areas.
  benchmark::RegisterBenchmark("BM_CampoStringRead", BM_CampoStringRead, std::ref(loaded))->Arg(0)->Arg(1);
  benchmark::RegisterBenchmark("BM_CampoStringWriteUnchanged", BM_CampoStringWriteUnchanged, std::ref(loaded));
  benchmark::RegisterBenchmark("BM_CampoStringWriteChanged", BM_CampoStringWriteChanged, std::ref(loaded));
  benchmark::RegisterBenchmark("BM_CampoIntegerRead", BM_CampoIntegerRead, std::ref(loaded));
  benchmark::RegisterBenchmark("BM_CampoDoubleRead", BM_CampoDoubleRead, std::ref(loaded));
  benchmark::RegisterBenchmark("BM_CampoDoubleWrite", BM_CampoDoubleWrite, std::ref(loaded));
  benchmark::RegisterBenchmark("BM_CampoDateRead", BM_CampoDateRead, std::ref(loaded));
  benchmark::RegisterBenchmark("BM_AreaLookup", BM_AreaLookup, std::ref(loaded));
  // One run for each kind of field: text, integer, double and date.
  benchmark::RegisterBenchmark("BM_GetFieldText", BM_GetFieldText, std::ref(loaded))->Arg(1)->Arg(2)->Arg(5)->Arg(6);
  benchmark::RegisterBenchmark("BM_SetFieldTextUnchanged", BM_SetFieldTextUnchanged, std::ref(loaded));
  benchmark::Initialize(&argc, argv);
  // Initialize takes the library's own flags out of argv; whatever is left is unknown and ends the
  // program with status 1 before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
