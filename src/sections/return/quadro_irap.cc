/*
 * Describes as data how three input tables fill the IRAP part of a return, and hands each
 * description to RunBusinessSection. Tables 805 and 819 write into table 040, while 816 adds rows
 * to table 290 with 040 as their companion. Each description gives the lock to respect and an
 * ordered list of groups, a group being a condition with the steps it admits; order matters
 * because a later group can test a target position that an earlier one has filled. The three share
 * one lock tick, presence position and declaration type, and IrapSectionLocked reads that same
 * tick directly.
 */
#include "sections/return/quadro_irap.h"

namespace xfr::sections {
namespace {

// While this tick is on, a value the user changed by hand survives a transfer, and fields left
// alone still take the new one. Both descriptions that refresh 040 name it; the one for 290 does
// not, since it only inserts new rows.
constexpr int kIrapForceData = 38;
constexpr int kIrapLock = 40;
constexpr int kIrapPresence = 692;
constexpr const char* kIrapDeclarationType = "TIPODICH_IRAP";
// Written into 040 when a transfer writes the section, with the field marked for it.
constexpr StatusOnWrite kIrapWritten{42, 2, 9};
// Written into a row of 290 that a transfer inserts: the rows of an earlier transfer are the ones removed.
constexpr StatusOnWrite kIsRowTransferred{116, 1, kNoMark};

// Control-record tick that keeps the ISA score (040 amount 3038 and coded field 242) away from transfers.
constexpr int kKeepIsaScore = 2380;
// Positions advance by two per character, so ten characters from 1604 end at 1604 + 2 x 10 = 1624,
// where the next amount of 805 starts.
constexpr int kIsaScore = 1604;  // 805, length 10
// The position and the field number below name the same field and must change together; IrapTable
// also repeats the number as a plain 242 in its marks.
constexpr int kIsaState = 3034;  // 040 coded field 242
constexpr int kIsaStateField = 242;
constexpr int16_t kIsaStateGiven = 2;

// The amount 805 → 040 that an existing section takes only with the input's tick, and only while flag A
// is off or flag C on.
Condition TickedAmount(int tick) { return All({TickOrNew(tick), FlagAOffOrFlagB()}); }

// True for a non-zero score while the control tick is off. A score of 7 puts 7 into 3038 and 2
// into 3034, then marks 243 and 242. The copy and the marks both use this condition, so a field is
// marked only when its group was admitted.
Condition ScoreGiven() { return All({ControlNotTicked(kKeepIsaScore), InputNonZero(kIsaScore, 10)}); }
// The double negative reads as "3034 already holds 2". A zero score therefore overwrites 3038 only
// where a score was given before: after the 7 of an earlier transfer, a 0 replaces it and 243
// alone is marked. With any other state neither score group applies and 3038 is left as it was.
// The group leaves 3034 untouched, so the mark group further down gets the same answer from this
// condition.
Condition ScoreZeroOnGivenState() {
  return All({ControlNotTicked(kKeepIsaScore), Not(InputNonZero(kIsaScore, 10)),
              Not(TargetIntegerNot(kIsaState, kIsaStateGiven))});
}

// Copies first and marks afterwards: the copy steps carry kNoMark and the closing groups list the
// marks in their own order, so a new conditional field needs its condition in both places, as 1520
// has for amount 2590 and mark 212. The flag copied from 76 into 560 has to come before the group
// that tests 560 in the target and zeroes 1990 and 2038. Tick 1644 works the opposite way to 1520
// and 1562: on an existing section it holds the amount back instead of letting it in.
SectionTable IrapTable() {
  SectionTable t;
  t.table = kIrapTable;
  t.force_data_tick = kIrapForceData;
  t.presence = kIrapPresence;
  t.income = false;
  t.declaration_type = kIrapDeclarationType;
  t.status = kIrapWritten;
  //  Step                              input  len  target  (input field)  mark
  t.groups = {
      // The copy.
      {Always(),
       {
           Flag(76, 560, kNoMark),  // 1
           Flag(78, 562, kNoMark),
           // 2: the unconditional amounts, the table's rows in order.
           ReportedAmount(80, 10, 86, 11, kNoMark), Amount(100, 10, 118, kNoMark),
           ReportedAmount(120, 10, 198, 13, kNoMark), Amount(140, 10, 238, kNoMark),
           Amount(160, 10, 254, kNoMark), Amount(180, 10, 270, kNoMark),
           ReportedAmount(200, 10, 430, 17, kNoMark), Amount(1200, 10, 478, kNoMark),
           Amount(220, 10, 5700, kNoMark), Amount(240, 10, 5716, kNoMark),
           Amount(260, 10, 5732, kNoMark), Amount(280, 10, 5876, kNoMark),
           Amount(300, 10, 5908, kNoMark), Amount(320, 10, 5940, kNoMark),
           Amount(340, 10, 5748, kNoMark), Amount(360, 10, 5764, kNoMark),
           Amount(380, 10, 5796, kNoMark), Amount(400, 10, 5812, kNoMark),
           Amount(420, 10, 5828, kNoMark), Amount(440, 10, 5860, kNoMark),
           ReportedAmount(460, 10, 578, 30, kNoMark), Amount(480, 10, 594, kNoMark),
           Amount(500, 10, 610, kNoMark), ReportedAmount(520, 10, 626, 33, kNoMark),
           ReportedAmount(540, 10, 642, 34, kNoMark), ReportedAmount(560, 10, 674, 35, kNoMark),
           ReportedAmount(580, 10, 690, 36, kNoMark), ReportedAmount(600, 10, 706, 37, kNoMark),
           ReportedAmount(620, 10, 722, 38, kNoMark), ReportedAmount(640, 10, 738, 39, kNoMark),
           Amount(660, 10, 754, kNoMark), ReportedAmount(680, 10, 770, 41, kNoMark),
           Amount(700, 10, 802, kNoMark), Amount(720, 10, 818, kNoMark),
           Amount(740, 10, 834, kNoMark), Amount(760, 10, 850, kNoMark),
           Amount(780, 10, 866, kNoMark), Amount(800, 10, 1066, kNoMark),
           Amount(820, 10, 1086, kNoMark), Amount(1770, 10, 1126, kNoMark),
           Amount(840, 10, 1146, kNoMark), Amount(860, 10, 1166, kNoMark),
           Amount(880, 10, 1186, kNoMark), Amount(900, 10, 1206, kNoMark),
           Amount(920, 10, 906, kNoMark), Amount(940, 10, 922, kNoMark),
           Amount(960, 10, 938, kNoMark), Amount(980, 10, 1274, kNoMark),
           Amount(1000, 10, 1462, kNoMark), Amount(1020, 10, 1482, kNoMark),
           Amount(1040, 10, 1502, kNoMark), Amount(1060, 10, 1522, kNoMark),
           Amount(1080, 10, 1566, kNoMark), Amount(1100, 10, 1586, kNoMark),
           Amount(1120, 10, 1606, kNoMark), Amount(1140, 10, 1626, kNoMark),
           Amount(1160, 10, 1646, kNoMark), Amount(1180, 10, 1666, kNoMark),
           Amount(1830, 10, 1686, kNoMark), Amount(1850, 10, 1706, kNoMark),
           Amount(1930, 10, 1726, kNoMark), Amount(1950, 10, 1746, kNoMark),
           Amount(1970, 10, 1766, kNoMark), Amount(1220, 10, 1314, kNoMark),
           Amount(1240, 10, 1330, kNoMark), Amount(1260, 10, 1346, kNoMark),
           Amount(1280, 10, 1830, kNoMark), Amount(1300, 10, 1846, kNoMark),
           Amount(1320, 10, 1862, kNoMark), Amount(1340, 10, 1894, kNoMark),
           Amount(1360, 10, 1910, kNoMark), Amount(1380, 10, 2054, kNoMark),
           Amount(1400, 10, 2118, kNoMark), Amount(1420, 10, 2166, kNoMark),
           Amount(1440, 10, 2214, kNoMark), Amount(1460, 10, 2262, kNoMark),
           Amount(1480, 10, 2310, kNoMark), Amount(1500, 10, 2358, kNoMark),
           Amount(1542, 10, 2606, kNoMark), Amount(1584, 10, 2834, kNoMark),
           Amount(1624, 10, 3312, kNoMark), Amount(1666, 10, 3344, kNoMark),
           Amount(1686, 10, 3360, kNoMark), Amount(1710, 10, 3904, kNoMark),
           Amount(1890, 10, 3920, kNoMark), Amount(1730, 10, 3936, kNoMark),
           Amount(1910, 10, 3952, kNoMark), Amount(1750, 10, 3968, kNoMark),
       }},
      // 3: the conditional fields.
      {TickedAmount(1520), {Amount(1522, 10, 2590, kNoMark)}},
      {TickedAmount(1562), {Amount(1564, 10, 2818, kNoMark)}},
      {ScoreZeroOnGivenState(), {Amount(kIsaScore, 10, 3038, kNoMark)}},
      {ScoreGiven(),
       {
           Amount(kIsaScore, 10, 3038, kNoMark),
           SetCodedInteger(kIsaState, kIsaStateField, kIsaStateGiven, kNoMark),
       }},
      {Any({Not(InputTicked(1644)), OnlyNew()}), {Amount(1646, 10, 3328, kNoMark)}},
      {OnlyNew(), {Flag(1706, 3440, kNoMark)}},
      {Always(), {Flag(1708, 570, kNoMark)}},
      // 4: a ticked 560 leaves no amount at 1990 and 2038.
      {TargetTicked(560),
       {
           ZeroAmount(1990, kNoMark),
           ZeroAmount(2038, kNoMark),
       }},
      // The marks, in their order (field 132 is the layout's reading of an open choice).
      {Always(),
       {
           Mark(14),  Mark(16),  Mark(21),  Mark(40),  Mark(43),  Mark(432), Mark(433), Mark(434),
           Mark(443), Mark(445), Mark(447), Mark(435), Mark(436), Mark(438), Mark(439), Mark(440),
           Mark(442), Mark(57),  Mark(58),  Mark(59),  Mark(60),  Mark(61),  Mark(63),  Mark(64),
           Mark(65),  Mark(66),  Mark(67),  Mark(68),  Mark(69),  Mark(71),  Mark(72),  Mark(73),
           Mark(74),  Mark(75),  Mark(92),  Mark(94),  Mark(98),  Mark(100), Mark(132), Mark(151),
           Mark(153), Mark(155), Mark(157), Mark(159), Mark(163), Mark(164), Mark(165), Mark(177),
       }},
      {ScoreZeroOnGivenState(), {Mark(243)}},  // marks 1
      {ScoreGiven(), {Mark(243), Mark(242)}},
      {Always(), {Mark(228), Mark(213)}},      // marks 2
      {TickedAmount(1520), {Mark(212)}},       // marks 3
      {TickedAmount(1562), {Mark(227)}},
  };
  return t;
}

BusinessSection MakeQuadroIrap() {
  BusinessSection s;
  s.name = "QUAIRAP";
  s.input_table = kIrapInputTable;
  s.main_table = kIrapTable;
  s.lock_tick = kIrapLock;
  s.locked_code = kIrapLockedCode;
  // Set in this description alone: a locked section is refused with its report code, yet the
  // transfer time is still stamped.
  s.stamp_when_locked = true;
  s.start_tables = {kIrapTable};
  s.tables = {IrapTable()};
  return s;
}

// One row of 290 per input record; nothing of it is marked.
BusinessSection MakeQuadroIsRows() {
  // Every run asks for a new row instead of updating one, so there is no force-data tick here and
  // no condition on the copy. The text runs from 76 to 76 + 2 x 16 = 108, where the amount begins.
  SectionTable t;
  t.table = kIsRowsTable;
  t.load = TableLoad::kNewRow;
  t.status = kIsRowTransferred;
  // The row belongs under the IRAP section, so 040 is handled along with it and receives the same
  // status as when QUAIRAP writes it.
  t.companion = kIrapTable;
  t.companion_status = kIrapWritten;
  t.presence = kIrapPresence;
  t.income = false;
  t.declaration_type = kIrapDeclarationType;
  t.stamp_transfer_time = false;
  //  Step                input  len  target  mark
  t.groups = {{Always(),
               {
                   Text(76, 16, 52, kNoMark),     // 4
                   Amount(108, 12, 84, kNoMark),
               }}};
  BusinessSection s;
  s.name = "QUAIRAP IS";
  s.input_table = kIsRowsInputTable;
  // The main table is 040 and not 290, because the lock tick that refuses the row stands in the
  // IRAP section.
  s.main_table = kIrapTable;
  s.lock_tick = kIrapLock;
  s.locked_code = kIrapLockedCode;
  s.start_tables = {kIrapTable};
  s.tables = {t};
  return s;
}

// The sixteen marks pair with the sixteen amounts in the order listed: 3018 with 241, 3038 with
// 243, 3070 with 245. Inserting an amount means inserting its mark at the same place. Targets 3038
// and 3328 are also written by IrapTable, so for those two the order in which the sections run can
// decide the final value.
BusinessSection MakeQuadroIsFigures() {
  SectionTable t;
  t.table = kIrapTable;
  t.force_data_tick = kIrapForceData;
  t.presence = kIrapPresence;
  t.income = false;
  t.declaration_type = kIrapDeclarationType;
  //  Step                input  len  target  mark
  t.groups = {{Always(),
               {
                   Amount(76, 6, 3018, kNoMark),  // 4
                   Amount(88, 10, 3038, kNoMark),
                   Amount(108, 6, 3070, kNoMark),
                   Amount(140, 10, 3054, kNoMark),
                   Amount(160, 10, 3086, kNoMark),
                   Amount(180, 6, 3134, kNoMark),
                   Amount(192, 10, 3102, kNoMark),
                   Amount(212, 10, 3118, kNoMark),
                   Amount(232, 10, 3166, kNoMark),
                   Amount(252, 6, 3182, kNoMark),
                   Amount(264, 10, 3198, kNoMark),
                   Amount(284, 6, 3214, kNoMark),
                   Amount(296, 10, 3230, kNoMark),
                   Amount(316, 10, 3246, kNoMark),
                   Amount(336, 10, 3278, kNoMark),
                   Amount(356, 10, 3328, kNoMark),
                   // 5
                   Mark(241), Mark(243), Mark(245), Mark(244), Mark(246), Mark(249), Mark(247), Mark(248),
                   Mark(251), Mark(252), Mark(253), Mark(254), Mark(255), Mark(256), Mark(258), Mark(262),
               }}};
  BusinessSection s;
  s.name = "QUAIRAP EX";
  s.input_table = kIsFiguresInputTable;
  s.main_table = kIrapTable;
  s.lock_tick = kIrapLock;
  s.locked_code = kIrapLockedCode;
  s.start_tables = {kIrapTable};
  s.tables = {t};
  return s;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. It
// is const and shared by all runs; whatever belongs to one return has to live in the context.
const BusinessSection& QuadroIrapSection() {
  static const BusinessSection section = MakeQuadroIrap();
  return section;
}

const BusinessSection& QuadroIsRowsSection() {
  static const BusinessSection section = MakeQuadroIsRows();
  return section;
}

const BusinessSection& QuadroIsFiguresSection() {
  static const BusinessSection section = MakeQuadroIsFigures();
  return section;
}

void QUAIRAP(SectionContext& context) { RunBusinessSection(QuadroIrapSection(), context); }

// Meant to run once per input record: a second run on the same record asks for a second row.
void QUAIRAPIS(SectionContext& context) { RunBusinessSection(QuadroIsRowsSection(), context); }

void QUAIRAPEX(SectionContext& context) { RunBusinessSection(QuadroIsFiguresSection(), context); }

// Uses the shared 040 area as its workspace, so anything a caller has there and not yet written is
// lost. Call it before filling that area, not in between.
bool IrapSectionLocked(SectionContext& context) {
  context.areas.ClearArea(kIrapTable);
  // The result of the read is not checked. The area was cleared just before, so a lock tick left
  // from an earlier record cannot be mistaken for this return's.
  context.services.ReadTableRecord(kIrapTable);
  // Only a capital "X" counts; a blank or a lower-case "x" gives false. The answer is taken into a
  // local because the buffer is cleared before returning.
  const bool locked = context.areas.Buffer(kIrapTable).CampoString(kIrapLock, 1) == "X";
  context.areas.ClearArea(kIrapTable);
  return locked;
}

}  // namespace xfr::sections
