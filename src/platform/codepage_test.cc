/*
 * Checks the code page conversions by round trips over the defined bytes and by fixed characters
 * with their bytes spelled out.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace xfr::platform {
namespace {

TEST(CodePage, RoundTripsEveryDefinedByte) {
  for (int b = 1; b < 256; ++b) {
    // These five bytes become U+FFFD, which would come back as '?' and not as themselves.
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(one)), one) << "byte " << b;
  }
}

TEST(CodePage, KnownCharacters) {
  EXPECT_EQ(Cp1252ToUtf8("\xE8"), "è");
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "€");
  EXPECT_EQ(Utf8ToCp1252("però €"), "per\xF2 \x80");
  EXPECT_EQ(Utf8ToCp1252("日"), "?");
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");  // a sequence cut short
}

TEST(CodePage, UpperCaseIncludesAccentedLetters) {
  EXPECT_EQ(UpperCp1252("via roma \xE8\xF9\xE0"), "VIA ROMA \xC8\xD9\xC0");
  // Taking 0x20 off everything from 0xE0 up would turn 0xF7 into 0xD7, the multiplication sign.
  EXPECT_EQ(UpperCp1252(std::string("\xF7\xDF")), std::string("\xF7\xDF"));  // division sign, sharp s stay
  // The capital lies outside the usual distance of 0x20: 0xFF - 0x20 is 0xDF, the sharp s.
  EXPECT_EQ(UpperCp1252('\xFF'), '\x9F');
}

TEST(Codepage, Utf16RoundTripOfEveryDefinedByte) {
  std::string all;
  for (int c = 1; c < 256; ++c) {
    if (c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D) all.push_back(static_cast<char>(c));
  }
  std::u16string wide = Cp1252ToUtf16(all);
  EXPECT_EQ(wide.size(), all.size());
  EXPECT_EQ(Cp1252ToUtf16("\x80\xE9"), u"\u20AC\u00E9");
  EXPECT_EQ(Utf16ToCp1252(wide), all);
  // The surrogate pair of U+1F600 counts as one character and gives one '?', not two.
  EXPECT_EQ(Utf16ToCp1252(u"a\u4E2D\U0001F600b\xD800"), "a??b?");
}

}  // namespace
}  // namespace xfr::platform
