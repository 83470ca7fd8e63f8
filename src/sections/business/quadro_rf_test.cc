/*
 * Runs QUADROF from input to stored record and checks records, marks, control data and write
 * counts against a second, hand-written copy of the section's layout. One input record of table
 * 804 feeds four output tables, whose rows say which input position goes to which target, in what
 * form, and which field is marked. The helpers derive the definitions, the filled input and the
 * expected marks from these same rows. A test seeds stored records where it needs them, loads the
 * input, runs the section and reads the result back. A row's place in its array also fixes its
 * test value, so row order matters.
 */
#include "sections/business/quadro_rf.h"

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

// The rows of section RF as its layout gives them, written out again here so that the transfer is
// checked against the layout and not against its own tables. Steps 8 and 10 are marked after step 10.
const LayoutRow kRfRows[] = {
    {1, 78, 46, 62, K::kText, 12},
    {1, 170, 6, 50, K::kText, 11},
    {2, 184, 2, 154, K::kCodedInteger, 0},
    {3, 346, 1, 372, K::kFlag, 0},
    {4, 344, 1, 698, K::kFlag, 0},
    {4, 348, 1, 334, K::kFlag, 23},
    {4, 350, 1, 332, K::kFlag, 22},
    {5, 190, 4, 218, K::kText, 15},
    {5, 198, 28, 226, K::kText, 16},
    {5, 324, 2, 292, K::kText, 18},
    {5, 254, 30, 158, K::kText, 14},
    {5, 314, 5, 282, K::kNumericText, 17},
    {6, 328, 8, 296, K::kNumericText, 19},
    {7, 352, 10, 406, K::kGain, 30},
    {7, 352, 10, 422, K::kLoss, 31},
    {8, 372, 10, 602, K::kAmount, 43, true},
    {8, 392, 10, 618, K::kAmount, 0, true},
    {8, 412, 10, 666, K::kAmount, 0, true},
    {8, 432, 10, 682, K::kAmount, 48, true},
    {8, 452, 10, 700, K::kAmount, 50, true},
    {8, 472, 10, 716, K::kAmount, 51, true},
    {8, 492, 10, 732, K::kAmount, 52, true},
    {8, 512, 10, 828, K::kAmount, 58, true},
    {8, 532, 10, 876, K::kAmount, 61, true},
    {8, 552, 10, 844, K::kAmount, 59, true},
    {8, 572, 10, 924, K::kAmount, 64, true},
    {8, 592, 10, 956, K::kAmount, 66, true},
    {8, 612, 10, 940, K::kAmount, 65, true},
    {8, 632, 10, 988, K::kAmount, 68, true},
    {8, 652, 10, 1004, K::kAmount, 69, true},
    {8, 672, 10, 1020, K::kAmount, 70, true},
    {8, 692, 10, 1036, K::kAmount, 71, true},
    {8, 712, 10, 1068, K::kAmount, 0, true},
    {8, 732, 10, 1084, K::kAmount, 0, true},
    {8, 752, 10, 1264, K::kAmount, 86, true},
    {8, 772, 10, 1296, K::kAmount, 0, true},
    {8, 792, 10, 1280, K::kAmount, 0, true},
    {8, 812, 10, 1168, K::kAmount, 80, true},
    {8, 832, 10, 1184, K::kAmount, 81, true},
    {8, 852, 10, 1120, K::kAmount, 77, true},
    {8, 5846, 13, 6470, K::kAmount3, 497, true},
    {8, 5872, 13, 6486, K::kAmount3, 498, true},
    {8, 892, 10, 1152, K::kAmount, 79, true},
    {8, 912, 10, 1392, K::kAmount, 94, true},
    {8, 932, 10, 1376, K::kAmount, 93, true},
    {8, 952, 10, 1444, K::kAmount, 98, true},
    {8, 972, 10, 1460, K::kAmount, 99, true},
    {8, 992, 10, 1476, K::kAmount, 0, true},
    {8, 1012, 10, 1508, K::kAmount, 102, true},
    {8, 1032, 10, 1524, K::kAmount, 103, true},
    {8, 1052, 10, 1540, K::kAmount, 104, true},
    {8, 1072, 10, 1556, K::kAmount, 105, true},
    {8, 1092, 10, 1572, K::kAmount, 0, true},
    {8, 1112, 10, 1608, K::kAmount, 113, true},
    {8, 1132, 10, 1628, K::kAmount, 0, true},
    {8, 1152, 10, 1648, K::kAmount, 0, true},
    {8, 1172, 10, 1668, K::kAmount, 0, true},
    {8, 1192, 10, 1688, K::kAmount, 0, true},
    {8, 1212, 10, 1708, K::kAmount, 0, true},
    {8, 1232, 10, 1748, K::kAmount, 0, true},
    {8, 1252, 10, 1768, K::kAmount, 0, true},
    {8, 1272, 10, 1788, K::kAmount, 131, true},
    {8, 1292, 10, 1808, K::kAmount, 0, true},
    {8, 1312, 10, 1828, K::kAmount, 0, true},
    {8, 1332, 10, 1848, K::kAmount, 0, true},
    {8, 1352, 10, 1868, K::kAmount, 0, true},
    {8, 1372, 10, 1888, K::kAmount, 0, true},
    {8, 1392, 10, 1908, K::kAmount, 0, true},
    {8, 1412, 10, 1928, K::kAmount, 145, true},
    {8, 1434, 10, 1948, K::kAmount, 0, true},
    {8, 5586, 10, 1968, K::kAmount, 0, true},
    {9, 2014, 10, 3064, K::kSetOne, 0},
    {9, 2014, 10, 3068, K::kAmount, 231},
    {9, 2034, 10, 3088, K::kSetOne, 0},
    {9, 2034, 10, 3092, K::kAmount, 234},
    {8, 1454, 10, 1988, K::kAmount, 0, true},
    {8, 1474, 10, 2008, K::kAmount, 0, true},
    {8, 1494, 10, 2072, K::kAmount, 156, true},
    {8, 1514, 10, 2092, K::kAmount, 158, true},
    {8, 1534, 10, 2112, K::kAmount, 160, true},
    {8, 1554, 10, 2132, K::kAmount, 162, true},
    {8, 1574, 10, 2152, K::kAmount, 164, true},
    {8, 1594, 10, 2172, K::kAmount, 166, true},
    {8, 1614, 10, 2192, K::kAmount, 168, true},
    {8, 5606, 10, 2212, K::kAmount, 170, true},
    {8, 5626, 10, 2232, K::kAmount, 172, true},
    {8, 5646, 10, 2252, K::kAmount, 174, true},
    {8, 6116, 10, 2272, K::kAmount, 176, true},
    {8, 5898, 10, 2292, K::kAmount, 178, true},
    {8, 6136, 10, 2312, K::kAmount, 180, true},
    {8, 1634, 10, 2428, K::kAmount, 188, true},
    {8, 1654, 10, 2444, K::kAmount, 189, true},
    {8, 1674, 10, 2460, K::kAmount, 190, true},
    {8, 1694, 10, 2476, K::kAmount, 0, true},
    {8, 1714, 10, 2556, K::kAmount, 0, true},
    {8, 1734, 10, 2620, K::kAmount, 200, true},
    {8, 1754, 10, 2668, K::kAmount, 203, true},
    {8, 1774, 10, 2684, K::kAmount, 204, true},
    {8, 1794, 10, 2700, K::kAmount, 0, true},
    {8, 1814, 10, 2732, K::kAmount, 207, true},
    {8, 1834, 10, 2748, K::kAmount, 208, true},
    {8, 1854, 10, 2764, K::kAmount, 209, true},
    {8, 1874, 10, 2780, K::kAmount, 210, true},
    {8, 1894, 10, 2844, K::kAmount, 214, true},
    {8, 1914, 10, 2860, K::kAmount, 215, true},
    {8, 5666, 10, 2876, K::kAmount, 216, true},
    {8, 1934, 10, 2892, K::kAmount, 217, true},
    {8, 5686, 10, 2908, K::kAmount, 218, true},
    {8, 1954, 10, 2980, K::kAmount, 0, true},
    {8, 1974, 10, 3012, K::kAmount, 0, true},
    {8, 1994, 10, 3044, K::kAmount, 228, true},
    {10, 2054, 10, 3108, K::kAmount, 235, true},
    {10, 2074, 10, 3124, K::kAmount, 0, true},
    {10, 2094, 10, 3140, K::kAmount, 237, true},
    {10, 6216, 10, 6582, K::kAmount, 504, true},
    {10, 2114, 10, 3156, K::kAmount, 238, true},
    {10, 2134, 10, 3172, K::kAmount, 239, true},
    {10, 2154, 10, 3192, K::kAmount, 0, true},
    {10, 2174, 10, 3216, K::kAmount, 0, true},
    {10, 2174, 10, 3212, K::kIndicator, 0, true},
    {10, 2194, 10, 3236, K::kAmount, 246, true},
    {10, 2214, 10, 3256, K::kAmount, 0, true},
    {10, 2234, 10, 3340, K::kAmount, 261, true},
    {10, 2254, 10, 3360, K::kAmount, 263, true},
    {10, 5706, 10, 3380, K::kAmount, 265, true},
    {10, 2274, 10, 3400, K::kAmount, 0, true},
    {10, 2294, 10, 3420, K::kAmount, 269, true},
    {10, 6156, 10, 3460, K::kAmount, 0, true},
    {10, 2314, 10, 3480, K::kAmount, 0, true},
    {10, 2334, 10, 3500, K::kAmount, 0, true},
    {10, 2354, 10, 3544, K::kAmount, 0, true},
    {10, 2374, 10, 3584, K::kAmount, 0, true},
    {10, 2394, 10, 3668, K::kAmount, 291, true},
    {10, 2414, 10, 3688, K::kAmount, 293, true},
    {10, 2434, 10, 3708, K::kAmount, 295, true},
    {10, 2454, 10, 3728, K::kAmount, 297, true},
    {10, 2474, 10, 3748, K::kAmount, 299, true},
    {10, 2494, 10, 3768, K::kAmount, 301, true},
    {10, 2514, 10, 3788, K::kAmount, 303, true},
    {10, 2534, 10, 3808, K::kAmount, 305, true},
    {10, 2554, 10, 3828, K::kAmount, 307, true},
    {10, 2574, 10, 3848, K::kAmount, 309, true},
    {10, 2594, 10, 3868, K::kAmount, 311, true},
    {10, 2614, 10, 3888, K::kAmount, 313, true},
    {10, 2634, 10, 3908, K::kAmount, 315, true},
    {10, 2654, 10, 3928, K::kAmount, 317, true},
    {10, 2674, 10, 3948, K::kAmount, 319, true},
    {10, 2694, 10, 3968, K::kAmount, 321, true},
    {10, 2714, 10, 3988, K::kAmount, 323, true},
    {10, 5726, 10, 4008, K::kAmount, 325, true},
    {10, 5746, 10, 4028, K::kAmount, 327, true},
    {10, 5766, 10, 4048, K::kAmount, 329, true},
    {10, 5786, 10, 4068, K::kAmount, 331, true},
    {10, 5806, 10, 4088, K::kAmount, 333, true},
    {10, 5826, 10, 4108, K::kAmount, 335, true},
    {10, 6016, 10, 4128, K::kAmount, 337, true},
    {10, 6036, 10, 4148, K::kAmount, 339, true},
    {10, 6096, 10, 4168, K::kAmount, 341, true},
    {10, 6176, 10, 4188, K::kAmount, 343, true},
    {10, 6196, 10, 4208, K::kAmount, 345, true},
    {10, 2734, 10, 4292, K::kAmount, 0, true},
    {10, 2754, 10, 4356, K::kAmount, 0, true},
    {10, 2774, 10, 4484, K::kAmount, 0, true},
    {10, 2794, 10, 4950, K::kAmount, 0, true},
    {10, 2814, 10, 4982, K::kAmount, 0, true},
    {10, 2834, 10, 5014, K::kAmount, 0, true},
    {10, 2854, 10, 5046, K::kAmount, 0, true},
    {10, 2874, 10, 5078, K::kAmount, 0, true},
    {10, 2894, 10, 5110, K::kAmount, 0, true},
    {10, 2914, 10, 5142, K::kAmount, 0, true},
    {10, 2934, 10, 5174, K::kAmount, 404, true},
    {11, 3058, 10, 5934, K::kAmount, 0},
    {11, 3078, 10, 5950, K::kAmount, 0},
    {12, 3162, 10, 5998, K::kAmount, 463},
    {12, 3262, 10, 6014, K::kAmount, 0},
    {12, 3182, 10, 6102, K::kAmount, 471},
    {12, 3202, 10, 6138, K::kAmount, 475},
    {12, 3222, 10, 6154, K::kAmount, 0},
    {12, 3242, 10, 6190, K::kAmount, 478},
    {12, 3282, 10, 6210, K::kAmount, 0},
    {12, 3302, 10, 6226, K::kAmount, 481},
    {12, 3322, 10, 6258, K::kAmount, 483},
    {12, 3342, 10, 6274, K::kAmount, 484},
    {12, 3362, 10, 6242, K::kAmount, 482},
    {12, 3382, 10, 6290, K::kAmount, 485},
};

// The marks of steps 8 and 10, made after step 10 in this order.
const int kRfLaterMarks[] = {
    43,  48,  50,  51,  52,  58,  61,  59,  64,  66,  65,  68,  69,  70,  71,  86,  80,  81,  77,  497, 498,
    79,  94,  93,  98,  99,  102, 103, 104, 105, 113, 131, 145, 156, 158, 160, 162, 164, 166, 168, 170, 172,
    174, 176, 178, 180, 188, 189, 190, 200, 204, 207, 208, 209, 210, 203, 214, 215, 216, 217, 218, 228, 235,
    237, 504, 238, 239, 246, 261, 263, 265, 269, 291, 293, 295, 297, 299, 301, 303, 305, 307, 309, 311, 313,
    315, 317, 319, 321, 323, 325, 327, 329, 331, 333, 335, 337, 339, 341, 343, 345, 404,
};

// A row gives step, input position, input length, target position, kind and marked field, where 0
// stands for no mark. Positions advance by two per character: 2954 with three characters ends at
// 2960, where the next row starts. A gap between sources holds a tick: 3582 with ten characters
// ends at 3602, and the single row of step 3 starts at 3604, which leaves one character at 3602.
const LayoutRow kRsRows[] = {
    {1, 2954, 3, 3996, K::kInteger, 259}, {1, 2960, 10, 4000, K::kAmount, 260}, {1, 2980, 3, 4016, K::kInteger, 261},
    {1, 2986, 10, 4020, K::kAmount, 262}, {1, 3006, 3, 4036, K::kInteger, 263}, {1, 3012, 10, 4040, K::kAmount, 264},
    {1, 3032, 3, 4056, K::kInteger, 265}, {1, 3038, 10, 4060, K::kAmount, 266}, {2, 3098, 1, 4076, K::kFlag, 0},
    {2, 3100, 10, 4078, K::kAmount, 0},   {2, 3120, 10, 4094, K::kAmount, 0},   {2, 3140, 10, 4114, K::kAmount, 0},
    {2, 3402, 10, 4142, K::kAmount, 275}, {2, 3422, 10, 4158, K::kAmount, 276}, {2, 3442, 10, 4174, K::kAmount, 277},
    {2, 3462, 10, 4190, K::kAmount, 278}, {2, 3482, 10, 4206, K::kAmount, 279}, {2, 3502, 10, 4222, K::kAmount, 280},
    {2, 3522, 10, 4238, K::kAmount, 281}, {2, 3542, 10, 4254, K::kAmount, 282}, {2, 3562, 10, 4270, K::kAmount, 283},
    {2, 3582, 10, 4286, K::kAmount, 284}, {3, 3604, 10, 4354, K::kAmount, 289}, {4, 3624, 10, 4322, K::kAmount, 287},
    {4, 3644, 10, 4386, K::kAmount, 291}, {4, 3664, 10, 4402, K::kAmount, 292}, {4, 3684, 10, 4418, K::kAmount, 293},
    {4, 3704, 10, 4434, K::kAmount, 294}, {4, 3724, 10, 4450, K::kAmount, 295}, {4, 3744, 10, 4466, K::kAmount, 296},
    {4, 3764, 10, 4482, K::kAmount, 297}, {4, 3784, 10, 4518, K::kAmount, 300}, {4, 3804, 10, 4534, K::kAmount, 301},
    {4, 3824, 10, 4550, K::kAmount, 302}, {5, 3844, 10, 4582, K::kAmount, 304}, {5, 3864, 10, 4614, K::kAmount, 306},
    {5, 3884, 10, 4646, K::kAmount, 308}, {5, 3904, 10, 4662, K::kAmount, 309}, {6, 3926, 1, 4678, K::kFlag, 0},
};

// Sources here are twelve characters wide and so lie 24 positions apart (3928, 3952, 3976). The
// targets leave the input order near the end: 4096 goes to 176 and 4120 to 158. Sorting the rows
// by target would change the expected mark order, in which field 18 comes before field 16.
const LayoutRow kDecimalsRows[] = {
    {2, 3928, 12, 46, K::kAmount3, 9},   {2, 3952, 12, 62, K::kAmount3, 10},  {2, 3976, 12, 78, K::kAmount3, 11},
    {2, 4000, 12, 94, K::kAmount3, 12},  {2, 4024, 12, 110, K::kAmount3, 13}, {2, 4048, 12, 126, K::kAmount3, 14},
    {2, 4072, 12, 142, K::kAmount3, 15}, {2, 4096, 12, 176, K::kAmount3, 18}, {2, 4120, 12, 158, K::kAmount3, 16},
};

// The flag of step 3 is marked in step 5, before the amounts of that step.
const LayoutRow kAmountsRows[] = {
    {2, 4144, 12, 862, K::kAmount, 60},      {2, 4384, 12, 398, K::kAmount, 31},   {2, 4168, 12, 350, K::kAmount, 28},
    {2, 4192, 12, 366, K::kAmount, 29},      {2, 4216, 12, 382, K::kAmount, 30},   {2, 4240, 12, 494, K::kAmount, 37},
    {2, 4312, 12, 910, K::kAmount, 63},      {2, 4360, 12, 926, K::kAmount, 64},   {2, 4408, 12, 414, K::kAmount, 32},
    {2, 4504, 12, 958, K::kAmount, 66},      {2, 4528, 12, 1006, K::kAmount, 69},  {2, 4432, 12, 430, K::kAmount, 33},
    {2, 4552, 12, 974, K::kAmount, 67},      {2, 4576, 12, 1038, K::kAmount, 71},  {2, 4456, 12, 446, K::kAmount, 34},
    {2, 4600, 12, 462, K::kAmount, 35},      {2, 4480, 12, 1390, K::kAmount, 96},  {2, 4624, 12, 510, K::kAmount, 38},
    {2, 4672, 12, 526, K::kAmount, 39},      {2, 4696, 12, 542, K::kAmount, 40},   {2, 4720, 12, 558, K::kAmount, 41},
    {2, 4744, 12, 830, K::kAmount, 58},      {2, 4792, 12, 574, K::kAmount, 42},   {2, 4816, 12, 590, K::kAmount, 43},
    {2, 4864, 12, 606, K::kAmount, 44},      {2, 4888, 12, 622, K::kAmount, 45},   {2, 4912, 12, 654, K::kAmount, 47},
    {2, 4936, 12, 638, K::kAmount, 46},      {2, 4960, 12, 670, K::kAmount, 48},   {2, 4984, 12, 686, K::kAmount, 49},
    {2, 5032, 12, 718, K::kAmount, 51},      {2, 5056, 12, 1426, K::kAmount, 99},  {2, 5080, 12, 1442, K::kAmount, 100},
    {2, 5104, 12, 1458, K::kAmount, 101},    {2, 5128, 12, 190, K::kAmount, 18},   {2, 5152, 12, 1338, K::kAmount, 92},
    {2, 5176, 12, 238, K::kAmount, 21},      {2, 5200, 12, 734, K::kAmount, 52},   {2, 5224, 12, 750, K::kAmount, 53},
    {2, 5248, 12, 766, K::kAmount, 54},      {2, 5296, 12, 782, K::kAmount, 55},   {2, 5320, 12, 798, K::kAmount, 56},
    {3, 5344, 1, 1474, K::kFlag, 102, true}, {4, 5346, 12, 1476, K::kAmount, 103}, {4, 5394, 12, 1492, K::kAmount, 104},
    {4, 5418, 12, 1508, K::kAmount, 105},    {4, 5562, 12, 1572, K::kAmount, 109}, {5, 5442, 12, 1620, K::kAmount, 112},
    {5, 5466, 12, 1524, K::kAmount, 106},    {5, 5490, 12, 1540, K::kAmount, 107}, {5, 5514, 12, 1556, K::kAmount, 108},
    {5, 5370, 12, 1588, K::kAmount, 110},    {5, 5538, 12, 1604, K::kAmount, 111}, {6, 5918, 1, 1780, K::kFlag, 122},
    {6, 5920, 12, 1716, K::kAmount, 118},    {6, 5944, 12, 1732, K::kAmount, 119}, {6, 5968, 12, 1748, K::kAmount, 120},
    {6, 5992, 12, 1764, K::kAmount, 121},
};

constexpr int16_t kDecimals = kRfDecimalsTable, kAmounts = kRfAmountsTable;
// The section sets this field itself and no layout row feeds it. That is why the mark order, the
// table definition and the expected contents each add it by hand.
constexpr int kStatusField = 7, kStatusPosition = 38;
// Counted in characters, while the rows count two positions per character. The furthest source is
// 6216 with ten characters; it ends at 6236, which is 2 * 3118. A row reading beyond that needs a
// greater length here.
constexpr int kInputLength = 3118;

// A section table's rows with the first value index of its inputs (the values of all tables differ).
struct TableRows {
  int16_t table;
  // A view, not a copy. The arrays have static storage, so it stays valid for the whole run.
  std::span<const LayoutRow> rows;
  // Each further row takes the next index. Table 35 has 39 rows and so uses 200 to 238. A table
  // that grew into the next one's range would share values with it, and a field filled from the
  // wrong source could then pass.
  int first;
};
const TableRows kTables[] = {
    {kRfTable, kRfRows, 0}, {kRsTable, kRsRows, 200}, {kDecimals, kDecimalsRows, 300}, {kAmounts, kAmountsRows, 400}};

// The value the full input gives the table-35 amount at the target.
double RsAmount(int target) {
  // Must equal the first index of table 35 in kTables, because the value is worked out again by
  // counting rows. Target 4354 is the 23rd row, so its index is 200 + 22 = 222.
  int index = 200;
  for (const LayoutRow& r : kRsRows) {
    // std::stod throws on text that is not a number, so the target has to be one of the numeric
    // rows.
    if (r.target == target) return std::stod(testing::RowExpected(r, index));
    ++index;
  }
  // Reached when no row has this target. A mistyped position then shows up as an unexpected -1 in
  // the comparison.
  return -1;
}

// The marks a table gets, in order.
std::vector<int> MarkOrder(const TableRows& t) {
  if (t.table == kRfTable) {
    // The late marks need their own list because they do not follow the row order: field 203
    // stands after 210 there, though its row lies between those of 200 and 204. The 11 is the step
    // before which they are inserted, so the marks of steps 11 and 12 follow them.
    std::vector<int> order =
        testing::RowMarkOrder(t.rows, std::vector<int>(std::begin(kRfLaterMarks), std::end(kRfLaterMarks)), 11);
    // The status is marked after the marks of all rows, so it closes the list.
    order.push_back(kStatusField);
    return order;
  }
  // In table 280 the flag of step 3 carries field 102, which is held back until step 5: the marks
  // run 103, 104, 105, 109, then 102, then 112. Tables 35 and 302 have no late marks, so the step
  // number has no effect on them.
  return testing::RowMarkOrder(t.rows, t.table == kAmounts ? std::vector<int>{102} : std::vector<int>{}, 5);
}

// Tables 72, 35, 302 and 280 with the record lengths of the installation and the marked fields of the rows.
records::DefinitionSet RfSet() {
  // Record lengths are in characters and must cover the last target. For table 280 that is the
  // flag at 1780: one character ends at 1782, which is 2 * 891. The number passed with each set of
  // rows equals the highest field those rows mark (504, 309, 18, 122), so a row with a higher
  // field means raising it. Field 7 is added separately for table 72.
  return testing::SectionSet740(
      {testing::SectionTableDef(kRfTable, 3299,
                                testing::RowFields(kRfRows, 504, {testing::Field(7, 6, 2, 0, kStatusPosition)})),
       testing::SectionTableDef(kRsTable, 2431, testing::RowFields(kRsRows, 309)),
       testing::SectionTableDef(kDecimals, 96, testing::RowFields(kDecimalsRows, 18)),
       testing::SectionTableDef(kAmounts, 891, testing::RowFields(kAmountsRows, 122))});
}
records::DefinitionSet RfInputSet() {
  return testing::SectionSetTco({{kRfInputTable, kInputLength}});
}

class QuadroRfTest : public ::testing::Test {
 protected:
  // The first set describes the four output tables, the second the input table. GoogleTest builds
  // a new fixture object for each TEST_F, so stored records and marks of one test do not reach the
  // next.
  QuadroRfTest() : f(RfSet(), RfInputSet()) {}

  // Every row's input at its position, no ticks.
  static std::string FullInput() {
    // Starting from blanks matters: the rows fill their own sources and leave the characters
    // between them alone, so the ticks at 76, 182, 188, 1432, 3160, 3602 and 3924 stay blank. With
    // this input a tick-bound group is taken because the record is new, not because it was ticked.
    std::string record(kInputLength, ' ');
    for (const TableRows& t : kTables) testing::PutRows(record, t.rows, t.first);
    return record;
  }
  bool Run(const std::string& input, const std::string& option = "1") {
    // The input has to be in place before the section starts. The default option "1" lets the full
    // input reach the last group of table 72 too.
    f.LoadInput(kRfInputTable, input);
    return QUADROF(f.context, option);
  }
  // The stored record of table t, read into its area (cleared again by Clear).
  records::ClsRs& Stored(int16_t t) { return f.Archived(t); }
  // Needed between two runs in one test, so that the second works from the stored records and not
  // from what the first run, or a call of Stored, left in the areas.
  void Clear() { testing::ClearAreas(f, {kRfTable, kRsTable, kDecimals, kAmounts}); }
  std::vector<int> MarksOf(int16_t t) const { return testing::MarkedFields(f, t); }
  std::string Control(int position, int length = 1) {
    // Reads the area in memory, not a stored record. A test that runs the section twice must reset
    // this area first, or it sees the entries of the first run.
    return f.areas.Buffer(kControlTable).CampoString(position, length);
  }
  // An existing record of table t with `value` in the amount at each position.
  void SeedAmounts(int16_t t, std::initializer_list<int> positions, double value) {
    f.Seed(t, [&](records::ClsRs& rs) {
      for (int p : positions) rs.SetCampoDouble(p, 0, false, value);
    });
  }

  testing::SectionFixture f;
};

TEST_F(QuadroRfTest, NewReturnTakesEveryRowAtItsPositionAndMarksIt) {
  // Nothing is seeded, so all four records are new and the groups are taken although every tick is
  // blank.
  ASSERT_TRUE(Run(FullInput()));
  for (const TableRows& t : kTables) {
    std::map<int, std::string> status;
    // Field 7 has no row to derive a value from, so its expected text is handed over here. The map
    // stays empty for the other three tables.
    if (t.table == kRfTable) status[kStatusField] = "2";
    testing::ExpectRowsTaken(f, t.table, t.rows, t.first, MarkOrder(t), status);
  }
  EXPECT_EQ(Stored(kRfTable).CampoInteger(kStatusPosition), 2) << "the status of a written RF record";
  for (int position : {676, 698, 2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
  // This test sets neither value. Both stamps depend on the fixture and have to change with it.
  EXPECT_EQ(Control(2048, 8), "05032022");
  EXPECT_EQ(Control(2064, 6), "090703");
  EXPECT_EQ(f.flags.SectionReportCode, 0);
  // One write per table. Saving table 72 a second time, for instance for its status, would fail
  // here.
  EXPECT_EQ(f.sections.Writes(), 4);
  EXPECT_EQ(f.Messages(), "");
}

// Input position 352 feeds two targets. An amount above zero goes to 406, one below zero goes to
// 422 without its sign, and the other target gets 0. So "     -1500" gives 0 and 1500, and "-  7
// " gives 0 and 7, since blanks between sign and digits are accepted. A blank input counts as
// zero.
TEST(QuadroRfSign, TheResultIsSplitIntoProfitAndLoss) {
  const struct {
    const char* input;
    double profit, loss;
  } cases[] = {{"      1500", 1500, 0}, {"     -1500", 0, 1500}, {"         0", 0, 0},
               {"          ", 0, 0},    {"   12.5   ", 12.5, 0}, {"-  7      ", 0, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.input + "'");
    // A fixture per case, because the list of marks collected below would otherwise grow from case
    // to case.
    testing::SectionFixture f(RfSet(), RfInputSet());
    // Both fields hold an earlier value: each is rewritten, also with 0.
    f.Seed(kRfTable, [](records::ClsRs& rs) {
      rs.SetCampoDouble(406, 0, false, 99);
      rs.SetCampoDouble(422, 0, false, 98);
    });
    // No tick is set and the record already exists, so the test also shows that the split needs
    // neither a tick nor a new record.
    std::string input(kInputLength, ' ');
    testing::PutAt(input, 352, c.input);
    f.LoadInput(kRfInputTable, input);
    ASSERT_TRUE(QUADROF(f.context, ""));
    records::ClsRs& rf = f.Archived(kRfTable);
    EXPECT_EQ(rf.CampoDouble(406, 0, true), c.profit);
    EXPECT_EQ(rf.CampoDouble(422, 0, true), c.loss);
    std::vector<int> marked;
    for (const auto& m : f.sections.marks)
      if (m.table == kRfTable && (m.field == 30 || m.field == 31)) marked.push_back(m.field);
    // Both fields are marked in every case, profit before loss, even when one or both receive 0.
    EXPECT_EQ(marked, (std::vector<int>{30, 31}));
  }
}

// The option, flag A and the tick at 3160 choose which of the last amounts an existing record takes.
TEST(QuadroRfOption, OptionAndFlagAChooseTheLastGroups) {
  // These keep the seeded 11 when flag A is set. Target 5934 depends on flag A alone, while 5998
  // and 6014 need option "1" as well.
  const int kFlagAKept[] = {5934, 5998, 6014};
  // These follow the option and ignore flag A: with "1" and flag A set they still change to 500.
  const int kOptionOnly[] = {6102, 6138, 6154, 6190, 6210, 6226, 6258, 6274, 6242, 6290};
  const struct {
    const char* option;
    bool flag_a;
    bool option_taken, flag_a_taken;
  } cases[] = {{"1", false, true, true},
               {"", false, false, true},
               {"0", false, false, true},
               {"1", true, true, false},
               {"", true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("option '") + c.option + "' flag A " + std::to_string(c.flag_a));
    testing::SectionFixture f(RfSet(), RfInputSet());
    f.flags.FlagA = c.flag_a;
    f.Seed(kRfTable, [&](records::ClsRs& rs) {
      for (int p : kFlagAKept) rs.SetCampoDouble(p, 0, false, 11);
      for (int p : kOptionOnly) rs.SetCampoDouble(p, 0, false, 11);
      rs.SetCampoDouble(5950, 0, false, 11);
    });
    // Target 4354 lies in table 35 but obeys flag A as 5934 does. The option has no say in it.
    f.Seed(kRsTable, [](records::ClsRs& rs) { rs.SetCampoDouble(4354, 0, false, 11); });
    std::string input(kInputLength, ' ');
    // Rows of steps 11 and 12 receive 500 against a stored 11, so a remaining 11 proves that the
    // amount was left alone. The text has ten characters, the length of these rows; a shorter one
    // would leave the field partly blank.
    for (const LayoutRow& r : kRfRows)
      if (r.step >= 11) testing::PutAt(input, r.source, "       500");
    testing::PutAt(input, 3604, "       500");
    // Both ticks are set in every case. The records exist, so without the ticks these groups could
    // be skipped for that reason, and the effect of option and flag A would not show.
    testing::PutAt(input, 3160, "X");
    testing::PutAt(input, 3602, "X");
    f.LoadInput(kRfInputTable, input);
    ASSERT_TRUE(QUADROF(f.context, c.option));
    records::ClsRs& rf = f.Archived(kRfTable);
    const double option_value = c.option_taken ? 500 : 11;
    for (int p : kOptionOnly) EXPECT_EQ(rf.CampoDouble(p, 0, true), option_value) << p;
    // Both conditions must hold. Option "1" without flag A gives 500; an empty option without flag
    // A leaves 11 here although 5934 becomes 500; option "1" with flag A leaves 11 while the
    // targets in kOptionOnly change.
    const bool first_pair = c.flag_a_taken && c.option_taken;
    EXPECT_EQ(rf.CampoDouble(5998, 0, true), first_pair ? 500 : 11);
    EXPECT_EQ(rf.CampoDouble(6014, 0, true), first_pair ? 500 : 11);
    EXPECT_EQ(rf.CampoDouble(5934, 0, true), c.flag_a_taken ? 500 : 11);
    EXPECT_EQ(rf.CampoDouble(5950, 0, true), 500) << "always written";
    EXPECT_EQ(f.Archived(kRsTable).CampoDouble(4354, 0, true), c.flag_a_taken ? 500 : 11);
  }
}

TEST_F(QuadroRfTest, ZeroAmountLeavesItsPairWhileTheIndicatorIsAlwaysRewritten) {
  // Sources 2014 and 2034 each feed a pair, an indicator and an amount, and so does 2174. All are
  // seeded with values other than zero, so a pair that is skipped can be told from one that is
  // rewritten with 0.
  f.Seed(kRfTable, [](records::ClsRs& rs) {
    rs.SetCampoInteger(3064, 1);
    rs.SetCampoDouble(3068, 0, false, 900);
    rs.SetCampoInteger(3088, 1);
    rs.SetCampoDouble(3092, 0, false, 800);
    rs.SetCampoInteger(3212, 1);
    rs.SetCampoDouble(3216, 0, false, 700);
  });
  std::string input(kInputLength, ' ');
  testing::PutAt(input, 2014, "         0");
  // Text that is no number counts as zero, so this pair is left alone just like the one with "0".
  testing::PutAt(input, 2034, "      abc ");
  testing::PutAt(input, 2174, "          ");
  ASSERT_TRUE(Run(input));
  {
    // The reference leads into the area that Clear empties below. The inner block ends its life
    // before that, so the second half has to fetch the record again.
    records::ClsRs& rf = Stored(kRfTable);
    EXPECT_EQ(rf.CampoInteger(3064), 1);
    EXPECT_EQ(rf.CampoDouble(3068, 0, true), 900);
    EXPECT_EQ(rf.CampoInteger(3088), 1);
    EXPECT_EQ(rf.CampoDouble(3092, 0, true), 800);
    // Unlike the two pairs above, this one is rewritten on a blank input: the indicator goes from
    // 1 to 0 and the amount from 700 to 0.
    EXPECT_EQ(rf.CampoInteger(3212), 0);
    EXPECT_EQ(rf.CampoDouble(3216, 0, true), 0);
    std::vector<int> marks = MarksOf(kRfTable);
    // A skipped pair gets no mark either. Fields 231 and 234 belong to the amounts at 3068 and
    // 3092.
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 231), 0);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 234), 0);
  }
  Clear();
  // The first half left both indicators at 1. Setting them to 0 in the stored record makes sure
  // that a 1 found after the next run was written by that run.
  f.Change(kRfTable, [](records::ClsRs& rs) {
    rs.SetCampoInteger(3064, 0);
    rs.SetCampoInteger(3088, 0);
  });
  // A negative amount differs from zero, so it is taken with its sign and sets the indicator to 1.
  testing::PutAt(input, 2014, "       -40");
  testing::PutAt(input, 2034, "        30");
  testing::PutAt(input, 2174, "         5");
  ASSERT_TRUE(Run(input));
  records::ClsRs& rf = Stored(kRfTable);
  EXPECT_EQ(rf.CampoInteger(3064), 1);
  EXPECT_EQ(rf.CampoDouble(3068, 0, true), -40);
  EXPECT_EQ(rf.CampoInteger(3088), 1);
  EXPECT_EQ(rf.CampoDouble(3092, 0, true), 30);
  EXPECT_EQ(rf.CampoInteger(3212), 1);
  EXPECT_EQ(rf.CampoDouble(3216, 0, true), 5);
}

TEST_F(QuadroRfTest, ExistingRecordsTakeTheirTickedGroupsOnly) {
  struct Case {
    const char* name;
    bool rf_exists, rs_exists;
    // Each tick is the character just before the first source of its group: 76 before 78, 182
    // before 184, 188 before 190, and so on. The ticked case mixes "X" and "x" because both must
    // count.
    const char* ticks;  // at 76, 182, 188, 1432, 3602, 3924
    // The new flags at 698, 334 and 332 follow the RF record being new and have no tick, so they
    // stay untouched in the ticked case as well.
    bool header_taken, new_flags_taken, amount_1948_taken, rs_4354_taken, rs_4678_taken;
  } cases[] = {
      {"both new", false, false, "      ", true, true, true, true, true},
      {"both existing, no ticks", true, true, "      ", false, false, false, false, false},
      {"both existing, ticked", true, true, "XxXxXx", true, false, true, true, true},
      // 4354 follows the RF record's new-record flag, 4678 the table-35 record's own.
      {"RF existing, RS new", true, false, "      ", false, false, false, false, true},
      {"RF new, RS existing", false, true, "      ", true, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SectionFixture f(RfSet(), RfInputSet());
    if (c.rf_exists) {
      f.Seed(kRfTable, [](records::ClsRs& rs) {
        // Old values that the full input does not produce, so the inequality checks below can tell
        // a taken group from a kept one.
        rs.SetCampoString(50, 6, false, "OLD001");
        rs.SetCampoInteger(154, 3);
        rs.SetCampoString(218, 4, false, "OLDC");
        rs.SetCampoDouble(1948, 0, false, 11);
      });
    }
    if (c.rs_exists) {
      f.Seed(kRsTable, [](records::ClsRs& rs) {
        rs.SetCampoDouble(4354, 0, false, 11);
        rs.SetCampoString(4678, 1, false, "X");
      });
    }
    std::string input = FullInput();
    const int ticks[] = {76, 182, 188, 1432, 3602, 3924};
    for (int i = 0; i < 6; ++i) testing::PutAt(input, ticks[i], std::string(1, c.ticks[i]));
    testing::PutAt(input, 3926, " ");  // the flag at 4678 taken means cleared
    f.LoadInput(kRfInputTable, input);
    ASSERT_TRUE(QUADROF(f.context, "1"));
    records::ClsRs& rf = f.Archived(kRfTable);
    EXPECT_EQ(rf.CampoString(50, 6) != "OLD001", c.header_taken);
    // 7 is what the full input yields for the coded integer read at 184; 3 is the seeded value.
    EXPECT_EQ(rf.CampoInteger(154), c.header_taken ? 7 : c.rf_exists ? 3 : 0);
    EXPECT_EQ(rf.CampoString(218, 4) != "OLDC", c.header_taken);
    for (int p : {698, 334, 332}) EXPECT_EQ(rf.CampoString(p, 1), c.new_flags_taken ? "X" : " ") << p;
    EXPECT_EQ(rf.CampoDouble(1948, 0, true) != 11, c.amount_1948_taken);
    std::vector<int> marks;
    for (const auto& m : f.sections.marks)
      if (m.table == kRfTable) marks.push_back(m.field);
    // Writing and marking are separate here: source 1434 is left out when its tick is blank on an
    // existing record, yet the marks of the step still follow. Field 404 is the last of them.
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 404), 1) << "marked whether 1948 was written or not";
    // Field 23 belongs to the flag at 334. This mark, unlike 404, appears only when the flag was
    // written.
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 23), c.new_flags_taken ? 1 : 0);
    records::ClsRs& rs = f.Archived(kRsTable);
    // Three outcomes: the input value when taken, the seeded 11 when an existing record was left
    // alone, and 0 when a new table-35 record did not get the amount. The last occurs with an
    // existing RF record and a new table-35 record.
    EXPECT_EQ(rs.CampoDouble(4354, 0, true), c.rs_4354_taken ? RsAmount(4354) : c.rs_exists ? 11 : 0);
    // The input flag is blank, so taking it clears the target. A new record is blank there in any
    // event, so the seeded "X" is what makes a kept value visible.
    EXPECT_EQ(rs.CampoString(4678, 1), c.rs_4678_taken || !c.rs_exists ? " " : "X");
  }
}

TEST_F(QuadroRfTest, ControlCharacterSkipsStep4OfTable280Only) {
  // Set before the run, in the control area and not in the input, because step 4 of table 280
  // depends on it.
  f.areas.Buffer(kControlTable).SetCampoString(5824, 1, false, "1");
  ASSERT_TRUE(Run(FullInput()));
  records::ClsRs& amounts = Stored(kAmounts);
  int index = 400;
  for (const LayoutRow& r : kAmountsRows) {
    // The record is new, so amounts that step 4 does not write read as 0: those at 1476, 1492,
    // 1508 and 1572.
    const std::string expected = r.step == 4 ? "0" : testing::RowExpected(r, index);
    // Counts skipped rows as well. Otherwise the expected values of steps 5 and 6 would be four
    // too low in the index.
    ++index;
    EXPECT_EQ(testing::RowTarget(amounts, r), expected) << "step " << r.step << " to " << r.target;
  }
}

TEST_F(QuadroRfTest, RepeatedInputWritesNothingButStampsTheTransfer) {
  ASSERT_TRUE(Run(FullInput()));
  // Without a new control record the entries of the first run would still be there, and the blank
  // checks at the end would fail.
  f.areas.NewRecord(kControlTable);
  // The four writes of the first run must not count towards the second.
  f.sections.ResetLog();
  ASSERT_TRUE(Run(FullInput()));
  EXPECT_EQ(f.sections.Writes(), 0);
  // Each of the four tables is stamped although none is written. The control entries checked below
  // belong to a write and stay blank.
  EXPECT_EQ(testing::CountCalls(f, "stamp"), 4);
  EXPECT_EQ(testing::CountCalls(f, "filled"), 0);
  for (int position : {676, 698, 2030, 2104, 2048}) EXPECT_EQ(Control(position), " ") << position;
}

TEST_F(QuadroRfTest, LockedSectionReportsCode13AndWritesNothing) {
  f.Seed(kRfTable, [](records::ClsRs& rs) { rs.SetCampoString(44, 1, false, "X"); });
  // The key is "0012" followed by the table number in three digits, so table 72 has "0012072". The
  // whole record is kept for comparison, which catches a change at any position.
  const std::string before = f.sections.Stored(kRfTable, "0012072");
  EXPECT_FALSE(Run(FullInput()));
  EXPECT_EQ(f.flags.SectionReportCode, kReportRfLocked);
  EXPECT_EQ(f.sections.Writes(), 0);
  EXPECT_TRUE(f.sections.marks.empty());
  EXPECT_EQ(f.sections.Stored(kRfTable, "0012072"), before);
  for (int16_t t : {kRsTable, kDecimals, kAmounts}) {
    // No record was seeded for these tables, so an empty result shows that the section stopped
    // before creating one.
    EXPECT_EQ(f.sections.Stored(t, "0012" + ZeroPad(t, 3)), "") << t;
  }
  // The early exit still has to empty all four areas, including that of table 72, which was read
  // to find the lock.
  for (int16_t t : {kRfTable, kRsTable, kDecimals, kAmounts}) EXPECT_EQ(f.areas.GetRecord(t), "") << "cleared " << t;
}

// A record of table 302 or 280 for a return without an RF record brings the RF record with it, with its
// status; a return that has one keeps it as it is.
TEST_F(QuadroRfTest, LaterTablesCreateTheRfRecordWithItsStatus) {
  // Both pairs must have the same type for the braced list to deduce, which holds because both
  // table numbers are int16_t and both rows are LayoutRow. The first row of each table serves as
  // its sample.
  for (const auto& [late, row] : {std::pair{kDecimals, kDecimalsRows[0]}, std::pair{kAmounts, kAmountsRows[0]}}) {
    // Position 676 is the control entry tied to the RF record. The run goes through Run, so it
    // uses option "1", and both passes share the one fixture of this test.
    testing::ExpectMainRecordCreatedFor(
        f, {kRfTable, {kDecimals, kAmounts}, late, row, kInputLength, 676, [&](const std::string& input) {
              return Run(input);
            }});
  }
}

}  // namespace
}  // namespace xfr::sections
