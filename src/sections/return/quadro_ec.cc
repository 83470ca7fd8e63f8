#include "sections/return/quadro_ec.h"

namespace xfr::sections {
namespace {

constexpr int kEcForceData = 1726;
constexpr int kEcHasData = 44;  // field 9: 2 when the record brought data, else 0
constexpr int16_t kHasData = 2;

std::vector<std::pair<int, int>> GroupFields() {
  std::vector<std::pair<int, int>> ranges;
  for (const auto& range : kEcGroupFields) ranges.emplace_back(range[0], range[1]);
  return ranges;
}

SectionTable EcTable() {
  SectionTable t;
  t.table = kEcTable;
  t.force_data_tick = kEcForceData;
  //  Step                  input      target  mark
  t.groups = {
      {Always(),
       {
           // 3: the group A flags.
           Flag(76, 1488, kNoMark), Flag(78, 1490, kNoMark), Flag(80, 1492, kNoMark),
           Flag(82, 1494, kNoMark), Flag(84, 1496, kNoMark), Flag(86, 1498, kNoMark),
       }},
      // 4: the first amount of every row, into a new record only; a return with flag A takes them only
      // with flag C as well (flag B is A and C).
      {All({OnlyNew(), FlagAOffOrFlagB()}),
       {
           Amount(88, 12, 48, 10),           // A1
           Amount(184, 12, 128, 15),         // A2
           Amount(280, 12, 208, 20),         // A3
           Amount(376, 12, 288, 25),         // A4
           Amount(472, 12, 368, 30),         // A5
           Amount(568, 12, 448, 35),         // A6
           Amount(672, 12, 608, kNoMark),    // B1
           Amount(768, 12, 688, kNoMark),    // B2
           Amount(864, 12, 768, kNoMark),    // B3
           Amount(960, 12, 848, kNoMark),    // B4
           Amount(1066, 12, 1008, kNoMark),  // C1
           Amount(1162, 12, 1088, kNoMark),  // C2
           Amount(1258, 12, 1168, kNoMark),  // C3
           Amount(1354, 12, 1248, kNoMark),  // C4
           Amount(1450, 12, 1328, kNoMark),  // C5
       }},
      {Always(),
       {
           // 5: columns 2 to 4 of every row, then the group B and C flags.
           Amount(112, 12, 64, kNoMark), Amount(136, 12, 80, kNoMark), Amount(160, 12, 96, kNoMark),        // A1
           Amount(208, 12, 144, kNoMark), Amount(232, 12, 160, kNoMark), Amount(256, 12, 176, kNoMark),     // A2
           Amount(304, 12, 224, kNoMark), Amount(328, 12, 240, kNoMark), Amount(352, 12, 256, kNoMark),     // A3
           Amount(400, 12, 304, kNoMark), Amount(424, 12, 320, kNoMark), Amount(448, 12, 336, kNoMark),     // A4
           Amount(496, 12, 384, kNoMark), Amount(520, 12, 400, kNoMark), Amount(544, 12, 416, kNoMark),     // A5
           Amount(592, 12, 464, kNoMark), Amount(616, 12, 480, kNoMark), Amount(640, 12, 496, kNoMark),     // A6
           Amount(696, 12, 624, kNoMark), Amount(720, 12, 1500, kNoMark), Amount(744, 12, 656, kNoMark),    // B1
           Amount(792, 12, 704, kNoMark), Amount(816, 12, 1516, kNoMark), Amount(840, 12, 736, kNoMark),    // B2
           Amount(888, 12, 784, kNoMark), Amount(912, 12, 1532, kNoMark), Amount(936, 12, 816, kNoMark),    // B3
           Amount(984, 12, 864, kNoMark), Amount(1008, 12, 1548, kNoMark), Amount(1032, 12, 896, kNoMark),  // B4
           Amount(1090, 12, 1024, kNoMark), Amount(1114, 12, 1572, kNoMark), Amount(1138, 12, 1056, kNoMark),  // C1
           Amount(1186, 12, 1104, kNoMark), Amount(1210, 12, 1588, kNoMark), Amount(1234, 12, 1136, kNoMark),  // C2
           Amount(1282, 12, 1184, kNoMark), Amount(1306, 12, 1604, kNoMark), Amount(1330, 12, 1216, kNoMark),  // C3
           Amount(1378, 12, 1264, kNoMark), Amount(1402, 12, 1620, kNoMark), Amount(1426, 12, 1296, kNoMark),  // C4
           Amount(1474, 12, 1344, kNoMark), Amount(1498, 12, 1636, kNoMark), Amount(1522, 12, 1376, kNoMark),  // C5
           Flag(664, 1564, kNoMark), Flag(666, 1566, kNoMark), Flag(668, 1568, kNoMark), Flag(670, 1570, kNoMark),
           Flag(1056, 1652, kNoMark), Flag(1058, 1654, kNoMark), Flag(1060, 1656, kNoMark),
           Flag(1062, 1658, kNoMark), Flag(1064, 1660, kNoMark),
       }},
      // 6: the marks, in this order.
      {Always(), MarkList({11, 16, 21, 26, 31, 36, 12, 13, 17, 18, 22, 23, 27, 28, 32, 33, 37, 38, 106, 114})},
      // 7: whether the record brought any data.
      {InputFieldsHoldData(GroupFields()),
       {
           SetInteger(kEcHasData, kHasData, 9),
       }},
      {Not(InputFieldsHoldData(GroupFields())),
       {
           SetInteger(kEcHasData, 0, 9),
       }},
  };
  return t;
}

BusinessSection MakeQuadroEc() {
  BusinessSection s;
  s.name = "QUADROEC";
  s.input_table = kEcInputTable;
  s.main_table = kEcTable;
  s.start_tables = {kEcTable};
  s.tables = {EcTable()};
  return s;
}

}  // namespace

const BusinessSection& QuadroEcSection() {
  static const BusinessSection section = MakeQuadroEc();
  return section;
}

void QUADROEC(SectionContext& context) { RunBusinessSection(QuadroEcSection(), context); }

}  // namespace xfr::sections
