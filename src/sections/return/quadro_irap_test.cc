// Sections IRAP and IS on the installation's definitions, with the real marks: "740-IRAP", "740-IS" and
// "IS-EXP" records built by hand at their positions, table 040 and the rows of 290 read back by position.

#include "sections/return/quadro_irap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <pugixml.hpp>

#include "environment/text.h"
#include "records/record_buffer.h"
#include "support/installed_sections.h"

namespace xfr::sections {
namespace {

// The unconditional amounts of "740-IRAP": input position, table-040 position, and the input field that a
// negative amount names in the report (0: not reported).
struct IrapCopy {
  // The two positions count two per character, so source 80 is character offset 40 of the input
  // text. The reported number is a field number of the input record, not a position.
  int source, target, reported;
};
// The row order matters: the report test builds its expected lines by walking this table and
// compares them as a sequence. A new negative-reported amount has to be inserted where QUAIRAP
// copies it, not appended at the end.
constexpr IrapCopy kIrapCopies[] = {
    {80, 86, 11},    {100, 118, 0},   {120, 198, 13},  {140, 238, 0},   {160, 254, 0},   {180, 270, 0},
    {200, 430, 17},  {1200, 478, 0},  {220, 5700, 0},  {240, 5716, 0},  {260, 5732, 0},  {280, 5876, 0},
    {300, 5908, 0},  {320, 5940, 0},  {340, 5748, 0},  {360, 5764, 0},  {380, 5796, 0},  {400, 5812, 0},
    {420, 5828, 0},  {440, 5860, 0},  {460, 578, 30},  {480, 594, 0},   {500, 610, 0},   {520, 626, 33},
    {540, 642, 34},  {560, 674, 35},  {580, 690, 36},  {600, 706, 37},  {620, 722, 38},  {640, 738, 39},
    {660, 754, 0},   {680, 770, 41},  {700, 802, 0},   {720, 818, 0},   {740, 834, 0},   {760, 850, 0},
    {780, 866, 0},   {800, 1066, 0},  {820, 1086, 0},  {1770, 1126, 0}, {840, 1146, 0},  {860, 1166, 0},
    {880, 1186, 0},  {900, 1206, 0},  {920, 906, 0},   {940, 922, 0},   {960, 938, 0},   {980, 1274, 0},
    {1000, 1462, 0}, {1020, 1482, 0}, {1040, 1502, 0}, {1060, 1522, 0}, {1080, 1566, 0}, {1100, 1586, 0},
    {1120, 1606, 0}, {1140, 1626, 0}, {1160, 1646, 0}, {1180, 1666, 0}, {1830, 1686, 0}, {1850, 1706, 0},
    {1930, 1726, 0}, {1950, 1746, 0}, {1970, 1766, 0}, {1220, 1314, 0}, {1240, 1330, 0}, {1260, 1346, 0},
    {1280, 1830, 0}, {1300, 1846, 0}, {1320, 1862, 0}, {1340, 1894, 0}, {1360, 1910, 0}, {1380, 2054, 0},
    {1400, 2118, 0}, {1420, 2166, 0}, {1440, 2214, 0}, {1460, 2262, 0}, {1480, 2310, 0}, {1500, 2358, 0},
    {1542, 2606, 0}, {1584, 2834, 0}, {1624, 3312, 0}, {1666, 3344, 0}, {1686, 3360, 0}, {1710, 3904, 0},
    {1890, 3920, 0}, {1730, 3936, 0}, {1910, 3952, 0}, {1750, 3968, 0},
};

// The figures of "IS-EXP": input position and length, table-040 position.
struct IsFigure {
  // Here length counts characters while source counts two per character, so the 6-character figure
  // at 76 ends where 88 begins (76 + 12).
  int source, length, target;
};
// The widths differ from row to row, 6 or 10 characters. A figure put with the wrong width would
// be aligned into its neighbour's columns.
constexpr IsFigure kIsFigures[] = {
    {76, 6, 3018},   {88, 10, 3038},  {108, 6, 3070},  {140, 10, 3054}, {160, 10, 3086}, {180, 6, 3134},
    {192, 10, 3102}, {212, 10, 3118}, {232, 10, 3166}, {252, 6, 3182},  {264, 10, 3198}, {284, 6, 3214},
    {296, 10, 3230}, {316, 10, 3246}, {336, 10, 3278}, {356, 10, 3328},
};

// A fixed-length input record kept as plain text, filled by chained calls that return the object
// itself. The length stays as built as long as a value ends inside the text; one running past the
// end would lengthen it.
class Input {
 public:
  // Starting from blanks makes an untouched field an unticked flag or an amount that the transfer
  // stores as 0, as the tests expect of positions they leave out.
  explicit Input(int length) : text_(static_cast<size_t>(length), ' ') {}
  Input& Put(int position, const std::string& value) {
    // Converts a position to a character offset: 76 becomes offset 38. Exactly as many characters
    // as the value has are replaced, so a short value leaves the rest of an earlier one in place.
    text_.replace(static_cast<size_t>(position / 2), value.size(), value);
    return *this;
  }
  // An amount right-aligned in a 10-character numeric text.
  Input& Amount(int position, const std::string& value, size_t width = 10) {
    // "1500" in width 10 becomes six blanks and four digits. The value must not be longer than the
    // width: the unsigned subtraction would wrap to a huge count and the string constructor would
    // throw.
    return Put(position, std::string(width - value.size(), ' ') + value);
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// GoogleTest builds a new fixture for each test, so a test starts with its own `s`. Within one
// test the archive and the flags carry over from run to run, which the tests on existing sections
// depend on.
class QuadroIrapTest : public ::testing::Test {
 protected:
  Input Record(int16_t table) { return Input(s.definitions.NRTABLEN(table)); }
  // A fatal assertion in a helper returns from the helper, not from the test, so the checks after
  // a failed run still execute and may fail as a consequence. The callback reports success itself;
  // the transfers return nothing.
  void Run(int16_t table, const Input& r, void (*transfer)(SectionContext&)) {
    ASSERT_TRUE(s.Run(table, r.text(), [transfer](SectionContext& c) {
      transfer(c);
      return true;
    }));
  }
  void Irap(const Input& r) { Run(kIrapInputTable, r, QUAIRAP); }
  void IsRow(const Input& r) { Run(kIsRowsInputTable, r, QUAIRAPIS); }
  void IsFigures(const Input& r) { Run(kIsFiguresInputTable, r, QUAIRAPEX); }

  // Clears the area before reading, so that the checks see what reached the archive and not what a
  // transfer left in memory. The area stays loaded afterwards, so a check that a transfer cleared
  // it has to come before the first call.
  records::ClsRs& Stored() {
    s.areas.ClearArea(kIrapTable);
    s.archive.ReadTableRecord(kIrapTable);
    return s.areas.Buffer(kIrapTable);
  }
  // Goes back to the archive on each call, like Text, so checks can be mixed with runs without a
  // stale buffer.
  double Amount(int position) { return Stored().CampoDouble(position, 0, false); }
  std::string Text(int position, int length = 1) { return Stored().CampoString(position, length); }
  template <typename Edit>
  void EditByHand(Edit edit) {
    // Plays the user between two transfers: read, change, write back. The section must already
    // exist, since a failed read ends the helper before the edit is applied.
    s.areas.ClearArea(kIrapTable);
    ASSERT_EQ(s.archive.ReadTableRecord(kIrapTable), 0);
    edit(s.areas.Buffer(kIrapTable));
    s.archive.WriteExistingRecord(kIrapTable);
    s.areas.ClearArea(kIrapTable);
    // Forgets the writes so far, the hand edit's own included, so a later check of the list sees
    // just what the next transfers wrote.
    s.archive.writes.clear();
  }
  // Reads the control record in memory, unlike Stored, which goes to the archive. It must
  // therefore be called after the run whose effect is being checked.
  std::string Control(int position, int length = 1) {
    return s.areas.Buffer(kControlTable).CampoString(position, length);
  }
  // The caller owns the document because the returned node is a handle into it and dies with it. A
  // missing file fails the expectation but still gives an empty node, on which later lookups yield
  // empty text instead of crashing.
  pugi::xml_node Marks(pugi::xml_document& doc) {
    EXPECT_TRUE(doc.load_file(s.MarkFile().c_str()));
    return doc.child("ROOT").child("TAB040");
  }
  std::vector<int> MarkedFields() {
    pugi::xml_document doc;
    std::vector<int> fields;
    // Element names carry the field number after two letters: "IP014" gives "014" and then 14. The
    // file's order is kept, as one test compares the marks as a sequence.
    for (pugi::xml_node n : Marks(doc).children()) fields.push_back(std::stoi(std::string(n.name()).substr(2)));
    return fields;
  }
  // The rows of table 290 of the return, in key order: (movement number, text at 52, amount at 84,
  // integer at 116).
  struct Row {
    std::string movement;
    std::string code;
    double amount;
    int16_t transferred;
  };
  // Loads each stored row into the area of table 290 and reads it by position. The key prefix
  // begins with the same "0012040" that identifies the section record, so rows are found under
  // their section.
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const std::string& record : s.archive.Rows(kIsRowsTable, "0012040290")) {
      records::ClsRs& rs = s.areas.Buffer(kIsRowsTable);
      s.areas.LoadRecord(kIsRowsTable, record);
      rows.push_back({rs.CampoString(44, 4), rs.CampoString(52, 16), rs.CampoDouble(84, 0, false), rs.CampoInteger(116)});
    }
    // Leaves the area empty, so the last row listed here is not still loaded when the next
    // transfer starts.
    s.areas.ClearArea(kIsRowsTable);
    return rows;
  }
  // A row the user typed in the return's editor (no transfer marker).
  void UserRow(const std::string& movement, const std::string& code) {
    // Filling with zero bytes rather than blanks makes the amount at 84 and the integer at 116
    // read as 0, which is what tells a typed row from a transferred one.
    std::string record(static_cast<size_t>(s.definitions.NRTABLEN(kIsRowsTable)), '\0');
    record.replace(0, 1, "I");
    // Offsets here are plain characters: the movement number starts at 12 + 10 = 22, which Rows
    // reads at position 44. It must have four characters, or the code that follows would shift.
    record.replace(12, 14, "0012040290" + movement);
    record.replace(26, 16, code + std::string(16 - code.size(), ' '));
    s.archive.Store(kIsRowsTable, record);
  }
  // The code fills 16 characters from position 76, so it ends at 76 + 32 = 108, where the
  // 12-character amount begins. A code longer than 16 would wrap the padding count.
  Input IsRecord(const std::string& code, const std::string& amount) {
    return Record(kIsRowsInputTable).Put(76, code + std::string(16 - code.size(), ' ')).Amount(108, amount, 12);
  }
  // An "X" at position 40 of table 040 is the lock. Setting it through EditByHand also empties the
  // write list, so the locked tests can expect no writes at all.
  void Lock() {
    EditByHand([](records::ClsRs& rs) { rs.SetCampoString(40, 1, false, "X"); });
  }

  testing::InstalledSections s;
};

// Most amounts are given the number of their target position, so a value landing in the wrong
// place shows at once.
TEST_F(QuadroIrapTest, ANewSectionTakesEveryFigureAndTheConditionalOnesWhateverTheirTicks) {
  Input r = Record(kIrapInputTable);
  // Covers both sides of the tick rule: a lower-case x is stored as "X" at 560, while "1" counts
  // as no tick and leaves 562 blank.
  r.Put(76, "x").Put(78, "1");
  r.Amount(80, "1500").Amount(100, "118").Amount(1200, "478").Amount(220, "5700").Amount(1770, "1126");
  r.Amount(1500, "2358").Amount(1750, "3968").Amount(1542, "2606").Amount(1584, "2834");
  // These two amounts go in although their ticks are blank, because the section is new. On an
  // existing section the same blanks would keep 2590 and 2818 as they were.
  r.Put(1520, " ").Amount(1522, "2590").Put(1562, " ").Amount(1564, "2818");
  // The X at 1644 would protect 3328 on an existing section, but not on a new one.
  r.Put(1644, "X").Amount(1646, "3328").Put(1706, "X").Put(1708, "x");
  Irap(r);
  // Must come before the first Text or Amount, which load the area again.
  EXPECT_EQ(s.areas.GetLenBuffer(kIrapTable), 0) << "area 040 cleared";
  EXPECT_EQ(Text(560), "X");
  EXPECT_EQ(Text(562), " ") << "only an X is a tick";
  const std::pair<int, double> amounts[] = {{86, 1500},   {118, 118},   {478, 478},   {5700, 5700}, {1126, 1126},
                                            {2358, 2358}, {3968, 3968}, {2606, 2606}, {2834, 2834}, {2590, 2590},
                                            {2818, 2818}, {3328, 3328}, {198, 0}};
  for (const auto& [position, value] : amounts) EXPECT_DOUBLE_EQ(Amount(position), value) << position;
  EXPECT_EQ(Text(3440), "X");
  EXPECT_EQ(Text(570), "X");
  EXPECT_EQ(Stored().CampoInteger(42), 2) << "a written section";
  // The letter tells the kind of write and the digits the table: "I040" inserts the section. Later
  // tests expect "U040" for a change and "N290" for a new row.
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{"I040"});
  for (int position : {692, 2104}) EXPECT_EQ(Control(position), "X") << position;
  EXPECT_EQ(Control(2030), " ") << "not an income section";
  EXPECT_EQ(Control(572, 8), "05032022");
  EXPECT_EQ(s.flags.PendingIrapType, 1);
  EXPECT_EQ(s.flags.SectionReportCode, 0);
  EXPECT_TRUE(s.ReportLines().empty()) << "no amount was negative";
}

TEST_F(QuadroIrapTest, AnExistingSectionTakesTheConditionalAmountsOnlyWithTheirTicksAndFlags) {
  // The first run creates the section with 100, 200 and 300, the values the cases below must keep
  // or replace.
  Input first = Record(kIrapInputTable);
  first.Amount(1522, "100").Amount(1564, "200").Amount(1646, "300").Put(1706, "X");
  Irap(first);
  const struct {
    std::string tick1520, tick1562, tick1644;
    bool flag_a, flag_c;
    double at2590, at2818, at3328;
  } cases[] = {
      {" ", " ", "X", false, false, 100, 200, 300},  // no ticks; 1644 ticked keeps 3328
      {"X", "x", " ", false, false, 111, 222, 333},  // ticked, flag A off: taken; 1644 unticked takes 3328
      {"X", "X", " ", true, false, 111, 222, 333},   // flag A on without C: kept whatever the ticks
      {"X", "X", " ", true, true, 1111, 2222, 3333},  // flag A and C: taken again
  };
  double seq = 1;
  // The cases run in order on one stored section, so each starts from what the one before left:
  // the second turns 100, 200, 300 into 111, 222, 333. Reordering them changes the expected
  // values.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tick1520 + c.tick1562 + c.tick1644 + (c.flag_a ? " A" : "") + (c.flag_c ? " C" : ""));
    Input r = Record(kIrapInputTable);
    // The fourth run sends 1111, 2222 and 3333, so amounts taken then cannot be confused with the
    // 111, 222 and 333 already stored.
    r.Put(1520, c.tick1520).Amount(1522, seq == 4 ? "1111" : "111");
    r.Put(1562, c.tick1562).Amount(1564, seq == 4 ? "2222" : "222");
    r.Put(1644, c.tick1644).Amount(1646, seq == 4 ? "3333" : "333");
    // Blank from here on, so the X still found at 3440 can only come from the first run.
    r.Put(1706, " ");
    // The flags outlive a run, so every case sets them anew.
    s.flags.FlagA = c.flag_a;
    s.flags.FlagC = c.flag_c;
    s.flags.FlagB = c.flag_a && c.flag_c;
    Irap(r);
    EXPECT_DOUBLE_EQ(Amount(2590), c.at2590);
    EXPECT_DOUBLE_EQ(Amount(2818), c.at2818);
    EXPECT_DOUBLE_EQ(Amount(3328), c.at3328);
    EXPECT_EQ(Text(3440), "X") << "only a new section takes 3440";
    ++seq;
  }
}

// Tells apart three fields: 3038 with the score, 3034 with its state, and the control record's
// 2380, whose X blocks both. A score of 7 stores 7 and sets state 2; a score of 0 is stored only
// where the state is already 2.
TEST_F(QuadroIrapTest, TheIsaScoreGoesInUnlessTheControlRecordKeepsIt) {
  const struct {
    std::string keep2380, score;
    int16_t state_before;
    double at3038;
    int16_t state_after;
    bool marked243, marked242;
  } cases[] = {
      {" ", "7", 0, 7, 2, true, true},  // a score sets the state
      {" ", "0", 0, 99, 0, false, false},   // zero on another state: left alone
      {" ", "0", 2, 0, 2, true, false},     // zero on the given state: stored
      {"X", "7", 0, 99, 0, false, false},  // kept by the control record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.keep2380 + "' " + c.score + " on " + std::to_string(c.state_before));
    // Removes the section left by the previous case, so the run below creates it anew and no score
    // or state leaks between cases.
    s.archive.Erase(kIrapTable, "0012040");
    ::unlink(s.MarkFile().c_str());
    Irap(Record(kIrapInputTable).Amount(80, "1"));  // a section to work on
    EditByHand([&](records::ClsRs& rs) {
      // 99 is a score none of the cases sends, so finding it afterwards proves the field was left
      // alone.
      rs.SetCampoDouble(3038, 0, false, 99);
      rs.SetCampoInteger(3034, c.state_before);
    });
    // Calls Run directly instead of Irap because 2380 has to be set in the control record inside
    // the run, just before QUAIRAP reads it.
    ASSERT_TRUE(s.Run(kIrapInputTable, Record(kIrapInputTable).Amount(1604, c.score).text(), [&](SectionContext& ctx) {
      ctx.areas.Buffer(kControlTable).SetCampoString(2380, 1, false, c.keep2380);
      QUAIRAP(ctx);
      return true;
    }));
    EXPECT_DOUBLE_EQ(Amount(3038), c.at3038);
    EXPECT_EQ(Stored().CampoInteger(3034), c.state_after);
    const std::vector<int> marked = MarkedFields();
    // Comparing the count with 1 also fails when a field is marked twice. Mark 243 goes with the
    // score and 242 with the state, so a zero stored on state 2 marks the score alone.
    EXPECT_EQ(std::count(marked.begin(), marked.end(), 243) == 1, c.marked243);
    EXPECT_EQ(std::count(marked.begin(), marked.end(), 242) == 1, c.marked242);
  }
}

TEST_F(QuadroIrapTest, ATicked560LeavesNoAmountAt1990And2038) {
  Irap(Record(kIrapInputTable).Amount(80, "1"));
  // No copy in the table above targets 1990 or 2038, so the values are put there by hand and only
  // the tick at 76 can account for their loss.
  EditByHand([](records::ClsRs& rs) {
    rs.SetCampoDouble(1990, 0, false, 1990);
    rs.SetCampoDouble(2038, 0, false, 2038);
  });
  Irap(Record(kIrapInputTable).Amount(80, "1").Put(76, " "));
  EXPECT_DOUBLE_EQ(Amount(1990), 1990) << "without the tick they stay";
  Irap(Record(kIrapInputTable).Amount(80, "1").Put(76, "X"));
  EXPECT_DOUBLE_EQ(Amount(1990), 0);
  EXPECT_DOUBLE_EQ(Amount(2038), 0);
}

TEST_F(QuadroIrapTest, ANegativeAmountWritesItsLineNamingItsFieldAndIsStoredAllTheSame) {
  Input r = Record(kIrapInputTable);
  // Field 41 starts at position 680, offset 340, and so appears in the report as columns 341-350.
  r.Amount(80, "-150").Amount(680, "-7").Amount(100, "-3");  // fields 11 and 41 are reported; 12 is not
  Irap(r);
  EXPECT_DOUBLE_EQ(Amount(86), -150);
  EXPECT_DOUBLE_EQ(Amount(770), -7);
  EXPECT_DOUBLE_EQ(Amount(118), -3);
  const std::vector<std::string> lines = s.ReportLines();
  // Stops the test here when a line is missing, since the checks below index the first two.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 8), "| 0012 |");
  EXPECT_NE(lines[0].find("RSSMRA80A01H501U |Quadro IQ"), std::string::npos) << lines[0];
  // Rebuilds the last cell of a report line: 58 characters of text and a closing bar, 59 in all.
  // It starts at offset 71, which gives the 130 characters checked at the end.
  auto message = [](const std::string& description) {
    std::string text = "|Campo '" + description + "' negativo.";
    text.resize(58, ' ');
    return text + "|";
  };
  EXPECT_EQ(lines[0].substr(71), message("IRAP: importo n.11 (car. 41-50)"));
  EXPECT_EQ(lines[1].substr(71), message("IRAP: importo n.41 (car. 341-350)"));
  EXPECT_EQ(lines[0].size(), 130u);
}

// Every source its own value (minus its position): each target holds its source's value, and the report
// names exactly the listed fields, one line each, in the order of the copies.
TEST_F(QuadroIrapTest, EveryUnconditionalAmountReachesItsTargetAndOnlyTheListedOnesAreReported) {
  Input r = Record(kIrapInputTable);
  for (const IrapCopy& c : kIrapCopies) r.Amount(c.source, "-" + std::to_string(c.source));
  Irap(r);
  for (const IrapCopy& c : kIrapCopies) EXPECT_DOUBLE_EQ(Amount(c.target), -c.source) << c.source << " -> " << c.target;
  std::vector<std::string> expected;
  for (const IrapCopy& c : kIrapCopies) {
    if (c.reported == 0) continue;
    // Columns count from 1 and cover ten characters: source 120 is offset 60 and gives "61-70".
    const std::string columns = std::to_string(c.source / 2 + 1) + "-" + std::to_string(c.source / 2 + 10);
    std::string text = "|Campo 'IRAP: importo n." + std::to_string(c.reported) + " (car. " + columns + ")' negativo.";
    text.resize(58, ' ');
    expected.push_back(text + "|");
  }
  std::vector<std::string> messages;
  for (const std::string& line : s.ReportLines()) messages.push_back(line.substr(71));
  // Comparing whole vectors catches an extra or misplaced line as well as a missing one.
  EXPECT_EQ(messages, expected);
}

TEST_F(QuadroIrapTest, MarksNameTheListedFieldsAndField9LastWhenWritten) {
  Input r = Record(kIrapInputTable);
  r.Amount(80, "1").Amount(1604, "3").Amount(1522, "4");
  Irap(r);
  // Blank amounts are marked too: field 16, the amount at 118, is listed although this record
  // leaves its source empty. The order is that of the transfer's steps, not of the field numbers.
  const std::vector<int> expected = {14,  16,  21,  40,  43,  432, 433, 434, 443, 445, 447, 435, 436, 438, 439, 440,
                                     442, 57,  58,  59,  60,  61,  63,  64,  65,  66,  67,  68,  69,  71,  72,  73,
                                     74,  75,  92,  94,  98,  100, 132, 151, 153, 155, 157, 159, 163, 164, 165, 177,
                                     243, 242, 228, 213, 212, 227, 9};
  std::vector<int> marked = MarkedFields();
  // Field 132 is where the layout puts an open choice; its place in the list is asserted, not its position.
  EXPECT_EQ(marked, expected);
  pugi::xml_document doc;
  pugi::xml_node marks = Marks(doc);
  EXPECT_STREQ(marks.child("IP014").text().get(), "1") << "the amount at 86";
  EXPECT_STREQ(marks.child("IP212").text().get(), "4") << "the amount at 2590";
  EXPECT_STREQ(marks.child("IP009").text().get(), "2");
  // These fields must stay unmarked by this record. Field 262 is among the marks that the IS
  // figures leave.
  for (const char* ip : {"IP052", "IP053", "IP047", "IP262", "IP173"}) EXPECT_FALSE(marks.child(ip)) << ip;
}

TEST_F(QuadroIrapTest, ForceDataKeepsAMarkedFieldTheUserChangedButNotAnUnmarkedOne) {
  Irap(Record(kIrapInputTable).Amount(80, "100").Amount(100, "200"));
  EditByHand([](records::ClsRs& rs) {
    rs.SetCampoDouble(86, 0, false, 111);   // field 14, marked
    rs.SetCampoDouble(118, 0, false, 222);  // field 16, marked
    rs.SetCampoDouble(238, 0, false, 333);  // written unmarked
    // Position 38 is the force-data tick of the section. Without it the next transfer would
    // overwrite all three hand-made changes.
    rs.SetCampoString(38, 1, false, "X");
  });
  // Field 14 gets a new amount and field 16 the same as before. Both keep the user's value, so
  // protection does not depend on the input having changed.
  Irap(Record(kIrapInputTable).Amount(80, "150").Amount(100, "200").Amount(140, "0"));
  EXPECT_DOUBLE_EQ(Amount(86), 111) << "the user's value stays";
  EXPECT_DOUBLE_EQ(Amount(118), 222);
  EXPECT_DOUBLE_EQ(Amount(238), 0) << "an unmarked field is not protected";
  pugi::xml_document doc;
  EXPECT_STREQ(Marks(doc).child("IP014").text().get(), "150") << "the mark holds what came";
}

TEST_F(QuadroIrapTest, ARepeatedRecordWritesNothingButIsStamped) {
  // The chain returns a reference to a temporary, so the result has to be copied into `r`; binding
  // a reference to it would leave it dangling.
  Input r = Record(kIrapInputTable).Amount(80, "100").Put(1708, "X");
  Irap(r);
  s.archive.writes.clear();
  Irap(r);
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{});
  // These two positions follow an actual write, whereas the stamp at 572 shows that the record was
  // handled. A repeated record tells the two apart.
  for (int position : {692, 2104}) EXPECT_EQ(Control(position), " ") << position;
  EXPECT_EQ(Control(572, 8), "05032022");
}

TEST_F(QuadroIrapTest, ALockedSectionTakesNothingAndIsReportedButStamped) {
  Irap(Record(kIrapInputTable).Amount(80, "100"));
  Lock();
  ::unlink(s.MarkFile().c_str());
  // Field 11 is one of the reported fields, so -5 would produce a line if the amounts were looked
  // at before the lock.
  Irap(Record(kIrapInputTable).Amount(80, "-5").Amount(100, "7"));
  EXPECT_EQ(s.flags.SectionReportCode, kIrapLockedCode);
  EXPECT_DOUBLE_EQ(Amount(86), 100);
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{});
  EXPECT_TRUE(s.ReportLines().empty()) << "not even a negative amount is looked at";
  EXPECT_EQ(Control(572, 8), "05032022");
  for (int position : {692, 2104}) EXPECT_EQ(Control(position), " ") << position;
  pugi::xml_document doc;
  EXPECT_FALSE(doc.load_file(s.MarkFile().c_str())) << "nothing marked, no mark file";
}

TEST_F(QuadroIrapTest, IsRowsCreateTheSectionAndFollowTheReturnsLastRow) {
  IsRow(IsRecord("ISA001", "12"));
  EXPECT_EQ(Stored().CampoInteger(42), 2) << "the IRAP section created with the first row";
  // The section comes first because the rows are keyed under it.
  EXPECT_EQ(s.archive.writes, (std::vector<std::string>{"I040", "N290"}));
  for (int position : {692, 2104}) EXPECT_EQ(Control(position), "X") << position;
  EXPECT_EQ(Control(572, 8), std::string(8, ' ')) << "no transfer time";
  EXPECT_EQ(s.flags.PendingIrapType, 1);

  // Leaves a gap after 0001, so the next transferred row must become 0006: numbering continues
  // from the last row, not from the count of rows or the first free number.
  UserRow("0005", "TYPED");
  s.archive.writes.clear();
  IsRow(IsRecord("ISA002", "-3"));
  IsRow(IsRecord("ISA002", "-3"));  // the same again: a row of its own
  EXPECT_EQ(s.archive.writes, (std::vector<std::string>{"N290", "N290"})) << "the section exists; no taken numbers";
  const std::vector<Row> rows = Rows();
  // Guards the loop below, which indexes the four expected rows by the number of rows found.
  ASSERT_EQ(rows.size(), 4u);
  const struct {
    std::string movement, code;
    double amount;
    int16_t transferred;
  } expected[] = {{"0001", "ISA001", 12, 1}, {"0005", "TYPED", 0, 0}, {"0006", "ISA002", -3, 1}, {"0007", "ISA002", -3, 1}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].movement, expected[i].movement) << i;
    // The stored code is padded with blanks to 16 characters, hence the trim before comparing.
    EXPECT_EQ(RTrim(rows[i].code), expected[i].code) << i;
    EXPECT_DOUBLE_EQ(rows[i].amount, expected[i].amount) << i;
    EXPECT_EQ(rows[i].transferred, expected[i].transferred) << i;
  }
  EXPECT_TRUE(s.ReportLines().empty()) << "IS amounts are not reported when negative";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(s.MarkFile().c_str()));
  EXPECT_FALSE(doc.child("ROOT").child("TAB290")) << "no field of the rows is marked";
  EXPECT_EQ(s.areas.GetLenBuffer(kIsRowsTable), 0);
  // The last check that loaded this area came before two more row transfers, so finding it empty
  // shows that they cleared it.
  EXPECT_EQ(s.areas.GetLenBuffer(kIrapTable), 0);
}

TEST_F(QuadroIrapTest, ALockedIrapSectionRefusesIsRowsAndFigures) {
  Irap(Record(kIrapInputTable).Amount(80, "1"));
  Lock();
  SectionContext& c = s.context;
  EXPECT_TRUE(IrapSectionLocked(c));
  EXPECT_EQ(s.areas.GetLenBuffer(kIrapTable), 0) << "the lock test leaves the area cleared";
  IsRow(IsRecord("ISA001", "1"));
  EXPECT_EQ(s.flags.SectionReportCode, kIrapLockedCode);
  // Reset by hand, or the code left by the refused row would satisfy the next check even if the
  // figures were accepted.
  s.flags.SectionReportCode = 0;
  IsFigures(Record(kIsFiguresInputTable).Amount(76, "5", 6));
  EXPECT_EQ(s.flags.SectionReportCode, kIrapLockedCode);
  EXPECT_TRUE(Rows().empty());
  EXPECT_DOUBLE_EQ(Amount(3018), 0);
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{});
  EXPECT_EQ(Control(572, 8), std::string(8, ' ')) << "no transfer time for the IS records";
}

TEST_F(QuadroIrapTest, IsFiguresGoIntoTheSectionWithTheirMarksAndStandAfterIrap) {
  // Puts 4 at 3038 and 5 at 3328, two targets that the IS figures also write, so the checks below
  // show that the later record wins.
  Irap(Record(kIrapInputTable).Amount(1604, "4").Amount(1646, "5"));
  Input r = Record(kIsFiguresInputTable);
  r.Amount(76, "3018", 6).Amount(88, "3038").Amount(108, "3070", 6).Amount(212, "3118").Amount(284, "3214", 6);
  r.Amount(336, "3278").Amount(356, "3328");
  ::unlink(s.MarkFile().c_str());
  s.archive.writes.clear();
  IsFigures(r);
  const std::pair<int, double> amounts[] = {{3018, 3018}, {3038, 3038}, {3070, 3070}, {3118, 3118},
                                            {3214, 3214}, {3278, 3278}, {3328, 3328}, {3054, 0}};
  for (const auto& [position, value] : amounts) EXPECT_DOUBLE_EQ(Amount(position), value) << position;
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{"U040"});
  // Marks follow the order of the copies, not of the positions: 245 for 3070 comes before 244 for
  // 3054. A figure left blank, such as 3054, is marked too.
  EXPECT_EQ(MarkedFields(),
            (std::vector<int>{241, 243, 245, 244, 246, 249, 247, 248, 251, 252, 253, 254, 255, 256, 258, 262}));
  for (int position : {692, 2104}) EXPECT_EQ(Control(position), "X") << position;

  s.archive.writes.clear();
  IsFigures(r);
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{}) << "the same figures change nothing";
  EXPECT_EQ(Control(572, 8), "05032022") << "but the transfer is stamped";
}

TEST_F(QuadroIrapTest, EveryIsFigureReachesItsTarget) {
  Input r = Record(kIsFiguresInputTable);
  for (const IsFigure& f : kIsFigures) r.Amount(f.source, std::to_string(f.source), static_cast<size_t>(f.length));
  // Runs without an IRAP record first, so it also depends on the figures creating the section they
  // are stored in.
  IsFigures(r);
  for (const IsFigure& f : kIsFigures) EXPECT_DOUBLE_EQ(Amount(f.target), f.source) << f.source << " -> " << f.target;
}

}  // namespace
}  // namespace xfr::sections
