/*
 * Checks the derived fields on records built in memory from the table layouts, with no archive
 * involved. A Record is filled through Set or the coded setters, Write runs PreWrite on it, and
 * Get reads the result back. One test holds the positions in PreWriteFields against the layouts;
 * the others compare finished fields, the composite keys both by offset and as a whole.
 */
#include "sections/return/pre_write.h"

#include <gtest/gtest.h>

#include "sample/table_layout.h"
#include "support/temp_dir.h"

namespace xfr::sections {
namespace {

// The layout source of an archive table (data/definitions/740/NNN.tsv).
Status LoadLayout(int16_t table, sample::TableLayout* layout) {
  // The number is filled up to three digits, so table 1 reads 001.tsv. A number of four digits
  // would make the subtraction wrap round.
  std::string number = std::to_string(table);
  std::string path = testing::SourceDir() + "/data/definitions/740/" + std::string(3 - number.size(), '0') + number +
                     ".tsv";
  return sample::ParseTableLayout(testing::ReadFile(path), path, table, layout);
}

// A record of the table with the table's length from its layout.
class Record {
 public:
  // The buffer starts as NULs, so a field that a test leaves unset is read as blanks. EXPECT is
  // used because gtest's ASSERT macros return from the function, which a constructor does not
  // allow.
  explicit Record(int16_t table) : table_(table) {
    sample::TableLayout layout;
    Status loaded = LoadLayout(table, &layout);
    EXPECT_TRUE(loaded.ok()) << loaded.message();
    storage_.assign(static_cast<size_t>(2 * layout.record_length), '\0');
    // rs_ is handed the address of storage_, so the buffer is sized before this call and both live
    // in the same object.
    rs_.Init(&storage_, static_cast<int16_t>(layout.record_length), table, static_cast<int16_t>(layout.fields.size()),
             0);
  }
  records::ClsRs& rs() { return rs_; }
  void Set(int position, int length, const std::string& text) { rs_.SetCampoString(position, length, false, text); }
  std::string Get(int position, int length) { return rs_.CampoString(position, length); }
  void Write() { PreWrite(table_, rs_); }

 private:
  int16_t table_;
  std::string storage_;
  records::ClsRs rs_;
};

// A missing layout or field ends the test, as the next step needs it; a wrong length is only
// noted, so one run can report several.
TEST(PreWrite, EveryFieldItUsesIsAFieldOfItsTable) {
  for (const PreWriteField& f : PreWriteFields()) {
    sample::TableLayout layout;
    ASSERT_TRUE(LoadLayout(f.table, &layout).ok()) << f.table;
    const sample::LayoutField* field = layout.FieldAt(f.position);
    ASSERT_NE(field, nullptr) << "table " << f.table << " position " << f.position;
    EXPECT_EQ(field->length, f.length) << "table " << f.table << " position " << f.position;
  }
}

TEST(PreWrite, MainTableNameAndFiscalCode) {
  Record r(1);
  r.Set(376, 24, "ABC");
  r.Set(424, 20, "DEF");
  r.Set(322, 16, "RSSMRA80A01H501U");
  r.Set(146, 1, "1");
  r.Write();
  // The three trailing blanks of each part do not show: "ABC", one blank and "DEF" make 7
  // characters, and 33 blanks fill the 40.
  EXPECT_EQ(r.Get(32, 40), "ABC DEF" + std::string(33, ' '));
  EXPECT_EQ(r.Get(112, 17), "RSSMRA80A01H501U1");
}

TEST(PreWrite, Table011TicksFollowCodedField14) {
  const struct {
    int16_t kind;
    std::string at58, at66;
  } cases[] = {{1, "X", " "}, {4, " ", "X"}, {2, " ", " "}, {0, " ", " "}};
  for (const auto& c : cases) {
    Record r(11);
    // Both marks start set, so a blank afterwards proves that Write cleared it.
    r.Set(58, 1, "X");
    r.Set(66, 1, "X");
    r.rs().SetCampoInteger(76, c.kind);
    r.Write();
    EXPECT_EQ(r.Get(58, 1), c.at58) << c.kind;
    EXPECT_EQ(r.Get(66, 1), c.at66) << c.kind;
  }
}

TEST(PreWrite, Table025KeyAlignsEachPart) {
  Record r(25);
  r.Set(162, 4, "A B");
  r.Set(170, 1, "Z");
  r.Set(172, 10, " 1 2 3 ");
  r.Set(368, 3, "X");
  r.rs().SetCampoInteger(620, 7);
  r.Write();
  // The parts start at 0, 4, 5, 15, 19, 22, 27, 34, 38, 42, 52 and 56, the running sum of the
  // widths in kKey025. The blanks at 15 come from 192, which is not set here.
  const std::string key = r.Get(46, 58);
  EXPECT_EQ(key.substr(0, 4), "AB  ");
  EXPECT_EQ(key.substr(4, 1), "Z");
  EXPECT_EQ(key.substr(5, 10), "       123");
  EXPECT_EQ(key.substr(15, 4), "    ");
  EXPECT_EQ(key.substr(19, 3), "X  ");
  EXPECT_EQ(key.substr(52, 4), "0000") << "a blank numeric part is zero-filled";
  EXPECT_EQ(key.substr(56, 2), "7 ");
}

TEST(PreWrite, Table026KeyKeepsTheAsReadPartsAndZeroFills) {
  Record r(26);
  r.Set(150, 4, "1 2");
  r.Set(158, 1, " ");
  r.Set(160, 3, "A B");
  r.Set(204, 10, "77");
  r.Set(224, 4, "5");
  r.Write();
  // The parts checked start at 0, 4, 5, 27 and 37. The blank at 158 and the inner blank of "A B"
  // both survive, while "1 2" closes up to "12".
  const std::string key = r.Get(46, 52);
  EXPECT_EQ(key.substr(0, 4), "12  ");
  EXPECT_EQ(key.substr(4, 4), " A B") << "parts 2 and 3 as read";
  EXPECT_EQ(key.substr(27, 10), "        77");
  EXPECT_EQ(key.substr(37, 4), "0005");
}

TEST(PreWrite, Table038KeyTakesCodedFieldsAsTwoBytesAndDatesYearFirst) {
  Record r(38);
  r.Set(382, 1, "A");
  // Two different bytes, so that a swapped order would show: the low byte 02 comes first in the
  // key.
  r.rs().SetCampoInteger(464, 0x0102);
  r.Set(648, 8, "31122021");
  r.Set(512, 8, "01022020");
  r.rs().SetCampoInteger(528, 3);
  r.Set(544, 3, "END");
  r.Write();
  // Record() is indexed by character and a position counts two units for each, so the key at 60
  // starts at character 30.
  std::string key(r.rs().Record().substr(30, 68));
  EXPECT_EQ(key.substr(0, 1), "A");
  EXPECT_EQ(key.substr(6, 2), "\x02\x01");
  EXPECT_EQ(key.substr(29, 8), "20211231");
  EXPECT_EQ(key.substr(49, 8), "20200201");
  EXPECT_EQ(key.substr(57, 2), std::string("\x03 ", 2)) << "the high NUL is written as a blank, like every text";
  EXPECT_EQ(key.substr(65, 3), "END");
}

// Each source has letters or digits of its own, so two parts in the wrong order would show. The
// key does not follow the positions throughout: 434 comes before 406 and 426.
TEST(PreWrite, Table025KeyHasEveryPartInItsOrder) {
  Record r(25);
  const struct {
    int position, length;
    const char* text;
  } sources[] = {{162, 4, "A B"},  {170, 1, "Z"},        {172, 10, " 1 2 3 "}, {192, 4, " C D"},
                 {368, 3, "E F"},  {374, 5, "G H I"},    {384, 7, " J K L "},  {398, 4, "M N"},
                 {434, 4, "O  P"}, {406, 10, "Q R S T"}, {426, 4, " 4 2"}};
  for (const auto& s : sources) r.Set(s.position, s.length, s.text);
  r.rs().SetCampoInteger(620, 17);
  r.Write();
  EXPECT_EQ(r.Get(46, 58), std::string("AB  ") + "Z" + "       123" + "CD  " + "EF " + "GHI  " + "JKL    " + "MN  " +
                               "OP  " + "QRST      " + "0042" + "17");
}

// The blanks placed inside and around the texts show which side each part is aligned to: "D E" in
// 3 becomes " DE", " M N" in 4 becomes "MN  ".
TEST(PreWrite, Table026KeyHasEveryPartInItsOrder) {
  Record r(26);
  const struct {
    int position, length;
    const char* text;
  } sources[] = {{150, 4, "1 2"},   {160, 3, "A B"},  {166, 2, " C"},   {170, 3, "D E"},
                 {176, 5, "F G H"}, {186, 5, "1 2"},  {196, 4, " I "},  {204, 10, "J K L"},
                 {224, 4, "7"},     {232, 4, " M N"}, {256, 7, "O P Q"}};
  for (const auto& s : sources) r.Set(s.position, s.length, s.text);
  r.Write();
  // Part 2 (158) was never written: its NUL is read as a blank.
  EXPECT_EQ(r.Get(46, 52), std::string("12  ") + " " + "A B" + "C " + " DE" + "  FGH" + "   12" + "   I" +
                               "       JKL" + "0007" + "MN  " + "OPQ    ");
}

TEST(PreWrite, Table038KeyHasEveryPartInItsOrder) {
  Record r(38);
  const struct {
    int position, length;
    const char* text;
  } sources[] = {{382, 1, "A"},     {384, 4, "BCDE"}, {392, 1, "F"},        {468, 3, "IJK"},      {474, 5, "LMNOP"},
                 {484, 5, "QRSTU"}, {494, 4, "VWXY"}, {502, 4, "Z123"},     {648, 8, "31122021"}, {664, 9, "456789ABC"},
                 {682, 2, "DE"},    {510, 1, "F"},    {512, 8, "01022020"}, {532, 6, "KLMNOP"},   {544, 3, "QRS"}};
  for (const auto& s : sources) r.Set(s.position, s.length, s.text);
  // Both bytes are letters here, so neither is a NUL that would come back as a blank, and the key
  // can be read with Get.
  r.rs().SetCampoInteger(464, 0x4847);  // low byte G, high byte H
  r.rs().SetCampoInteger(528, 0x4A49);  // I, J
  r.Write();
  EXPECT_EQ(r.Get(60, 68), std::string("A") + "BCDE" + "F" + "GH" + "IJK" + "LMNOP" + "QRSTU" + "VWXY" + "Z123" +
                               "20211231" + "456789ABC" + "DE" + "F" + "20200201" + "IJ" + "KLMNOP" + "QRS");
}

TEST(PreWrite, Table221NameCodeYearAndCopy) {
  // Nothing is put at 8800, so the code at 130 has to come from 1072.
  Record blank_code(221);
  blank_code.Set(8832, 28, "ROSSI");
  blank_code.Set(8888, 20, "MARIO");
  blank_code.Set(1072, 22, "FROM1072");
  blank_code.Set(5546, 2, "PV");
  blank_code.Write();
  EXPECT_EQ(blank_code.Get(50, 40), "ROSSI MARIO" + std::string(29, ' '));
  EXPECT_EQ(blank_code.Get(130, 22), "FROM1072" + std::string(14, ' '));
  EXPECT_EQ(blank_code.Get(184, 4), "2021");
  EXPECT_EQ(blank_code.Get(204, 2), "PV");

  // Both sources are filled, which shows that 8800 goes before 1072; its 16 characters get six
  // blanks to fill the 22.
  Record with_code(221);
  with_code.Set(8800, 16, "RSSMRA80A01H501U");
  with_code.Set(1072, 22, "FROM1072");
  with_code.Write();
  EXPECT_EQ(with_code.Get(130, 22), "RSSMRA80A01H501U      ");
}

TEST(PreWrite, CopiedSearchFieldsAndUnlistedTables) {
  Record r(97);
  r.Set(180, 60, "SEARCH ME");
  r.Write();
  EXPECT_EQ(r.Get(56, 60), "SEARCH ME" + std::string(51, ' '));
  // The codes by which buildings, their suppliers and the rows of table 065 are found.
  const struct {
    int16_t table;
    int from, to;
  } codes[] = {{48, 78, 46}, {49, 136, 52}, {65, 80, 44}, {83, 92, 52}, {84, 92, 52}, {85, 84, 44}};
  for (const auto& c : codes) {
    Record coded(c.table);
    coded.Set(c.from, 16, "80012345678");
    // An old copy is put in the target first, so the check fails if Write leaves the field alone.
    coded.Set(c.to, 16, "STALE COPY");
    coded.Write();
    EXPECT_EQ(coded.Get(c.to, 16), "80012345678     ") << c.table;
  }

  // Table 35 has neither a case in PreWrite nor a row in kCopied.
  Record other(35);
  other.Set(0, 1, "I");
  std::string before(other.rs().Record());
  // Cleared after the last Set, so that a raised flag at the end could only come from Write.
  other.rs().SetAreaUpd(false);
  other.Write();
  EXPECT_EQ(std::string(other.rs().Record()), before);
  EXPECT_FALSE(other.rs().AreaUpd());
}

}  // namespace
}  // namespace xfr::sections
