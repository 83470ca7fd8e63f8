/*
 * Describes the advance-payments section as data: an income table, an IRAP table and a table of
 * rows, each with conditional groups of steps that read the same input table. AdvancePayments
 * passes this description to RunBusinessSection. Two input ticks switch parts of the transfer off,
 * and flag C switches on further target columns. Within a table the order of the groups matters,
 * since marks are listed after the writes they belong to.
 */
#include "sections/return/advance_payments.h"

#include "sections/return/declaration_type.h"

namespace xfr::sections {
namespace {

constexpr int kIncomeForceData = 42;
constexpr int kIrapForceData = 38;
constexpr int kIncomePresence = 656;
constexpr int kIrapPresence = 692;
constexpr int kRowsPresence = 708;

// The input ticks that leave parts out.
constexpr int kWithoutSecond = 76;
// Both ticks work in the negative: the groups wrap them in Not, so a blank tick transfers the part
// and a ticked one leaves its fields as they are.
constexpr int kWithoutFirst = 78;

constexpr int kRowKept = 50;  // table 152's coded field 9: 2 keeps the row as the user left it
constexpr int16_t kRowKeptValue = 2;

// Part one: the income part.
SectionTable IncomeTable() {
  // The writes of the second part carry kNoMark, and a MarkList group with the same condition
  // follows them. The two conditions must stay equal, or fields would be marked without being
  // written. Each list keeps the order of its writes, so target 76 goes with mark 11 and target
  // 1132 with mark 79. With flag C on, input 80 goes to targets 76 and 108; with it off, 108 is
  // not written.
  SectionTable t;
  t.table = kAdvanceIncomeTable;
  t.force_data_tick = kIncomeForceData;
  t.presence = kIncomePresence;
  //  Step                      input        target  mark
  t.groups = {
      {Not(InputTicked(kWithoutFirst)),
       {
           Amount(132, 10, 60, 10),  // 3
           Amount(276, 10, 248, 23),
           Amount(348, 10, 540, 42),
           Amount(644, 10, 508, 40),
           Amount(952, 10, 176, 18),
           Amount(204, 10, 216, 21),
           Amount(572, 10, 1696, 115),
           Amount(716, 10, 636, 48),
           Amount(788, 10, 732, 54),
           Amount(1252, 10, 828, 60),
           Amount(860, 10, 924, 66),
           Amount(932, 10, 1020, 72),
           Amount(1272, 13, 1116, 78),
           Amount(972, 10, 1196, 83),
           Amount(992, 10, 1228, 85),
           Amount(1012, 10, 1276, 88),
           Amount(1298, 10, 1308, 90),
           Amount(1052, 10, 1404, 96),
           Amount(1072, 10, 1436, 98),
           Amount(1092, 10, 1468, 100),
           Amount(1180, 10, 1500, 102),
           Amount(1112, 10, 1628, 110),
           Amount(1132, 10, 392, 32),
           Amount(1152, 13, 412, 34, 3),
       }},
      // 4.1: the second group into its first column, then the marks.
      {Not(InputTicked(kWithoutSecond)),
       {
           Amount(80, 13, 76, kNoMark, 3),   Amount(106, 13, 92, kNoMark, 3),   Amount(224, 13, 264, kNoMark, 3),
           Amount(250, 13, 296, kNoMark, 3), Amount(296, 13, 556, kNoMark, 3),  Amount(322, 13, 588, kNoMark, 3),
           Amount(592, 13, 428, kNoMark, 3), Amount(618, 13, 444, kNoMark, 3),  Amount(152, 13, 1132, kNoMark, 3),
           Amount(520, 13, 1712, kNoMark, 3), Amount(546, 13, 1728, kNoMark, 3), Amount(664, 13, 652, kNoMark, 3),
           Amount(690, 13, 684, kNoMark, 3), Amount(736, 13, 748, kNoMark, 3),  Amount(762, 13, 780, kNoMark, 3),
           Amount(1200, 13, 844, kNoMark, 3), Amount(1226, 13, 876, kNoMark, 3), Amount(808, 13, 940, kNoMark, 3),
           Amount(834, 13, 972, kNoMark, 3), Amount(880, 13, 1036, kNoMark, 3), Amount(906, 13, 1068, kNoMark, 3),
       }},
      {Not(InputTicked(kWithoutSecond)),
       MarkList({11, 12, 24, 26, 43, 45, 35, 36, 79, 116, 117, 49, 51, 55, 57, 61, 63, 67, 69, 73, 75})},
      // 4.2: with flag C the same sources into the second column (the amount from 152 has none).
      {All({Not(InputTicked(kWithoutSecond)), FlagCOn()}),
       {
           Amount(80, 13, 108, kNoMark, 3),   Amount(106, 13, 124, kNoMark, 3),  Amount(224, 13, 280, kNoMark, 3),
           Amount(250, 13, 312, kNoMark, 3),  Amount(296, 13, 572, kNoMark, 3),  Amount(322, 13, 604, kNoMark, 3),
           Amount(592, 13, 460, kNoMark, 3),  Amount(618, 13, 476, kNoMark, 3),  Amount(520, 13, 1744, kNoMark, 3),
           Amount(546, 13, 1760, kNoMark, 3), Amount(664, 13, 668, kNoMark, 3),  Amount(690, 13, 700, kNoMark, 3),
           Amount(736, 13, 764, kNoMark, 3),  Amount(762, 13, 796, kNoMark, 3),  Amount(1200, 13, 860, kNoMark, 3),
           Amount(1226, 13, 892, kNoMark, 3), Amount(808, 13, 956, kNoMark, 3),  Amount(834, 13, 988, kNoMark, 3),
           Amount(880, 13, 1052, kNoMark, 3), Amount(906, 13, 1084, kNoMark, 3),
       }},
      {All({Not(InputTicked(kWithoutSecond)), FlagCOn()}),
       MarkList({13, 14, 25, 27, 44, 46, 37, 38, 118, 119, 50, 52, 56, 58, 62, 64, 68, 70, 74, 76})},
      {Not(InputTicked(kWithoutSecond)),
       {
           Amount(178, 13, 1148, 80, 3),  // 4.3
       }},
  };
  // The last group repeats the condition of the second part instead of joining its first writes,
  // which keeps its amount and mark 80 after the flag C marks.
  return t;
}

// Part two: the IRAP amounts. A new IRAP record is made a transferred one of kind 0.
SectionTable IrapTable() {
  // Only the tick for the second part guards these amounts; ticking the first part alone still
  // transfers them.
  SectionTable t;
  t.table = kAdvanceIrapTable;
  t.force_data_tick = kIrapForceData;
  t.presence = kIrapPresence;
  t.income = false;
  t.declaration_type = kIrapTypeKey;
  //  Step                      input        target  mark
  t.groups = {
      {Not(InputTicked(kWithoutSecond)),
       {
           Amount(368, 10, 3392, 266),  // 3
           Amount(388, 10, 3408, 267),
           Amount(408, 10, 3424, 268),
       }},
  };
  // Position 50 gets the kind 0 through the check of field 11 and is not marked; position 42 gets
  // 2, and field 9 is marked.
  t.on_insert = {SetCodedInteger(50, 11, 0, kNoMark), SetInteger(42, 2, 9)};
  return t;
}

// Part three: the return's first row of table 152, made when it has none. Nothing of it is marked, and it
// has no force-data tick.
SectionTable RowsTable() {
  // A 2 at position 50 closes both groups, whatever the ticks say. Otherwise the first tick
  // decides on targets 562 and 1404, while 914 and 930 need the second tick blank and flag C on.
  // Neither group writes position 50, so the first cannot change the condition of the second.
  SectionTable t;
  t.table = kAdvanceRowsTable;
  t.load = TableLoad::kFirstRow;
  t.presence = kRowsPresence;
  //  Step                      input        target  mark
  t.groups = {
      {All({TargetIntegerNot(kRowKept, kRowKeptValue), Not(InputTicked(kWithoutFirst))}),
       {
           Amount(480, 10, 562, kNoMark),  // 2.1
           Amount(500, 10, 1404, kNoMark),
       }},
      {All({TargetIntegerNot(kRowKept, kRowKeptValue), Not(InputTicked(kWithoutSecond)), FlagCOn()}),
       {
           Amount(428, 13, 914, kNoMark, 3),  // 2.2
           Amount(454, 13, 930, kNoMark, 3),
       }},
  };
  // A new row gets 0 here and not 2, so this value does not close the groups to it.
  t.on_insert = {SetCodedInteger(kRowKept, 9, 0, kNoMark)};
  return t;
}

BusinessSection MakeAdvancePayments() {
  BusinessSection s;
  s.name = "ACCONTI";
  s.input_table = kAdvanceInputTable;
  s.main_table = kAdvanceIncomeTable;
  // The rows table is filled as well but is not a start table, unlike the other two.
  s.start_tables = {kAdvanceIncomeTable, kAdvanceIrapTable};
  s.tables = {IncomeTable(), IrapTable(), RowsTable()};
  return s;
}

}  // namespace

// The description is built on the first call and then shared: callers get a reference that stays
// valid between transfers, and it is const because they all use the same object.
const BusinessSection& AdvancePaymentsSection() {
  static const BusinessSection section = MakeAdvancePayments();
  return section;
}

void AdvancePayments(SectionContext& context) { RunBusinessSection(AdvancePaymentsSection(), context); }

}  // namespace xfr::sections
