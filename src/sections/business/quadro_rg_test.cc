/*
 * Runs QUADROG on made-up input records and checks the archive records, the marks, the control
 * record and the logged calls it leaves. The layout rows serve three ends: they define the archive
 * tables, they fill the input, and they give the value expected at each target. A row's number,
 * counted from a base for its table, ties the input written for it to the value looked for later.
 * The fixture keeps its archive from one run to the next, and some tests build on that, so the
 * order of their runs and cases counts.
 */
#include "sections/business/quadro_rg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "environment/text.h"
#include "records/record_buffer.h"
#include "report/transfer_report.h"
#include "sections/business/quadro_re.h"
#include "support/section_fixture.h"
#include "support/section_rows.h"

namespace xfr::sections {
namespace {

using K = testing::RowKind;
using testing::LayoutRow;

// The rows of section RG as its layout gives them, written out again here so that the transfer is
// checked against the layout and not against its own tables.
const LayoutRow kRgRows[] = {
    {1, 78, 46, 62, K::kText, 12},          {1, 170, 6, 50, K::kText, 11},
    {2, 184, 2, 154, K::kCodedInteger, 0},  {3, 346, 1, 312, K::kFlag, 0},
    {4, 344, 1, 424, K::kFlag, 0},          {4, 348, 1, 322, K::kFlag, 24},
    {4, 350, 1, 320, K::kFlag, 23},         {5, 328, 8, 296, K::kNumericText, 19},
    {6, 190, 4, 218, K::kText, 15},         {6, 198, 28, 226, K::kText, 16},
    {6, 324, 2, 292, K::kText, 18},         {6, 254, 30, 158, K::kText, 14},
    {6, 314, 5, 282, K::kNumericText, 17},  {7, 352, 10, 388, K::kAmount, 29},
    {7, 372, 1, 404, K::kCodedInteger, 0},  {7, 374, 10, 408, K::kAmount, 31},
    {7, 394, 10, 442, K::kAmount, 34},      {7, 414, 10, 426, K::kAmount, 0},
    {7, 434, 10, 458, K::kAmount, 35},      {7, 454, 10, 474, K::kAmount, 36},
    {7, 474, 10, 522, K::kAmount, 39},      {7, 4134, 10, 490, K::kAmount, 37},
    {7, 4154, 10, 506, K::kAmount, 38},     {7, 494, 10, 538, K::kAmount, 0},
    {7, 514, 10, 650, K::kAmount, 0},       {7, 614, 10, 778, K::kAmount, 0},
    {7, 534, 10, 4806, K::kAmount, 370},    {7, 554, 10, 4822, K::kAmount, 371},
    {7, 574, 10, 4838, K::kAmount, 372},    {7, 594, 10, 4854, K::kAmount, 373},
    {7, 634, 10, 830, K::kAmount, 59},      {7, 654, 10, 890, K::kAmount, 65},
    {7, 674, 10, 910, K::kAmount, 67},      {7, 694, 10, 950, K::kAmount, 0},
    {7, 714, 10, 970, K::kAmount, 0},       {7, 736, 10, 990, K::kAmount, 0},
    {7, 756, 10, 1010, K::kAmount, 0},      {7, 776, 10, 1030, K::kAmount, 0},
    {7, 796, 10, 1050, K::kAmount, 0},      {7, 816, 10, 1070, K::kAmount, 0},
    {7, 836, 10, 1130, K::kAmount, 89},     {7, 856, 10, 1150, K::kAmount, 91},
    {7, 876, 10, 1170, K::kAmount, 93},     {7, 3762, 10, 1190, K::kAmount, 95},
    {7, 3782, 10, 1210, K::kAmount, 97},    {7, 3802, 10, 1230, K::kAmount, 99},
    {7, 896, 10, 1318, K::kAmount, 106},    {7, 916, 10, 1334, K::kAmount, 107},
    {7, 936, 10, 1350, K::kAmount, 108},    {7, 956, 10, 1382, K::kAmount, 110},
    {7, 976, 10, 1398, K::kAmount, 111},    {7, 996, 10, 1414, K::kAmount, 112},
    {7, 1016, 10, 1430, K::kAmount, 113},   {7, 1036, 10, 4870, K::kAmount, 374},
    {7, 1056, 10, 4886, K::kAmount, 375},   {7, 1076, 10, 4902, K::kAmount, 376},
    {7, 1096, 10, 4918, K::kAmount, 377},   {7, 1116, 10, 1470, K::kAmount, 0},
    {8, 1136, 10, 1490, K::kAmount, 119},   {8, 1136, 10, 1486, K::kIndicator, 118},
    {8, 1156, 10, 1522, K::kAmount, 121},   {8, 1196, 10, 1538, K::kAmount, 122},
    {8, 1216, 10, 1570, K::kAmount, 124},   {8, 1236, 10, 1586, K::kAmount, 125},
    {8, 1256, 10, 1602, K::kAmount, 126},   {8, 1276, 10, 1618, K::kAmount, 127},
    {8, 1296, 10, 1634, K::kAmount, 128},   {8, 1316, 2, 2002, K::kInteger, 0},
    {8, 1360, 10, 1650, K::kAmount, 129},   {8, 1380, 10, 1666, K::kAmount, 130},
    {8, 1400, 10, 1682, K::kAmount, 131},   {8, 1440, 10, 1698, K::kAmount, 132},
    {8, 1460, 10, 1714, K::kAmount, 133},   {9, 1320, 10, 1958, K::kSetOne, 0},
    {9, 1320, 10, 1962, K::kAmount, 150},   {9, 1340, 10, 1982, K::kSetOne, 0},
    {9, 1340, 10, 1986, K::kAmount, 153},   {10, 1480, 10, 1746, K::kAmount, 0},
    {10, 1500, 10, 1762, K::kAmount, 136},  {10, 1520, 10, 1778, K::kAmount, 137},
    {10, 3982, 13, 5194, K::kAmount3, 395}, {10, 4008, 13, 5210, K::kAmount3, 396},
    {10, 1560, 10, 1858, K::kAmount, 142},  {10, 1580, 10, 1906, K::kAmount, 0},
    {10, 1600, 10, 1938, K::kAmount, 147},  {10, 1620, 10, 2042, K::kAmount, 0},
    {10, 1640, 10, 4934, K::kAmount, 378},  {10, 1660, 10, 4950, K::kAmount, 379},
    {10, 1680, 10, 4966, K::kAmount, 380},  {10, 1700, 10, 4982, K::kAmount, 381},
    {10, 1720, 10, 4998, K::kAmount, 382},  {10, 1740, 10, 5014, K::kAmount, 383},
    {10, 1760, 10, 5030, K::kAmount, 384},  {10, 1780, 10, 5046, K::kAmount, 385},
    {10, 1800, 10, 5062, K::kAmount, 386},  {10, 1820, 10, 5078, K::kAmount, 387},
    {10, 1840, 10, 5094, K::kAmount, 388},  {10, 1860, 10, 5110, K::kAmount, 389},
    {10, 1880, 10, 5126, K::kAmount, 390},  {10, 1900, 10, 5142, K::kAmount, 391},
    {10, 1920, 10, 5158, K::kAmount, 392},  {10, 1940, 10, 5174, K::kAmount, 393},
    {10, 1960, 10, 2126, K::kAmount, 168},  {10, 1980, 10, 2166, K::kAmount, 172},
    {10, 2000, 10, 2206, K::kAmount, 0},    {10, 2020, 10, 2326, K::kAmount, 0},
    {10, 2040, 10, 2474, K::kAmount, 0},    {10, 2060, 10, 2514, K::kAmount, 206},
    {10, 2080, 10, 2534, K::kAmount, 0},    {10, 2100, 10, 2554, K::kAmount, 210},
    {10, 2120, 10, 2574, K::kAmount, 212},  {10, 2140, 10, 2594, K::kAmount, 214},
    {10, 2160, 10, 2614, K::kAmount, 216},  {10, 3822, 10, 2634, K::kAmount, 0},
    {10, 2180, 10, 2674, K::kAmount, 220},  {10, 2200, 10, 2694, K::kAmount, 222},
    {10, 2220, 10, 2714, K::kAmount, 224},  {10, 2240, 10, 2734, K::kAmount, 226},
    {10, 2260, 10, 2754, K::kAmount, 228},  {10, 2280, 10, 2774, K::kAmount, 230},
    {10, 2300, 10, 2794, K::kAmount, 232},  {10, 3842, 10, 2814, K::kAmount, 234},
    {10, 3862, 10, 2834, K::kAmount, 236},  {10, 3882, 10, 2854, K::kAmount, 238},
    {10, 3902, 10, 2874, K::kAmount, 240},  {10, 3922, 10, 2894, K::kAmount, 242},
    {10, 4074, 10, 2914, K::kAmount, 244},  {10, 4094, 10, 2934, K::kAmount, 246},
    {10, 2320, 10, 2986, K::kAmount, 250},  {10, 2340, 10, 3002, K::kAmount, 251},
    {10, 3942, 10, 3018, K::kAmount, 252},  {10, 2360, 10, 3034, K::kAmount, 253},
    {10, 3962, 10, 3050, K::kAmount, 254},  {10, 2380, 10, 3130, K::kAmount, 0},
    {10, 2400, 10, 3194, K::kAmount, 0},    {10, 2420, 10, 3322, K::kAmount, 0},
    {11, 2440, 10, 3434, K::kAmount, 278},  {11, 2460, 10, 3756, K::kAmount, 0},
    {11, 2480, 10, 3788, K::kAmount, 0},    {11, 2500, 10, 3820, K::kAmount, 0},
    {11, 2520, 10, 3852, K::kAmount, 0},    {11, 2540, 10, 3884, K::kAmount, 310},
    {11, 2560, 10, 3916, K::kAmount, 0},    {11, 2580, 10, 3948, K::kAmount, 0},
    {11, 2600, 10, 3980, K::kAmount, 0},    {11, 2620, 1, 4012, K::kFlag, 318},
    {11, 2622, 10, 4014, K::kAmount, 319},  {11, 2642, 10, 4030, K::kAmount, 320},
    {11, 2662, 10, 4046, K::kAmount, 321},  {11, 2682, 10, 4062, K::kAmount, 322},
    {12, 2826, 10, 4742, K::kAmount, 0},    {13, 2846, 10, 4758, K::kAmount, 0},
};

// Columns are step, input position, length in characters, target position, kind and mark, where 0
// stands for a target that gives no mark. The rows repeat the section's moves but not their
// conditions; those are left to the tests that set ticks, flags or the control character.
const LayoutRow kRsRows[] = {
    {1, 2722, 3, 3996, K::kInteger, 259}, {1, 2728, 10, 4000, K::kAmount, 260}, {1, 2748, 3, 4016, K::kInteger, 261},
    {1, 2754, 10, 4020, K::kAmount, 262}, {1, 2774, 3, 4036, K::kInteger, 263}, {1, 2780, 10, 4040, K::kAmount, 264},
    {1, 2800, 3, 4056, K::kInteger, 265}, {1, 2806, 10, 4060, K::kAmount, 266}, {2, 2866, 1, 4076, K::kFlag, 0},
    {2, 2868, 10, 4078, K::kAmount, 0},   {2, 2888, 10, 4094, K::kAmount, 0},   {2, 2908, 10, 4114, K::kAmount, 0},
    {2, 2928, 10, 4582, K::kAmount, 304}, {2, 2948, 10, 4614, K::kAmount, 306}, {2, 2968, 10, 4646, K::kAmount, 308},
    {2, 2988, 10, 4662, K::kAmount, 309}, {3, 3010, 1, 4678, K::kFlag, 0},
};

// The rows stay in input order, which is not target order: the eighth goes to 176 and the ninth to
// 158. kAmount3 stands for the section's amounts with three decimals.
const LayoutRow kDecimalsRows[] = {
    {2, 3012, 12, 46, K::kAmount3, 9},   {2, 3036, 12, 62, K::kAmount3, 10},  {2, 3060, 12, 78, K::kAmount3, 11},
    {2, 3084, 12, 94, K::kAmount3, 12},  {2, 3108, 12, 110, K::kAmount3, 13}, {2, 3132, 12, 126, K::kAmount3, 14},
    {2, 3156, 12, 142, K::kAmount3, 15}, {2, 3180, 12, 176, K::kAmount3, 18}, {2, 3204, 12, 158, K::kAmount3, 16},
};

// The amounts are 12 characters long; the flag of step 3 is marked in step 5, before its amounts.
const LayoutRow kAmountsRows[] = {
    {2, 3276, 12, 206, K::kAmount, 19},  {2, 3300, 12, 270, K::kAmount, 23},  {2, 3324, 12, 318, K::kAmount, 26},
    {2, 3372, 12, 910, K::kAmount, 63},  {2, 3396, 12, 926, K::kAmount, 64},  {3, 3420, 1, 1104, K::kFlag, 76, true},
    {4, 3422, 12, 1106, K::kAmount, 77}, {4, 3470, 12, 1122, K::kAmount, 78}, {4, 3494, 12, 1138, K::kAmount, 79},
    {4, 3638, 12, 1202, K::kAmount, 83}, {5, 3518, 12, 1250, K::kAmount, 86}, {5, 3542, 12, 1154, K::kAmount, 80},
    {5, 3566, 12, 1170, K::kAmount, 81}, {5, 3590, 12, 1186, K::kAmount, 82}, {5, 3446, 12, 1218, K::kAmount, 84},
    {5, 3614, 12, 1234, K::kAmount, 85}, {6, 3664, 1, 1102, K::kFlag, 75},    {6, 3666, 12, 942, K::kAmount, 65},
    {6, 3690, 12, 958, K::kAmount, 66},  {6, 3714, 12, 974, K::kAmount, 67},  {6, 3738, 12, 990, K::kAmount, 68},
};

constexpr int16_t kDecimals = kRgDecimalsTable, kAmounts = kRgAmountsTable;
constexpr int kStatusField = 7, kStatusPosition = 38;
// Counted in characters, while positions count 2 for each: the last input field starts at 4154 and
// has 10 characters, so the record ends at 4154 + 20 = 4174 = 2 * 2087.
constexpr int kInputLength = 2087;

struct TableRows {
  int16_t table;
  std::span<const LayoutRow> rows;
  int first;
};
// The last member is the number of a table's first row. The bases leave room for the rows: table
// 44 has fewer than 200 and the others fewer than 100, so no number occurs twice. The test of the
// control character starts its own count at 400 and has to follow the base given here.
const TableRows kTables[] = {
    {kRgTable, kRgRows, 0}, {kRsTable, kRsRows, 200}, {kDecimals, kDecimalsRows, 300}, {kAmounts, kAmountsRows, 400}};

// Builds the archive definitions from the layout rows. The number after each row list is the
// highest mark in it: 396, 309, 18 and 86. The length of table 44 follows from its last target, an
// amount of 16 positions: 5210 + 16 = 5226 = 2 * 2613. Field 7 is added by hand because the status
// has no layout row.
records::DefinitionSet RgSet() {
  return testing::SectionSet740(
      {testing::SectionTableDef(kRgTable, 2613,
                                testing::RowFields(kRgRows, 396, {testing::Field(7, 6, 2, 0, kStatusPosition)})),
       testing::SectionTableDef(kRsTable, 2431, testing::RowFields(kRsRows, 309)),
       testing::SectionTableDef(kDecimals, 96, testing::RowFields(kDecimalsRows, 18)),
       testing::SectionTableDef(kAmounts, 633, testing::RowFields(kAmountsRows, 86))});
}
records::DefinitionSet RgInputSet() {
  return testing::SectionSetTco({{kRgInputTable, kInputLength}});
}

// Gives each TEST_F a new archive with no records. Cases that run in one test share that archive,
// so tests that need a fresh one for each case make their own SectionFixture inside the loop.
class QuadroRgTest : public ::testing::Test {
 protected:
  QuadroRgTest() : f(RgSet(), RgInputSet()) {}

  // Starts from blanks and writes the layout rows of the four tables. The ticks at 76, 182, 188,
  // 734 and 3008 are not layout rows, so they stay blank, and the groups under them are taken only
  // where the record is new.
  static std::string FullInput() {
    std::string record(kInputLength, ' ');
    for (const TableRows& t : kTables) testing::PutRows(record, t.rows, t.first);
    return record;
  }
  // Loads the input and runs the section without clearing anything first, so a second call meets
  // the records, log and control record that the first one left.
  bool Run(const std::string& input) {
    f.LoadInput(kRgInputTable, input);
    return QUADROG(f.context);
  }
  records::ClsRs& Stored(int16_t t) { return f.Archived(t); }
  // Empties the working areas of the four tables but not the archive: the next case still finds
  // the amounts stored by the one before.
  void Clear() { testing::ClearAreas(f, {kRgTable, kRsTable, kDecimals, kAmounts}); }
  std::vector<int> MarksOf(int16_t t) const { return testing::MarkedFields(f, t); }
  int Calls(const std::string& call) const { return testing::CountCalls(f, call); }
  std::string Control(int position, int length = 1) {
    return f.areas.Buffer(kControlTable).CampoString(position, length);
  }

  testing::SectionFixture f;
};

// Starts with an empty archive, where the conditions of the section hold: the records are new,
// FlagA is off and the control character is null. Every row is therefore expected, in value and in
// mark.
TEST_F(QuadroRgTest, NewReturnTakesEveryRowAtItsPositionAndMarksIt) {
  ASSERT_TRUE(Run(FullInput()));
  for (const TableRows& t : kTables) {
    std::vector<int> later;
    // Mark 76 belongs to the flag of step 3, but is due just before the amounts of step 5, giving
    // 64, 77, 78, 79, 83, 76, 86.
    if (t.table == kAmounts) later = {76};
    std::vector<int> order = testing::RowMarkOrder(t.rows, later, 5);
    std::map<int, std::string> status;
    if (t.table == kRgTable) {
      order.push_back(kStatusField);
      status[kStatusField] = "2";
    }
    testing::ExpectRowsTaken(f, t.table, t.rows, t.first, order, status);
  }
  EXPECT_EQ(Stored(kRgTable).CampoInteger(kStatusPosition), 2);
  for (int position : {678, 698, 2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
  EXPECT_EQ(Control(676), " ") << "not RF's presence";
  EXPECT_EQ(Control(2048, 8), "05032022");
  // One write for each table: the status must go out with the table-44 record and not in a write
  // of its own.
  EXPECT_EQ(f.sections.Writes(), 4);
  EXPECT_EQ(f.flags.SectionReportCode, 0);
  EXPECT_EQ(f.Messages(), "");
}

// The three cases work on one archive, in order. Blank and zero alike count as no amount, so the
// first case leaves the seeded 900 and 800. The second stores -250 and 75, a negative amount being
// an amount too. In the third the zero leaves -250 standing while 60 replaces 75. The indicator at
// 1486 follows its input each time: 0 for a zero, 0 for text that is no number, 1 for 12.
TEST_F(QuadroRgTest, ZeroAmountLeavesItsPairWhileTheIndicatorIsAlwaysRewritten) {
  f.Seed(kRgTable, [](records::ClsRs& rs) {
    rs.SetCampoInteger(1958, 1);
    rs.SetCampoDouble(1962, 0, false, 900);
    rs.SetCampoInteger(1982, 1);
    rs.SetCampoDouble(1986, 0, false, 800);
    rs.SetCampoInteger(1486, 1);
  });
  const struct {
    const char* at_1136;
    const char* at_1320;
    const char* at_1340;
    int indicator;
    double pair1, pair2;
    bool pair1_taken;
  } cases[] = {{"         0", "         0", "          ", 0, 900, 800, false},
               {"   x      ", "      -250", "        75", 0, -250, 75, true},
               {"        12", "         0", "        60", 1, -250, 60, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.at_1136) + "|" + c.at_1320 + "|" + c.at_1340);
    std::string input(kInputLength, ' ');
    testing::PutAt(input, 1136, c.at_1136);
    testing::PutAt(input, 1320, c.at_1320);
    testing::PutAt(input, 1340, c.at_1340);
    f.sections.ResetLog();
    ASSERT_TRUE(Run(input));
    records::ClsRs& rg = Stored(kRgTable);
    EXPECT_EQ(rg.CampoInteger(1486), c.indicator);
    // The seed already holds 1 here and at 1982, so whether a pair was taken shows in its amount
    // and in mark 150, not in this value.
    EXPECT_EQ(rg.CampoInteger(1958), 1);
    EXPECT_EQ(rg.CampoDouble(1962, 0, true), c.pair1);
    EXPECT_EQ(rg.CampoInteger(1982), 1);
    EXPECT_EQ(rg.CampoDouble(1986, 0, true), c.pair2);
    std::vector<int> marks = MarksOf(kRgTable);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 150), c.pair1_taken ? 1 : 0);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 118), 1) << "the indicator is always marked";
    Clear();
  }
}

// Each value of the flag gets its own fixture, so that both runs start from 11 in the archive.
// With FlagA set, 4742 keeps 11 instead of taking 500; 4758 has to become 600 both times, because
// step 13 does not depend on the flag.
TEST(QuadroRgFlagA, FlagAKeepsTheAmountAt4742) {
  for (bool flag_a : {false, true}) {
    SCOPED_TRACE(flag_a);
    testing::SectionFixture f(RgSet(), RgInputSet());
    f.flags.FlagA = flag_a;
    f.Seed(kRgTable, [](records::ClsRs& rs) {
      rs.SetCampoDouble(4742, 0, false, 11);
      rs.SetCampoDouble(4758, 0, false, 11);
    });
    std::string input(kInputLength, ' ');
    testing::PutAt(input, 2826, "       500");
    testing::PutAt(input, 2846, "       600");
    f.LoadInput(kRgInputTable, input);
    ASSERT_TRUE(QUADROG(f.context));
    records::ClsRs& rg = f.Archived(kRgTable);
    EXPECT_EQ(rg.CampoDouble(4742, 0, true), flag_a ? 11 : 500);
    EXPECT_EQ(rg.CampoDouble(4758, 0, true), 600);
  }
}

// Crosses new and existing records of tables 44 and 35 with the ticks. The mixed cases show that
// newness is judged for each table: with an existing RG and a new RS record the flag at 4678 is
// taken and the RG header is not. A lower-case "x" has to work like "X", so "XxXxX" has both. The
// flags of step 4 stay blank even in the ticked record, as no tick opens that group.
TEST(QuadroRgExisting, ExistingRecordsTakeTheirTickedGroupsOnly) {
  struct Case {
    const char* name;
    bool rg_exists, rs_exists;
    const char* ticks;  // at 76, 182, 188, 734, 3008
    bool header_taken, new_flags_taken, amount_990_taken, rs_4678_taken;
  } cases[] = {
      {"both new", false, false, "     ", true, true, true, true},
      {"both existing, no ticks", true, true, "     ", false, false, false, false},
      {"both existing, ticked", true, true, "XxXxX", true, false, true, true},
      {"RG existing, RS new", true, false, "     ", false, false, false, true},
      {"RG new, RS existing", false, true, "     ", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SectionFixture f(RgSet(), RgInputSet());
    if (c.rg_exists) {
      f.Seed(kRgTable, [](records::ClsRs& rs) {
        // The seeds differ from what the input carries, so a field that was left alone can be told
        // from one that was taken: at 154, for instance, 3 against 7.
        rs.SetCampoString(50, 6, false, "OLD001");
        rs.SetCampoInteger(154, 3);
        rs.SetCampoString(218, 4, false, "OLDC");
        rs.SetCampoDouble(990, 0, false, 11);
      });
    }
    if (c.rs_exists) f.Seed(kRsTable, [](records::ClsRs& rs) { rs.SetCampoString(4678, 1, false, "X"); });
    std::string input(kInputLength, ' ');
    for (const TableRows& t : kTables) testing::PutRows(input, t.rows, t.first);
    const int ticks[] = {76, 182, 188, 734, 3008};
    for (int i = 0; i < 5; ++i) testing::PutAt(input, ticks[i], std::string(1, c.ticks[i]));
    testing::PutAt(input, 3010, " ");  // the flag at 4678 taken means cleared
    f.LoadInput(kRgInputTable, input);
    ASSERT_TRUE(QUADROG(f.context));
    records::ClsRs& rg = f.Archived(kRgTable);
    EXPECT_EQ(rg.CampoString(50, 6) != "OLD001", c.header_taken);
    EXPECT_EQ(rg.CampoInteger(154), c.header_taken ? 7 : 3);
    EXPECT_EQ(rg.CampoString(218, 4) != "OLDC", c.header_taken);
    for (int p : {424, 322, 320}) EXPECT_EQ(rg.CampoString(p, 1), c.new_flags_taken ? "X" : " ") << p;
    EXPECT_EQ(rg.CampoDouble(990, 0, true) != 11, c.amount_990_taken);
    // A blank is expected when the flag was taken, since the input has a blank at 3010, and also
    // in a new record. Only an existing record without its tick keeps the seeded "X".
    EXPECT_EQ(f.Archived(kRsTable).CampoString(4678, 1), c.rs_4678_taken || !c.rs_exists ? " " : "X");
  }
}

// The "1" at 5824 makes the control character non-null, so the four amounts of step 4 stay 0 in
// the new record. The rows before and after them still have to arrive.
TEST_F(QuadroRgTest, ControlCharacterSkipsStep4OfTable244Only) {
  f.areas.Buffer(kControlTable).SetCampoString(5824, 1, false, "1");
  ASSERT_TRUE(Run(FullInput()));
  records::ClsRs& amounts = Stored(kAmounts);
  int index = 400;
  for (const LayoutRow& r : kAmountsRows) {
    const std::string expected = r.step == 4 ? "0" : testing::RowExpected(r, index);
    // The number goes on for skipped rows as well, because FullInput numbered them too; otherwise
    // the expected values after them would be shifted.
    ++index;
    EXPECT_EQ(testing::RowTarget(amounts, r), expected) << "step " << r.step << " to " << r.target;
  }
}

// The second run meets what the first one stored and finds no difference. It still logs one stamp
// for each of the four tables. The control record and the log are renewed between the runs, so
// that the blanks and counts checked at the end belong to the second run alone.
TEST_F(QuadroRgTest, RepeatedInputWritesNothingButStampsTheTransfer) {
  ASSERT_TRUE(Run(FullInput()));
  f.areas.NewRecord(kControlTable);
  f.sections.ResetLog();
  ASSERT_TRUE(Run(FullInput()));
  EXPECT_EQ(f.sections.Writes(), 0);
  EXPECT_EQ(Calls("stamp"), 4);
  EXPECT_EQ(Calls("filled"), 0);
  for (int position : {678, 698, 2030, 2104, 2048}) EXPECT_EQ(Control(position), " ") << position;
}

// Seeds the record with the lock already in it and compares the whole stored record before and
// after, so that a change would show even without a counted write.
TEST_F(QuadroRgTest, LockedSectionReportsCode14AndWritesNothing) {
  f.Seed(kRgTable, [](records::ClsRs& rs) { rs.SetCampoString(44, 1, false, "X"); });
  const std::string before = f.sections.Stored(kRgTable, "0012044");
  EXPECT_FALSE(Run(FullInput()));
  EXPECT_EQ(f.flags.SectionReportCode, kReportRgLocked);
  EXPECT_EQ(f.sections.Writes(), 0);
  EXPECT_TRUE(f.sections.marks.empty());
  EXPECT_EQ(f.sections.Stored(kRgTable, "0012044"), before);
  // The archive keys are "0012" followed by the table number in three digits: table 35 gives
  // "0012035".
  for (int16_t t : {kRsTable, kDecimals, kAmounts}) EXPECT_EQ(f.sections.Stored(t, "0012" + ZeroPad(t, 3)), "") << t;
}

// A record of table 315 or 244 for a return without an RG record brings the RG record with it. Table 315
// gives it the status 2 in field 7; table 244 inserts it as read, without the status.
TEST_F(QuadroRgTest, LaterTablesCreateTheRgRecordOnlyTable315GivesItsStatus) {
  // One row of each late table is enough, since a single amount already needs the record: 3012 to
  // 46 for table 315 and 3276 to 206 for table 244.
  const struct {
    int16_t late;
    LayoutRow row;
    bool status;
  } cases[] = {{kDecimals, kDecimalsRows[0], true}, {kAmounts, kAmountsRows[0], false}};
  for (const auto& c : cases) {
    testing::ExpectMainRecordCreatedFor(f, {kRgTable,
                                            {kDecimals, kAmounts},
                                            c.late,
                                            c.row,
                                            kInputLength,
                                            678,
                                            [&](const std::string& input) { return Run(input); },
                                            c.status});
  }
}

}  // namespace
}  // namespace xfr::sections
