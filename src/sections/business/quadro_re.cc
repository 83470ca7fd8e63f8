/*
 * Describes, as data, how one input record fills two tables, and hands that description to a
 * shared section runner. Each table is a list of groups, a condition followed by the rows it
 * governs, and a row ties an input position and width to a target position and a mark number. The
 * two table descriptions and the section-wide settings are joined once into a constant section,
 * which the entry point passes on with the caller's context. No field is moved here, so changing a
 * transfer means changing these numbers.
 */
#include "sections/business/quadro_re.h"

#include "report/transfer_report.h"

namespace xfr::sections {
namespace {

// Positions of the tables' own ticks and of their presence in the control record.
constexpr int kReLockTick = 44;
// Both tables name position 42, so a single tick governs force data for the two of them, while
// their presence positions differ.
constexpr int kReForceData = 42;
constexpr int kRsForceData = 42;
constexpr int kRePresence = 674;
constexpr int kRsPresence = 698;

// Input fields that steer the groups.
constexpr int kTickText = 76;      // code and text
// Used twice: the first group's condition looks at it, and row 2 of that group copies the same six
// characters to target 46.
constexpr int kCode = 170;         // 6-character code
constexpr int kTickCode2 = 182;    // 2-digit code
constexpr int kTickAddress = 188;  // the five text fields
// One character wide. Kind 2 selects rows 43 to 57, subject to the flags for 48 to 57, and also
// rows 58 and 59, whereas kind 1 selects just 58 and 59, the sixth pair of the two series: 1128 +
// 5 * 26 = 1258 and 1284 + 5 * 26 = 1414.
constexpr int kDataKind = 1086;    // 1 or 2: which index data follow
// Governs rows 62 to 65. They belong to a run of nine amounts, 24 apart from 1594 to 1786, whose
// other five are rows 66 to 70 under Always, so the run must not be merged into one group.
constexpr int kControlNullChar = 5824;

// Row 1, for example, takes 46 characters at input 78 to target 58 under mark 11. Rows 3, 4, 11
// and 15 carry kNoMark, row 4 even though it names field 12.
SectionTable ReTable() {
  SectionTable t;
  t.table = kReTable;
  t.force_data_tick = kReForceData;
  t.presence = kRePresence;
  t.stamp_business_income = true;
  //  Row                 input      target  mark
  t.groups = {
      {CodeTickOrNew(kTickText, kCode, 6),
       {
           Text(78, 46, 58, 11),     //  1
           Text(170, 6, 46, 10),     //  2
       }},
      {Always(),
       {
           Flag(344, 156, kNoMark),  //  3
       }},
      {TickOrNew(kTickCode2),
       {
           CodedInteger(184, 2, 150, /*field*/ 12, kNoMark),  //  4
       }},
      {TickOrNew(kTickAddress),
       {
           Text(190, 4, 182, 18),        //  5
           Text(198, 28, 190, 19),       //  6
           Text(324, 2, 246, 20),        //  7
           Text(254, 30, 250, 21),       //  8
           NumericText(314, 5, 310, 22), //  9
       }},
      {Always(),
       {
           NumericText(328, 8, 320, 23),  // 10
           Amount(346, 10, 400, kNoMark), // 11
           Amount(366, 10, 384, 27),      // 12
           Amount(386, 10, 432, 30),      // 13
           Amount(406, 10, 448, 31),      // 14
           Amount(426, 10, 464, kNoMark), // 15
           Amount(446, 10, 528, 36),      // 16
           Amount(506, 10, 2596, 168),    // 17
           Amount(526, 10, 2612, 169),    // 18
           Amount(546, 10, 576, 39),      // 19
           Amount(566, 10, 2628, 170),    // 20
           Amount(586, 10, 2644, 171),    // 21
           Amount(606, 10, 624, 42),      // 22
           Amount(626, 10, 656, 44),      // 23
           Amount(646, 10, 688, 46),      // 24
           Amount(666, 10, 720, 48),      // 25
           Amount(686, 10, 704, 47),      // 26
           Amount(726, 10, 752, 50),      // 27
           Amount(746, 10, 736, 49),      // 28
           Amount(766, 10, 768, 51),      // 29
           Amount(786, 10, 784, 52),      // 30
           Amount(806, 10, 800, 53),      // 31
           Amount(826, 10, 848, 56),      // 32
           Amount(846, 10, 896, 59),      // 33
           Amount(866, 10, 912, 60),      // 34
           Amount(886, 10, 944, 62),      // 35
           Amount(906, 10, 960, 63),      // 36
           Amount(926, 10, 976, 64),      // 37
           Amount(946, 10, 1056, 69),     // 38
           Amount(966, 10, 1088, 71),     // 39
           Amount(1006, 10, 1072, 70),    // 40
           Amount(1046, 10, 1144, 76),    // 41
           Amount(1066, 10, 1308, 87),    // 42
       }},
      // Data kind 2: the day counts. Mode 0 takes the count; mode 1 gives a new record the whole year
      // (the third count is of 366 days).
      {InputNumberIn(kDataKind, 1, {2}),
       {
           DayCount(1088, 1090, 1340, 365, 89),  // 43
           DayCount(1096, 1098, 1348, 365, 91),  // 44
           DayCount(1104, 1106, 1356, 366, 93),  // 45
           DayCount(1112, 1114, 1364, 365, 95),  // 46
           DayCount(1120, 1122, 1372, 365, 97),  // 47
       }},
      // Data kind 2, unless flag A is set without flag B: two series of six amounts, 26 apart, into the
      // first two fields of each group of four.
      {All({InputNumberIn(kDataKind, 1, {2}), FlagAOffOrFlagB()}),
       {
           Amount(1128, 13, 1388, 101, 3),  // 48
           Amount(1284, 13, 1404, 102, 3),  // 49
           Amount(1154, 13, 1452, 105, 3),  // 50
           Amount(1310, 13, 1468, 106, 3),  // 51
           Amount(1180, 13, 1516, 109, 3),  // 52
           Amount(1336, 13, 1532, 110, 3),  // 53
           Amount(1206, 13, 1580, 113, 3),  // 54
           Amount(1362, 13, 1596, 114, 3),  // 55
           Amount(1232, 13, 1644, 117, 3),  // 56
           Amount(1388, 13, 1660, 118, 3),  // 57
       }},
      {InputNumberIn(kDataKind, 1, {1, 2}),
       {
           Amount(1258, 13, 1708, 121, 3),  // 58
           Amount(1414, 13, 1724, 122, 3),  // 59
       }},
      {Always(),
       {
           Amount(1830, 12, 2660, 172),  // 60
           Flag(1592, 2676, 173),        // 61
       }},
      {ControlNull(kControlNullChar),
       {
           Amount(1594, 12, 2678, 174),  // 62
           Amount(1618, 12, 2694, 175),  // 63
           Amount(1666, 12, 2726, 177),  // 64
           Amount(1786, 12, 2806, 182),  // 65
       }},
      {Always(),
       {
           Amount(1690, 12, 2742, 178),  // 66
           Amount(1714, 12, 2758, 179),  // 67
           Amount(1738, 12, 2774, 180),  // 68
           Amount(1642, 12, 2710, 176),  // 69
           Amount(1762, 12, 2790, 181),  // 70
       }},
  };
  return t;
}

// Four pairs of a 3-digit code, stored as an integer, and a 10-character amount.
SectionTable RsTable() {
  // Input pairs are 26 apart and target pairs 20: the first code goes from 1440 to 3996, its
  // amount from 1446 to 4000, and the next pair starts at 1466 and 4016. A code takes 4 target
  // positions and an amount 16, so a shifted row would overlap its neighbour.
  SectionTable t;
  t.table = kRsTable;
  t.force_data_tick = kRsForceData;
  t.presence = kRsPresence;
  //  Row                 input      target  mark
  t.groups = {
      {Always(),
       {
           Integer(1440, 3, 3996, 259),  // 1
           Amount(1446, 10, 4000, 260),  // 2
           Integer(1466, 3, 4016, 261),  // 3
           Amount(1472, 10, 4020, 262),  // 4
           Integer(1492, 3, 4036, 263),  // 5
           Amount(1498, 10, 4040, 264),  // 6
           Integer(1518, 3, 4056, 265),  // 7
           Amount(1524, 10, 4060, 266),  // 8
       }},
  };
  return t;
}

// Both tables are filled from the same input table. The start list names RS before RE, the reverse
// of the table list.
BusinessSection MakeQuadroRe() {
  BusinessSection s;
  s.name = "QUADROE";
  s.input_table = kReInputTable;
  s.main_table = kReTable;
  s.lock_tick = kReLockTick;
  s.locked_code = kReportReLocked;
  s.start_tables = {kRsTable, kReTable};
  s.tables = {ReTable(), RsTable()};
  return s;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and later calls share one object.
const BusinessSection& QuadroReSection() {
  static const BusinessSection section = MakeQuadroRe();
  return section;
}

bool QUADROE(SectionContext& context) { return RunBusinessSection(QuadroReSection(), context); }

}  // namespace xfr::sections
