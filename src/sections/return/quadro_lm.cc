#include "sections/return/quadro_lm.h"

#include "sections/business/quadro_re.h"

namespace xfr::sections {
namespace {

// LM has one force-data tick, in table 058; RS and RX have their own.
constexpr int kLmForceData = 38;
constexpr int kRsForceData = 42;
constexpr int kRxForceData = 42;
constexpr int kLmPresence = 720;
constexpr int kRsPresence = 698;

// Input ticks that let an existing record take a group.
constexpr int kTickCode = 84;  // code at 86 and text at 98
constexpr int kCode = 86;
constexpr int kTickAmount480 = 226;

constexpr int kRxFlag = 78;  // control record

// Field 10 of a row of table 079: 1 on the rows a transfer wrote, which the next run's first "740-RS"
// record of the return removes.
constexpr StatusOnWrite kRsRowFromTransfer{92, 1, kNoMark};

SectionTable LmTable() {
  SectionTable t;
  t.table = kLmTable;
  t.force_data_tick = kLmForceData;
  t.presence = kLmPresence;
  t.keep_area = true;  // table 160 takes its force-data tick from here
  //  Step                  input      target  mark
  t.groups = {
      {OnlyNew(),
       {
           Flag(76, 44, kNoMark),  // 2.1
           Flag(78, 46, kNoMark),
       }},
      {CodeTickOrNew(kTickCode, kCode, 6),
       {
           Text(86, 6, 72, 15),    // 2.2
           Text(98, 46, 372, 34),
       }},
      {Always(),
       {
           NumericText(190, 8, 356, kNoMark),  // 2.3
       }},
      {OnlyNew(),
       {
           Flag(80, 48, kNoMark),  // 2.4
           Flag(82, 50, kNoMark),
       }},
      {Always(),
       {
           Amount(1570, 10, 84, 16),  // 2.5
       }},
      {TickOrNew(kTickAmount480),
       {
           Amount(228, 10, 480, 36),  // 2.6
       }},
      {Always(),
       {
           Amount(248, 10, 496, 37),  // 2.7
           Amount(268, 10, 132, 19),
           Amount(288, 10, 148, 20),
           Amount(308, 10, 164, 21),
           Amount(328, 10, 180, 22),
           Amount(348, 10, 534, 41),     // 2.8
           Indicator(348, 10, 514, 39),
       }},
      {OnlyNew(),
       {
           Flag(368, 1220, kNoMark),  // 2.9
           Flag(370, 1222, kNoMark),
           Flag(372, 1224, kNoMark),
       }},
      {Always(),
       {
           // 2.10: six groups of a code, an amount and a second amount.
           Text(374, 6, 556, kNoMark), Amount(386, 10, 584, kNoMark), Amount(1290, 10, 600, kNoMark),
           Text(406, 6, 632, kNoMark), Amount(418, 10, 660, kNoMark), Amount(1310, 10, 676, kNoMark),
           Text(438, 6, 708, kNoMark), Amount(450, 10, 736, kNoMark), Amount(1330, 10, 752, kNoMark),
           Text(470, 6, 784, kNoMark), Amount(482, 10, 812, kNoMark), Amount(1350, 10, 828, kNoMark),
           Text(502, 6, 860, kNoMark), Amount(514, 10, 888, kNoMark), Amount(1370, 10, 904, kNoMark),
           Text(534, 6, 936, kNoMark), Amount(546, 10, 964, kNoMark), Amount(1390, 10, 980, kNoMark),
           Amount(566, 10, 1250, kNoMark),     // 2.11
           Indicator(566, 10, 1266, kNoMark),
           // 2.12
           Mark(97), Mark(98), Mark(47), Mark(48), Mark(52), Mark(53), Mark(57), Mark(58), Mark(62), Mark(63),
           Mark(67), Mark(68), Mark(72), Mark(73),
           // 2.13 (1322 is where the layout keeps the second amount, apart from its neighbours)
           Amount(804, 10, 1642, kNoMark), Amount(824, 10, 1322, kNoMark), Amount(844, 10, 1690, kNoMark),
           Amount(864, 10, 1722, kNoMark), Amount(884, 10, 1754, kNoMark), Amount(904, 10, 1786, kNoMark),
           Amount(924, 10, 1818, kNoMark), Amount(944, 10, 1850, kNoMark), Amount(964, 10, 1882, kNoMark),
           Amount(984, 10, 1914, kNoMark), Amount(1530, 10, 1946, kNoMark), Amount(1550, 10, 1978, kNoMark),
           Amount(1670, 10, 2010, kNoMark), Amount(1690, 10, 2042, kNoMark), Amount(1710, 10, 2074, kNoMark),
           Amount(1730, 10, 2106, kNoMark), Amount(1750, 10, 2138, kNoMark), Amount(1770, 10, 2170, kNoMark),
           Amount(1004, 10, 2202, kNoMark),
       }},
  };
  return t;
}

// Part two of LM: nothing of table 160 is marked.
SectionTable LmSecondTable() {
  SectionTable t;
  t.table = kLmSecondTable;
  t.force_data_of = kLmTable;
  t.force_data_tick = kLmForceData;
  t.presence = kLmPresence;
  //  Step                  input      target  mark
  t.groups = {
      {OnlyNew(),
       {
           Flag(586, 714, kNoMark),  // 3.1
           Flag(588, 716, kNoMark),
           Flag(590, 718, kNoMark),
       }},
      {Always(),
       {
           // 3.2: six groups of a code, an amount and a second amount.
           Text(592, 6, 50, kNoMark), Amount(604, 10, 78, kNoMark), Amount(1410, 10, 94, kNoMark),
           Text(624, 6, 126, kNoMark), Amount(636, 10, 154, kNoMark), Amount(1430, 10, 170, kNoMark),
           Text(656, 6, 202, kNoMark), Amount(668, 10, 230, kNoMark), Amount(1450, 10, 246, kNoMark),
           Text(688, 6, 278, kNoMark), Amount(700, 10, 306, kNoMark), Amount(1470, 10, 322, kNoMark),
           Text(720, 6, 354, kNoMark), Amount(732, 10, 382, kNoMark), Amount(1490, 10, 398, kNoMark),
           Text(752, 6, 430, kNoMark), Amount(764, 10, 458, kNoMark), Amount(1510, 10, 474, kNoMark),
           Amount(784, 10, 744, kNoMark),     // 3.3
           Indicator(784, 10, 760, kNoMark),
       }},
  };
  return t;
}

// Part three: the RS figures of the flat-rate regime.
SectionTable RsPartTable() {
  SectionTable t;
  t.table = kRsTable;
  t.force_data_tick = kRsForceData;
  t.presence = kRsPresence;
  //  Step                  input      target  mark
  t.groups = {
      {Always(),
       {
           Integer(1024, 3, 3996, 259),  // 4.1
           Amount(1030, 10, 4000, 260),
           Integer(1050, 3, 4016, 261),
           Amount(1056, 10, 4020, 262),
           Integer(1076, 3, 4036, 263),
           Amount(1082, 10, 4040, 264),
           Integer(1102, 3, 4056, 265),
           Amount(1108, 10, 4060, 266),
           Flag(1128, 4076, kNoMark),    // 4.3
           Amount(1130, 10, 4078, kNoMark),
           Amount(1150, 10, 4094, kNoMark),
           Amount(1170, 10, 4114, kNoMark),
           Amount(1190, 10, 4798, kNoMark),
           Amount(1210, 10, 4814, kNoMark),
           Amount(1230, 10, 4830, kNoMark),
           Amount(1270, 10, 4846, kNoMark),
           Mark(328), Mark(329), Mark(330), Mark(331),  // 4.4
       }},
  };
  return t;
}

BusinessSection MakeQuadroLm() {
  BusinessSection s;
  s.name = "QUADROLM";
  s.input_table = kLmInputTable;
  s.main_table = kLmTable;
  s.start_tables = {kRsTable, kLmTable, kLmSecondTable};
  s.tables = {LmTable(), LmSecondTable(), RsPartTable()};
  return s;
}

// RS: a new row per record; the return's 035 is read with it and inserted first when the return lacks it.
BusinessSection MakeQuadroRs() {
  SectionTable t;
  t.table = kRsRowTable;
  t.load = TableLoad::kNewRow;
  t.locked_numbering = false;  // the rows have no movement number; a refused row stops the record
  t.companion = kRsTable;
  t.presence = kRsPresence;
  t.status = kRsRowFromTransfer;
  //  Step                  input      target  mark
  t.groups = {
      {Always(),
       {
           Text(76, 16, 44, kNoMark),      // 3
           Amount(108, 10, 76, kNoMark),
       }},
  };
  BusinessSection s;
  s.name = "QUADRORS";
  s.input_table = kRsInputTable;
  s.main_table = kRsTable;
  s.start_tables = {kRsTable};
  s.tables = {t};
  return s;
}

// RX: table 012 is loaded for the merge, the flag goes to the control record; nothing is written here
// (the driver writes the control record) and no transfer time is stamped.
BusinessSection MakeQuadroRx() {
  SectionTable t;
  t.table = kRxTable;
  t.force_data_tick = kRxForceData;
  t.load = TableLoad::kExistingRow;
  t.steps_into = kControlTable;
  t.written = false;
  t.groups = {{Always(), {Flag(76, kRxFlag, kNoMark)}}};
  BusinessSection s;
  s.name = "QUADRORX";
  s.input_table = kRxInputTable;
  s.main_table = kRxTable;
  s.tables = {t};
  return s;
}

}  // namespace

const BusinessSection& QuadroLmSection() {
  static const BusinessSection section = MakeQuadroLm();
  return section;
}

const BusinessSection& QuadroRxSection() {
  static const BusinessSection section = MakeQuadroRx();
  return section;
}

const BusinessSection& QuadroRsSection() {
  static const BusinessSection section = MakeQuadroRs();
  return section;
}

void QUADROLM(SectionContext& context) { RunBusinessSection(QuadroLmSection(), context); }

void QUADRORS(SectionContext& context) { RunBusinessSection(QuadroRsSection(), context); }

void QUADRORX(SectionContext& context) { RunBusinessSection(QuadroRxSection(), context); }

}  // namespace xfr::sections
