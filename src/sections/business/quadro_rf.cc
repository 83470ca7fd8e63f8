/*
 * Describes section RF as data and hands it to the shared section runner. Each of the four tables
 * is an ordered list of groups, and a group pairs one condition with the steps taken when it
 * holds. Table 72 comes first, because a step of table 35 asks whether the RF record is new and
 * tables 302 and 280 hang on that record. The description is built once, and QUADROF adds the
 * caller's option to a copy of the context before running it. List order is transfer order, and so
 * also the order of the marks.
 */
#include "sections/business/quadro_rf.h"

#include "report/transfer_report.h"
#include "sections/business/quadro_re.h"

namespace xfr::sections {
namespace {

// Positions of the tables' own ticks and of their presence in the control record.
constexpr int kRfLockTick = 44;
// Tables 72 and 35 both keep this tick at 42, each in its own record, so the two constants are
// equal but read from different places.
constexpr int kRfForceData = 42;
constexpr int kRsForceData = 42;
// Lies inside the record of table 302, in the gap between the target at 158, which takes 16
// positions, and the one at 176.
constexpr int kDecimalsForceData = 174;
// The same number as the lock tick of table 72, but in table 280; a 44 here does not lock
// anything.
constexpr int kAmountsForceData = 44;
// Shared by tables 72, 302 and 280, which all count as presence of section RF in the control
// record.
constexpr int kRfPresence = 676;
// A position in the control record. The target 698 in the steps of table 72 is another field that
// happens to have the same number. Section RE ticks this same position for its own code-and-amount
// pairs.
constexpr int kRsPresence = 698;

// Input fields that steer the groups.
constexpr int kTickText = 76;      // code and text
// Serves twice: as part of the condition of the first group, together with the tick at 76, and as
// the input of a step in that group.
constexpr int kCode = 170;         // 6-character code
// Sits directly before the code it steers, which is read at 184. Positions count two per
// character, so a one-character tick at 182 is followed by a field at 184.
constexpr int kTickCode2 = 182;    // 2-digit code
// Sits directly before the first of its fields, at 190; the others lie further on, up to the five
// characters at 314.
constexpr int kTickAddress = 188;  // the five text fields
// Named after the target it steers, not after its own position. The amount follows at 1434.
constexpr int kTickAmount1948 = 1432;
// Steers two amounts that lie apart in the input, at 3162 and 3262.
constexpr int kTickIndexPair = 3160;
// Named after its target in table 35; the amount itself is read at 3604.
constexpr int kTickRs4354 = 3602;
// Also named after its target in table 35, a flag that is read at 3926.
constexpr int kTickRs4678 = 3924;
// A position in the control record, unlike the others of this list. Read as an input position it
// would fall into the amount at 5806, whose ten characters run up to 5826.
constexpr int kControlNullChar = 5824;

// The option that takes the last group of table 72.
constexpr const char* kRfOptionOn = "1";

// Every record of table 72 the transfer writes carries the status 2 in field 7.
constexpr StatusOnWrite kRfStatus{38, 2, 7};

// Marks 22 and 23 belong to the flags at 332 and 334 (698 is not marked). The amounts of steps 8 and 10
// are marked after the last of them, in the order below; mark 203 is the amount at 2668 although it is
// listed after 210, and mark 404 is the amount at 5174 (it is made also when 1948 was not written).
SectionTable RfTable() {
  // Table 72, the RF record itself. Groups with the same condition are kept apart where another
  // condition falls between them: the ticked amount for 1948 splits the amounts of step 8 in two,
  // so that the transfer order stays that of the steps. Joining the neighbouring groups would move
  // it. The mark list has to follow the last amount of step 10, because it holds the marks of
  // steps 8 and 10, whose amounts are mostly listed without one.
  SectionTable t;
  t.table = kRfTable;
  // Read from the table's own record, so forcing the data of table 72 does not force that of table
  // 35, which has its own tick.
  t.force_data_tick = kRfForceData;
  t.presence = kRfPresence;
  // Set for this table and not in RsTable, so the stamp goes with the RF record and not with the
  // pairs of table 35.
  t.stamp_business_income = true;
  // The same constant goes to both late tables, because they too can bring an RF record into being
  // and it must then carry the same status.
  t.status = kRfStatus;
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
           Flag(346, 372, kNoMark),  //  3
       }},
      {OnlyNew(),
       {
           Flag(344, 698, kNoMark),  //  4
           Flag(348, 334, 23),       //  4
           Flag(350, 332, 22),       //  4
       }},
      {TickOrNew(kTickAddress),
       {
           Text(190, 4, 218, 15),        //  5
           Text(198, 28, 226, 16),       //  5
           Text(324, 2, 292, 18),        //  5
           Text(254, 30, 158, 14),       //  5
           NumericText(314, 5, 282, 17), //  5
       }},
      {Always(),
       {
           NumericText(328, 8, 296, 19),  //  6
           // The year's result split by its sign: the profit, and the loss as a positive amount.
           Gain(352, 10, 406, 30),        //  7
           Loss(352, 10, 422, 31),        //  7
           Amount(372, 10, 602, kNoMark),                 //  8
           Amount(392, 10, 618, kNoMark),                 //  8
           Amount(412, 10, 666, kNoMark),                 //  8
           Amount(432, 10, 682, kNoMark),                 //  8
           Amount(452, 10, 700, kNoMark),                 //  8
           Amount(472, 10, 716, kNoMark),                 //  8
           Amount(492, 10, 732, kNoMark),                 //  8
           Amount(512, 10, 828, kNoMark),                 //  8
           Amount(532, 10, 876, kNoMark),                 //  8
           Amount(552, 10, 844, kNoMark),                 //  8
           Amount(572, 10, 924, kNoMark),                 //  8
           Amount(592, 10, 956, kNoMark),                 //  8
           Amount(612, 10, 940, kNoMark),                 //  8
           Amount(632, 10, 988, kNoMark),                 //  8
           Amount(652, 10, 1004, kNoMark),                //  8
           Amount(672, 10, 1020, kNoMark),                //  8
           Amount(692, 10, 1036, kNoMark),                //  8
           Amount(712, 10, 1068, kNoMark),                //  8
           Amount(732, 10, 1084, kNoMark),                //  8
           Amount(752, 10, 1264, kNoMark),                //  8
           Amount(772, 10, 1296, kNoMark),                //  8
           Amount(792, 10, 1280, kNoMark),                //  8
           Amount(812, 10, 1168, kNoMark),                //  8
           Amount(832, 10, 1184, kNoMark),                //  8
           Amount(852, 10, 1120, kNoMark),                //  8
           Amount(5846, 13, 6470, kNoMark, 3),            //  8
           Amount(5872, 13, 6486, kNoMark, 3),            //  8
           Amount(892, 10, 1152, kNoMark),                //  8
           Amount(912, 10, 1392, kNoMark),                //  8
           Amount(932, 10, 1376, kNoMark),                //  8
           Amount(952, 10, 1444, kNoMark),                //  8
           Amount(972, 10, 1460, kNoMark),                //  8
           Amount(992, 10, 1476, kNoMark),                //  8
           Amount(1012, 10, 1508, kNoMark),               //  8
           Amount(1032, 10, 1524, kNoMark),               //  8
           Amount(1052, 10, 1540, kNoMark),               //  8
           Amount(1072, 10, 1556, kNoMark),               //  8
           Amount(1092, 10, 1572, kNoMark),               //  8
           Amount(1112, 10, 1608, kNoMark),               //  8
           Amount(1132, 10, 1628, kNoMark),               //  8
           Amount(1152, 10, 1648, kNoMark),               //  8
           Amount(1172, 10, 1668, kNoMark),               //  8
           Amount(1192, 10, 1688, kNoMark),               //  8
           Amount(1212, 10, 1708, kNoMark),               //  8
           Amount(1232, 10, 1748, kNoMark),               //  8
           Amount(1252, 10, 1768, kNoMark),               //  8
           Amount(1272, 10, 1788, kNoMark),               //  8
           Amount(1292, 10, 1808, kNoMark),               //  8
           Amount(1312, 10, 1828, kNoMark),               //  8
           Amount(1332, 10, 1848, kNoMark),               //  8
           Amount(1352, 10, 1868, kNoMark),               //  8
           Amount(1372, 10, 1888, kNoMark),               //  8
           Amount(1392, 10, 1908, kNoMark),               //  8
           Amount(1412, 10, 1928, kNoMark),               //  8
       }},
      {TickOrNew(kTickAmount1948),
       {
           Amount(1434, 10, 1948, kNoMark),               //  8
       }},
      {Always(),
       {
           Amount(5586, 10, 1968, kNoMark),               //  8
           Amount(1454, 10, 1988, kNoMark),               //  8
           Amount(1474, 10, 2008, kNoMark),               //  8
           Amount(1494, 10, 2072, kNoMark),               //  8
           Amount(1514, 10, 2092, kNoMark),               //  8
           Amount(1534, 10, 2112, kNoMark),               //  8
           Amount(1554, 10, 2132, kNoMark),               //  8
           Amount(1574, 10, 2152, kNoMark),               //  8
           Amount(1594, 10, 2172, kNoMark),               //  8
           Amount(1614, 10, 2192, kNoMark),               //  8
           Amount(5606, 10, 2212, kNoMark),               //  8
           Amount(5626, 10, 2232, kNoMark),               //  8
           Amount(5646, 10, 2252, kNoMark),               //  8
           Amount(6116, 10, 2272, kNoMark),               //  8
           Amount(5898, 10, 2292, kNoMark),               //  8
           Amount(6136, 10, 2312, kNoMark),               //  8
           Amount(1634, 10, 2428, kNoMark),               //  8
           Amount(1654, 10, 2444, kNoMark),               //  8
           Amount(1674, 10, 2460, kNoMark),               //  8
           Amount(1694, 10, 2476, kNoMark),               //  8
           Amount(1714, 10, 2556, kNoMark),               //  8
           Amount(1734, 10, 2620, kNoMark),               //  8
           Amount(1754, 10, 2668, kNoMark),               //  8
           Amount(1774, 10, 2684, kNoMark),               //  8
           Amount(1794, 10, 2700, kNoMark),               //  8
           Amount(1814, 10, 2732, kNoMark),               //  8
           Amount(1834, 10, 2748, kNoMark),               //  8
           Amount(1854, 10, 2764, kNoMark),               //  8
           Amount(1874, 10, 2780, kNoMark),               //  8
           Amount(1894, 10, 2844, kNoMark),               //  8
           Amount(1914, 10, 2860, kNoMark),               //  8
           Amount(5666, 10, 2876, kNoMark),               //  8
           Amount(1934, 10, 2892, kNoMark),               //  8
           Amount(5686, 10, 2908, kNoMark),               //  8
           Amount(1954, 10, 2980, kNoMark),               //  8
           Amount(1974, 10, 3012, kNoMark),               //  8
           Amount(1994, 10, 3044, kNoMark),               //  8
       }},
      // A pair is taken only for an amount: a zero input leaves the archive's indicator and amount.
      {InputNonZero(2014, 10),
       {
           SetInteger(3064, 1, kNoMark),                  //  9
           Amount(2014, 10, 3068, 231),                   //  9
       }},
      {InputNonZero(2034, 10),
       {
           SetInteger(3088, 1, kNoMark),                  //  9
           Amount(2034, 10, 3092, 234),                   //  9
       }},
      {Always(),
       {
           Amount(2054, 10, 3108, kNoMark),               // 10
           Amount(2074, 10, 3124, kNoMark),               // 10
           Amount(2094, 10, 3140, kNoMark),               // 10
           Amount(6216, 10, 6582, kNoMark),               // 10
           Amount(2114, 10, 3156, kNoMark),               // 10
           Amount(2134, 10, 3172, kNoMark),               // 10
           Amount(2154, 10, 3192, kNoMark),               // 10
           Amount(2174, 10, 3216, kNoMark),               // 10
           Indicator(2174, 10, 3212, kNoMark),            // 10
           Amount(2194, 10, 3236, kNoMark),               // 10
           Amount(2214, 10, 3256, kNoMark),               // 10
           Amount(2234, 10, 3340, kNoMark),               // 10
           Amount(2254, 10, 3360, kNoMark),               // 10
           Amount(5706, 10, 3380, kNoMark),               // 10
           Amount(2274, 10, 3400, kNoMark),               // 10
           Amount(2294, 10, 3420, kNoMark),               // 10
           Amount(6156, 10, 3460, kNoMark),               // 10
           Amount(2314, 10, 3480, kNoMark),               // 10
           Amount(2334, 10, 3500, kNoMark),               // 10
           Amount(2354, 10, 3544, kNoMark),               // 10
           Amount(2374, 10, 3584, kNoMark),               // 10
           Amount(2394, 10, 3668, kNoMark),               // 10
           Amount(2414, 10, 3688, kNoMark),               // 10
           Amount(2434, 10, 3708, kNoMark),               // 10
           Amount(2454, 10, 3728, kNoMark),               // 10
           Amount(2474, 10, 3748, kNoMark),               // 10
           Amount(2494, 10, 3768, kNoMark),               // 10
           Amount(2514, 10, 3788, kNoMark),               // 10
           Amount(2534, 10, 3808, kNoMark),               // 10
           Amount(2554, 10, 3828, kNoMark),               // 10
           Amount(2574, 10, 3848, kNoMark),               // 10
           Amount(2594, 10, 3868, kNoMark),               // 10
           Amount(2614, 10, 3888, kNoMark),               // 10
           Amount(2634, 10, 3908, kNoMark),               // 10
           Amount(2654, 10, 3928, kNoMark),               // 10
           Amount(2674, 10, 3948, kNoMark),               // 10
           Amount(2694, 10, 3968, kNoMark),               // 10
           Amount(2714, 10, 3988, kNoMark),               // 10
           Amount(5726, 10, 4008, kNoMark),               // 10
           Amount(5746, 10, 4028, kNoMark),               // 10
           Amount(5766, 10, 4048, kNoMark),               // 10
           Amount(5786, 10, 4068, kNoMark),               // 10
           Amount(5806, 10, 4088, kNoMark),               // 10
           Amount(5826, 10, 4108, kNoMark),               // 10
           Amount(6016, 10, 4128, kNoMark),               // 10
           Amount(6036, 10, 4148, kNoMark),               // 10
           Amount(6096, 10, 4168, kNoMark),               // 10
           Amount(6176, 10, 4188, kNoMark),               // 10
           Amount(6196, 10, 4208, kNoMark),               // 10
           Amount(2734, 10, 4292, kNoMark),               // 10
           Amount(2754, 10, 4356, kNoMark),               // 10
           Amount(2774, 10, 4484, kNoMark),               // 10
           Amount(2794, 10, 4950, kNoMark),               // 10
           Amount(2814, 10, 4982, kNoMark),               // 10
           Amount(2834, 10, 5014, kNoMark),               // 10
           Amount(2854, 10, 5046, kNoMark),               // 10
           Amount(2874, 10, 5078, kNoMark),               // 10
           Amount(2894, 10, 5110, kNoMark),               // 10
           Amount(2914, 10, 5142, kNoMark),               // 10
           Amount(2934, 10, 5174, kNoMark),               // 10
       }},
      {Always(),
       MarkList({43,  48,  50,  51,  52,  58,  61,  59,  64,  66,  65,  68,  69,  70,  71,  86,  80,  81,  77,   //  8, 10
              497, 498, 79,  94,  93,  98,  99,  102, 103, 104, 105, 113, 131, 145, 156, 158, 160, 162, 164,
              166, 168, 170, 172, 174, 176, 178, 180, 188, 189, 190, 200, 204, 207, 208, 209, 210, 203, 214,
              215, 216, 217, 218, 228, 235, 237, 504, 238, 239, 246, 261, 263, 265, 269, 291, 293, 295, 297,
              299, 301, 303, 305, 307, 309, 311, 313, 315, 317, 319, 321, 323, 325, 327, 329, 331, 333, 335,
              337, 339, 341, 343, 345, 404})},
      {FlagAOff(),
       {
           Amount(3058, 10, 5934, kNoMark),               // 11
       }},
      {Always(),
       {
           Amount(3078, 10, 5950, kNoMark),               // 11
       }},
      {All({OptionIs(kRfOptionOn), TickOrNew(kTickIndexPair), FlagAOff()}),
       {
           Amount(3162, 10, 5998, 463),                   // 12.1
           Amount(3262, 10, 6014, kNoMark),               // 12.1
       }},
      {OptionIs(kRfOptionOn),
       {
           Amount(3182, 10, 6102, 471),                   // 12.2
           Amount(3202, 10, 6138, 475),                   // 12.2
           Amount(3222, 10, 6154, kNoMark),               // 12.2
           Amount(3242, 10, 6190, 478),                   // 12.2
           Amount(3282, 10, 6210, kNoMark),               // 12.2
           Amount(3302, 10, 6226, 481),                   // 12.3
           Amount(3322, 10, 6258, 483),                   // 12.3
           Amount(3342, 10, 6274, 484),                   // 12.3
           Amount(3362, 10, 6242, 482),                   // 12.3
           Amount(3382, 10, 6290, 485),                   // 12.3
       }},
  };
  // Some inputs feed two targets. The result at 352 goes by its sign: 1500 is a profit for 406,
  // while -1500 reaches 422 as 1500. The amount at 2174 goes to 3216 and also sets the indicator
  // at 3212. The two groups at the end both need the option "1", but only the first also needs
  // flag A off and a tick or a new record. With the option given and flag A on, 5998 and 6014 are
  // left alone and the amounts from 6102 onwards are still taken.
  return t;
}

// Table 35: the four code-and-amount pairs and the index data of the section. Marks 275 to 284 are the
// last ten targets of step 2 (4142 to 4286).
SectionTable RsTable() {
  // The first eight targets, 3996 to 4060 with marks 259 to 266, are the same ones that section RE
  // fills from its own input. The two sections therefore share this part of table 35, and a change
  // of target or mark here concerns both. Each code takes three characters and its amount ten:
  // 2954 + 6 = 2960, and 2960 + 20 = 2980 begins the next pair.
  SectionTable t;
  t.table = kRsTable;
  // Taken from the record of table 35, independently of the tick at the same position in table 72.
  t.force_data_tick = kRsForceData;
  // Separate from the presence of the RF record, so a change in table 35 has a tick of its own in
  // the control record.
  t.presence = kRsPresence;
  //  Step                input      target  mark
  t.groups = {
      {Always(),
       {
           Integer(2954, 3, 3996, 259),   //  1
           Amount(2960, 10, 4000, 260),   //  1
           Integer(2980, 3, 4016, 261),   //  1
           Amount(2986, 10, 4020, 262),   //  1
           Integer(3006, 3, 4036, 263),   //  1
           Amount(3012, 10, 4040, 264),   //  1
           Integer(3032, 3, 4056, 265),   //  1
           Amount(3038, 10, 4060, 266),   //  1
           Flag(3098, 4076, kNoMark),     //  2
           Amount(3100, 10, 4078, kNoMark),  //  2
           Amount(3120, 10, 4094, kNoMark),  //  2
           Amount(3140, 10, 4114, kNoMark),  //  2
           Amount(3402, 10, 4142, 275),   //  2
           Amount(3422, 10, 4158, 276),   //  2
           Amount(3442, 10, 4174, 277),   //  2
           Amount(3462, 10, 4190, 278),   //  2
           Amount(3482, 10, 4206, 279),   //  2
           Amount(3502, 10, 4222, 280),   //  2
           Amount(3522, 10, 4238, 281),   //  2
           Amount(3542, 10, 4254, 282),   //  2
           Amount(3562, 10, 4270, 283),   //  2
           Amount(3582, 10, 4286, 284),   //  2
       }},
      // The tick is overridden by a new RF record, not by a new table-35 record.
      {All({TickOrNewOf(kTickRs4354, kRfTable), FlagAOff()}),
       {
           Amount(3604, 10, 4354, 289),   //  3
       }},
      {Always(),
       {
           Amount(3624, 10, 4322, 287),   //  4
           Amount(3644, 10, 4386, 291),   //  4
           Amount(3664, 10, 4402, 292),   //  4
           Amount(3684, 10, 4418, 293),   //  4
           Amount(3704, 10, 4434, 294),   //  4
           Amount(3724, 10, 4450, 295),   //  4
           Amount(3744, 10, 4466, 296),   //  4
           Amount(3764, 10, 4482, 297),   //  4
           Amount(3784, 10, 4518, 300),   //  4
           Amount(3804, 10, 4534, 301),   //  4
           Amount(3824, 10, 4550, 302),   //  4
           Amount(3844, 10, 4582, 304),   //  5
           Amount(3864, 10, 4614, 306),   //  5
           Amount(3884, 10, 4646, 308),   //  5
           Amount(3904, 10, 4662, 309),   //  5
       }},
      {TickOrNew(kTickRs4678),
       {
           Flag(3926, 4678, kNoMark),     //  6
       }},
  };
  // The two ticked groups differ in what counts as new. If the RF record exists, table 35 does not
  // and no tick is set, the amount for 4354 is left out, but the flag for 4678 is taken. Flag A,
  // when on, keeps 4354 out even with its tick set.
  return t;
}

// Table 302: nine amounts of 12 characters with three decimals. Tables 302 and 280 are read when their
// step begins, with table 72 again; a return without an RF record gets one, with its status, before them.
SectionTable DecimalsTable() {
  // LateTable receives the RF table, its status and its presence position besides this table's own
  // number and tick, because the table is only an annex of the RF record. The amounts are 12
  // characters wide, 24 positions, so 3928 is followed by 3952.
  SectionTable t = LateTable(kRfDecimalsTable, kDecimalsForceData, kRfPresence, kRfTable, kRfStatus);
  //  Step                input          target  mark
  t.groups = {
      {Always(),
       {
           Amount(3928, 12, 46, 9, 3),    //  2
           Amount(3952, 12, 62, 10, 3),   //  2
           Amount(3976, 12, 78, 11, 3),   //  2
           Amount(4000, 12, 94, 12, 3),   //  2
           Amount(4024, 12, 110, 13, 3),  //  2
           Amount(4048, 12, 126, 14, 3),  //  2
           Amount(4072, 12, 142, 15, 3),  //  2
           Amount(4096, 12, 176, 18, 3),  //  2
           Amount(4120, 12, 158, 16, 3),  //  2
       }},
  };
  // The steps follow the input, not the targets: the amount at 4096 goes to 176 with mark 18
  // before the one at 4120 goes to 158 with mark 16. Sorting them by target would change the order
  // of the marks.
  return t;
}

// Table 280, the last: amounts of 12 characters. The flag of step 3 is marked in step 5.
SectionTable AmountsTable() {
  // Built like table 302, but its amounts are read without the argument for three decimals. The
  // steps of the long first group follow neither the input nor the target order: 4144 is followed
  // by 4384 and then by 4168. Mark numbers belong to their table, so the 18 used here for target
  // 190 is a different field from the 18 of table 302.
  SectionTable t = LateTable(kRfAmountsTable, kAmountsForceData, kRfPresence, kRfTable, kRfStatus);
  //  Step                input      target  mark
  t.groups = {
      {Always(),
       {
           Amount(4144, 12, 862, 60),                     //  2
           Amount(4384, 12, 398, 31),                     //  2
           Amount(4168, 12, 350, 28),                     //  2
           Amount(4192, 12, 366, 29),                     //  2
           Amount(4216, 12, 382, 30),                     //  2
           Amount(4240, 12, 494, 37),                     //  2
           Amount(4312, 12, 910, 63),                     //  2
           Amount(4360, 12, 926, 64),                     //  2
           Amount(4408, 12, 414, 32),                     //  2
           Amount(4504, 12, 958, 66),                     //  2
           Amount(4528, 12, 1006, 69),                    //  2
           Amount(4432, 12, 430, 33),                     //  2
           Amount(4552, 12, 974, 67),                     //  2
           Amount(4576, 12, 1038, 71),                    //  2
           Amount(4456, 12, 446, 34),                     //  2
           Amount(4600, 12, 462, 35),                     //  2
           Amount(4480, 12, 1390, 96),                    //  2
           Amount(4624, 12, 510, 38),                     //  2
           Amount(4672, 12, 526, 39),                     //  2
           Amount(4696, 12, 542, 40),                     //  2
           Amount(4720, 12, 558, 41),                     //  2
           Amount(4744, 12, 830, 58),                     //  2
           Amount(4792, 12, 574, 42),                     //  2
           Amount(4816, 12, 590, 43),                     //  2
           Amount(4864, 12, 606, 44),                     //  2
           Amount(4888, 12, 622, 45),                     //  2
           Amount(4912, 12, 654, 47),                     //  2
           Amount(4936, 12, 638, 46),                     //  2
           Amount(4960, 12, 670, 48),                     //  2
           Amount(4984, 12, 686, 49),                     //  2
           Amount(5032, 12, 718, 51),                     //  2
           Amount(5056, 12, 1426, 99),                    //  2
           Amount(5080, 12, 1442, 100),                   //  2
           Amount(5104, 12, 1458, 101),                   //  2
           Amount(5128, 12, 190, 18),                     //  2
           Amount(5152, 12, 1338, 92),                    //  2
           Amount(5176, 12, 238, 21),                     //  2
           Amount(5200, 12, 734, 52),                     //  2
           Amount(5224, 12, 750, 53),                     //  2
           Amount(5248, 12, 766, 54),                     //  2
           Amount(5296, 12, 782, 55),                     //  2
           Amount(5320, 12, 798, 56),                     //  2
           Flag(5344, 1474, kNoMark),                     //  3
       }},
      {ControlNull(kControlNullChar),
       {
           Amount(5346, 12, 1476, 103),                   //  4
           Amount(5394, 12, 1492, 104),                   //  4
           Amount(5418, 12, 1508, 105),                   //  4
           Amount(5562, 12, 1572, 109),                   //  4
       }},
      {Always(),
       {
           Mark(102),                                     //  5
           Amount(5442, 12, 1620, 112),                   //  5
           Amount(5466, 12, 1524, 106),                   //  5
           Amount(5490, 12, 1540, 107),                   //  5
           Amount(5514, 12, 1556, 108),                   //  5
           Amount(5370, 12, 1588, 110),                   //  5
           Amount(5538, 12, 1604, 111),                   //  5
           Flag(5918, 1780, 122),                         //  6
           Amount(5920, 12, 1716, 118),                   //  6
           Amount(5944, 12, 1732, 119),                   //  6
           Amount(5968, 12, 1748, 120),                   //  6
           Amount(5992, 12, 1764, 121),                   //  6
       }},
  };
  // The control character governs four amounts only. Neighbours in the input can fall on different
  // sides of it: 5346 and 5394 are in that group, while 5370 between them is always taken. Mark
  // 102 is a step of its own in the unconditional group, so it is made whether or not the four
  // amounts are taken, and after their marks 103, 104, 105 and 109 when they are.
  return t;
}

// Puts the section together: where its input comes from, which record can lock it, what is read at
// the start and which tables are then worked through.
BusinessSection MakeQuadroRf() {
  BusinessSection s;
  s.name = "QUADROF";
  s.input_table = kRfInputTable;
  s.main_table = kRfTable;
  // Looked up in the main table, so a lock on the RF record speaks for the whole section and not
  // just for table 72.
  s.lock_tick = kRfLockTick;
  // The report code that tells a locked RF section from other locked ones, such as RE with its own
  // code.
  s.locked_code = kReportRfLocked;
  // Table 35 is read before table 72. Tables 302 and 280 are left out on purpose, since they are
  // read when their own step begins.
  s.start_tables = {kRsTable, kRfTable};
  // The order matters: table 72 must precede table 35, whose step 3 depends on whether the RF
  // record is new, and the two late tables come last, table 280 after table 302.
  s.tables = {RfTable(), RsTable(), DecimalsTable(), AmountsTable()};
  return s;
}

}  // namespace

const BusinessSection& QuadroRfSection() {
  // Built on the first call and kept until the program ends, so the reference stays valid for
  // every caller. C++ guarantees a single initialisation even when threads make the first call
  // together. Being const and shared, it can hold nothing that belongs to one return; such values
  // travel in the context.
  static const BusinessSection section = MakeQuadroRf();
  return section;
}

// The option arrives as a separate parameter because it is needed by this section's OptionIs
// conditions, which look for the value "1" in the context.
bool QUADROF(SectionContext& context, const std::string& rf_option) {
  // A copy is changed instead of the caller's context, so the option of this section does not
  // linger there for the section that runs next.
  SectionContext with_option = context;
  with_option.option = rf_option;
  // The runner gets the shared description together with the copy, and its result is passed on
  // unchanged.
  return RunBusinessSection(QuadroRfSection(), with_option);
}

}  // namespace xfr::sections
