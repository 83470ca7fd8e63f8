// The cost of one section transfer per input record: sections RE, RF and RG on the installation's
// definitions with the real marks and epilogue, the return's records in memory (the archive's own cost is measured by
// archive_ops), so that what is left is the engine, the field accessors and the marks.

#include <benchmark/benchmark.h>

#include <functional>

#include "environment/text.h"
#include "records/table_definitions.h"
#include "sections/business/quadro_re.h"
#include "sections/business/quadro_rf.h"
#include "sections/business/quadro_rg.h"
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

// A record of the input table with a value in every field after the common header: amounts (with their
// decimals), codes and ticks, so that every group of the section is taken.
std::string FilledInput(const records::TableDefinitions& definitions, int16_t table) {
  std::string input(static_cast<size_t>(definitions.NRTABLEN(table)), ' ');
  for (int p = 1; p <= definitions.GetFieldCount(table); ++p) {
    const records::FieldDescriptor f = definitions.GetFieldDescriptor(table, p);
    if (f.Position < 76 || f.Length == 0) continue;
    std::string text;
    if (f.Length == 1) {
      text = "X";
    } else if (f.BaseType() == 2) {
      text = f.Decimals > 0 && f.Length > 9 ? "1250.250" : std::string("125000").substr(0, static_cast<size_t>(std::min<int>(f.Length, 6)));
      text = std::string(static_cast<size_t>(f.Length) - text.size(), ' ') + text;
    } else {
      text = std::string(static_cast<size_t>(f.Length), 'A');
    }
    input.replace(static_cast<size_t>(f.Position / 2), text.size(), text);
  }
  return input;
}

using Transfer = std::function<bool(SectionContext&)>;
struct Section {
  int16_t input_table;
  Transfer transfer;
  std::function<std::string(const records::TableDefinitions&)> input;
};

Section Re() {
  return {kReInputTable, QUADROE, [](const records::TableDefinitions&) { return ReInput(); }};
}
Section Rf() {
  return {kRfInputTable, [](SectionContext& c) { return QUADROF(c, "1"); },
          [](const records::TableDefinitions& d) { return FilledInput(d, kRfInputTable); }};
}
Section Rg() {
  return {kRgInputTable, QUADROG, [](const records::TableDefinitions& d) { return FilledInput(d, kRgInputTable); }};
}

// The same record over the return it already filled: nothing to write, every field marked.
void BM_UnchangedRecord(benchmark::State& state, Section section) {
  testing::InstalledSections s;
  const std::string input = section.input(s.definitions);
  s.Run(section.input_table, input, section.transfer);
  s.areas.LoadRecord(section.input_table, input);
  for (auto _ : state) benchmark::DoNotOptimize(section.transfer(s.context));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_UnchangedRecord, RE, Re());
BENCHMARK_CAPTURE(BM_UnchangedRecord, RF, Rf());
BENCHMARK_CAPTURE(BM_UnchangedRecord, RG, Rg());

// A new return every time: every record of the section built, written and marked.
void BM_NewReturn(benchmark::State& state, Section section) {
  testing::InstalledSections s;
  s.areas.LoadRecord(section.input_table, section.input(s.definitions));
  long n = 0;
  for (auto _ : state) {
    s.areas.SetKeyPadre(kRootTable, ZeroPad(++n % 10000, 4));
    benchmark::DoNotOptimize(section.transfer(s.context));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_NewReturn, RE, Re());
BENCHMARK_CAPTURE(BM_NewReturn, RF, Rf());
BENCHMARK_CAPTURE(BM_NewReturn, RG, Rg());

// The whole per-record road of the section: the mark file read, the transfer, the mark file written.
void BM_RecordWithMarkFile(benchmark::State& state, Section section) {
  testing::InstalledSections s;
  const std::string input = section.input(s.definitions);
  for (auto _ : state) benchmark::DoNotOptimize(s.Run(section.input_table, input, section.transfer));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_RecordWithMarkFile, RE, Re());
BENCHMARK_CAPTURE(BM_RecordWithMarkFile, RF, Rf());
BENCHMARK_CAPTURE(BM_RecordWithMarkFile, RG, Rg());

}  // namespace
}  // namespace xfr::sections

BENCHMARK_MAIN();
