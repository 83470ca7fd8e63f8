/*
 * Checks the record buffer through its public accessors and, beside them, through the raw
 * characters of the storage, so that both the value read and the bytes kept are covered. Most
 * cases share a fixture with a record of 40 characters, and the document case builds its own
 * buffer of 20. Writes only ever raise the change flags, so tests lower them by hand before
 * checking that a repeated write is not seen as a change.
 */
#include "records/record_buffer.h"

#include <gtest/gtest.h>

#include "records/binary_fields.h"

namespace xfr::records {
namespace {

// A buffer of 40 characters over its own storage, as an area would give it.
class BufferTest : public ::testing::Test {
 protected:
  // Table 35 with 10 fields and no variable part. The body runs after the members are built, so
  // storage_ already has its 80 characters, room for two records.
  BufferTest() { rs_.Init(&storage_, 40, 35, 10, 0); }
  // Counts characters from 1, so position 10 is Chars(6, n).
  std::string Chars(int first, int n) const { return storage_.substr(static_cast<size_t>(first - 1), static_cast<size_t>(n)); }
  std::string storage_ = std::string(80, '\0');
  ClsRs rs_;
};

TEST_F(BufferTest, TextWriteIsPaddedAndChangesOnlyWhenDifferent) {
  rs_.SetCampoString(10, 5, false, "ABC");
  EXPECT_EQ(Chars(6, 5), "ABC  ");
  EXPECT_TRUE(rs_.AreaUpd());
  EXPECT_TRUE(rs_.AreaIns());
  rs_.SetAreaUpd(false);
  rs_.SetCampoString(10, 5, false, "ABC");
  EXPECT_FALSE(rs_.AreaUpd());
  // Only two characters are replaced; the "C" from the first write stays.
  rs_.SetCampoString(10, 2, false, "XYZ");  // cut to the length
  EXPECT_EQ(Chars(6, 5), "XYC  ");
  EXPECT_EQ(rs_.CampoString(10, 5), "XYC  ");
}

TEST_F(BufferTest, NulFieldWrittenWithBlanksKeepsItsNuls) {
  // The empty text is padded to four blanks, which equal four NULs read as blanks, so nothing is
  // written.
  rs_.SetCampoString(0, 4, false, "");
  EXPECT_EQ(Chars(1, 4), std::string(4, '\0'));
  EXPECT_FALSE(rs_.AreaUpd());
  EXPECT_EQ(rs_.CampoString(0, 4), "    ");
  // The explicit length carries the NUL into the text; it is stored as a blank.
  rs_.SetCampoString(0, 4, false, std::string("A\0B", 3));
  EXPECT_EQ(Chars(1, 4), "A B ");
}

TEST_F(BufferTest, NoWriteZeroBlanksZeroNumbersOnlyForNumericText) {
  struct Case {
    const char* value;
    bool num_ascii;
    const char* stored;
  } cases[] = {{"0", true, "   "}, {"000", true, "   "}, {"ABC", true, "   "}, {"12", true, "12 "},
               {"0", false, "0  "}, {"ABC", false, "ABC"}};
  rs_.SetNoWriteZero(true);
  for (const Case& c : cases) {
    // Fills the field first, so that blanks have to be really written and cannot pass for leftover
    // NULs.
    rs_.SetCampoString(20, 3, false, "zzz");
    rs_.SetCampoString(20, 3, c.num_ascii, c.value);
    EXPECT_EQ(Chars(11, 3), c.stored) << c.value << " " << c.num_ascii;
  }
}

TEST_F(BufferTest, UcaseStringUpperCasesReadsButNotGetDato) {
  rs_.SetCampoString(0, 8, false, "Rossi \xe8");
  rs_.SetUcaseString(true);
  // In Windows-1252, E8 is the lower-case e with grave accent and C8 its capital. The eighth
  // character is padding.
  EXPECT_EQ(rs_.CampoString(0, 8), "ROSSI \xc8 ");
  EXPECT_EQ(rs_.GetDato(0, 1, 8), "Rossi \xe8 ");
  EXPECT_EQ(rs_.CampoMemo(0, 8), "Rossi \xe8 ");
}

TEST_F(BufferTest, IntegersAreStoredLittleEndian) {
  rs_.SetCampoInteger(4, 300);
  // 300 is 0x012C, low byte first.
  EXPECT_EQ(Chars(3, 2), std::string("\x2C\x01", 2));
  EXPECT_EQ(rs_.CampoInteger(4), 300);
  rs_.SetAreaUpd(false);
  rs_.SetCampoInteger(4, 300);
  EXPECT_FALSE(rs_.AreaUpd());
  rs_.SetCampoLong(8, -2);
  // -2 in two's complement is FFFFFFFE, so FE comes first.
  EXPECT_EQ(Chars(5, 4), std::string("\xFE\xFF\xFF\xFF", 4));
  EXPECT_EQ(rs_.CampoLong(8), -2);
  EXPECT_TRUE(rs_.AreaUpd());
}

TEST_F(BufferTest, DoubleRuleComparesRoundedButWritesTheValue) {
  rs_.SetCampoDouble(16, 0, true, 100);
  rs_.SetAreaUpd(false);
  // The difference of 0.00000001 vanishes at 7 decimals, so the stored 100 stays.
  rs_.SetCampoDouble(16, 0, true, 100.00000001);
  EXPECT_FALSE(rs_.AreaUpd());
  EXPECT_EQ(rs_.CampoDouble(16, 0, true), 100);

  rs_.SetCampoDouble(16, 0, false, 10.5);
  EXPECT_EQ(rs_.CampoDouble(16, 0, false), 10);  // read with the decimal rule
  EXPECT_EQ(rs_.CampoDouble(16, 0, true), 10.5);
  rs_.SetAreaUpd(false);
  rs_.SetCampoDouble(16, 0, false, 10.5);  // reads as 10, so it is written again
  EXPECT_TRUE(rs_.AreaUpd());
  rs_.SetCampoDouble(16, 3, false, 12.345);
  EXPECT_DOUBLE_EQ(rs_.CampoDouble(16, 3, false), 12.34);
  // Position 16 is character 9; the stored eight characters still hold 12.345, although the read
  // above gives 12.34.
  EXPECT_EQ(DecodeDouble(Chars(9, 8)), 12.345);
}

TEST_F(BufferTest, SingleWithDecimalRule) {
  rs_.SetCampoSingle(24, 1, 12.95f);
  EXPECT_DOUBLE_EQ(rs_.CampoSingle(24, 1), 13);
  EXPECT_DOUBLE_EQ(rs_.CampoSingle(24, 0), 12);
  EXPECT_EQ(DecodeSingle(Chars(13, 4)), 12.95f);
  rs_.SetAreaUpd(false);
  // The stored 12.95 and the new 12.96 both become 13 at one decimal.
  rs_.SetCampoSingle(24, 1, 12.96f);  // 13 after the rule, as stored
  EXPECT_FALSE(rs_.AreaUpd());
}

TEST_F(BufferTest, DatesAreStoredYearFirstAndShownDayFirst) {
  struct Case {
    int length;
    const char* shown;
    const char* stored;
  } cases[] = {{8, "31122021", "20211231"}, {6, "311221", "211231"}, {4, "3112", "1231"}, {3, "311", "311"},
               {8, "3112", "    1231"}};
  for (const Case& c : cases) {
    rs_.SetValue("");
    // Position 40 is character 21. A length of 3 has no date layout and is stored as given.
    rs_.SetCampoDate(40, c.length, c.shown);
    EXPECT_EQ(Chars(21, c.length), c.stored) << c.shown;
    std::string expected = c.shown;
    expected.resize(static_cast<size_t>(c.length), ' ');
    EXPECT_EQ(rs_.CampoDate(40, c.length), expected) << c.shown;
  }
  rs_.SetAreaUpd(false);
  // The last case left 4 blanks plus "1231" in the field, so this write is a change; the repeat
  // after it does not lower the flag.
  rs_.SetCampoDate(40, 8, "31122021");
  rs_.SetCampoDate(40, 8, "31122021");
  EXPECT_TRUE(rs_.AreaUpd());
  rs_.SetAreaUpd(false);
  rs_.SetCampoDate(40, 8, "31122021");
  EXPECT_FALSE(rs_.AreaUpd());
}

TEST_F(BufferTest, MemoKeepsNulsAndIsNeverUpperCased) {
  rs_.SetUcaseString(true);
  // The fourth character is not supplied and becomes NUL, not a blank.
  rs_.SetCampoMemo(60, 4, std::string("a\0b", 3));
  EXPECT_EQ(rs_.CampoMemo(60, 4), std::string("a\0b\0", 4));
  EXPECT_TRUE(rs_.AreaUpd());
}

TEST_F(BufferTest, ValueWrites) {
  rs_.SetValue("");
  EXPECT_EQ(rs_.LenBuffer(), 0);
  EXPECT_EQ(rs_.Value(), "");
  std::string full(40, 'R');
  rs_.SetValue(full);
  EXPECT_EQ(rs_.LenBuffer(), 40);
  EXPECT_EQ(rs_.Value(), full);
  EXPECT_FALSE(rs_.AreaUpd());
  // The content length is 40 at this point, so the empty text really clears the record, unlike the
  // first call on a fresh buffer.
  rs_.SetValue("");
  EXPECT_EQ(storage_.substr(0, 40), std::string(40, '\0'));
  EXPECT_EQ(rs_.LenBuffer(), 0);
  EXPECT_EQ(rs_.Value(), "");
  EXPECT_FALSE(rs_.AreaUpd());
  // Longer than the record: the record takes what fits, the value reads back padded.
  rs_.SetValue(std::string(45, 'L'));
  EXPECT_EQ(rs_.Value(), std::string(40, 'L') + "     ");
  EXPECT_EQ(storage_.substr(40), std::string(40, '\0'));  // the second record is untouched
  // The record still held 40 times "L"; everything after the five new characters must turn to NUL.
  rs_.SetValue("SHORT");
  EXPECT_EQ(rs_.Value(), "SHORT");
  EXPECT_EQ(storage_.substr(5, 35), std::string(35, '\0'));
}

TEST_F(BufferTest, SecondBufferHasItsOwnRecordAndState) {
  rs_.SetCampoString(0, 3, false, "ONE");
  rs_.SetNumBuffer(2);
  // The first write raised the flags of buffer 1 only.
  EXPECT_FALSE(rs_.AreaUpd());
  EXPECT_EQ(rs_.CampoString(0, 3), "   ");
  rs_.SetCampoString(0, 3, false, "TWO");
  // The second record starts right after the 40 characters of the first.
  EXPECT_EQ(storage_.substr(40, 3), "TWO");
  rs_.SetNumBuffer(1);
  EXPECT_EQ(rs_.CampoString(0, 3), "ONE");
}

TEST_F(BufferTest, PositionIsKeptInFourCharacters) {
  EXPECT_EQ(rs_.BtrRecIdx(), std::string(4, '\0'));
  rs_.SetBtrRecIdx("AB");
  EXPECT_EQ(rs_.BtrRecIdx(), "AB  ");
  rs_.SetBtrRecIdx("ABCDEF");
  EXPECT_EQ(rs_.BtrRecIdx(), "ABCD");
}

TEST_F(BufferTest, FieldsPastTheRecordEndStayInside) {
  rs_.SetCampoString(76, 10, false, "ABCDEFGHIJ");  // characters 39 to 48 of a 40-character record
  EXPECT_EQ(Chars(39, 2), "AB");
  EXPECT_EQ(storage_.substr(40), std::string(40, '\0'));
  EXPECT_EQ(rs_.CampoString(76, 10), "AB        ");
  rs_.SetAreaUpd(false);
  rs_.SetCampoString(76, 10, false, "ABCDEFGHIJ");
  EXPECT_FALSE(rs_.AreaUpd());
  // Offset 39 leaves room for one of the eight bytes; the other seven must not spill into the
  // second record.
  rs_.SetCampoDouble(78, 0, true, 1.5);
  EXPECT_EQ(storage_.substr(40), std::string(40, '\0'));
}

TEST_F(BufferTest, GetDatoAndLetDatoByBaseType) {
  // The fields lie side by side: characters 1 to 2, 3 to 6, 7 to 14 and 15 to 18.
  rs_.LetDato(0, EncodeInt16(-7), 6, 2, 0);
  EXPECT_EQ(rs_.GetDato(0, 6, 2), EncodeInt16(-7));
  rs_.LetDato(4, EncodeInt32(70000), 9, 4, 0);
  EXPECT_EQ(rs_.CampoLong(4), 70000);
  // The 2 decimals given here do not shorten what is stored; the full value reads back.
  rs_.LetDato(12, EncodeDouble(2.123456789), 8, 8, 2);
  EXPECT_EQ(rs_.CampoDouble(12, 0, true), 2.123456789);
  rs_.LetDato(28, "3112", 11, 4, 0);
  EXPECT_EQ(Chars(15, 4), "1231");
  // The read returns day first again, although "1231" is stored.
  EXPECT_EQ(rs_.GetDato(28, 11, 4), "3112");
  std::string before = storage_;
  rs_.LetDato(0, "xx", 3, 2, 0);  // an unknown type writes nothing
  EXPECT_EQ(storage_, before);
  EXPECT_EQ(rs_.GetDato(0, 3, 2), "");
}

TEST(ClsRsDocument, VariablePartFollowsTheRecord) {
  std::string storage(40, '\0');
  ClsRs rs;
  rs.Init(&storage, 20, 1, 1, 0 + 16);  // the document length is the 4-byte integer at character 9
  std::string record(20, 'R');
  // Puts the length 3 into characters 9 to 12, where SetValue looks it up; the "XX" beyond those 3
  // characters is dropped.
  record.replace(8, 4, EncodeInt32(3));
  rs.SetValue(record + "VARXX");
  EXPECT_EQ(rs.LenDoc(), 3);
  EXPECT_EQ(rs.VarField(), "VAR");
  EXPECT_EQ(rs.LenBuffer(), 23);
  EXPECT_EQ(rs.Value(), record + "VAR");
}

}  // namespace
}  // namespace xfr::records
