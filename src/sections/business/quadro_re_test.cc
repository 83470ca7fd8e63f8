/*
 * Runs QUADROE over made-up input records and checks what reaches tables 15 and 35, the marks, the
 * control record and the log of archive calls. The two row tables drive it: InputOf builds a row's
 * input text, TargetOf reads the transferred value back as text, and ExpectedOf says what that
 * text must be. QuadroReTest lays the rows into one 927-character record. Its archive lasts from
 * run to run within a test, so several tests run twice to see how an existing record is treated.
 */
#include "sections/business/quadro_re.h"

#include <gtest/gtest.h>

#include "environment/text.h"
#include "records/record_buffer.h"
#include "report/transfer_report.h"
#include "support/section_fixture.h"

namespace xfr::sections {
namespace {

// The rows of section RE as its layout gives them, written out again here so that the transfer is
// checked against the layout and not against its own tables.
enum class Kind { kText, kNumericText, kAmount, kAmount3, kInteger, kCodedInteger, kFlag, kDayCount };
// Positions count two per character: row 12 at 366 with 10 characters ends where row 13 begins,
// 366 + 20 = 386. A mark of 0 stands for a target that is written but not marked.
struct Row {
  int row;
  int source, length;
  int target;
  Kind kind;
  int mark;
  int mode = 0;  // day counts: position of the mode digit
};

// Rows stand in the order in which the transfer marks them, because the first test compares the
// marks as a sequence. Their numbers run from 1 without a gap, because ReRow indexes by them. The
// order follows neither source nor target: rows 48 to 51 read 1128, 1284, 1154 and 1310. The input
// length follows from row 60, whose 12 characters at 1830 end at 1830 / 2 + 12 = 927.
const Row kReRows[] = {
    {1, 78, 46, 58, Kind::kText, 11},
    {2, 170, 6, 46, Kind::kText, 10},
    {3, 344, 1, 156, Kind::kFlag, 0},
    {4, 184, 2, 150, Kind::kCodedInteger, 0},
    {5, 190, 4, 182, Kind::kText, 18},
    {6, 198, 28, 190, Kind::kText, 19},
    {7, 324, 2, 246, Kind::kText, 20},
    {8, 254, 30, 250, Kind::kText, 21},
    {9, 314, 5, 310, Kind::kNumericText, 22},
    {10, 328, 8, 320, Kind::kNumericText, 23},
    {11, 346, 10, 400, Kind::kAmount, 0},
    {12, 366, 10, 384, Kind::kAmount, 27},
    {13, 386, 10, 432, Kind::kAmount, 30},
    {14, 406, 10, 448, Kind::kAmount, 31},
    {15, 426, 10, 464, Kind::kAmount, 0},
    {16, 446, 10, 528, Kind::kAmount, 36},
    {17, 506, 10, 2596, Kind::kAmount, 168},
    {18, 526, 10, 2612, Kind::kAmount, 169},
    {19, 546, 10, 576, Kind::kAmount, 39},
    {20, 566, 10, 2628, Kind::kAmount, 170},
    {21, 586, 10, 2644, Kind::kAmount, 171},
    {22, 606, 10, 624, Kind::kAmount, 42},
    {23, 626, 10, 656, Kind::kAmount, 44},
    {24, 646, 10, 688, Kind::kAmount, 46},
    {25, 666, 10, 720, Kind::kAmount, 48},
    {26, 686, 10, 704, Kind::kAmount, 47},
    {27, 726, 10, 752, Kind::kAmount, 50},
    {28, 746, 10, 736, Kind::kAmount, 49},
    {29, 766, 10, 768, Kind::kAmount, 51},
    {30, 786, 10, 784, Kind::kAmount, 52},
    {31, 806, 10, 800, Kind::kAmount, 53},
    {32, 826, 10, 848, Kind::kAmount, 56},
    {33, 846, 10, 896, Kind::kAmount, 59},
    {34, 866, 10, 912, Kind::kAmount, 60},
    {35, 886, 10, 944, Kind::kAmount, 62},
    {36, 906, 10, 960, Kind::kAmount, 63},
    {37, 926, 10, 976, Kind::kAmount, 64},
    {38, 946, 10, 1056, Kind::kAmount, 69},
    {39, 966, 10, 1088, Kind::kAmount, 71},
    {40, 1006, 10, 1072, Kind::kAmount, 70},
    {41, 1046, 10, 1144, Kind::kAmount, 76},
    {42, 1066, 10, 1308, Kind::kAmount, 87},
    {43, 1090, 3, 1340, Kind::kDayCount, 89, 1088},
    {44, 1098, 3, 1348, Kind::kDayCount, 91, 1096},
    {45, 1106, 3, 1356, Kind::kDayCount, 93, 1104},
    {46, 1114, 3, 1364, Kind::kDayCount, 95, 1112},
    {47, 1122, 3, 1372, Kind::kDayCount, 97, 1120},
    {48, 1128, 13, 1388, Kind::kAmount3, 101},
    {49, 1284, 13, 1404, Kind::kAmount3, 102},
    {50, 1154, 13, 1452, Kind::kAmount3, 105},
    {51, 1310, 13, 1468, Kind::kAmount3, 106},
    {52, 1180, 13, 1516, Kind::kAmount3, 109},
    {53, 1336, 13, 1532, Kind::kAmount3, 110},
    {54, 1206, 13, 1580, Kind::kAmount3, 113},
    {55, 1362, 13, 1596, Kind::kAmount3, 114},
    {56, 1232, 13, 1644, Kind::kAmount3, 117},
    {57, 1388, 13, 1660, Kind::kAmount3, 118},
    {58, 1258, 13, 1708, Kind::kAmount3, 121},
    {59, 1414, 13, 1724, Kind::kAmount3, 122},
    {60, 1830, 12, 2660, Kind::kAmount, 172},
    {61, 1592, 1, 2676, Kind::kFlag, 173},
    {62, 1594, 12, 2678, Kind::kAmount, 174},
    {63, 1618, 12, 2694, Kind::kAmount, 175},
    {64, 1666, 12, 2726, Kind::kAmount, 177},
    {65, 1786, 12, 2806, Kind::kAmount, 182},
    {66, 1690, 12, 2742, Kind::kAmount, 178},
    {67, 1714, 12, 2758, Kind::kAmount, 179},
    {68, 1738, 12, 2774, Kind::kAmount, 180},
    {69, 1642, 12, 2710, Kind::kAmount, 176},
    {70, 1762, 12, 2790, Kind::kAmount, 181},
};

// A three-character code is followed directly by its ten-character amount: 1440 + 6 = 1446, and
// 1446 + 20 = 1466 starts the next pair.
const Row kRsRows[] = {
    {1, 1440, 3, 3996, Kind::kInteger, 259}, {2, 1446, 10, 4000, Kind::kAmount, 260},
    {3, 1466, 3, 4016, Kind::kInteger, 261}, {4, 1472, 10, 4020, Kind::kAmount, 262},
    {5, 1492, 3, 4036, Kind::kInteger, 263}, {6, 1498, 10, 4040, Kind::kAmount, 264},
    {7, 1518, 3, 4056, Kind::kInteger, 265}, {8, 1524, 10, 4060, Kind::kAmount, 266},
};

// The field of a marked row in the definitions of the test.
records::FieldDef FieldOf(const Row& r) {
  // The integer kinds share the default case, because their targets are all read back as integers
  // whatever form the input has.
  switch (r.kind) {
    case Kind::kText: return testing::Field(r.mark, 1, r.length, 0, r.target);
    case Kind::kNumericText: return testing::Field(r.mark, 2, r.length, 0, r.target);
    case Kind::kAmount: return testing::Field(r.mark, 28, 8, 0, r.target);
    case Kind::kAmount3: return testing::Field(r.mark, 28, 8, 3, r.target);
    case Kind::kFlag: return testing::Field(r.mark, 1, 1, 0, r.target);
    default: return testing::Field(r.mark, 6, 2, 0, r.target);
  }
}

template <size_t N>
std::vector<records::FieldDef> Fields(const Row (&rows)[N], int count) {
  std::vector<records::FieldDef> fields;
  // Rows 3, 4, 11 and 15 have no mark, so they get no field definition here, yet their targets are
  // still checked by position.
  for (const Row& r : rows)
    if (r.mark != 0) fields.push_back(FieldOf(r));
  return testing::FieldVector(count, fields);
}

// The input text of a row, and what its target and its mark then hold.
std::string InputOf(const Row& r) {
  // The text depends on the row number, so a value landing on another row's target is noticed: row
  // 1 gives 46 times "B", row 9 gives "00063", row 12 gives "1207" right-aligned in ten
  // characters, and row 48 gives "48.25".
  switch (r.kind) {
    case Kind::kText: return std::string(static_cast<size_t>(r.length), static_cast<char>('A' + r.row % 26));
    case Kind::kNumericText: return ZeroPad(r.row * 7, r.length);
    case Kind::kAmount: {
      std::string digits = std::to_string(r.row * 100 + 7);
      return std::string(static_cast<size_t>(r.length) - digits.size(), ' ') + digits;
    }
    // Two decimals of three: a value that the 3-decimal comparison reads back unchanged.
    case Kind::kAmount3: return std::to_string(r.row) + ".25";
    // Adding 200 keeps the number at three digits, the full width of these fields: 201 to 208 for
    // the codes, 243 to 247 for the day counts.
    case Kind::kInteger:
    case Kind::kDayCount: return std::to_string(200 + r.row);
    case Kind::kCodedInteger: return "07";
    case Kind::kFlag: return "x";
  }
  return "";
}

// Reads a target in a form that can be compared with ExpectedOf. A number that was never
// transferred reads as "0", which the tests of skipped rows rely on.
std::string TargetOf(records::ClsRs& rs, const Row& r) {
  switch (r.kind) {
    case Kind::kText:
    case Kind::kNumericText: return rs.CampoString(r.target, r.length);
    case Kind::kAmount: return ZeroPad(static_cast<long>(rs.CampoDouble(r.target, 0, true)), 1);
    case Kind::kAmount3: {
      // std::to_string always prints six decimals, so 48.25 arrives as "48.250000" and is cut back
      // to "48.25". A zero is cut to "0." first and then loses its point; the point also stops the
      // trimming before it reaches the whole digits.
      std::string text = std::to_string(rs.CampoDouble(r.target, 3, true));
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
      return text;
    }
    case Kind::kInteger:
    case Kind::kDayCount:
    case Kind::kCodedInteger: return std::to_string(rs.CampoInteger(r.target));
    case Kind::kFlag: return rs.CampoString(r.target, 1);
  }
  return "";
}

// Three kinds change on the way: an amount loses its leading blanks, the code "07" becomes the
// integer 7, and the flag "x" is stored in upper case. The others must come back as they were
// sent.
std::string ExpectedOf(const Row& r) {
  switch (r.kind) {
    case Kind::kAmount: return std::to_string(r.row * 100 + 7);
    case Kind::kCodedInteger: return "7";
    case Kind::kFlag: return "X";
    default: return InputOf(r);
  }
}

// Tables 15 and 35 with the record lengths of the installation and the marked fields of the rows.
records::DefinitionSet ReSet() {
  return testing::SectionSet740({testing::SectionTableDef(kReTable, 1411, Fields(kReRows, 182)),
                                 testing::SectionTableDef(kRsTable, 2431, Fields(kRsRows, 266))});
}
// The length must match the records that FullInput builds, 927 characters.
records::DefinitionSet ReInputSet() {
  return testing::SectionSetTco({{kReInputTable, 927}});
}

// Shared set-up for the tests that need one archive per test. FullInput leaves the header ticks at
// 76, 182 and 188 blank, so the groups behind them are taken only when the record is new, unless a
// test sets a tick with Put.
class QuadroReTest : public ::testing::Test {
 protected:
  QuadroReTest() : f(ReSet(), ReInputSet()) {}

  // Every row's input at its position, data kind 2, and the header ticks as given.
  std::string FullInput(const std::string& data_kind = "2") {
    std::string record(927, ' ');
    auto put = [&](int position, const std::string& text) { record.replace(position / 2, text.size(), text); };
    for (const Row& r : kReRows) {
      put(r.source, InputOf(r));
      // Mode "0" makes the transfer use the count typed in the input; mode "1" would ignore it and
      // fill in the length of the year.
      if (r.kind == Kind::kDayCount) put(r.mode, "0");
    }
    for (const Row& r : kRsRows) put(r.source, InputOf(r));
    put(1086, data_kind);
    return record;
  }
  void Put(std::string& record, int position, const std::string& text) {
    record.replace(static_cast<size_t>(position / 2), text.size(), text);
  }
  // May be called repeatedly: each run works on the archive as the run before left it.
  bool Run(const std::string& input) {
    f.LoadInput(kReInputTable, input);
    return QUADROE(f.context);
  }
  // Marks of the run as (table, field) in order.
  std::vector<std::pair<int16_t, int>> MarkedFields() const {
    std::vector<std::pair<int16_t, int>> out;
    for (const auto& m : f.sections.marks) out.emplace_back(m.table, m.field);
    return out;
  }
  const Row& ReRow(int row) const { return kReRows[row - 1]; }
  std::string Control(int position, int length = 1) {
    return f.areas.Buffer(kControlTable).CampoString(position, length);
  }

  testing::SectionFixture f;
};

// With an empty archive every condition that asks for a new record holds, so each row must arrive.
// The marks are compared in sequence, table 15 before table 35, so a reordered step fails here
// even if all the values are right.
TEST_F(QuadroReTest, NewReturnTakesEveryRowAtItsPositionAndMarksIt) {
  ASSERT_TRUE(Run(FullInput()));
  std::vector<std::pair<int16_t, int>> expected_marks;
  std::map<std::pair<int16_t, int>, std::string> expected_values;
  records::ClsRs& re = f.Archived(kReTable);
  for (const Row& r : kReRows) {
    EXPECT_EQ(TargetOf(re, r), ExpectedOf(r)) << "RE row " << r.row;
    if (r.mark != 0) {
      expected_marks.emplace_back(kReTable, r.mark);
      expected_values[{kReTable, r.mark}] = ExpectedOf(r);
    }
  }
  records::ClsRs& rs = f.Archived(kRsTable);
  for (const Row& r : kRsRows) {
    EXPECT_EQ(TargetOf(rs, r), ExpectedOf(r)) << "RS row " << r.row;
    expected_marks.emplace_back(kRsTable, r.mark);
    expected_values[{kRsTable, r.mark}] = ExpectedOf(r);
  }
  EXPECT_EQ(MarkedFields(), expected_marks);
  // The inner parentheses are needed because the macro would otherwise split its argument at the
  // comma inside the braces.
  for (const auto& m : f.sections.marks)
    EXPECT_EQ(m.value, (expected_values[{m.table, m.field}])) << m.table << "/" << m.field;
  for (int position : {674, 698, 2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
  EXPECT_EQ(Control(2048, 8), "05032022");
  EXPECT_EQ(Control(2064, 6), "090703");
  EXPECT_EQ(f.flags.SectionReportCode, 0);
  EXPECT_EQ(f.Messages(), "");
}

// The seeded record makes the return an existing one, so a header group is replaced only through
// its tick. The tick at 76 needs a code at 170 as well: with a blank code both the old text and
// "OLD001" stay. Ticks count in either case, as the "x" at 182 shows.
TEST_F(QuadroReTest, ExistingRecordKeepsItsHeaderGroupsUnlessTicked) {
  struct Case {
    const char* name;
    std::string tick76, code, tick182, tick188;
    bool text_taken, code2_taken, address_taken;
  } cases[] = {
      {"no ticks", " ", "ABC123", " ", " ", false, false, false},
      {"tick 76 with a code", "X", "ABC123", " ", " ", true, false, false},
      {"tick 76 without a code", "x", "      ", " ", " ", false, false, false},
      {"tick 182", " ", "ABC123", "x", " ", false, true, false},
      {"tick 188", " ", "ABC123", " ", "X", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.Seed(kReTable, [](records::ClsRs& rs) {
      rs.SetCampoString(58, 46, false, "OLD TEXT");
      rs.SetCampoString(46, 6, false, "OLD001");
      rs.SetCampoInteger(150, 3);
      rs.SetCampoString(182, 4, false, "OLDC");
      rs.SetCampoString(310, 5, true, "99999");
    });
    std::string input = FullInput();
    Put(input, 76, c.tick76);
    Put(input, 170, c.code);
    Put(input, 182, c.tick182);
    Put(input, 188, c.tick188);
    ASSERT_TRUE(Run(input));
    records::ClsRs& re = f.Archived(kReTable);
    EXPECT_EQ(re.CampoString(58, 46) == InputOf(ReRow(1)), c.text_taken);
    EXPECT_EQ(re.CampoString(46, 6) == c.code, c.text_taken);
    EXPECT_EQ(re.CampoInteger(150), c.code2_taken ? 7 : 3);
    // Rows 5 and 9 are the first and the last of the group behind tick 188, so both ends of it are
    // checked.
    EXPECT_EQ(re.CampoString(182, 4), c.address_taken ? InputOf(ReRow(5)) : "OLDC");
    EXPECT_EQ(re.CampoString(310, 5), c.address_taken ? InputOf(ReRow(9)) : "99999");
    // Rows outside the ticked groups are always taken.
    EXPECT_EQ(TargetOf(re, ReRow(12)), ExpectedOf(ReRow(12)));
    // The next case seeds table 15 afresh, so what this run left in the area has to go first.
    f.areas.ClearArea(kReTable);
  }
}

// Covers the choice made by the character at 1086 together with flags A and B. Kind "2" takes the
// day counts and the last pair of index rows, and the rows between them unless A is on while B is
// off. Kind "1" takes only the last pair, and the other kinds take nothing. Each case builds its
// own fixture, so each starts with a new return.
TEST(QuadroReDataKind, ChoosesDayCountsAndIndexRows) {
  struct Case {
    const char* kind;
    bool flag_a, flag_b;
    bool days, series, last;
  } cases[] = {
      {"2", false, false, true, true, true},    {"2", true, false, true, false, true},
      {"2", true, true, true, true, true},      {"1", false, false, false, false, true},
      {"3", false, false, false, false, false}, {" ", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kind '") + c.kind + "' A " + std::to_string(c.flag_a) + " B " + std::to_string(c.flag_b));
    testing::SectionFixture f(ReSet(), ReInputSet());
    f.flags.FlagA = c.flag_a;
    f.flags.FlagB = c.flag_b;
    std::string input(927, ' ');
    for (const Row& r : kReRows) {
      input.replace(static_cast<size_t>(r.source / 2), InputOf(r).size(), InputOf(r));
      if (r.kind == Kind::kDayCount) input.replace(static_cast<size_t>(r.mode / 2), 1, "0");
    }
    input.replace(1086 / 2, 1, c.kind);
    f.LoadInput(kReInputTable, input);
    ASSERT_TRUE(QUADROE(f.context));
    records::ClsRs& re = f.Archived(kReTable);
    for (const Row& r : kReRows) {
      if (r.row < 43 || r.row > 59) continue;
      // Rows 43 to 47 are the day counts, 48 to 57 the series, 58 and 59 the last pair. For kind
      // "1" row 57 must read "0" and row 58 "58.25".
      const bool taken = r.row <= 47 ? c.days : r.row <= 57 ? c.series : c.last;
      EXPECT_EQ(TargetOf(re, r), taken ? ExpectedOf(r) : "0") << "row " << r.row;
    }
  }
}

// Mode "1" sets aside the typed counts, 243 to 247, and writes the full year, which is 366 days
// for the third of the five.
TEST_F(QuadroReTest, DayCountModeOneFillsTheYearOnlyIntoANewRecord) {
  std::string input = FullInput();
  for (int mode : {1088, 1096, 1104, 1112, 1120}) Put(input, mode, "1");
  ASSERT_TRUE(Run(input));
  records::ClsRs& created = f.Archived(kReTable);
  EXPECT_EQ(created.CampoInteger(1340), 365);
  EXPECT_EQ(created.CampoInteger(1348), 365);
  EXPECT_EQ(created.CampoInteger(1356), 366);
  EXPECT_EQ(created.CampoInteger(1364), 365);
  EXPECT_EQ(created.CampoInteger(1372), 365);
  f.areas.ClearArea(kReTable);

  // The same input over the record now in the archive, whose counts the user has changed: they stay, and
  // they are not marked.
  f.Change(kReTable, [](records::ClsRs& rs) { rs.SetCampoInteger(1356, 200); });
  ASSERT_TRUE(Run(input));
  // The condition picks out the marks 89, 91, 93, 95 and 97, those of the five day counts.
  for (const auto& m : f.sections.marks) EXPECT_FALSE(m.field >= 89 && m.field <= 97 && m.field % 2 == 1) << m.field;
  EXPECT_EQ(f.Archived(kReTable).CampoInteger(1356), 200);
  EXPECT_EQ(f.Archived(kReTable).CampoInteger(1340), 365);
}

// The character is set in the control record, not in the input, and before the run, because the
// transfer consults it while it works. Rows 61 and 66 border the skipped group in transfer order.
TEST_F(QuadroReTest, ControlCharacterSkipsRows62To65Only) {
  f.areas.Buffer(kControlTable).SetCampoString(5824, 1, false, "1");
  ASSERT_TRUE(Run(FullInput()));
  records::ClsRs& re = f.Archived(kReTable);
  for (int row = 62; row <= 70; ++row)
    EXPECT_EQ(TargetOf(re, ReRow(row)), row <= 65 ? "0" : ExpectedOf(ReRow(row))) << "row " << row;
}

// The second run finds every value already archived, so nothing differs and nothing is written.
// The control record is renewed in between; otherwise the ticks of the first run would still stand
// there.
TEST_F(QuadroReTest, RepeatedInputWritesNothingButStampsTheTransfer) {
  ASSERT_TRUE(Run(FullInput()));
  f.areas.NewRecord(kControlTable);
  f.sections.ResetLog();
  ASSERT_TRUE(Run(FullInput()));
  EXPECT_EQ(f.sections.Writes(), 0);
  EXPECT_EQ(std::count(f.sections.calls.begin(), f.sections.calls.end(), "stamp"), 2);
  EXPECT_EQ(std::count(f.sections.calls.begin(), f.sections.calls.end(), "filled"), 0);
  for (int position : {674, 698, 2030, 2104, 2048}) EXPECT_EQ(Control(position), " ") << position;
}

// When only one of the two tables changes, it alone is written and ticks its own presence (RE 674, the
// pairs 698); only the RE record stamps the business income, while each table stamps the transfer time.
TEST_F(QuadroReTest, OnlyTheChangedTableIsWrittenAndTicksItsOwnPresence) {
  // The changed positions are the amount of RS row 2 (1446) and of RE row 12 (366). In the
  // expected calls an unchanged table goes from its snapshot straight to stamp and discard, while
  // a changed one is updated and logs "type" and "filled" before its stamp.
  struct Case {
    const char* name;
    int changed_at;
    std::vector<std::string> calls;
    int presence, other_presence;
    std::string business_date, business_time;
  } cases[] = {
      {"a pair amount",
       1446,
       {"read 035", "read 015", "snapshot 015", "stamp", "discard", "snapshot 035", "update 035", "type TIPODICH",
        "filled", "stamp", "discard"},
       698,
       674,
       "        ",
       "      "},
      {"an RE amount",
       366,
       {"read 035", "read 015", "snapshot 015", "update 015", "type TIPODICH", "filled", "stamp", "discard",
        "snapshot 035", "stamp", "discard"},
       674,
       698,
       "05032022",
       "090703"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records are removed so that the first run of each case creates them again from the
    // unchanged input.
    f.sections.Erase(kReTable);
    f.sections.Erase(kRsTable);
    ASSERT_TRUE(Run(FullInput()));
    f.areas.NewRecord(kControlTable);
    f.sections.ResetLog();
    std::string input = FullInput();
    Put(input, c.changed_at, "      4321");
    ASSERT_TRUE(Run(input));
    EXPECT_EQ(f.sections.calls, c.calls);
    for (int position : {c.presence, 2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
    EXPECT_EQ(Control(c.other_presence), " ");
    EXPECT_EQ(Control(2048, 8), c.business_date);
    EXPECT_EQ(Control(2064, 6), c.business_time);
  }
  // Looks at the archive after the last case, so the case that changes the RE amount has to stay
  // last.
  EXPECT_EQ(f.Archived(kReTable).CampoDouble(384, 0, true), 4321);
}

// Each table's force-data flag comes from its own tick at 42, and is off again after the table.
TEST_F(QuadroReTest, EachTableTakesTheForceDataFlagFromItsOwnTick) {
  for (int16_t ticked : {kReTable, kRsTable}) {
    SCOPED_TRACE(ticked);
    for (int16_t t : {kReTable, kRsTable})
      f.Seed(t, [&](records::ClsRs& rs) { rs.SetCampoString(42, 1, false, t == ticked ? "X" : " "); });
    // The callback notes the flag at the moment each table is asked about, which is the only time
    // it is on; after the run it is off again.
    std::vector<std::pair<int16_t, bool>> asked;
    f.areas.SetForceDataMerge([&](int16_t t) { asked.emplace_back(t, f.flags.ForceData); });
    ASSERT_TRUE(Run(FullInput()));
    // The callback holds a reference to the local list, which ends with this pass of the loop, so
    // it must be removed first.
    f.areas.SetForceDataMerge(nullptr);
    EXPECT_EQ(asked,
              (std::vector<std::pair<int16_t, bool>>{{kReTable, ticked == kReTable}, {kRsTable, ticked == kRsTable}}));
    EXPECT_FALSE(f.flags.ForceData);
  }
}

// The lock stands in table 15 but stops the whole section: table 35 is not created either, and the
// amount at 384 stays zero although the input carries one.
TEST_F(QuadroReTest, LockedSectionReportsCode16AndWritesNothing) {
  f.Seed(kReTable, [](records::ClsRs& rs) { rs.SetCampoString(44, 1, false, "X"); });
  EXPECT_FALSE(Run(FullInput()));
  EXPECT_EQ(f.flags.SectionReportCode, kReportReLocked);
  EXPECT_EQ(f.sections.Writes(), 0);
  EXPECT_TRUE(f.sections.marks.empty());
  EXPECT_EQ(f.sections.Stored(kRsTable, "0012035"), "");
  EXPECT_EQ(f.Archived(kReTable).CampoDouble(384, 0, true), 0);
}

}  // namespace
}  // namespace xfr::sections
