/*
 * Pins the exact bytes of the keys, the fiscal-code rule and the XML file names with literal
 * inputs, because a key that is padded or ordered differently no longer equals the stored one.
 */
#include "run/return_key.h"

#include <gtest/gtest.h>

namespace xfr {
namespace {

TEST(ReturnKey, TaxpayerKeyAndFiscalCodes) {
  EXPECT_EQ(TaxpayerKey("RSSMRA80A01H501U", " "), "RSSMRA80A01H501U ");
  // The two leading blanks go, and the 11 digits are filled up with six blanks to 17.
  EXPECT_EQ(TaxpayerKey("  01234567890   ", " "), "01234567890      ");
  EXPECT_EQ(TaxpayerKey("                ", "A"), "A                ");
  // The refused keys have a wrong length (0, 1 or 15) or a first character that does not fit it: a
  // letter before 11, a digit before 16.
  struct Case {
    const char* key;
    bool valid;
  } cases[] = {
      {"RSSMRA80A01H501U ", true},  {"01234567890      ", true},  {"A1234567890      ", false},
      {"                 ", false}, {"A                ", false}, {"RSSMRA80A01H501  ", false},
      {"1SSMRA80A01H501U ", false}, {"  01234567890    ", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidFiscalCode(c.key), c.valid) << '"' << c.key << '"';
}

TEST(ReturnKey, FullKeyLayout) {
  std::string key = FullReturnKey("RSSMRA80A01H501U ", 2, 1, 1, "01012021", "31122021", "");
  ASSERT_EQ(key.size(), 51u);
  EXPECT_EQ(key.substr(0, 17), "RSSMRA80A01H501U ");
  // Low byte first, so 2 is 02 00. The explicit length is needed because the text holds zero
  // bytes.
  EXPECT_EQ(key.substr(17, 10), std::string("\x02\x00\x01\x00\x01\x00\x00\x00\x00\x00", 10));
  EXPECT_EQ(key.substr(27, 1), " ");
  EXPECT_EQ(key.substr(28, 16), "2021010120211231");
  EXPECT_EQ(key.substr(44, 1), " ");
  EXPECT_EQ(key.substr(45), std::string(6, '\0'));
  // The short key is padded to 17 and the empty end date to eight blanks, so the later offsets
  // still hold.
  std::string blank_dates = FullReturnKey("X", 0, 0, 0, "        ", "", "S");
  EXPECT_EQ(blank_dates.substr(28, 16), std::string(16, ' '));
  EXPECT_EQ(blank_dates.substr(44, 1), "S");
}

TEST(ReturnKey, XmlCopyNameNeverLeavesItsFolder) {
  EXPECT_EQ(TaxpayerXmlName("RSSMRA80A01H501U "), "RSSMRA80A01H501U_.XML");
  EXPECT_EQ(TaxpayerXmlName("01234567890      "), "01234567890______.XML");
  // Strings, not pointers: a pointer into a temporary string dangles once the list is built.
  const std::string bad_keys[] = {"../../etc/passwd ", "A\\B", "C:X", "A/B", "..", std::string("A\x01", 2)};
  for (const std::string& bad : bad_keys) EXPECT_EQ(TaxpayerXmlName(bad), "") << bad;
}

}  // namespace
}  // namespace xfr
