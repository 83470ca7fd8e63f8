// Section AC in a real archive: buildings ("740-AC1", table 807) and their suppliers ("740-AC2", table 808)
// built by hand at the records' positions, the rows of tables 048 and 049 read back from the archive.

#include "sections/return/quadro_ac.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "records/binary_fields.h"
#include "support/archived_sections.h"

namespace xfr::sections {
namespace {

using testing::At;

// An input record as text, blank wherever nothing is put. Put takes the positions of the section's
// step lists, two units per character, so position 76 is character 38. A value replaces as many
// characters as it has, which keeps the later fields in place; one wider than its field would run
// into the next.
class Input {
 public:
  Input& Put(int position, const std::string& value) {
    text_.replace(static_cast<size_t>(position / 2), value.size(), value);
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  // 400 characters reach to position 800, well past the last field used, the three characters at
  // 366.
  std::string text_ = std::string(400, ' ');
};

// Each test runs whole input records through the sections and reads the rows back. Input and table
// positions differ: a building code is put at 76 and read at 78, a supplier code is put at 108 and
// read at 136.
class QuadroAcTest : public ::testing::Test {
 protected:
  static Input Building(const std::string& code, const std::string& name) {
    Input in;
    in.Put(76, code).Put(108, name).Put(188, "H501").Put(196, "V").Put(198, "DEI MILLE");
    in.Put(268, "3").Put(270, "12A").Put(284, "00100").Put(310, "20210101").Put(344, "RM").Put(348, "ROMA");
    return in;
  }
  // The amount is given as the text of its 12-character field at 342, leading blanks included. The
  // " 5 " at 366 has a blank on either side, so that the "005" expected in the row shows both the
  // trimming and the zeros.
  static Input Supplier(const std::string& building, const std::string& code, const std::string& name,
                        const std::string& amount) {
    Input in;
    in.Put(76, building).Put(108, code).Put(140, name).Put(220, "IT00000000000001").Put(256, "2");
    in.Put(258, "01022021").Put(274, "F205").Put(282, "MILANO").Put(338, "MI").Put(342, amount).Put(366, " 5 ");
    return in;
  }
  // The input table alone picks the section: anything but kAcBuildingInput goes to the supplier
  // one.
  void Run(int16_t table, const Input& in) {
    s.Run(table, in.text(), table == kAcBuildingInput ? QUADROAC1 : QUADROAC2);
  }
  // Reads the control table's buffer and not an archived row, so it shows what the latest Run left
  // there.
  std::string Control(int position, int length = 1) {
    return s.f.areas.Buffer(kControlTable).CampoString(position, length);
  }
  // The row holds the amount as the eight bytes of a double, so it is decoded and not compared as
  // text.
  static double Amount(const std::string& row) { return records::DecodeDouble(At(row, 370, 8)); }
  static std::string Padded(std::string text, size_t n) {
    text.resize(n, ' ');
    return text;
  }

  testing::ArchivedSections s;
};

TEST_F(QuadroAcTest, ANewBuildingTakesTheNextRowNumber) {
  Run(kAcBuildingInput, Building("80012345678", "CONDOMINIO VIA ROMA"));
  Run(kAcBuildingInput, Building("80087654321", "CONDOMINIO VIA NAPOLI"));
  std::vector<std::string> rows = s.Rows(kAcBuildingTable);
  ASSERT_EQ(rows.size(), 2u);
  // The 11 characters are three key fields side by side: the return number 0012 at 24, the table
  // number 048 at 32 and the row number 0001 at 38.
  EXPECT_EQ(At(rows[0], 24, 11), "00120480001");
  EXPECT_EQ(At(rows[1], 24, 11), "00120480002");
  const std::string& first = rows[0];
  EXPECT_EQ(At(first, 78, 16), Padded("80012345678", 16));
  EXPECT_EQ(At(first, 46, 16), Padded("80012345678", 16)) << "the search copy of the code";
  EXPECT_EQ(At(first, 110, 19), "CONDOMINIO VIA ROMA");
  EXPECT_EQ(At(first, 246, 4), "H501");
  EXPECT_EQ(At(first, 254, 1), "V");
  EXPECT_EQ(At(first, 256, 9), "DEI MILLE");
  // The input has the character "3"; the row has a two-byte integer, hence the decoding.
  EXPECT_EQ(records::DecodeInt16(At(first, 326, 2)), 3);
  EXPECT_EQ(At(first, 330, 3), "12A");
  EXPECT_EQ(At(first, 344, 5), "00100");
  EXPECT_EQ(At(first, 370, 8), "20210101");
  EXPECT_EQ(At(first, 404, 2), "RM");
  EXPECT_EQ(At(first, 408, 4), "ROMA");
  // 664 is the presence field named in MakeBuilding; the other two are expected to be marked along
  // with it whenever a row was written.
  for (int position : {664, 2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
  EXPECT_EQ(Control(572, 8), "05032022");
  EXPECT_EQ(s.f.flags.PendingIncomeType, 1);
}

// Each field of a building and of its supplier holds a text of its own, so that a field landing in
// another one shows.
TEST_F(QuadroAcTest, EveryFieldOfTheRecordsLandsInItsOwnField) {
  // Where a field has room, its text carries its own input position, so a misplaced one tells
  // where it came from: "T276" found at 344 would be the field put at 276.
  Input building;
  building.Put(76, "B076").Put(108, "N108").Put(188, "A188").Put(196, "C").Put(198, "S198").Put(268, "7");
  building.Put(270, "270").Put(276, "T276").Put(284, "28400").Put(294, "P294").Put(302, "Q302");
  building.Put(310, "31031031").Put(326, "R32632632").Put(344, "PR").Put(348, "L348");
  Run(kAcBuildingInput, building);
  Input supplier;
  supplier.Put(76, "B076").Put(108, "F108").Put(140, "N140").Put(220, "V220").Put(256, "4");
  supplier.Put(258, "25825825").Put(274, "T274").Put(282, "L282").Put(338, "PV").Put(342, "      342.25");
  supplier.Put(366, "36 ");
  Run(kAcSupplierInput, supplier);

  const std::vector<std::string> buildings = s.Rows(kAcBuildingTable);
  ASSERT_EQ(buildings.size(), 1u);
  const struct {
    int position;
    std::string text;
  } building_fields[] = {{78, Padded("B076", 16)},
                         {46, Padded("B076", 16)},
                         {110, Padded("N108", 40)},
                         {246, "A188"},
                         {254, "C"},
                         {256, Padded("S198", 35)},
                         {330, "270"},
                         {336, "T276"},
                         {344, "28400"},
                         {354, "P294"},
                         {362, "Q302"},
                         {370, "31031031"},
                         {386, "R32632632"},
                         {404, "PR"},
                         {408, Padded("L348", 28)}};
  // As many characters are compared as the expected text has, so the padded entries also check the
  // blanks up to the end of their field.
  for (const auto& f : building_fields)
    EXPECT_EQ(At(buildings[0], f.position, static_cast<int>(f.text.size())), f.text) << "048@" << f.position;
  EXPECT_EQ(records::DecodeInt16(At(buildings[0], 326, 2)), 7);

  const std::vector<std::string> suppliers = s.Rows(kAcSupplierTable);
  ASSERT_EQ(suppliers.size(), 1u);
  // The code is expected twice: at 136, where the section puts it, and at 52, where PreWrite
  // copies it for table 049. "36 " comes out as "036".
  const struct {
    int position;
    std::string text;
  } supplier_fields[] = {{136, Padded("F108", 16)},
                         {52, Padded("F108", 16)},
                         {168, Padded("N140", 40)},
                         {248, Padded("V220", 18)},
                         {284, "4"},
                         {286, "25825825"},
                         {302, "T274"},
                         {310, Padded("L282", 28)},
                         {366, "PV"},
                         {386, "036"}};
  for (const auto& f : supplier_fields)
    EXPECT_EQ(At(suppliers[0], f.position, static_cast<int>(f.text.size())), f.text) << "049@" << f.position;
  EXPECT_DOUBLE_EQ(Amount(suppliers[0]), 342.25);
}

TEST_F(QuadroAcTest, ABuildingAlreadyThereIsLeftAsItIs) {
  Run(kAcBuildingInput, Building("80012345678", "CONDOMINIO VIA ROMA"));
  const std::vector<std::string> before = s.Rows(kAcBuildingTable);
  // Same code, other name: the row is found by its code, and with keep_found the new name must not
  // reach it.
  Run(kAcBuildingInput, Building("80012345678", "ALTRO NOME"));
  EXPECT_EQ(s.Rows(kAcBuildingTable), before);
  // The first run had marked these fields, so the blanks also show that the second run began with
  // a fresh control record.
  for (int position : {664, 2030, 2104}) EXPECT_EQ(Control(position), " ") << position;
  EXPECT_EQ(Control(572, 8), std::string(8, ' ')) << "not even the transfer time is stamped";
}

TEST_F(QuadroAcTest, ANewSupplierGoesUnderItsBuilding) {
  // The building wanted is entered second, so that its row number is 0002. A supplier hung under
  // the first row found would show 0001 below.
  Run(kAcBuildingInput, Building("80087654321", "CONDOMINIO VIA NAPOLI"));
  Run(kAcBuildingInput, Building("80012345678", "CONDOMINIO VIA ROMA"));
  Run(kAcSupplierInput, Supplier("80012345678", "01234567890", "IMPRESA PULIZIE", "     1250.50"));
  std::vector<std::string> rows = s.Rows(kAcSupplierTable);
  ASSERT_EQ(rows.size(), 1u);
  const std::string& row = rows[0];
  // The supplier's key goes on from the building's: 0012, 048 and 0002, then its own table number
  // 049 at 46.
  EXPECT_EQ(At(row, 24, 14), "00120480002049") << "under the second building's row";
  EXPECT_EQ(At(row, 52, 16), Padded("01234567890", 16));
  EXPECT_EQ(At(row, 136, 16), Padded("01234567890", 16));
  EXPECT_EQ(At(row, 168, 15), "IMPRESA PULIZIE");
  EXPECT_EQ(At(row, 248, 16), "IT00000000000001");
  EXPECT_EQ(At(row, 284, 1), "2");
  EXPECT_EQ(At(row, 286, 8), "01022021");
  EXPECT_EQ(At(row, 302, 4), "F205");
  EXPECT_EQ(At(row, 366, 2), "MI");
  EXPECT_DOUBLE_EQ(Amount(row), 1250.5);
  EXPECT_EQ(At(row, 386, 3), "005");
  EXPECT_EQ(s.Rows(kAcBuildingTable).size(), 2u);
  for (int position : {664, 2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
}

// Only the amount stands in the group run for every record; the other fields are under OnlyNew, so
// the second name must not replace the first.
TEST_F(QuadroAcTest, AKnownSupplierOnlyGetsItsAmountRefreshed) {
  Run(kAcBuildingInput, Building("80012345678", "CONDOMINIO VIA ROMA"));
  Run(kAcSupplierInput, Supplier("80012345678", "01234567890", "IMPRESA PULIZIE", "        1250"));
  Run(kAcSupplierInput, Supplier("80012345678", "01234567890", "ALTRA DITTA", "         990"));
  std::vector<std::string> rows = s.Rows(kAcSupplierTable);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(Amount(rows[0]), 990);
  EXPECT_EQ(At(rows[0], 168, 15), "IMPRESA PULIZIE");
  EXPECT_EQ(Control(664), "X");

  // The same amount again: nothing is written, the control record is only stamped.
  Run(kAcSupplierInput, Supplier("80012345678", "01234567890", "ALTRA DITTA", "         990"));
  // Here the supplier section differs from the building one: a record that changes nothing leaves
  // the presence mark blank but still stamps 572.
  EXPECT_EQ(s.Rows(kAcSupplierTable), rows);
  EXPECT_EQ(Control(664), " ");
  EXPECT_EQ(Control(572, 8), "05032022");
}

TEST_F(QuadroAcTest, TwoSuppliersOfOneBuildingAreBothKept) {
  Run(kAcBuildingInput, Building("80012345678", "CONDOMINIO VIA ROMA"));
  Run(kAcSupplierInput, Supplier("80012345678", "01234567890", "IMPRESA PULIZIE", "         100"));
  Run(kAcSupplierInput, Supplier("80012345678", "09876543210", "ASCENSORI SPA", "         200"));
  // The same supplier under another building is a row of that building.
  Run(kAcBuildingInput, Building("80087654321", "CONDOMINIO VIA NAPOLI"));
  Run(kAcSupplierInput, Supplier("80087654321", "01234567890", "IMPRESA PULIZIE", "         300"));
  std::vector<std::string> rows = s.Rows(kAcSupplierTable);
  ASSERT_EQ(rows.size(), 3u);
  // Joins the building's row number, the supplier code and the first three characters of the
  // amount, so one comparison ties the three together. std::to_string(100.0) starts with "100", so
  // this works for amounts of three whole digits.
  EXPECT_EQ(At(rows[0], 38, 4) + At(rows[0], 136, 11) + std::to_string(Amount(rows[0])).substr(0, 3),
            "000101234567890100");
  EXPECT_EQ(At(rows[1], 38, 4) + At(rows[1], 136, 11) + std::to_string(Amount(rows[1])).substr(0, 3),
            "000109876543210200");
  // The supplier code is that of the first row, but under building 0002: the lookup goes by the
  // building's key as well as the code, so a new row is made.
  EXPECT_EQ(At(rows[2], 38, 4) + At(rows[2], 136, 11) + std::to_string(Amount(rows[2])).substr(0, 3),
            "000201234567890300");
}

TEST_F(QuadroAcTest, ASupplierOfAnUnknownBuildingBringsTheBuildingWithItsCodeAlone) {
  // One building is there beforehand, so the one made for the supplier has to take number 0002 and
  // cannot pass for an existing row.
  Run(kAcBuildingInput, Building("80087654321", "CONDOMINIO VIA NAPOLI"));
  Run(kAcSupplierInput, Supplier("80012345678", "01234567890", "IMPRESA PULIZIE", "         100"));
  Run(kAcSupplierInput, Supplier("80012345678", "09876543210", "ASCENSORI SPA", "         200"));
  std::vector<std::string> buildings = s.Rows(kAcBuildingTable);
  ASSERT_EQ(buildings.size(), 2u) << "the second supplier finds the building the first one made";
  const std::string& bare = buildings[1];
  EXPECT_EQ(At(bare, 24, 11), "00120480002");
  EXPECT_EQ(At(bare, 78, 16), Padded("80012345678", 16));
  // The section sets only the code at 78 for such a building; the copy at 46 comes from PreWrite,
  // as for one with all its data.
  EXPECT_EQ(At(bare, 46, 16), Padded("80012345678", 16));
  EXPECT_EQ(At(bare, 110, 40), std::string(40, ' ')) << "nothing but the code";
  std::vector<std::string> suppliers = s.Rows(kAcSupplierTable);
  ASSERT_EQ(suppliers.size(), 2u);
  // Both rows carry the same building number, so the second supplier did not bring a building of
  // its own.
  for (const std::string& row : suppliers) EXPECT_EQ(At(row, 24, 14), "00120480002049");
}

// A building the return lacks gets the next row number, under which no supplier can be its own yet: a row
// left there by a building removed earlier is no supplier of the new one, and stays as it was.
TEST_F(QuadroAcTest, ASupplierOfANewBuildingIsAlwaysANewRow) {
  Run(kAcBuildingInput, Building("80087654321", "CONDOMINIO VIA NAPOLI"));
  // Stores a supplier row by hand under number 0002, which no building has yet. It has the very
  // key a lookup would use for the supplier run below: 0012, 048, 0002, 049 and code 01234567890.
  // Its name and its amount of 50 differ, so an update of this row would show.
  s.Store(kAcSupplierTable, [](records::ClsRs& rs) {
    rs.SetCampoString(24, 4, false, "0012");
    rs.SetCampoString(32, 3, false, "048");
    rs.SetCampoString(38, 4, false, "0002");
    rs.SetCampoString(46, 3, false, "049");
    rs.SetCampoString(136, 16, false, "01234567890");
    rs.SetCampoString(168, 40, false, "DITTA DI UN CONDOMINIO RIMOSSO");
    rs.SetCampoDouble(370, 0, false, 50);
  });
  const std::vector<std::string> left = s.Rows(kAcSupplierTable);
  ASSERT_EQ(left.size(), 1u);

  Run(kAcSupplierInput, Supplier("80012345678", "01234567890", "IMPRESA PULIZIE", "         100"));
  const std::vector<std::string> buildings = s.Rows(kAcBuildingTable);
  ASSERT_EQ(buildings.size(), 2u);
  EXPECT_EQ(At(buildings[1], 24, 11), "00120480002");
  const std::vector<std::string> suppliers = s.Rows(kAcSupplierTable);
  ASSERT_EQ(suppliers.size(), 2u) << "the supplier is inserted beside the row that was there";
  // The whole row is compared, so a refreshed amount would fail here as much as a changed name.
  EXPECT_EQ(suppliers[0], left[0]);
  EXPECT_EQ(At(suppliers[1], 24, 14), "00120480002049");
  EXPECT_EQ(At(suppliers[1], 168, 15), "IMPRESA PULIZIE");
  EXPECT_DOUBLE_EQ(Amount(suppliers[1]), 100);
}

// Another workstation's row took the number, or the archive fails: the refused row stops the record.
TEST_F(QuadroAcTest, ARefusedRowIsNeverReportedAsWritten) {
  // Written before the trigger exists, so this is the one building that remains at the end.
  Run(kAcBuildingInput, Building("80087654321", "CONDOMINIO VIA NAPOLI"));
  sqlite3* db = nullptr;
  // The trigger is made over a second connection to the archive's file. It is stored in the
  // database itself, so it still holds for the sections after this connection is closed.
  ASSERT_EQ(sqlite3_open((s.f.folder_host + "/ARCHIVI/cbstudio.sqlite").c_str(), &db), SQLITE_OK);
  // Only inserts into F048 are refused. F049 would still take a row, so the absence of suppliers
  // below has to come from the section stopping.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON F048 BEGIN SELECT RAISE(ABORT, 'full'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);

  // Both ways to a new building are tried: directly, and as the building a supplier brings with
  // it. Neither may leave a mark in the control record, since no row was written.
  for (int16_t table : {kAcBuildingInput, kAcSupplierInput}) {
    Run(table, table == kAcBuildingInput ? Building("80012345678", "CONDOMINIO VIA ROMA")
                                         : Supplier("80012345678", "01234567890", "IMPRESA PULIZIE", "   100"));
    EXPECT_TRUE(s.f.flags.RowRefused) << table;
    for (int position : {664, 2030, 2104}) EXPECT_EQ(Control(position), " ") << table << " " << position;
  }
  EXPECT_EQ(s.Rows(kAcBuildingTable).size(), 1u);
  EXPECT_EQ(s.Rows(kAcSupplierTable).size(), 0u) << "no supplier under a building that was refused";
  const std::string log = s.f.t.Log();
  int shown = 0;
  // Counts the message by searching on from one character after each match. Two runs were refused,
  // so two are expected: one for each, and none repeated for a further attempt.
  for (size_t at = log.find("(90016)\nTabella 48"); at != std::string::npos; at = log.find("(90016)\nTabella 48", at + 1)) ++shown;
  EXPECT_EQ(shown, 2) << "each refusal shows its message, naming the table\n" << log;
}

}  // namespace
}  // namespace xfr::sections
