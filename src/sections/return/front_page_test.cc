/*
 * Exercises the front page by putting texts at buffer positions of a blank 801 record, running a
 * creation or an update on an in-memory archive, and comparing the stored bytes of 001 and 088
 * with expected values. An update needs a return to work on, so those tests create one first, keep
 * copies of both records and save the marks before applying a second master record. One group runs
 * on small hand-made cases; another drives a table of source and target fields over the
 * installation's definitions. Fixture state such as the clock, the user and the write log is
 * shared between the steps of a test.
 */
#include "sections/return/front_page.h"

#include <gtest/gtest.h>

#include "environment/text.h"
#include "records/binary_fields.h"
#include "support/return_fixture.h"

namespace xfr::sections {
namespace {

constexpr const char* kFolder = "\\STUDIO\\2022\\740-2022";

// A "740-ANA" record: blanks, with texts put at buffer positions (two units per character).
class Master {
 public:
  // 700 characters cover positions 0 to 1398. The highest position the tests put is 1378,
  // character 689, so a text placed further on needs a larger buffer.
  Master() : text_(700, ' ') {}
  // Halves the position to find the character, so 316 is character 158, and overwrites exactly as
  // many characters as the value has. Nothing is padded or cut: a value longer than its field runs
  // into the next one, and a shorter one leaves the tail of an earlier Put standing. Later calls
  // win where texts overlap.
  Master& Put(int position, std::string_view value) {
    text_.replace(static_cast<size_t>(position / 2), value.size(), value);
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A full master record of a new taxpayer.
Master NewTaxpayer() {
  Master m;
  m.Put(40, "01012021").Put(56, "31122021").Put(72, "x");
  m.Put(6, "  12345678901").Put(38, "M").Put(76, "ABCDEF").Put(100, "rossi").Put(148, "mario");
  m.Put(188, "M").Put(190, "01011980").Put(206, "H501").Put(214, "roma").Put(270, "RM");
  m.Put(274, "12345678901").Put(296, "2.5").Put(514, "A").Put(516, "B");
  // First address.
  m.Put(300, "01012020").Put(316, "L219").Put(324, "TORINO").Put(380, "TO").Put(384, "10100");
  // Splits into type "VIA", name "LUNGA" without its comma, and number "12", because the last word
  // holds a digit.
  m.Put(394, "VIA LUNGA, 12").Put(454, "PRESSO BIANCHI");
  // Block B.
  m.Put(518, "X").Put(520, "1").Put(522, "02022020").Put(538, "2").Put(540, "S").Put(542, "3");
  // Second address with region 5.
  m.Put(544, "03032020").Put(560, "F205").Put(568, "MILANO").Put(624, "MI").Put(628, "20100");
  // The digit here is not in the last word, so the address has no house number and the name
  // becomes "4 NOVEMBRE". The region "5" must arrive zero-padded as "05".
  m.Put(638, "PIAZZA 4 NOVEMBRE").Put(698, "SCALA B").Put(758, "5");
  // Block D, with its text in mixed case.
  m.Put(762, "X").Put(764, "2020").Put(772, "1234567890").Put(792, "123456789012").Put(816, "Ditta Rossi & C.");
  // Municipality block without code: the first address's municipality is taken on creation.
  m.Put(916, "X").Put(990, "0001");
  // Block F.
  m.Put(998, "X").Put(1000, "A944").Put(1008, "BOLOGNA").Put(1064, "BO").Put(1068, "0002");
  // Rows 16 to 25.
  m.Put(1076, "rep name").Put(1116, "rep surname").Put(1164, "7").Put(1170, "rep place").Put(1242, "rep code");
  // The three flags mix a lower-case x, an N and a capital X, to show that either x ticks the
  // target and another letter leaves it blank.
  m.Put(1284, "rep street").Put(1354, "x").Put(1356, "N").Put(1358, "X").Put(1366, "4");
  // Control flags and marked flags.
  m.Put(1360, "X").Put(1362, "X").Put(1364, "x").Put(1368, "Y").Put(1370, "12").Put(1376, "X");
  return m;
}

// Members are built in the order they are declared, and that order matters: marks_ takes its
// environment and areas from f_, and page_ keeps references to f_, marks_ and reference_.
class FrontPageTest : public ::testing::Test {
 protected:
  explicit FrontPageTest(bool installation = false) : f_(installation) {}
  void SetUp() override {
    // The source name reappears as the "from" attribute of each mark in the expected mark texts.
    marks_.SetMarkSource("CTB");
    // The settings record of new returns.
    f_.areas.SetCurrentTable(70);
    f_.areas.NewRecord(70);
    // Position 6 is the choice that decides whether creation ticks the five groups at 088 position
    // 2320, and position 1104 is the number carried to 088 position 6418.
    f_.areas.Buffer(70).SetCampoInteger(6, settings_choice_);
    f_.areas.Buffer(70).SetCampoInteger(1104, 2);
    // Creation has to find the settings in the archive, since the area is cleared right after the
    // record is stored.
    f_.archive.Store(70, f_.areas.GetRecord(70));
    f_.areas.ClearArea(70);
    // Raised here so that a test can see creation lower it again.
    f_.flags.ForceData = true;
  }

  // A new return: its root record inserted and locked by the driver, which leaves the area at its position.
  void CreateWith(const Master& master) {
    f_.areas.SetCurrentTable(1);
    f_.areas.NewRecord(1);
    f_.archive.Store(1, f_.areas.GetRecord(1));
    f_.areas.ClearArea(1);
    // Reading the record back gives area 1 a position in the archive. That is why creation updates
    // 001 ("U001") while it inserts the other tables ("I012" and so on).
    f_.archive.ReadTableRecord(1);
    f_.areas.LoadRecord(801, Fitted(master));
    f_.archive.buffer_state = 1;
    marks_.OpenMarks(true);
    page_.CreateFrontPage();
  }

  void UpdateWith(const Master& master) {
    f_.areas.LoadRecord(801, Fitted(master));
    f_.archive.buffer_state = 2;
    // Drops the entries left by the creation, so the log then holds the writes of the update
    // alone. Neither 001 nor 088 is loaded here: the update has to read both from the archive
    // itself.
    f_.archive.writes.clear();
    marks_.OpenMarks(true);
    page_.UpdateFrontPage();
  }

  // The master record at the length of table 801.
  std::string Fitted(const Master& master) const {
    // Fills the 700 characters up with blanks to the record length of the definitions in use,
    // which differ between the fixture's own and the installation's, or cuts them to it.
    std::string text = master.text();
    text.resize(static_cast<size_t>(f_.definitions.NRTABLEN(801)), ' ');
    return text;
  }
  // The stored record of a table of the return (key "0012" + table code for the section tables).
  std::string Stored(int16_t t) const {
    // Table 1 is keyed by "0012" alone and the others add three digits, so table 88 is found under
    // "0012088". A record that was never written comes back as an empty text.
    return f_.archive.Find(t, t == 1 ? "0012" : "0012" + ZeroPad(t, 3)).value_or("");
  }
  // Turns NUL characters into blanks, so a field that was never set compares equal to one set to
  // blanks; compare the raw text where that difference matters. On an empty record a position
  // above 0 makes substr throw, so a missing record fails the test loudly.
  static std::string At(const std::string& record, int position, int length) {
    std::string text = record.substr(static_cast<size_t>(position / 2), static_cast<size_t>(length));
    for (char& c : text) c = c == '\0' ? ' ' : c;
    return text;
  }
  // Integers take two bytes of the record, not digits, so they cannot be compared through At.
  static int16_t IntegerAt(const std::string& record, int position) {
    return records::DecodeInt16(record.substr(static_cast<size_t>(position / 2), 2));
  }

  testing::ReturnFixture f_;
  testing::MemoryReference reference_;
  // SetUp stores this value before a test body runs, so changing it inside a test has no effect;
  // such a test must store table 70 again.
  int16_t settings_choice_ = 0;
  Marks marks_{*f_.t.env, f_.settings, f_.flags, f_.areas, [] {
                 return std::optional<MarkFileEntry>(MarkFileEntry{"D:", kFolder, std::nullopt});
               }};
  // Counts the calls of the clock, to show how often a stamp reads it.
  int clock_reads_ = 0;
  // Single-digit day, month, hour, minute and second make a missing zero visible: the stamps must
  // read 05032022 and 090703.
  platform::LocalTime now_{2022, 3, 5, 9, 7, 3};
  // The clock callback reads now_ at the moment of the call, so a test can move the time between
  // the creation and the update.
  FrontPage page_{f_.areas, f_.archive, marks_, reference_, f_.flags, f_.user, [this] {
                    ++clock_reads_;
                    return now_;
                  }};
};

TEST_F(FrontPageTest, CreationWritesEveryTableOfANewReturnAndClearsTheirAreas) {
  CreateWith(NewTaxpayer());
  EXPECT_EQ(f_.archive.writes, (std::vector<std::string>{"U001", "I012", "I019", "I027", "I035", "I088", "I450"}));
  // Table 70 is read but not written, hence its absence from the log above, yet its area must be
  // released like the others.
  for (int16_t t : {1, 12, 19, 27, 35, 88, 450, 70}) {
    EXPECT_EQ(f_.areas.GetRecord(t), "") << t;
    EXPECT_FALSE(f_.areas.HasPosition(t)) << t;
    EXPECT_FALSE(f_.areas.Buffer(t).AreaUpd()) << t;
  }
  EXPECT_EQ(Stored(12).size(), 100u);  // inserted although none of its fields is set
  EXPECT_FALSE(f_.flags.ForceData);
}

// The length is that of the text compared, which may be shorter than the field or span several:
// 810 with length 2 checks the neighbouring one-character fields 810 and 812 together.
struct FieldCase {
  int16_t table;
  int position;
  int length;
  const char* value;
};

// What creation from NewTaxpayer() leaves in table 001.
const std::vector<FieldCase>& IdentityCases() {
  // Shared by the test on the fixture's definitions and the one on the installation's, so a value
  // added here must hold for both. Texts that cover a whole field carry its trailing blanks, which
  // also shows that nothing is left behind the value.
  static const std::vector<FieldCase> cases = {
      {1, 298, 1, "X"},         // simulation mark as X-flag
      {1, 266, 8, "20210101"},  // fiscal-year dates, stored year first as the full key needs them
      {1, 282, 8, "20211231"},
      {1, 322, 16, "12345678901     "},          // leading blanks removed
      {1, 376, 24, "ROSSI                   "},  // upper-cased
      {1, 464, 1, "M"},
      {1, 466, 8, "01011980"},
      {1, 490, 28, "ROMA                        "},
      {1, 354, 11, "12345678901"},
      {1, 810, 2, "AB"},
      {1, 770, 8, "01012020"},  // first address
      {1, 184, 4, "L219"},
      {1, 620, 10, "VIA       "},
      {1, 640, 30, "LUNGA                         "},
      {1, 700, 5, "12   "},
      {1, 710, 30, "PRESSO BIANCHI                "},
      {1, 788, 1, "1"},  // block B
      {1, 794, 8, "02022020"},
      {1, 316, 1, "3"},
      {1, 1908, 1, "Y"},
      {1, 1912, 3, "12 "},
      {1, 1048, 10, "PIAZZA    "},  // second address
      {1, 1068, 30, "4 NOVEMBRE                    "},
      {1, 1128, 5, "     "},
      {1, 1138, 30, "SCALA B                       "},
      {1, 1214, 2, "05"},  // its region by number
      {1, 1218, 40, "Veneto                                  "},
      {1, 842, 16, "Ditta Rossi & C."},  // block D keeps its case
      {1, 822, 10, "1234567890"},
      {1, 1298, 4, "L219"},  // municipality of the first address
      {1, 1306, 6, "TORINO"},
      {1, 1362, 2, "TO"},
      {1, 1374, 2, "01"},  // its region through the province
      {1, 1378, 8, "Piemonte"},
      {1, 1366, 4, "0001"},
      {1, 1458, 4, "A944"},  // block F
      {1, 1522, 2, "BO"},
      {1, 1538, 8, "REP NAME"},  // rows 16 to 25
      {1, 1698, 3, "007"},       // zero-padded
      {1, 1534, 2, "X "},        // X-flags: x, N
      {1, 1816, 1, "X"},
      {1, 1818, 1, "4"},
  };
  return cases;
}

TEST_F(FrontPageTest, CreationCarriesIdentityAddressesAndBlocks) {
  CreateWith(NewTaxpayer());
  const std::string root = Stored(1);
  for (const FieldCase& c : IdentityCases()) {
    EXPECT_EQ(At(root, c.position, c.length), c.value) << "001 position " << c.position;
  }
  EXPECT_EQ(IntegerAt(root, 966), 2);  // 2.5 rounded half to even
}

TEST_F(FrontPageTest, CreationSetsTheControlRecordOfANewReturn) {
  CreateWith(NewTaxpayer());
  const std::string control = Stored(88);
  // Both control flags are on because 1362 and 1364 are ticked under the flag at 1360. A text such
  // as "  X" covers three neighbouring characters, of which only the third may be ticked.
  for (const FieldCase& c : std::initializer_list<FieldCase>{
           {88, 4828, 1, "X"},
           {88, 5580, 1, "X"},  // control flags
           {88, 4684, 1, "X"},
           {88, 4686, 1, " "},  // marked flags: only 1376 ticked
           {88, 686, 1, "X"},
           {88, 706, 1, "X"},
           {88, 722, 1, "X"},
           {88, 2494, 1, "X"},
           {88, 2528, 1, "X"},
           {88, 2534, 1, "X"},
           {88, 2540, 1, "X"},
           {88, 4646, 1, "X"},
           {88, 5826, 1, "X"},
           {88, 5900, 1, "X"},
           {88, 2314, 3, "  X"},
           {88, 6402, 3, "  X"},
           {88, 2320, 15, "  X  X  X  X  X"},  // settings field 30 is not 1: five groups of three
           {88, 4804, 6, "202101"},
           {88, 4816, 6, "202206"},
           {88, 92, 8, "05032022"},
           {88, 108, 6, "090703"},
           {88, 120, 10, "ROSSI     "},
       }) {
    EXPECT_EQ(At(control, c.position, c.length), c.value) << "088 position " << c.position;
  }
  // Fields 449 to 473 and 476 to 527, every third, by field number (field i lies at position 2 * (i - 1)).
  for (int field = 440; field <= 530; ++field) {
    // The range starts nine fields before the first tick and ends three after the last, to catch a
    // loop that runs too far. Field 449 lies at position 896 and is ticked, 450 and 451 are blank,
    // 452 is ticked again, up to 527: 27 ticks in all.
    const bool ticked = (field >= 449 && field <= 527 && (field - 449) % 3 == 0);
    EXPECT_EQ(At(control, 2 * (field - 1), 1), ticked ? "X" : " ") << "field " << field;
  }
  EXPECT_EQ(IntegerAt(control, 6418), 2);  // from settings field 34
  // Only the ticked flag of the master record, 1376, gets a mark; the blank one at 1378 gets none.
  EXPECT_EQ(marks_.CurrentMarksText(), "<ROOT><TAB088><IP593 from=\"CTB\">X</IP593></TAB088></ROOT>");
  // The settings are read for the defaults and must not be written back.
  EXPECT_EQ(std::count(f_.archive.writes.begin(), f_.archive.writes.end(), "U070"), 0);
}

TEST_F(FrontPageTest, SettingsChoiceOneLeavesTheFiveGroupsAlone) {
  f_.areas.SetCurrentTable(70);
  f_.areas.ClearArea(70);
  f_.areas.NewRecord(70);
  f_.areas.Buffer(70).SetCampoInteger(6, 1);
  // Replaces the record stored by SetUp, whose choice was 0.
  f_.archive.Store(70, f_.areas.GetRecord(70));
  f_.areas.ClearArea(70);
  CreateWith(NewTaxpayer());
  // Compares the raw characters instead of using At: the groups must still hold the NULs of a new
  // record, so even blanks written there would fail.
  EXPECT_EQ(f_.archive.Find(88, "0012088").value().substr(2320 / 2, 15), std::string(15, '\0'));
}

TEST_F(FrontPageTest, CreationTakesAMunicipalityWithItsOwnCodeFromTheBlock) {
  Master m = NewTaxpayer();
  // With a code of its own the block no longer falls back on the first address, which would give
  // L219, TORINO and TO. The number "7" becomes "07".
  m.Put(918, "D969").Put(926, "GENOVA").Put(982, "GE").Put(986, "7");
  CreateWith(m);
  const std::string root = Stored(1);
  EXPECT_EQ(At(root, 1298, 4), "D969");
  EXPECT_EQ(At(root, 1306, 6), "GENOVA");
  EXPECT_EQ(At(root, 1362, 2), "GE");
  EXPECT_EQ(At(root, 1374, 2), "07");
  EXPECT_EQ(At(root, 1378, 7), "Liguria");
}

class RegionFromProvince : public FrontPageTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RegionFromProvince, WhenTheMasterRecordHasNoRegionNumber) {
  Master m = NewTaxpayer();
  // Overwrites the "5" of the second address, so the region has to come from its province, MI.
  m.Put(758, GetParam());
  CreateWith(m);
  const std::string root = Stored(1);
  EXPECT_EQ(At(root, 1214, 2), "03");  // MI is in Lombardia
  EXPECT_EQ(At(root, 1218, 9), "Lombardia");
}

// Zero, blanks, padded zeros and a negative number all count as no region number.
INSTANTIATE_TEST_SUITE_P(NoNumber, RegionFromProvince, ::testing::Values("0", "  ", "00", "-1"));

TEST_F(FrontPageTest, AnUnknownProvinceLeavesTheRegionEmpty) {
  Master m = NewTaxpayer();
  m.Put(758, "  ").Put(624, "ZZ");
  CreateWith(m);
  // The 42 characters are the region number (2) followed by its description (40).
  EXPECT_EQ(At(Stored(1), 1214, 42), std::string(42, ' '));
}

// An existing return, written by a creation from the taxpayer's first master record.
class FrontPageUpdateTest : public FrontPageTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the creation reads the settings record it stores.
    FrontPageTest::SetUp();
    CreateWith(NewTaxpayer());
    root_before_ = Stored(1);
    control_before_ = Stored(88);
    // Saved so that the update, which opens the marks again, starts from the mark set by the
    // creation.
    marks_.SaveMarks();
  }
  // A record with every block unflagged and other identity data.
  static Master Unflagged() {
    Master m;
    // An address block has no flag of its own: its date decides, and both "00000000" and a single
    // "0" mean that the address is not applied. The new fiscal code and surname must not reach an
    // existing return.
    m.Put(6, "99999999999").Put(100, "VERDI").Put(300, "00000000").Put(544, "0");
    m.Put(40, "01022021").Put(56, "30112021");  // the return has its dates already
    // Data of blocks that are not flagged, there to show up in the stored record if an update
    // applied them anyway.
    m.Put(394, "VIA NUOVA 1").Put(918, "XXXX").Put(1000, "ZZZZ");
    return m;
  }
  std::string root_before_, control_before_;
};

TEST_F(FrontPageUpdateTest, UnflaggedBlocksChangeNothingButTheStamp) {
  now_ = platform::LocalTime{2023, 1, 2, 3, 4, 5};
  UpdateWith(Unflagged());
  EXPECT_EQ(f_.archive.writes, (std::vector<std::string>{"U001", "U088"}));
  EXPECT_EQ(Stored(1), root_before_);  // identity untouched, the dates were there already
  std::string expected = control_before_;
  // Position 92 is character 46; the 14 characters are the date followed by the time. The alias
  // behind them stays, as the user is the same. Comparing the whole record also shows that the
  // blank at 1376 does not remove the marked flag ticked by the creation.
  expected.replace(92 / 2, 14, "02012023030405");
  EXPECT_EQ(Stored(88), expected);
  EXPECT_EQ(f_.areas.GetRecord(1), "");
  EXPECT_EQ(f_.areas.GetRecord(88), "");
}

TEST_F(FrontPageUpdateTest, EmptyFiscalYearDatesAreFilledOnUpdate) {
  f_.areas.SetCurrentTable(1);
  f_.archive.ReadTableRecord(1);
  // Blanks both dates in one go: 266 and 282 are eight characters each and adjoin.
  f_.areas.Buffer(1).SetCampoString(266, 16, false, "");
  f_.archive.WriteExistingRecord(1);
  f_.areas.ClearArea(1);
  Master m = Unflagged();
  m.Put(40, "01022021").Put(56, "30112021");
  UpdateWith(m);
  // The master record holds the day first, so 01022021 is stored as 20210201 and 30112021 as
  // 20211130.
  EXPECT_EQ(At(Stored(1), 266, 16), "2021020120211130");  // stored year first
}

TEST_F(FrontPageUpdateTest, FlaggedBlocksAreApplied) {
  Master m = Unflagged();
  // The date alone makes the update take the address. The street is the "VIA NUOVA 1" already in
  // the unflagged record, which gives "NUOVA" and "1".
  m.Put(300, "05052021").Put(316, "F205").Put(324, "MILANO").Put(380, "MI");  // first address
  m.Put(518, "x").Put(542, "1").Put(540, "N");                                // block B
  m.Put(762, "X").Put(816, "Nuova Ditta");                                    // block D
  m.Put(916, "X").Put(918, "    ");                                           // blank municipality block
  // The flag at 1360 applies the two control flags as they are, and since 1362 and 1364 are blank
  // both ticks of the creation are taken off.
  m.Put(1360, "X");                                                           // control flags, both off
  m.Put(1378, "X");                                                           // second marked flag
  UpdateWith(m);
  const std::string root = Stored(1);
  EXPECT_EQ(At(root, 770, 8), "05052021");
  EXPECT_EQ(At(root, 184, 4), "F205");
  EXPECT_EQ(At(root, 640, 5), "NUOVA");
  EXPECT_EQ(At(root, 700, 5), "1    ");
  EXPECT_EQ(At(root, 316, 1), "1");
  EXPECT_EQ(At(root, 792, 1), "N");
  EXPECT_EQ(At(root, 842, 11), "Nuova Ditta");
  // On update the municipality block is taken as it is, blank included; its region then follows the
  // (blank) province.
  EXPECT_EQ(At(root, 1298, 4), "    ");
  EXPECT_EQ(At(root, 1362, 2), "  ");
  EXPECT_EQ(At(root, 1374, 42), std::string(42, ' '));
  // Unflagged blocks stay: second address, block F, identity.
  EXPECT_EQ(At(root, 1048, 10), "PIAZZA    ");
  EXPECT_EQ(At(root, 1458, 4), "A944");
  EXPECT_EQ(At(root, 322, 11), "12345678901");
  const std::string control = Stored(88);
  EXPECT_EQ(At(control, 4828, 1), " ");
  EXPECT_EQ(At(control, 5580, 1), " ");
  // Reads 4684 and 4686 together. Unlike the control flags, a marked flag is not cleared by a
  // blank: 1376 is blank in this record and its tick remains.
  EXPECT_EQ(At(control, 4684, 2), "XX");  // the first marked flag stays from the creation
  EXPECT_EQ(marks_.CurrentMarksText(),
            "<ROOT><TAB088><IP593 from=\"CTB\">X</IP593><IP594 from=\"CTB\">X</IP594></TAB088></ROOT>");
}

TEST_F(FrontPageTest, StampControlRecordReadsTheAliasOfTheCurrentUser) {
  f_.areas.NewRecord(88);
  // Changing the user after page_ was built works because the page keeps a reference to it.
  f_.user.Alias = "A.BIANCHI-LONG";
  page_.StampControlRecord();
  // The 28 characters are date, time, the alias cut to 10 and four more, which must stay blank:
  // the rest of the alias, "LONG", may not run on into them.
  EXPECT_EQ(f_.areas.Buffer(88).CampoString(92, 28, false), "05032022090703A.BIANCHI-    ");
  // One reading serves both stamps; with two, a call around midnight could join the old date to
  // the new time.
  EXPECT_EQ(clock_reads_, 1);
}

// The same creation on the installation's own definitions, coded-field lists included.
class FrontPageOnInstallationTest : public FrontPageTest {
 protected:
  FrontPageOnInstallationTest() : FrontPageTest(true) {}
};

TEST_F(FrontPageOnInstallationTest, CreationFillsTheInstallationTables) {
  CreateWith(NewTaxpayer());
  EXPECT_EQ(f_.archive.writes, (std::vector<std::string>{"U001", "I012", "I019", "I027", "I035", "I088", "I450"}));
  const std::string root = Stored(1);
  ASSERT_EQ(root.size(), static_cast<size_t>(f_.definitions.NRTABLEN(1)));
  for (const FieldCase& c : IdentityCases()) {
    EXPECT_EQ(At(root, c.position, c.length), c.value) << "001 position " << c.position;
  }
  EXPECT_EQ(IntegerAt(root, 966), 2);
  const std::string control = Stored(88);
  ASSERT_EQ(control.size(), static_cast<size_t>(f_.definitions.NRTABLEN(88)));
  for (int field = 449; field <= 527; field += 3) {
    // Takes the position from the definitions instead of computing it from the field number, and
    // checks that the character after each ticked field is blank.
    const records::FieldDescriptor d = f_.definitions.GetFieldDescriptor(88, field);
    EXPECT_EQ(At(control, d.Position, 1), "X") << "field " << field;
    EXPECT_EQ(At(control, d.Position + 2, 1), " ") << "after field " << field;
  }
  EXPECT_EQ(At(control, 4684, 1), "X");
  EXPECT_EQ(IntegerAt(control, 6418), 2);
  EXPECT_EQ(At(control, 92, 14), "05032022090703");
  // A message box raised during the creation would fail the test and print its text.
  EXPECT_EQ(f_.t.env->box().count(), 0) << f_.t.env->box().last_text();
}

// The blocks of the master record; kIdentity is carried by a creation only.
enum class Block { kIdentity, kFirstAddress, kB, kSecondAddress, kD, kMunicipality, kF, kControlFlags };

// One field of the master record and where it lands: its value in a first record (which creates the
// return) and in a second one (which updates it), and what each leaves in the target.
struct Carried {
  Block block;
  // Position in the 801 record. Rows that share a source, such as the three targets of the street
  // at 394, must carry the same first and second values, because each row puts its value again and
  // the last one stands.
  int source;
  std::string_view first, second;
  int16_t table;
  int target;
  int length;
  // Written without trailing blanks, which Padded adds; an empty text therefore expects a blank
  // field.
  std::string_view first_stored, second_stored;
};

const std::vector<Carried>& CarriedFields() {
  using B = Block;
  // Second values differ from the first so that an applied field visibly changes and a wrongly
  // applied one is caught. "CORSO ITALIA 7B" gives CORSO, ITALIA and 7B, as a last word counts as
  // a number once it holds a digit.
  static const std::vector<Carried> rows = {
      {B::kIdentity, 72, "x", "N", 1, 298, 1, "X", ""},
      {B::kIdentity, 6, "  RSSMRA80A01H50", "VRDLGU70B02F205Z", 1, 322, 16, "RSSMRA80A01H50", "VRDLGU70B02F205Z"},
      {B::kIdentity, 38, "U", "Z", 1, 146, 1, "U", "Z"},
      {B::kIdentity, 76, "AN0076ABCDEF", "BN0076UVWXYZ", 1, 198, 12, "AN0076ABCDEF", "BN0076UVWXYZ"},
      {B::kIdentity, 100, "Rossi", "Verdi", 1, 376, 24, "ROSSI", "VERDI"},
      {B::kIdentity, 148, "Mario", "Luigi", 1, 424, 20, "MARIO", "LUIGI"},
      {B::kIdentity, 188, "F", "M", 1, 464, 1, "F", "M"},
      {B::kIdentity, 190, "01011980", "02021970", 1, 466, 8, "01011980", "02021970"},
      {B::kIdentity, 206, "H501", "F205", 1, 482, 4, "H501", "F205"},
      {B::kIdentity, 214, "Roma", "Milano", 1, 490, 28, "ROMA", "MILANO"},
      {B::kIdentity, 270, "RM", "MI", 1, 546, 2, "RM", "MI"},
      {B::kIdentity, 274, "12345678901", "10987654321", 1, 354, 11, "12345678901", "10987654321"},
      {B::kIdentity, 514, "A", "C", 1, 810, 1, "A", "C"},
      {B::kIdentity, 516, "B", "D", 1, 812, 1, "B", "D"},
      {B::kIdentity, 1076, "Rep Name", "Other Name", 1, 1538, 20, "REP NAME", "OTHER NAME"},
      {B::kIdentity, 1116, "Rep Surname", "Other Surname", 1, 1650, 24, "REP SURNAME", "OTHER SURNAME"},
      {B::kIdentity, 1164, "42", "9", 1, 1698, 3, "042", "009"},
      {B::kIdentity, 1242, "REPCODE21", "OTHERCODE", 1, 1704, 21, "REPCODE21", "OTHERCODE"},
      {B::kIdentity, 1284, "Rep Street 1", "Other Street 2", 1, 1746, 35, "REP STREET 1", "OTHER STREET 2"},
      {B::kIdentity, 1170, "Rep Place", "Other Place", 1, 1578, 36, "REP PLACE", "OTHER PLACE"},
      {B::kIdentity, 1354, "x", " ", 1, 1534, 1, "X", ""},
      {B::kIdentity, 1356, "X", " ", 1, 1536, 1, "X", ""},
      {B::kIdentity, 1358, "x", " ", 1, 1816, 1, "X", ""},
      {B::kIdentity, 1366, "7", "3", 1, 1818, 1, "7", "3"},

      {B::kFirstAddress, 300, "01012020", "05052021", 1, 770, 8, "01012020", "05052021"},
      {B::kFirstAddress, 316, "L219", "G273", 1, 184, 4, "L219", "G273"},
      {B::kFirstAddress, 324, "Torino", "Palermo", 1, 550, 28, "TORINO", "PALERMO"},
      {B::kFirstAddress, 380, "TO", "PA", 1, 606, 2, "TO", "PA"},
      {B::kFirstAddress, 384, "10100", "90100", 1, 610, 5, "10100", "90100"},
      {B::kFirstAddress, 394, "VIA LUNGA, 12", "CORSO ITALIA 7B", 1, 620, 10, "VIA", "CORSO"},
      {B::kFirstAddress, 394, "VIA LUNGA, 12", "CORSO ITALIA 7B", 1, 640, 30, "LUNGA", "ITALIA"},
      {B::kFirstAddress, 394, "VIA LUNGA, 12", "CORSO ITALIA 7B", 1, 700, 5, "12", "7B"},
      {B::kFirstAddress, 454, "Presso Bianchi", "Scala C", 1, 710, 30, "PRESSO BIANCHI", "SCALA C"},

      {B::kB, 522, "02022020", "06062021", 1, 794, 8, "02022020", "06062021"},
      {B::kB, 520, "4", "7", 1, 788, 1, "4", "7"},
      {B::kB, 538, "5", "8", 1, 790, 1, "5", "8"},
      {B::kB, 540, "S", "N", 1, 792, 1, "S", "N"},
      {B::kB, 542, "6", "9", 1, 316, 1, "6", "9"},
      {B::kB, 1368, "Y", "Q", 1, 1908, 1, "Y", "Q"},
      {B::kB, 1370, "123", "456", 1, 1912, 3, "123", "456"},

      {B::kSecondAddress, 544, "03032020", "07072021", 1, 1198, 8, "03032020", "07072021"},
      {B::kSecondAddress, 560, "F205", "A662", 1, 970, 4, "F205", "A662"},
      {B::kSecondAddress, 568, "Milano", "Bari", 1, 978, 28, "MILANO", "BARI"},
      {B::kSecondAddress, 624, "MI", "BA", 1, 1034, 2, "MI", "BA"},
      {B::kSecondAddress, 628, "20100", "70100", 1, 1038, 5, "20100", "70100"},
      {B::kSecondAddress, 638, "PIAZZA 4 NOVEMBRE", "VIALE ROMA, 3", 1, 1048, 10, "PIAZZA", "VIALE"},
      {B::kSecondAddress, 638, "PIAZZA 4 NOVEMBRE", "VIALE ROMA, 3", 1, 1068, 30, "4 NOVEMBRE", "ROMA"},
      {B::kSecondAddress, 638, "PIAZZA 4 NOVEMBRE", "VIALE ROMA, 3", 1, 1128, 5, "", "3"},
      {B::kSecondAddress, 698, "Scala B", "Interno 4", 1, 1138, 30, "SCALA B", "INTERNO 4"},
      // The region by its number (the province would give Lombardia, then Puglia).
      {B::kSecondAddress, 758, "5", "1", 1, 1214, 2, "05", "01"},
      {B::kSecondAddress, 758, "5", "1", 1, 1218, 40, "Veneto", "Piemonte"},

      {B::kD, 764, "2020", "2019", 1, 814, 4, "2020", "2019"},
      {B::kD, 772, "1234567890", "9876543210", 1, 822, 10, "1234567890", "9876543210"},
      {B::kD, 792, "123456789012", "210987654321", 1, 942, 12, "123456789012", "210987654321"},
      {B::kD, 816, "Ditta Rossi & C.", "Nuova Ditta s.r.l.", 1, 842, 50, "Ditta Rossi & C.", "Nuova Ditta s.r.l."},

      {B::kMunicipality, 918, "D969", "A944", 1, 1298, 4, "D969", "A944"},
      {B::kMunicipality, 926, "Genova", "Bologna", 1, 1306, 28, "GENOVA", "BOLOGNA"},
      {B::kMunicipality, 982, "GE", "BO", 1, 1362, 2, "GE", "BO"},
      // The first region by its number, the second (no number) through the province just written.
      {B::kMunicipality, 986, "7", " ", 1, 1374, 2, "07", "08"},
      {B::kMunicipality, 986, "7", " ", 1, 1378, 40, "Liguria", "Emilia-Romagna"},
      {B::kMunicipality, 990, "0001", "0002", 1, 1366, 4, "0001", "0002"},

      {B::kF, 1000, "A944", "H501", 1, 1458, 4, "A944", "H501"},
      {B::kF, 1008, "Bologna", "Roma", 1, 1466, 28, "BOLOGNA", "ROMA"},
      {B::kF, 1064, "BO", "RM", 1, 1522, 2, "BO", "RM"},
      {B::kF, 1068, "0003", "0004", 1, 1526, 4, "0003", "0004"},

      {B::kControlFlags, 1362, "x", " ", 88, 4828, 1, "X", ""},
      {B::kControlFlags, 1364, "X", " ", 88, 5580, 1, "X", ""},
  };
  return rows;
}

// The coded integer at 001 position 966 from 801 position 296 (2).
constexpr std::string_view kCodedFirst = "13", kCodedSecond = "21";

// Blanks, not NULs, fill the field, so expected records built with it demand that the update
// writes blanks too. A text longer than the field is cut.
std::string Padded(std::string_view text, int length) {
  std::string padded(text);
  padded.resize(static_cast<size_t>(length), ' ');
  return padded;
}

// Every field of the master record on the installation's definitions: created from a first record, then
// updated by a second one that flags one block.
class FrontPageFieldsTest : public FrontPageTest, public ::testing::WithParamInterface<Block> {
 protected:
  FrontPageFieldsTest() : FrontPageTest(true) {}

  static Master First() {
    Master m;
    for (const Carried& c : CarriedFields()) m.Put(c.source, c.first);
    m.Put(296, kCodedFirst).Put(40, "01012021").Put(56, "31122021").Put(1376, "X");
    m.Put(518, "X").Put(762, "X").Put(916, "X").Put(998, "X").Put(1360, "X");
    return m;
  }
  // Flags only `applied` (kIdentity: none); the dates of the addresses not applied are 0.
  static Master Second(Block applied) {
    Master m;
    // Puts the new values of all blocks, not just the applied one, so that anything carried over
    // by mistake changes the stored record.
    for (const Carried& c : CarriedFields()) m.Put(c.source, c.second);
    m.Put(296, kCodedSecond).Put(40, "01022021").Put(56, "30112021");
    // Must follow the loop, which has just put the real dates; zeroing one switches its address
    // off.
    if (applied != Block::kFirstAddress) m.Put(300, "00000000");
    if (applied != Block::kSecondAddress) m.Put(544, "00000000");
    // The flags are lower-case here and capital in the first record, so both spellings are
    // covered.
    m.Put(518, applied == Block::kB ? "x" : " ").Put(762, applied == Block::kD ? "x" : " ");
    m.Put(916, applied == Block::kMunicipality ? "x" : " ").Put(998, applied == Block::kF ? "x" : " ");
    m.Put(1360, applied == Block::kControlFlags ? "x" : " ");
    return m;
  }
};

// A plain TEST_F on a parameterised fixture: it runs once and must not call GetParam, which has a
// value only in a TEST_P.
TEST_F(FrontPageFieldsTest, CreationCarriesEveryFieldToItsTarget) {
  CreateWith(First());
  const std::string root = Stored(1), control = Stored(88);
  for (const Carried& c : CarriedFields()) {
    // A row whose table is not 1 is looked up in 088, so a target in a third table needs its own
    // record here.
    EXPECT_EQ(At(c.table == 1 ? root : control, c.target, c.length), Padded(c.first_stored, c.length))
        << "801 position " << c.source << " to " << c.table << " position " << c.target;
  }
  EXPECT_EQ(IntegerAt(root, 966), 13);
  EXPECT_EQ(At(root, 266, 8), "20210101");
  EXPECT_EQ(At(root, 282, 8), "20211231");
  EXPECT_EQ(f_.t.env->box().count(), 0) << f_.t.env->box().last_text();
}

TEST_P(FrontPageFieldsTest, AnUpdateChangesOnlyTheFlaggedBlock) {
  const Block applied = GetParam();
  CreateWith(First());
  marks_.SaveMarks();
  // These copies become the expected records: the loop below edits in only what the applied block
  // should change.
  std::string root = Stored(1), control = Stored(88);
  now_ = platform::LocalTime{2023, 1, 2, 3, 4, 5};
  UpdateWith(Second(applied));
  // What the block's fields should now hold; everything else, identity and dates included, stays.
  for (const Carried& c : CarriedFields()) {
    // For kIdentity nothing is edited, since an update leaves the identity alone; that run expects
    // the stamp as the only difference.
    if (c.block != applied || applied == Block::kIdentity) continue;
    (c.table == 1 ? root : control)
        .replace(static_cast<size_t>(c.target / 2), static_cast<size_t>(c.length), Padded(c.second_stored, c.length));
  }
  control.replace(92 / 2, 14, "02012023030405");
  const std::string root_after = Stored(1), control_after = Stored(88);
  for (const Carried& c : CarriedFields()) {
    const std::string& expected = c.table == 1 ? root : control;
    // Goes field by field first, so that a failure names the source and target; the whole-record
    // comparisons after it catch changes outside the listed fields.
    EXPECT_EQ(At(c.table == 1 ? root_after : control_after, c.target, c.length), At(expected, c.target, c.length))
        << "801 position " << c.source << " to " << c.table << " position " << c.target;
  }
  EXPECT_EQ(root_after, root);
  EXPECT_EQ(control_after, control);
  // The second record holds 21 at position 296, and the value from the creation must survive.
  EXPECT_EQ(IntegerAt(root_after, 966), 13);
}

std::string BlockName(const ::testing::TestParamInfo<Block>& info) {
  static const char* const names[] = {"None", "FirstAddress", "B", "SecondAddress",
                                      "D",    "Municipality", "F", "ControlFlags"};
  // Indexed by the enum's value, so the names must keep the order of Block and a new block needs a
  // name, or the read goes past the array. kIdentity is called "None" because that run flags no
  // block. GoogleTest requires the names to be unique and without blanks or punctuation.
  return names[static_cast<int>(info.param)];
}

// The blocks are listed by hand: one added to the enum is not tested by an update until it is
// added here.
INSTANTIATE_TEST_SUITE_P(EachBlock, FrontPageFieldsTest,
                         ::testing::Values(Block::kIdentity, Block::kFirstAddress, Block::kB, Block::kSecondAddress,
                                           Block::kD, Block::kMunicipality, Block::kF, Block::kControlFlags),
                         BlockName);

}  // namespace
}  // namespace xfr::sections
