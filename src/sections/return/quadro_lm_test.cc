// Sections LM and RX on the installation's definitions, with the real marks: "740-LM" and "740-RX" records
// built by hand at their positions, the return's tables read back by position.

#include "sections/return/quadro_lm.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "records/record_buffer.h"
#include "sections/business/quadro_re.h"
#include "support/installed_sections.h"

namespace xfr::sections {
namespace {

// A blank "740-LM" record. It has no helper for amounts, so callers pass values already padded to
// the full width of the field.
class Record815 {
 public:
  explicit Record815(int length) : text_(static_cast<size_t>(length), ' ') {}
  Record815& Put(int position, const std::string& value) {
    // Position 98 becomes offset 49. Just the characters of the value are replaced, so putting a
    // shorter text over a longer one keeps the old tail.
    text_.replace(static_cast<size_t>(position / 2), value.size(), value);
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Gives the tests raw access to the tables that QUADROLM writes, 058, 160 and 035, by number and
// position. One `s` lasts for a whole test, so a second Transfer meets the records of the first.
class QuadroLmTest : public ::testing::Test {
 protected:
  Record815 Input() { return Record815(s.definitions.NRTABLEN(kLmInputTable)); }
  // A record with a figure in every part: the flags, code and text of 058, its amounts and groups, the
  // groups of 160 and the RS figures of 035.
  Record815 Full() {
    // Where it can, a figure equals its target position, such as 584 for the amount stored at 584.
    // The ticks at 84 and 226 stay blank, so the groups they control get in only because the
    // return is new.
    Record815 r = Input();
    r.Put(76, "X").Put(78, " ").Put(80, "x").Put(82, "1");
    r.Put(86, "ABC123").Put(98, "ATTIVITA DI PROVA");
    r.Put(190, "00012345");
    r.Put(1570, "      1000").Put(228, "       480").Put(248, "       496").Put(268, "       132");
    // The negative amount at 348 and the zero at 566 give the two outcomes of an indicator: 1 at
    // 514 and 0 at 1266.
    r.Put(288, "       148").Put(308, "       164").Put(328, "       180").Put(348, "        -7");
    r.Put(368, "X").Put(370, " ").Put(372, "X");
    // Fills the first and the last of the six groups and leaves the four between them blank. The
    // test that numbers every field covers the others.
    r.Put(374, "LM0001").Put(386, "       584").Put(1290, "       600");
    r.Put(534, "LM0006").Put(546, "       964").Put(1390, "       980");
    r.Put(566, "         0");
    r.Put(804, "      1642").Put(824, "      1322").Put(844, "      1690").Put(1004, "      2202");
    r.Put(1770, "      2170");
    r.Put(586, "X").Put(588, "X").Put(590, " ");
    r.Put(592, "LM0101").Put(604, "        78").Put(1410, "        94");
    r.Put(752, "LM0106").Put(764, "       458").Put(1510, "       474");
    r.Put(784, "       744");
    r.Put(1024, "101").Put(1030, "      4000").Put(1102, "104").Put(1108, "      4060");
    r.Put(1128, "X").Put(1130, "      4078").Put(1170, "      4114");
    // The value at 1250 belongs to no step of the section. 9999 is used nowhere else, so it would
    // stand out if it reached a field.
    r.Put(1190, "      4798").Put(1230, "      4830").Put(1250, "      9999").Put(1270, "      4846");
    return r;
  }
  // Runs the section through the harness as one input record. The assertion leaves this helper
  // alone, so a test goes on after a failed run.
  void Transfer(const Record815& r) {
    ASSERT_TRUE(s.Run(kLmInputTable, r.text(), [](SectionContext& c) {
      QUADROLM(c);
      return true;
    }));
  }
  // Empties the area and reads it again, so the checks look at the archive. The returned reference
  // points into the area's buffer, which the next call for the same table reloads.
  records::ClsRs& Stored(int16_t t) {
    s.areas.ClearArea(t);
    s.archive.ReadTableRecord(t);
    return s.areas.Buffer(t);
  }
  double Amount(int16_t t, int position) { return Stored(t).CampoDouble(position, 0, false); }
  std::string Text(int16_t t, int position, int length) { return Stored(t).CampoString(position, length); }
  // Changes a stored record as a user would in the return's editor.
  template <typename Edit>
  void EditByHand(int16_t t, Edit edit) {
    // The record must exist, otherwise the assertion returns before the edit. Writes are not
    // forgotten here, so a test that counts them has to clear the list itself.
    s.areas.ClearArea(t);
    ASSERT_EQ(s.archive.ReadTableRecord(t), 0);
    edit(s.areas.Buffer(t));
    s.archive.WriteExistingRecord(t);
    // Drops the edited copy from memory, so the next transfer has to read the record back from the
    // archive.
    s.areas.ClearArea(t);
  }
  // Returns the root so that a test can pick the element of one table, such as TAB058. The caller
  // keeps the document alive, because the nodes are handles into it.
  pugi::xml_node Marks(pugi::xml_document& doc) {
    EXPECT_TRUE(doc.load_file(s.MarkFile().c_str()));
    return doc.child("ROOT");
  }
  // Looks at the control record in memory, so it shows the state after the latest run and not
  // something stored.
  std::string Control(int position, int length = 1) {
    return s.areas.Buffer(kControlTable).CampoString(position, length);
  }

  testing::InstalledSections s;
};

TEST_F(QuadroLmTest, NewReturnTakesEveryPartOfTheRecord) {
  // With no record of the three tables yet, the groups meant for new sections and those that need
  // a tick are taken along with the unconditional ones.
  Transfer(Full());
  // Table 058: the flags and the code and text of a new section whatever the ticks say.
  EXPECT_EQ(Text(kLmTable, 44, 1), "X");
  EXPECT_EQ(Text(kLmTable, 46, 1), " ");
  // The input holds a lower-case x at 80, which is stored as a capital.
  EXPECT_EQ(Text(kLmTable, 48, 1), "X");
  EXPECT_EQ(Text(kLmTable, 50, 1), " ") << "only an X is a tick";
  EXPECT_EQ(Text(kLmTable, 72, 6), "ABC123");
  EXPECT_EQ(Text(kLmTable, 372, 17), "ATTIVITA DI PROVA");
  EXPECT_EQ(Text(kLmTable, 356, 8), "00012345");
  EXPECT_DOUBLE_EQ(Amount(kLmTable, 84), 1000);
  const std::pair<int, double> amounts[] = {{480, 480},   {496, 496},   {132, 132},   {148, 148},
                                            {164, 164},   {180, 180},   {534, -7},    {584, 584},
                                            {600, 600},   {964, 964},   {980, 980},   {1642, 1642},
                                            {1322, 1322}, {1690, 1690}, {2170, 2170}, {2202, 2202}};
  for (const auto& [position, value] : amounts) EXPECT_DOUBLE_EQ(Amount(kLmTable, position), value) << position;
  EXPECT_EQ(Stored(kLmTable).CampoInteger(514), 1) << "a negative amount is not 0";
  EXPECT_EQ(Stored(kLmTable).CampoInteger(1266), 0);
  EXPECT_EQ(Text(kLmTable, 556, 6), "LM0001");
  EXPECT_EQ(Text(kLmTable, 936, 6), "LM0006");
  // Three neighbouring flags read as one text: positions 1220, 1222 and 1224 are consecutive
  // characters, and the middle one was sent blank.
  EXPECT_EQ(Text(kLmTable, 1220, 3), "X X");
  // Table 160.
  EXPECT_EQ(Text(kLmSecondTable, 714, 3), "XX ");
  EXPECT_EQ(Text(kLmSecondTable, 50, 6), "LM0101");
  EXPECT_EQ(Text(kLmSecondTable, 430, 6), "LM0106");
  for (const auto& [position, value] :
       std::initializer_list<std::pair<int, double>>{{78, 78}, {94, 94}, {458, 458}, {474, 474}, {744, 744}})
    EXPECT_DOUBLE_EQ(Amount(kLmSecondTable, position), value) << position;
  // The amount at 784 is 744, not zero, so its indicator is 1.
  EXPECT_EQ(Stored(kLmSecondTable).CampoInteger(760), 1);
  // Table 035: the code-and-amount pairs and the other RS figures; 1250 of the input is not read.
  EXPECT_EQ(Stored(kRsTable).CampoInteger(3996), 101);
  EXPECT_EQ(Stored(kRsTable).CampoInteger(4056), 104);
  // The input at 1050 was left blank, and a blank integer is stored as 0.
  EXPECT_EQ(Stored(kRsTable).CampoInteger(4016), 0);
  EXPECT_EQ(Text(kRsTable, 4076, 1), "X");
  for (const auto& [position, value] : std::initializer_list<std::pair<int, double>>{
           {4000, 4000}, {4060, 4060}, {4078, 4078}, {4094, 0}, {4114, 4114}, {4798, 4798}, {4814, 0},
           {4830, 4830}, {4846, 4846}})
    EXPECT_DOUBLE_EQ(Amount(kRsTable, position), value) << position;
  // The epilogue of both sections in the control record.
  for (int position : {720, 698, 2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
  EXPECT_EQ(Control(2374, 3), "X  ");
  EXPECT_EQ(Control(572, 8), "05032022");
  EXPECT_EQ(s.flags.PendingIncomeType, 1);
  // The order is that of the section's table list: 058 comes before 160, which takes its
  // force-data tick from it, and 035 is last.
  EXPECT_EQ(s.archive.writes, (std::vector<std::string>{"I058", "I160", "I035"}));
}

// Checks both directions, since a mark decides whether force data can protect a field: the listed
// fields must have one and the others must not.
TEST_F(QuadroLmTest, MarksNameTheImportedFieldsOnly) {
  Transfer(Full());
  pugi::xml_document doc;
  pugi::xml_node root = Marks(doc);
  pugi::xml_node lm = root.child("TAB058");
  for (const char* ip : {"IP015", "IP034", "IP016", "IP036", "IP037", "IP019", "IP022", "IP041", "IP039",
                         "IP097", "IP098", "IP047", "IP048", "IP072", "IP073"})
    EXPECT_TRUE(lm.child(ip)) << ip;
  EXPECT_STREQ(lm.child("IP016").text().get(), "1000");
  // An indicator is marked with its own value, 1, not with the amount of -7 it was derived from.
  EXPECT_STREQ(lm.child("IP039").text().get(), "1");
  // Flags, the group codes and the amounts of the long run are written without marks.
  for (const char* ip : {"IP009", "IP033", "IP045", "IP092", "IP100", "IP102"}) EXPECT_FALSE(lm.child(ip)) << ip;
  // Each step of table 160 is declared without a mark, so its element must be missing altogether.
  EXPECT_FALSE(root.child("TAB160")) << "nothing of table 160 is marked";
  pugi::xml_node rs = root.child("TAB035");
  for (const char* ip : {"IP259", "IP266", "IP328", "IP329", "IP330", "IP331"}) EXPECT_TRUE(rs.child(ip)) << ip;
  // The last RS amount, read from 1270 and stored at 4846. The steps mark fields 328 to 331 after
  // the amounts are written, and the mark holds the stored figure.
  EXPECT_STREQ(rs.child("IP331").text().get(), "4846");
  for (const char* ip : {"IP267", "IP268", "IP269", "IP271"}) EXPECT_FALSE(rs.child(ip)) << ip;
}

// Every amount of the record holds its own position and every code names it, so that a figure landing
// in another field, or one not read at all, shows; the marks follow the order of the steps.
TEST_F(QuadroLmTest, EveryFigureOfTheRecordLandsInItsOwnField) {
  Record815 r = Input();
  // Right-aligns the position in ten characters: 228 becomes seven blanks and "228".
  auto amount = [](int position) {
    const std::string digits = std::to_string(position);
    return std::string(10 - digits.size(), ' ') + digits;
  };
  // One letter, three digits and two blanks fill the six characters of a code. A four-digit
  // position would make seven and spill into the next field.
  auto code = [](int position) { return "C" + std::to_string(position) + "  "; };  // positions of 3 digits
  struct Pair {
    int source, target;
  };
  // The targets mostly rise in steps, but 824 goes to 1322 between 804 at 1642 and 844 at 1690.
  // Deriving targets by arithmetic would therefore go wrong here.
  const Pair lm_amounts[] = {
      {1570, 84},   {228, 480},   {248, 496},   {268, 132},   {288, 148},   {308, 164},   {328, 180},   {348, 534},
      {386, 584},   {1290, 600},  {418, 660},   {1310, 676},  {450, 736},   {1330, 752},  {482, 812},   {1350, 828},
      {514, 888},   {1370, 904},  {546, 964},   {1390, 980},  {566, 1250},  {804, 1642},  {824, 1322},  {844, 1690},
      {864, 1722},  {884, 1754},  {904, 1786},  {924, 1818},  {944, 1850},  {964, 1882},  {984, 1914},  {1530, 1946},
      {1550, 1978}, {1670, 2010}, {1690, 2042}, {1710, 2074}, {1730, 2106}, {1750, 2138}, {1770, 2170}, {1004, 2202}};
  const Pair lm_codes[] = {{374, 556}, {406, 632}, {438, 708}, {470, 784}, {502, 860}, {534, 936}};
  const Pair second_amounts[] = {{604, 78},   {1410, 94},  {636, 154},  {1430, 170}, {668, 230},
                                 {1450, 246}, {700, 306},  {1470, 322}, {732, 382},  {1490, 398},
                                 {764, 458},  {1510, 474}, {784, 744}};
  const Pair second_codes[] = {{592, 50}, {624, 126}, {656, 202}, {688, 278}, {720, 354}, {752, 430}};
  const Pair rs_amounts[] = {{1030, 4000}, {1056, 4020}, {1082, 4040}, {1108, 4060}, {1130, 4078}, {1150, 4094},
                             {1170, 4114}, {1190, 4798}, {1210, 4814}, {1230, 4830}, {1270, 4846}};
  const Pair rs_integers[] = {{1024, 3996}, {1050, 4016}, {1076, 4036}, {1102, 4056}};
  for (const Pair& p : lm_amounts) r.Put(p.source, amount(p.source));
  for (const Pair& p : second_amounts) r.Put(p.source, amount(p.source));
  for (const Pair& p : rs_amounts) r.Put(p.source, amount(p.source));
  for (const Pair& p : lm_codes) r.Put(p.source, code(p.source));
  for (const Pair& p : second_codes) r.Put(p.source, code(p.source));
  // The field holds three digits, so the position is divided by ten: 1024, 1050, 1076 and 1102
  // give 102, 105, 107 and 110, still distinct.
  for (const Pair& p : rs_integers) r.Put(p.source, std::to_string(p.source / 10));
  // Sits just before the amount at 1270, so a step reading one field too early would store 1250 at
  // 4846 and fail.
  r.Put(1250, amount(1250));  // not read
  // The record sets no ticks. The tick-controlled amount at 480 is still expected, because the
  // return is new.
  Transfer(r);

  for (const Pair& p : lm_amounts) EXPECT_DOUBLE_EQ(Amount(kLmTable, p.target), p.source) << "058@" << p.target;
  for (const Pair& p : lm_codes) EXPECT_EQ(Text(kLmTable, p.target, 6), code(p.source)) << "058@" << p.target;
  for (const Pair& p : second_amounts)
    EXPECT_DOUBLE_EQ(Amount(kLmSecondTable, p.target), p.source) << "160@" << p.target;
  for (const Pair& p : second_codes) EXPECT_EQ(Text(kLmSecondTable, p.target, 6), code(p.source)) << "160@" << p.target;
  for (const Pair& p : rs_amounts) EXPECT_DOUBLE_EQ(Amount(kRsTable, p.target), p.source) << "035@" << p.target;
  for (const Pair& p : rs_integers)
    EXPECT_EQ(Stored(kRsTable).CampoInteger(p.target), p.source / 10) << "035@" << p.target;
  // Both source amounts are positions and so not zero, which makes both indicators 1.
  for (int position : {514, 1266}) EXPECT_EQ(Stored(kLmTable).CampoInteger(position), 1) << "058@" << position;
  EXPECT_EQ(Stored(kLmSecondTable).CampoInteger(760), 1);

  // The marks of each table in the order of the steps, each with the figure of its field.
  pugi::xml_document doc;
  pugi::xml_node root = Marks(doc);
  // Collects name and text in document order, so that comparing the result checks the sequence of
  // the marks too.
  auto marked = [](pugi::xml_node table) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (pugi::xml_node ip : table.children()) fields.emplace_back(ip.name(), ip.text().get());
    return fields;
  };
  // Fields 15 and 34 come first with empty text: the code and the description are blank in this
  // record, yet still marked. Fields 97 and 98 precede 47 because separate mark steps put them
  // there after the groups have been written.
  const std::vector<std::pair<std::string, std::string>> lm_marks = {
      {"IP015", ""},     {"IP034", ""},     {"IP016", "1570"}, {"IP036", "228"},  {"IP037", "248"},
      {"IP019", "268"},  {"IP020", "288"},  {"IP021", "308"},  {"IP022", "328"},  {"IP041", "348"},
      {"IP039", "1"},    {"IP097", "566"},  {"IP098", "1"},    {"IP047", "386"},  {"IP048", "1290"},
      {"IP052", "418"},  {"IP053", "1310"}, {"IP057", "450"},  {"IP058", "1330"}, {"IP062", "482"},
      {"IP063", "1350"}, {"IP067", "514"},  {"IP068", "1370"}, {"IP072", "546"},  {"IP073", "1390"}};
  EXPECT_EQ(marked(root.child("TAB058")), lm_marks);
  const std::vector<std::pair<std::string, std::string>> rs_marks = {
      {"IP259", "102"}, {"IP260", "1030"}, {"IP261", "105"},  {"IP262", "1056"}, {"IP263", "107"},  {"IP264", "1082"},
      {"IP265", "110"}, {"IP266", "1108"}, {"IP328", "1190"}, {"IP329", "1210"}, {"IP330", "1230"}, {"IP331", "1270"}};
  EXPECT_EQ(marked(root.child("TAB035")), rs_marks);
}

TEST_F(QuadroLmTest, ExistingSectionKeepsWhatOnlyANewOneTakes) {
  Transfer(Full());
  // The next export brings other flags, code and text, without the ticks that let them in.
  Record815 next = Full();
  // ALTRA replaces just the first five characters of the earlier text, which is why the check
  // below reads five. The blanked flags must not clear the stored ones, as flags go in with a new
  // section only.
  next.Put(76, " ").Put(80, " ").Put(368, " ").Put(586, " ").Put(86, "NEW999").Put(98, "ALTRA");
  next.Put(228, "       777").Put(248, "       555");
  const struct {
    std::string tick84, code, tick226;
    std::string code_stored;
    double amount480;
  } cases[] = {
      {" ", "NEW999", " ", "ABC123", 480},  // no ticks: code, text and 480 stay
      {"X", "      ", "X", "ABC123", 777},  // a tick without a code keeps the code
      {"x", "NEW999", " ", "NEW999", 777},  // tick and code: both taken (480 as the last run left it)
  };
  // The three cases build on each other. The amount at 480 becomes 777 in the second and is still
  // expected in the third, which has no tick at 226.
  for (const auto& c : cases) {
    // The tick at 84 lets the code and the text in together, and only when the code is not blank.
    // The tick at 226 works on its own and controls the amount at 480.
    next.Put(84, c.tick84).Put(86, c.code).Put(226, c.tick226);
    Transfer(next);
    SCOPED_TRACE("tick 84 '" + c.tick84 + "' code '" + c.code + "'");
    EXPECT_EQ(Text(kLmTable, 72, 6), c.code_stored);
    // The text follows the code: where the old code stays, so does the old text, even though the
    // record brings a new one.
    EXPECT_EQ(Text(kLmTable, 372, 5), c.code_stored == "NEW999" ? "ALTRA" : "ATTIV");
    EXPECT_DOUBLE_EQ(Amount(kLmTable, 480), c.amount480);
    EXPECT_DOUBLE_EQ(Amount(kLmTable, 496), 555) << "an amount without a tick is always taken";
    EXPECT_EQ(Text(kLmTable, 44, 1), "X");
    EXPECT_EQ(Text(kLmTable, 48, 1), "X");
    EXPECT_EQ(Text(kLmTable, 1220, 1), "X");
    EXPECT_EQ(Text(kLmSecondTable, 714, 1), "X");
  }
}

// The indicator depends on the numeric value, not on the characters: blanks and "0.00" give 0,
// while 0.5 gives 1 and so must not be cut to an integer first.
TEST_F(QuadroLmTest, IndicatorsFollowTheirAmounts) {
  const struct {
    std::string amount;
    int16_t indicator;
  } cases[] = {{"         0", 0}, {"          ", 0}, {"      0.00", 0}, {"       0.5", 1}, {"      -120", 1}};
  for (const auto& c : cases) {
    // Chaining on a temporary works here because it lives until the whole call has ended.
    Transfer(Input().Put(348, c.amount).Put(566, c.amount).Put(784, c.amount));
    EXPECT_EQ(Stored(kLmTable).CampoInteger(514), c.indicator) << "'" << c.amount << "'";
    EXPECT_EQ(Stored(kLmTable).CampoInteger(1266), c.indicator) << "'" << c.amount << "'";
    EXPECT_EQ(Stored(kLmSecondTable).CampoInteger(760), c.indicator) << "'" << c.amount << "'";
  }
}

TEST_F(QuadroLmTest, ARepeatedRecordWritesNothingButIsStamped) {
  Transfer(Full());
  // Forgets the three inserts of the first transfer, so an empty list means that the second wrote
  // nothing.
  s.archive.writes.clear();
  Transfer(Full());
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{});
  // The presence ticks and the two general positions follow a change in the tables, so a record
  // that changes nothing leaves them blank although the transfer is stamped.
  for (int position : {720, 698, 2030, 2104}) EXPECT_EQ(Control(position), " ") << position;
  EXPECT_EQ(Control(572, 8), "05032022");
}

TEST_F(QuadroLmTest, ForceDataKeepsTheFieldTheUserChangedSinceTheLastTransfer) {
  Transfer(Full());
  // The first transfer left 1000 in the mark of field 16. Storing 2500 makes record and mark
  // differ, as after a user's correction, and position 38 is the section's force-data tick.
  EditByHand(kLmTable, [](records::ClsRs& rs) {
    rs.SetCampoDouble(84, 0, false, 2500);
    rs.SetCampoString(38, 1, false, "X");
  });
  Record815 next = Full();
  // Changes one field the user edited and one left alone, so a single run shows both outcomes.
  next.Put(1570, "      3000").Put(248, "       555");
  Transfer(next);
  EXPECT_DOUBLE_EQ(Amount(kLmTable, 84), 2500) << "the user's value stays";
  EXPECT_DOUBLE_EQ(Amount(kLmTable, 496), 555) << "a field the user left takes the new value";
  pugi::xml_document doc;
  EXPECT_STREQ(Marks(doc).child("TAB058").child("IP016").text().get(), "3000") << "the mark holds what came";

  // Takes the tick away but leaves 2500 in place, so the next run shows that the protection comes
  // from the tick and not from the earlier edit.
  EditByHand(kLmTable, [](records::ClsRs& rs) { rs.SetCampoString(38, 1, false, " "); });
  Transfer(next);
  EXPECT_DOUBLE_EQ(Amount(kLmTable, 84), 3000) << "without the tick the transfer's value wins";
}

// Reuses the readers of the LM fixture. Its own Transfer hides the inherited one, so a call here
// takes flags and runs QUADRORX.
class QuadroRxTest : public QuadroLmTest {
 protected:
  // A "740-RX" record run on a control record whose RX flag is `before`.
  void Transfer(const std::string& flag, const std::string& before = " ") {
    std::string input(static_cast<size_t>(s.definitions.NRTABLEN(kRxInputTable)), ' ');
    // Offset 38 is position 76, where the section reads the flag.
    input.replace(38, 1, flag);
    ASSERT_TRUE(s.Run(kRxInputTable, input, [&](SectionContext& c) {
      // Set inside the run, before the transfer, so the test can tell a flag that was overwritten
      // from one that was blank to begin with.
      c.areas.Buffer(kControlTable).SetCampoString(78, 1, false, before);
      QUADRORX(c);
      return true;
    }));
  }
};

TEST_F(QuadroRxTest, TheFlagGoesToTheControlRecordOnly) {
  // The flag is assigned both ways: "1" is no tick and clears an X already there, just as a blank
  // does.
  const struct {
    std::string flag, before, after;
  } cases[] = {{"X", " ", "X"}, {"x", " ", "X"}, {"1", "X", " "}, {" ", "X", " "}};
  // Set once before the loop and checked after each run, so a transfer that changed the state
  // without restoring it would be caught.
  s.archive.buffer_state = 1;
  for (const auto& c : cases) {
    Transfer(c.flag, c.before);
    EXPECT_EQ(Control(78), c.after) << "'" << c.flag << "'";
    // No epilogue: no presence, no stamp.
    for (int position : {706, 2030, 2104}) EXPECT_EQ(Control(position), " ") << position;
    // QUADRORX is built without a presence position or a transfer stamp, so the time stays blank
    // even when the flag changes.
    EXPECT_EQ(Control(572, 8), std::string(8, ' '));
    EXPECT_EQ(s.archive.buffer_state, 1) << "the buffer state is given back";
    EXPECT_EQ(s.areas.GetLenBuffer(kRxTable), 0) << "area 012 cleared";
  }
  // The first record found no table 012 and inserted an empty one; nothing of it was changed since.
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{"I012"});
  EXPECT_EQ(Text(kRxTable, 42, 2), "  ");
}

TEST_F(QuadroRxTest, AReturnWithSectionRxKeepsItUntouched) {
  s.areas.ClearArea(kRxTable);
  s.archive.ReadTableRecord(kRxTable);
  // Gives the section content of its own, so the final check can show that a blank incoming flag
  // does not reach table 012.
  s.areas.Buffer(kRxTable).SetCampoString(42, 1, false, "X");
  s.areas.Buffer(kRxTable).SetCampoString(44, 1, false, "X");
  s.archive.WriteNewRecord(kRxTable);
  s.areas.ClearArea(kRxTable);
  // The insert made by the setup is dropped from the list, so an empty list speaks for the
  // transfer alone.
  s.archive.writes.clear();
  Transfer(" ", "X");
  EXPECT_EQ(Control(78), " ");
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{});
  EXPECT_EQ(Text(kRxTable, 42, 2), "XX");
}

}  // namespace
}  // namespace xfr::sections
