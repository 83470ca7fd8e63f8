/*
 * Builds section RD as data and leaves the transfer itself to RunBusinessSection. Two tables are
 * described, each with its force-data tick, its presence position and groups of fields; a group
 * pairs a condition with the moves from input position to target position and mark. MakeQuadroRd
 * joins them with the input table, and the result is built on the first call and shared by later
 * ones.
 */
#include "sections/return/quadro_rd.h"

#include "sections/business/quadro_re.h"

namespace xfr::sections {
namespace {

constexpr int kRdForceData = 38;
constexpr int kRsForceData = 42;
constexpr int kRdPresence = 672;
constexpr int kRsPresence = 698;

// An existing section takes the code and text only with the tick and a code.
constexpr int kTickCode = 76;
constexpr int kCode = 170;

// Input positions advance by two per character: the text at 78 has 46 characters and ends at 170,
// where the code starts, and the code's 6 characters end at 182, the next field.
SectionTable RdTable() {
  SectionTable t;
  t.table = kRdTable;
  t.force_data_tick = kRdForceData;
  t.presence = kRdPresence;
  //  Step                  input      target  mark
  t.groups = {
      {CodeTickOrNew(kTickCode, kCode, 6),
       {
           Text(78, 46, 2016, 135),  // 2.1
           Text(170, 6, 2004, 134),
       }},
      {Always(),
       {
           NumericText(182, 8, 2108, 136),  // 2.2
       }},
      {OnlyNew(),
       {
           Flag(198, 50, 11),  // 2.3
           Flag(200, 48, 10),
       }},
      {Always(),
       {
           Amount(202, 10, 2270, 147),  // 2.4
           Amount(222, 10, 2286, 148),
           Amount(242, 10, 2302, 149),
           Amount(344, 10, 2318, 150),
           Amount(262, 10, 2334, 151),
           Amount(324, 10, 2350, 152),
       }},
  };
  return t;
}

// The RS group: its flag is written but not marked.
SectionTable RsGroupTable() {
  SectionTable t;
  t.table = kRsTable;
  t.force_data_tick = kRsForceData;
  t.presence = kRsPresence;
  //  Step                  input      target  mark
  t.groups = {
      {Always(),
       {
           Flag(282, 4076, kNoMark),  // 3.1
           Amount(284, 10, 4078, kNoMark),
           Amount(304, 10, 4094, kNoMark),
           Mark(268), Mark(269),
       }},
  };
  return t;
}

BusinessSection MakeQuadroRd() {
  BusinessSection s;
  s.name = "QUADROD";
  s.input_table = kRdInputTable;
  s.main_table = kRdTable;
  s.start_tables = {kRsTable, kRdTable};
  s.tables = {RdTable(), RsGroupTable()};
  return s;
}

}  // namespace

const BusinessSection& QuadroRdSection() {
  static const BusinessSection section = MakeQuadroRd();
  return section;
}

void QUADROD(SectionContext& context) { RunBusinessSection(QuadroRdSection(), context); }

}  // namespace xfr::sections
