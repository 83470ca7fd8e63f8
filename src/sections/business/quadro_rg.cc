/*
 * Describes as data how one input record of table 803 fills four archive tables, and gives that
 * description to the shared section runner. Each table builder returns a SectionTable whose groups
 * pair a condition with moves from input positions to target positions and the marks they give.
 * MakeQuadroRg sets the tables in the order 44, 35, 315, 244, QuadroRgSection builds the section
 * on first use, and QUADROG passes it to RunBusinessSection with the caller's context. The
 * builders touch no record themselves, so changing a position or condition here changes what the
 * runner does.
 */
#include "sections/business/quadro_rg.h"

#include "report/transfer_report.h"
#include "sections/business/quadro_re.h"

namespace xfr::sections {
namespace {

// Positions of the tables' own ticks and of their presence in the control record.
constexpr int kRgLockTick = 44;
constexpr int kRgForceData = 42;
constexpr int kRsForceData = 42;
// The amounts of table 315 lie 16 apart from 46 up to 158, which would put the next at 158 + 16 =
// 174. The tick takes that place, and the last amount starts 2 further on, at 176.
constexpr int kDecimalsForceData = 174;
// The same number as kRgLockTick, but in the table-244 record. Position 44 of table 44 holds the
// lock that stops the section, so the two constants must stay apart.
constexpr int kAmountsForceData = 44;  // not 42: table 244 has no lock tick there
// Also handed to the late tables 315 and 244, because either may have to create the table-44
// record and this position stands for that record, not for theirs.
constexpr int kRgPresence = 678;
constexpr int kRsPresence = 698;

// Input fields that steer the groups.
constexpr int kTickText = 76;      // code and text
// Positions advance by 2 for each character: the 46-character text at 78 ends at 78 + 2 * 46 =
// 170, where this code starts. The first group of RgTable uses the code in its condition and again
// as a move, so position and length have to agree in both places.
constexpr int kCode = 170;         // 6-character code
constexpr int kTickCode2 = 182;    // 2-digit code
constexpr int kTickAddress = 188;  // the five text fields
constexpr int kTickAmount990 = 734;
constexpr int kTickRs4678 = 3008;
constexpr int kControlNullChar = 5824;

// The status 2 in field 7 of table 44: given by the table-44 step and by an RG record created for table
// 315; one created for table 244 is inserted as read, without it.
constexpr StatusOnWrite kRgStatus{38, 2, 7};

// Marks 23 and 24 belong to the flags at 320 and 322 (424 is not marked). Where a list of marks is shorter
// than its amounts, each mark is the field at the position it pairs with, field numbers rising with the
// position: 136/137 are 1762/1778, 142/147 are 1858/1938, 206-216 are 2514-2614 and 220-246 are 2674-2934
// (2534 and 2634 are not marked), 310 is the amount at 3884.
SectionTable RgTable() {
  // The groups follow the steps, and a step is split where its condition changes. Step 7 has three
  // groups because the amount at 736 alone depends on the tick at 734. The inputs are not an
  // unbroken series: after 1156 comes 1196, and 3762 to 3802 stand between 876 and 896, so no
  // position may be worked out from its neighbours.
  SectionTable t;
  t.table = kRgTable;
  t.force_data_tick = kRgForceData;
  t.presence = kRgPresence;
  t.stamp_business_income = true;
  t.status = kRgStatus;
  //  Step                input      target  mark
  t.groups = {
      {CodeTickOrNew(kTickText, kCode, 6),
       {
           Text(78, 46, 62, 12),     //  1
           Text(170, 6, 50, 11),     //  1
       }},
      {TickOrNew(kTickCode2),
       {
           CodedInteger(184, 2, 154, /*field*/ 13, kNoMark),  //  2
       }},
      {Always(),
       {
           Flag(346, 312, kNoMark),  //  3
       }},
      {OnlyNew(),
       {
           Flag(344, 424, kNoMark),  //  4
           Flag(348, 322, 24),       //  4
           Flag(350, 320, 23),       //  4
       }},
      {Always(),
       {
           NumericText(328, 8, 296, 19),  //  5
       }},
      {TickOrNew(kTickAddress),
       {
           Text(190, 4, 218, 15),        //  6
           Text(198, 28, 226, 16),       //  6
           Text(324, 2, 292, 18),        //  6
           Text(254, 30, 158, 14),       //  6
           NumericText(314, 5, 282, 17), //  6
       }},
      {Always(),
       {
           Amount(352, 10, 388, 29),                      //  7
           CodedInteger(372, 1, 404, /*field*/ 30, kNoMark),//  7
           Amount(374, 10, 408, 31),                      //  7
           Amount(394, 10, 442, 34),                      //  7
           Amount(414, 10, 426, kNoMark),                 //  7
           Amount(434, 10, 458, 35),                      //  7
           Amount(454, 10, 474, 36),                      //  7
           Amount(474, 10, 522, 39),                      //  7
           Amount(4134, 10, 490, 37),                     //  7
           Amount(4154, 10, 506, 38),                     //  7
           Amount(494, 10, 538, kNoMark),                 //  7
           Amount(514, 10, 650, kNoMark),                 //  7
           Amount(614, 10, 778, kNoMark),                 //  7
           Amount(534, 10, 4806, 370),                    //  7
           Amount(554, 10, 4822, 371),                    //  7
           Amount(574, 10, 4838, 372),                    //  7
           Amount(594, 10, 4854, 373),                    //  7
           Amount(634, 10, 830, 59),                      //  7
           Amount(654, 10, 890, 65),                      //  7
           Amount(674, 10, 910, 67),                      //  7
           Amount(694, 10, 950, kNoMark),                 //  7
           Amount(714, 10, 970, kNoMark),                 //  7
       }},
      {TickOrNew(kTickAmount990),
       {
           Amount(736, 10, 990, kNoMark),                 //  7
       }},
      {Always(),
       {
           Amount(756, 10, 1010, kNoMark),                //  7
           Amount(776, 10, 1030, kNoMark),                //  7
           Amount(796, 10, 1050, kNoMark),                //  7
           Amount(816, 10, 1070, kNoMark),                //  7
           Amount(836, 10, 1130, 89),                     //  7
           Amount(856, 10, 1150, 91),                     //  7
           Amount(876, 10, 1170, 93),                     //  7
           Amount(3762, 10, 1190, 95),                    //  7
           Amount(3782, 10, 1210, 97),                    //  7
           Amount(3802, 10, 1230, 99),                    //  7
           Amount(896, 10, 1318, 106),                    //  7
           Amount(916, 10, 1334, 107),                    //  7
           Amount(936, 10, 1350, 108),                    //  7
           Amount(956, 10, 1382, 110),                    //  7
           Amount(976, 10, 1398, 111),                    //  7
           Amount(996, 10, 1414, 112),                    //  7
           Amount(1016, 10, 1430, 113),                   //  7
           Amount(1036, 10, 4870, 374),                   //  7
           Amount(1056, 10, 4886, 375),                   //  7
           Amount(1076, 10, 4902, 376),                   //  7
           Amount(1096, 10, 4918, 377),                   //  7
           Amount(1116, 10, 1470, kNoMark),               //  7
           Amount(1136, 10, 1490, 119),                   //  8
           Indicator(1136, 10, 1486, 118),                //  8
           Amount(1156, 10, 1522, 121),                   //  8
           Amount(1196, 10, 1538, 122),                   //  8
           Amount(1216, 10, 1570, 124),                   //  8
           Amount(1236, 10, 1586, 125),                   //  8
           Amount(1256, 10, 1602, 126),                   //  8
           Amount(1276, 10, 1618, 127),                   //  8
           Amount(1296, 10, 1634, 128),                   //  8
           Integer(1316, 2, 2002, kNoMark),               //  8
           Amount(1360, 10, 1650, 129),                   //  8
           Amount(1380, 10, 1666, 130),                   //  8
           Amount(1400, 10, 1682, 131),                   //  8
           Amount(1440, 10, 1698, 132),                   //  8
           Amount(1460, 10, 1714, 133),                   //  8
       }},
      // A pair is taken only for an amount: a zero input leaves the archive's indicator and amount.
      {InputNonZero(1320, 10),
       {
           SetInteger(1958, 1, kNoMark),                  //  9
           Amount(1320, 10, 1962, 150),                   //  9
       }},
      {InputNonZero(1340, 10),
       {
           SetInteger(1982, 1, kNoMark),                  //  9
           Amount(1340, 10, 1986, 153),                   //  9
       }},
      {Always(),
       {
           Amount(1480, 10, 1746, kNoMark),               // 10
           Amount(1500, 10, 1762, 136),                   // 10
           Amount(1520, 10, 1778, 137),                   // 10
           Amount(3982, 13, 5194, 395, 3),                // 10
           Amount(4008, 13, 5210, 396, 3),                // 10
           Amount(1560, 10, 1858, 142),                   // 10
           Amount(1580, 10, 1906, kNoMark),               // 10
           Amount(1600, 10, 1938, 147),                   // 10
           Amount(1620, 10, 2042, kNoMark),               // 10
           Amount(1640, 10, 4934, 378),                   // 10
           Amount(1660, 10, 4950, 379),                   // 10
           Amount(1680, 10, 4966, 380),                   // 10
           Amount(1700, 10, 4982, 381),                   // 10
           Amount(1720, 10, 4998, 382),                   // 10
           Amount(1740, 10, 5014, 383),                   // 10
           Amount(1760, 10, 5030, 384),                   // 10
           Amount(1780, 10, 5046, 385),                   // 10
           Amount(1800, 10, 5062, 386),                   // 10
           Amount(1820, 10, 5078, 387),                   // 10
           Amount(1840, 10, 5094, 388),                   // 10
           Amount(1860, 10, 5110, 389),                   // 10
           Amount(1880, 10, 5126, 390),                   // 10
           Amount(1900, 10, 5142, 391),                   // 10
           Amount(1920, 10, 5158, 392),                   // 10
           Amount(1940, 10, 5174, 393),                   // 10
           Amount(1960, 10, 2126, 168),                   // 10
           Amount(1980, 10, 2166, 172),                   // 10
           Amount(2000, 10, 2206, kNoMark),               // 10
           Amount(2020, 10, 2326, kNoMark),               // 10
           Amount(2040, 10, 2474, kNoMark),               // 10
           Amount(2060, 10, 2514, 206),                   // 10
           Amount(2080, 10, 2534, kNoMark),               // 10
           Amount(2100, 10, 2554, 210),                   // 10
           Amount(2120, 10, 2574, 212),                   // 10
           Amount(2140, 10, 2594, 214),                   // 10
           Amount(2160, 10, 2614, 216),                   // 10
           Amount(3822, 10, 2634, kNoMark),               // 10
           Amount(2180, 10, 2674, 220),                   // 10
           Amount(2200, 10, 2694, 222),                   // 10
           Amount(2220, 10, 2714, 224),                   // 10
           Amount(2240, 10, 2734, 226),                   // 10
           Amount(2260, 10, 2754, 228),                   // 10
           Amount(2280, 10, 2774, 230),                   // 10
           Amount(2300, 10, 2794, 232),                   // 10
           Amount(3842, 10, 2814, 234),                   // 10
           Amount(3862, 10, 2834, 236),                   // 10
           Amount(3882, 10, 2854, 238),                   // 10
           Amount(3902, 10, 2874, 240),                   // 10
           Amount(3922, 10, 2894, 242),                   // 10
           Amount(4074, 10, 2914, 244),                   // 10
           Amount(4094, 10, 2934, 246),                   // 10
           Amount(2320, 10, 2986, 250),                   // 10
           Amount(2340, 10, 3002, 251),                   // 10
           Amount(3942, 10, 3018, 252),                   // 10
           Amount(2360, 10, 3034, 253),                   // 10
           Amount(3962, 10, 3050, 254),                   // 10
           Amount(2380, 10, 3130, kNoMark),               // 10
           Amount(2400, 10, 3194, kNoMark),               // 10
           Amount(2420, 10, 3322, kNoMark),               // 10
           Amount(2440, 10, 3434, 278),                   // 11
           Amount(2460, 10, 3756, kNoMark),               // 11
           Amount(2480, 10, 3788, kNoMark),               // 11
           Amount(2500, 10, 3820, kNoMark),               // 11
           Amount(2520, 10, 3852, kNoMark),               // 11
           Amount(2540, 10, 3884, 310),                   // 11
           Amount(2560, 10, 3916, kNoMark),               // 11
           Amount(2580, 10, 3948, kNoMark),               // 11
           Amount(2600, 10, 3980, kNoMark),               // 11
           Flag(2620, 4012, 318),                         // 11
           Amount(2622, 10, 4014, 319),                   // 11
           Amount(2642, 10, 4030, 320),                   // 11
           Amount(2662, 10, 4046, 321),                   // 11
           Amount(2682, 10, 4062, 322),                   // 11
       }},
      {FlagAOff(),
       {
           Amount(2826, 10, 4742, kNoMark),               // 12
       }},
      {Always(),
       {
           Amount(2846, 10, 4758, kNoMark),               // 13
       }},
  };
  // The input at 1136 is moved twice, as the amount at 1490 and as the indicator at 1486, and
  // since its group has no condition a zero amount resets the indicator to 0. The pairs of step 9
  // behave the other way: InputNonZero names the same 10 characters that the Amount after it
  // moves, and the 1 is set only together with that amount. Step 12 stands alone so that FlagA
  // holds back the amount at 4742 and not the one at 4758.
  return t;
}

// Table 35: the four code-and-amount pairs and the index data of the section. Marks 304 to 309 are the
// last four targets of step 2 (4582 to 4662).
SectionTable RsTable() {
  // Each pair is 3 characters of code and 10 of amount, so the pairs lie 6 + 20 = 26 apart in the
  // input (2722, 2748, 2774, 2800) and 20 apart in the archive (3996, 4016, 4036, 4056).
  SectionTable t;
  t.table = kRsTable;
  t.force_data_tick = kRsForceData;
  // Table 35 has a presence of its own because a return can have a record here and none in table
  // 44, or the reverse. The TickOrNew below therefore asks whether the table-35 record is new.
  t.presence = kRsPresence;
  //  Step                input      target  mark
  t.groups = {
      {Always(),
       {
           Integer(2722, 3, 3996, 259),      //  1
           Amount(2728, 10, 4000, 260),      //  1
           Integer(2748, 3, 4016, 261),      //  1
           Amount(2754, 10, 4020, 262),      //  1
           Integer(2774, 3, 4036, 263),      //  1
           Amount(2780, 10, 4040, 264),      //  1
           Integer(2800, 3, 4056, 265),      //  1
           Amount(2806, 10, 4060, 266),      //  1
           Flag(2866, 4076, kNoMark),        //  2
           Amount(2868, 10, 4078, kNoMark),  //  2
           Amount(2888, 10, 4094, kNoMark),  //  2
           Amount(2908, 10, 4114, kNoMark),  //  2
           Amount(2928, 10, 4582, 304),      //  2
           Amount(2948, 10, 4614, 306),      //  2
           Amount(2968, 10, 4646, 308),      //  2
           Amount(2988, 10, 4662, 309),      //  2
       }},
      {TickOrNew(kTickRs4678),
       {
           Flag(3010, 4678, kNoMark),        //  3
       }},
  };
  // The flag at 4678 has its own group because a blank input is a value too: taken, it clears an
  // archived "X". For an existing record without the tick at 3008 the archived flag has to stay.
  return t;
}

// Table 315: nine amounts of 12 characters with three decimals. Tables 315 and 244 are read when their
// step begins, with table 44 again; a return without an RG record gets one before them.
SectionTable DecimalsTable() {
  // The last three arguments describe the companion record and not table 315: the presence of
  // table 44, its table number, and the status it gets if it must be created here.
  SectionTable t = LateTable(kRgDecimalsTable, kDecimalsForceData, kRgPresence, kRgTable, kRgStatus);
  //  Step                input          target  mark
  t.groups = {
      {Always(),
       {
           Amount(3012, 12, 46, 9, 3),    //  2
           Amount(3036, 12, 62, 10, 3),   //  2
           Amount(3060, 12, 78, 11, 3),   //  2
           Amount(3084, 12, 94, 12, 3),   //  2
           Amount(3108, 12, 110, 13, 3),  //  2
           Amount(3132, 12, 126, 14, 3),  //  2
           Amount(3156, 12, 142, 15, 3),  //  2
           Amount(3180, 12, 176, 18, 3),  //  2
           Amount(3204, 12, 158, 16, 3),  //  2
       }},
  };
  // The last two rows are crossed: the input at 3180 goes to 176 with mark 18 and the one at 3204
  // to 158 with mark 16. Sorting the targets without their inputs would exchange the two amounts.
  return t;
}

// Table 244, the last: amounts of 12 characters (their inputs lie 24 apart), the flag of step 3 marked
// in step 5. The RG record it creates gets no status.
SectionTable AmountsTable() {
  SectionTable t = LateTable(kRgAmountsTable, kAmountsForceData, kRgPresence, kRgTable, kRgStatus);
  // LateTable receives kRgStatus here just as it does for table 315, so the difference in status
  // rests on this line, which has to follow the call. Without it an RG record created for table
  // 244 would get the 2 in field 7.
  t.companion_status.reset();
  //  Step                input      target  mark
  t.groups = {
      {Always(),
       {
           Amount(3276, 12, 206, 19),     //  2
           Amount(3300, 12, 270, 23),     //  2
           Amount(3324, 12, 318, 26),     //  2
           Amount(3372, 12, 910, 63),     //  2
           Amount(3396, 12, 926, 64),     //  2
           Flag(3420, 1104, kNoMark),     //  3
       }},
      {ControlNull(kControlNullChar),
       {
           Amount(3422, 12, 1106, 77),    //  4
           Amount(3470, 12, 1122, 78),    //  4
           Amount(3494, 12, 1138, 79),    //  4
           Amount(3638, 12, 1202, 83),    //  4
       }},
      {Always(),
       {
           Mark(76),                      //  5
           Amount(3518, 12, 1250, 86),    //  5
           Amount(3542, 12, 1154, 80),    //  5
           Amount(3566, 12, 1170, 81),    //  5
           Amount(3590, 12, 1186, 82),    //  5
           Amount(3446, 12, 1218, 84),    //  5
           Amount(3614, 12, 1234, 85),    //  5
           Flag(3664, 1102, 75),          //  6
           Amount(3666, 12, 942, 65),     //  6
           Amount(3690, 12, 958, 66),     //  6
           Amount(3714, 12, 974, 67),     //  6
           Amount(3738, 12, 990, 68),     //  6
       }},
  };
  // Mark(76) stands outside the conditional group, so the flag at 1104 is marked even when step 4
  // is skipped: the marks then run 64, 76, 86 instead of 64, 77, 78, 79, 83, 76, 86. Membership of
  // step 4 does not follow the input order. The amount at 3446 lies between those at 3422 and
  // 3470, but is moved in step 5 whatever the control character holds.
  return t;
}

BusinessSection MakeQuadroRg() {
  BusinessSection s;
  s.name = "QUADROG";
  s.input_table = kRgInputTable;
  s.main_table = kRgTable;
  s.lock_tick = kRgLockTick;
  s.locked_code = kReportRgLocked;
  // The order of reading, 35 then 44, is separate from the order of the steps, which the list in
  // tables sets with 44 first.
  s.start_tables = {kRsTable, kRgTable};
  // Order matters for the two late tables. If a return still has no table-44 record when they
  // begin, the first one that needs it creates it: with 315 ahead of 244 the record gets status 2,
  // while the reverse order would leave it without the status.
  s.tables = {RgTable(), RsTable(), DecimalsTable(), AmountsTable()};
  return s;
}

}  // namespace

// The local static is built on the first call, and C++ guarantees that this happens once even when
// several threads call together. Later calls get the same object, so the reference may be kept.
const BusinessSection& QuadroRgSection() {
  static const BusinessSection section = MakeQuadroRg();
  return section;
}

// The result is the runner's own: false for a locked section, but true also for a run that finds
// nothing to change, so true does not mean that a record was written. The section is const and
// shared, so whatever differs between runs has to come in the context.
bool QUADROG(SectionContext& context) { return RunBusinessSection(QuadroRgSection(), context); }

}  // namespace xfr::sections
