/*
 * Pins the stored byte forms, the decimal rule, the 7-decimal rounding and the number text to
 * literal values. The encoders are compared with written-out bytes besides the round trips, since
 * a round trip alone would also pass with a wrong byte order.
 */
#include "records/binary_fields.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xfr::records {
namespace {

TEST(BinaryFields, NumbersAreLittleEndianWhateverTheHost) {
  // 300 is 0x012C, so 2C comes first. The explicit length matters for expectations with NUL bytes,
  // at which a string built from the bare literal would end.
  EXPECT_EQ(EncodeInt16(300), std::string("\x2C\x01", 2));
  EXPECT_EQ(EncodeInt16(-2), std::string("\xFE\xFF", 2));
  EXPECT_EQ(EncodeInt32(0x01020304), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(EncodeSingle(1.0f), std::string("\x00\x00\x80\x3F", 4));
  EXPECT_EQ(EncodeDouble(1.0), std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));
  EXPECT_EQ(DecodeInt16(std::string("\x2C\x01", 2)), 300);
  EXPECT_EQ(DecodeInt16(std::string("\x00\x80", 2)), -32768);
  EXPECT_EQ(DecodeInt32(EncodeInt32(-123456789)), -123456789);
  EXPECT_EQ(DecodeSingle(EncodeSingle(-0.25f)), -0.25f);
  EXPECT_EQ(DecodeDouble(EncodeDouble(1234.5678)), 1234.5678);
  EXPECT_EQ(DecodeInt32(std::string("\x05", 1)), 5);  // missing bytes count as 0
}

TEST(BinaryFields, DecimalRule) {
  struct Case {
    double value;
    int decimals;
    double expected;
  } cases[] = {
      {12.345, 3, 12.34}, {12.95, 0, 12},   {12.95, 1, 13},   {-12.95, 1, -13}, {-12.95, 0, -12},
      {12.95, -1, 12},    {10, 3, 10},      {0.5, 2, 0.5},    {7.123456789, 9, 7.1234568},
  };
  // The case 7.123456789 with 9 decimals goes through both steps: the cut leaves 8 decimals, and
  // the closing rounding to 7 turns that into 7.1234568.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(DecimalRule(c.value, c.decimals), c.expected) << c.value << " / " << c.decimals;
}

TEST(BinaryFields, RoundTo7DecimalsTakesHalvesAwayFromZero) {
  EXPECT_EQ(RoundTo7Decimals(100.00000001), 100.0);
  EXPECT_DOUBLE_EQ(RoundTo7Decimals(0.12345675), 0.1234568);
  EXPECT_DOUBLE_EQ(RoundTo7Decimals(-0.12345675), -0.1234568);
  EXPECT_EQ(RoundTo7Decimals(1e12 + 0.5), 1e12 + 0.5);  // no 7th decimal to round to
}

TEST(BinaryFields, FieldNumberText) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, ""},        {0.5, "0.5"},       {-0.5, "-0.5"},   {-12, "-12"},  {1234567.25, "1234567.25"},
      {1e20, "100000000000000000000"},    {0.1 + 0.2, "0.3"}, {1e-7, "0.0000001"}, {300, "300"},
  };
  // 0.1 + 0.2 is slightly more than 0.3 as a double and shows as "0.3" at 15 digits; 1e20 and 1e-7
  // take the branch that removes the exponent.
  for (const Case& c : cases) EXPECT_EQ(FieldNumberText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace xfr::records
