/*
 * Pins the edge cases of the text helpers, mostly as tables of input and expected result. The
 * table loops print the input on failure, since all rows share one assertion line.
 */
#include "environment/text.h"

#include <gtest/gtest.h>

namespace xfr {
namespace {

// The rows fix where reading stops: "5-" ignores the trailing sign, "1.2.3" ends at the second
// point, and "\t7\n8" joins to 78 because tabs and line feeds are removed first.
TEST(NumericValue, TheReadingRule) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},          {"   ", 0},         {"12", 12},        {" 1 2 3", 123},    {"-5", -5},
      {"+5", 5},        {"- 5", -5},        {"5-", 5},         {"--5", 0},         {"12.50", 12.5},
      {"1.2.3", 1.2},   {".5", 0.5},        {"1E3", 1000},     {"1d2", 100},       {"2E-1", 0.2},
      {"1E", 1},        {"1E+", 1},         {"12abc", 12},     {"abc", 0},         {"\t7\n8", 78},
      {"0000012345", 12345}, {"-0000001234", -1234}, {"1,5", 1}, {"X", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
}

// 0.5 and 2.5 go down but 1.5 goes up, which tells rounding to even from rounding halves up.
TEST(ToInteger16, HalvesToEvenAndSaturates) {
  struct Case {
    double in;
    int16_t out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3}, {12, 12},
               {40000, 32767}, {-40000, -32768}};
  for (const Case& c : cases) EXPECT_EQ(ToInteger16(c.in), c.out) << c.in;
}

TEST(TextHelpers, FlagsBlanksAndNulls) {
  EXPECT_EQ(XFlag("x"), "X");
  EXPECT_EQ(XFlag("X "), "X");
  EXPECT_EQ(XFlag("S"), "");
  EXPECT_EQ(XFlag(""), "");
  EXPECT_EQ(RemoveBlanks(" a b  c "), "abc");
  EXPECT_TRUE(NullText(""));
  // The explicit length is needed: built from the literal alone, the string would end at the first
  // NUL.
  EXPECT_TRUE(NullText(std::string(" \0 ", 3)));
  EXPECT_FALSE(NullText(" a "));
  EXPECT_FALSE(NullText("000000000000")) << "a code of zeros is given";
  EXPECT_FALSE(NullText("0"));
  EXPECT_TRUE(InCollection({"0001IS", "0002RS"}, "0002RS"));
  EXPECT_FALSE(InCollection({"0001IS"}, "0001RS"));
  EXPECT_EQ(ZeroPad(7, 3), "007");
  // ZeroPad keeps a number that is too long, whereas ZeroFilled below cuts it to its last digits.
  EXPECT_EQ(ZeroPad(1234, 3), "1234");
  EXPECT_EQ(ZeroFilled("5", 3), "005");
  EXPECT_EQ(ZeroFilled("1234", 3), "234");
  EXPECT_EQ(ReplaceAll("%1 e %1", "%1", "x"), "x e x");
}

TEST(TextHelpers, NumericTextOfZerosIsNull) {
  // The text is a std::string because one row holds twelve NUL characters, which a plain C string
  // cannot carry.
  const struct {
    std::string text;
    bool null;
  } cases[] = {{"000000000000", true},  {"            ", true},  {std::string(12, '\0'), true},
               {"    0.00", true},      {"-000000000.0", true},  {"", true},
               {"000000000001", false}, {"0000000000.5", false}, {"0E0", false},
               {"00000000000X", false}, {"      -1", false}};
  for (const auto& c : cases) EXPECT_EQ(NullNumericText(c.text), c.null) << "'" << c.text << "'";
}

}  // namespace
}  // namespace xfr
