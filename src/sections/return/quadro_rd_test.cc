// Section RD on the installation's definitions, with the real marks: "740-D" records built by hand at
// their positions, tables 110 and 035 read back by position and the mark file read back.

#include "sections/return/quadro_rd.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "records/record_buffer.h"
#include "sections/business/quadro_re.h"
#include "support/installed_sections.h"

namespace xfr::sections {
namespace {

// The archive, areas and mark file live in the member s, so a second Transfer within one test
// meets what the first one stored. GoogleTest builds a new fixture for each test, so nothing
// passes from one test to the next.
class QuadroRdTest : public ::testing::Test {
 protected:
  std::string Input() { return std::string(static_cast<size_t>(s.definitions.NRTABLEN(kRdInputTable)), ' '); }
  // Positions count two per character, so position 76 is index 38 of the string. As many
  // characters are replaced as the value has, which keeps the record's length; a shorter value
  // therefore leaves the tail of an earlier one in place.
  static void Put(std::string& r, int position, const std::string& value) {
    r.replace(static_cast<size_t>(position / 2), value.size(), value);
  }
  // Each amount is the number of its own target position, so a value landing in the wrong field
  // shows up at once. The one for 2350 is negative to cover the sign. The tick at 76 stays blank,
  // which is enough for a new section.
  std::string Full() {
    std::string r = Input();
    Put(r, 76, " ");
    Put(r, 78, "TERRENI IN AFFITTO");
    Put(r, 170, "011100");
    Put(r, 182, "00004321");
    Put(r, 198, "X");
    Put(r, 200, "x");
    Put(r, 202, "      2270");
    Put(r, 222, "      2286");
    Put(r, 242, "      2302");
    Put(r, 344, "      2318");
    Put(r, 262, "      2334");
    Put(r, 324, "     -2350");
    Put(r, 282, "X");
    Put(r, 284, "      4078");
    Put(r, 304, "      4094");
    return r;
  }
  void Transfer(const std::string& r) {
    // A failed ASSERT here returns from this helper only; the calling test goes on and its own
    // checks then run on whatever was stored.
    ASSERT_TRUE(s.Run(kRdInputTable, r, [](SectionContext& c) {
      QUADROD(c);
      return true;
    }));
  }
  double Amount(int16_t t, int position) { return s.Stored(t).CampoDouble(position, 0, false); }
  std::string Text(int16_t t, int position, int length = 1) { return s.Stored(t).CampoString(position, length); }
  // The caller owns the document because the returned node only points into it and must not
  // outlive it.
  pugi::xml_node Marks(pugi::xml_document& doc, const char* table) {
    EXPECT_TRUE(doc.load_file(s.MarkFile().c_str()));
    return doc.child("ROOT").child(table);
  }
  std::string Control(int position, int length = 1) { return s.Control(position, length); }

  testing::InstalledSections s;
};

TEST_F(QuadroRdTest, NewReturnTakesSectionRdAndItsRsGroup) {
  Transfer(Full());
  EXPECT_EQ(Text(kRdTable, 2016, 18), "TERRENI IN AFFITTO");
  EXPECT_EQ(Text(kRdTable, 2004, 6), "011100");
  EXPECT_EQ(Text(kRdTable, 2108, 8), "00004321");
  EXPECT_EQ(Text(kRdTable, 50), "X");
  EXPECT_EQ(Text(kRdTable, 48), "X");
  const std::pair<int, double> amounts[] = {{2270, 2270}, {2286, 2286}, {2302, 2302},
                                            {2318, 2318}, {2334, 2334}, {2350, -2350}};
  for (const auto& [position, value] : amounts) EXPECT_DOUBLE_EQ(Amount(kRdTable, position), value) << position;
  EXPECT_EQ(Text(kRsTable, 4076), "X");
  EXPECT_DOUBLE_EQ(Amount(kRsTable, 4078), 4078);
  EXPECT_DOUBLE_EQ(Amount(kRsTable, 4094), 4094);
  for (int position : {672, 698, 2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
  EXPECT_EQ(Control(2374, 3), "X  ");
  EXPECT_EQ(Control(572, 8), "05032022");
  // The order matters as well as the content: table 110 is inserted before table 035, as the
  // section lists them.
  EXPECT_EQ(s.archive.writes, (std::vector<std::string>{"I110", "I035"}));
}

TEST_F(QuadroRdTest, MarksNameTheImportedFieldsOnly) {
  Transfer(Full());
  pugi::xml_document doc;
  pugi::xml_node rd = Marks(doc, "TAB110");
  for (const char* ip : {"IP010", "IP011", "IP134", "IP135", "IP136", "IP147", "IP150", "IP152"})
    EXPECT_TRUE(rd.child(ip)) << ip;
  EXPECT_STREQ(rd.child("IP134").text().get(), "011100");
  EXPECT_STREQ(rd.child("IP150").text().get(), "2318");
  EXPECT_STREQ(rd.child("IP152").text().get(), "-2350");
  pugi::xml_node rs = Marks(doc, "TAB035");
  EXPECT_STREQ(rs.child("IP268").text().get(), "4078");
  EXPECT_STREQ(rs.child("IP269").text().get(), "4094");
  EXPECT_FALSE(rs.child("IP267")) << "the RS flag is written unmarked";
}

// An existing section RD keeps its flags, and its code and text unless the tick brings a code.
TEST_F(QuadroRdTest, ExistingSectionTakesCodeAndTextOnlyWithTickAndCode) {
  // This transfer creates the section with code 011100. The cases then run in order on the same
  // stored record, so the one that changes the code has to come last: after it, the first two
  // would no longer find 011100.
  Transfer(Full());
  std::string next = Full();
  // Padded to 20 characters so that it covers all 18 of the text put there by Full(); a bare ORTI
  // would leave the rest of the old text behind it.
  Put(next, 78, "ORTI                ");
  Put(next, 198, " ");
  Put(next, 200, " ");
  Put(next, 182, "00000007");
  const struct {
    std::string tick, code, code_stored;
  } cases[] = {
      {" ", "022200", "011100"},  // no tick
      {"X", "      ", "011100"},  // a tick without a code
      {"x", "022200", "022200"},  // tick and code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("tick '" + c.tick + "' code '" + c.code + "'");
    Put(next, 76, c.tick);
    Put(next, 170, c.code);
    Transfer(next);
    EXPECT_EQ(Text(kRdTable, 2004, 6), c.code_stored);
    EXPECT_EQ(Text(kRdTable, 2016, 4), c.code_stored == "022200" ? "ORTI" : "TERR");
    // The incoming flags are blank in all three cases, so XX can only be what the first transfer
    // stored.
    EXPECT_EQ(Text(kRdTable, 50) + Text(kRdTable, 48), "XX") << "the flags of a new section only";
    EXPECT_EQ(Text(kRdTable, 2108, 8), "00000007") << "always taken";
  }
}

// Table 035 is shared with RE, RF, RG and LM: RD changes its own three fields and leaves the rest.
TEST_F(QuadroRdTest, AnExistingRsRecordKeepsTheFiguresOfOtherSections) {
  // The area is cleared so that the read goes to the archive; 1 means that no record was there and
  // an empty one with the return's key was prepared.
  s.areas.ClearArea(kRsTable);
  ASSERT_EQ(s.archive.ReadTableRecord(kRsTable), 1);
  s.areas.Buffer(kRsTable).SetCampoInteger(3996, 101);
  s.areas.Buffer(kRsTable).SetCampoDouble(4000, 0, false, 900);
  s.areas.Buffer(kRsTable).SetCampoDouble(4078, 0, false, 1);
  s.archive.WriteNewRecord(kRsTable);
  // Cleared again so that the transfer has to read the stored record back, and the list of writes
  // is emptied so that this preparatory insert is not counted below.
  s.areas.ClearArea(kRsTable);
  s.archive.writes.clear();

  std::string r = Full();
  Put(r, 282, " ");
  Transfer(r);
  EXPECT_EQ(s.Stored(kRsTable).CampoInteger(3996), 101);
  EXPECT_DOUBLE_EQ(Amount(kRsTable, 4000), 900);
  EXPECT_DOUBLE_EQ(Amount(kRsTable, 4078), 4078);
  EXPECT_EQ(Text(kRsTable, 4076), " ");
  EXPECT_EQ(s.archive.writes, (std::vector<std::string>{"I110", "U035"}));
}

TEST_F(QuadroRdTest, ForceDataKeepsTheAmountTheUserChanged) {
  Transfer(Full());
  // The amount is changed from 2270 to 111 and the table's force-data tick at 38 is set. The next
  // record brings 5000 and 6000: the edited field keeps 111, while the untouched 2286 becomes
  // 6000.
  s.EditByHand(kRdTable, [](records::ClsRs& rs) {
    rs.SetCampoDouble(2270, 0, false, 111);
    rs.SetCampoString(38, 1, false, "X");
  });

  std::string next = Full();
  Put(next, 202, "      5000");
  Put(next, 222, "      6000");
  Transfer(next);
  EXPECT_DOUBLE_EQ(Amount(kRdTable, 2270), 111) << "the user's value stays";
  EXPECT_DOUBLE_EQ(Amount(kRdTable, 2286), 6000) << "a field the user left takes the new value";
}

TEST_F(QuadroRdTest, ARepeatedRecordWritesNothingButIsStampedOncePerTable) {
  Transfer(Full());
  // Forgets the two inserts of the first transfer, so the list shows only what the repeated one
  // writes.
  s.archive.writes.clear();
  Transfer(Full());
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{});
  for (int position : {672, 698, 2030, 2104}) EXPECT_EQ(Control(position), " ") << position;
  EXPECT_EQ(Control(572, 8), "05032022");
}

}  // namespace
}  // namespace xfr::sections
