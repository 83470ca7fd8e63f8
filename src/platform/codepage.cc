/*
 * Converts text between Windows-1252 and Unicode and upper-cases Windows-1252 bytes. The two
 * encodings agree on 0x00..0x7F and 0xA0..0xFF, so only the 32 bytes between need the table, which
 * is read by index in one direction and searched in the other. Nothing here reports an error:
 * undefined bytes become U+FFFD, and characters outside the code page become "?", so a round trip
 * can lose text.
 */
#include "platform/codepage.h"

#include <cstdint>

namespace xfr::platform {
namespace {

// Code points of 0x80..0x9F; 0 marks the undefined bytes.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Picks the shortest form for the code point. "è" (0xE8) needs two bytes: 0xC0 | 3 gives 0xC3, and
// 0x80 | 0x28 gives 0xA8.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The euro sign 0x20AC is found at index 0 and gives byte 0x80. Code points 0x80..0x9F themselves
// are not in the table and give "?".
char ToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // Only a guess that leaves some room for multi-byte characters; the string grows when more is
  // needed.
  out.reserve(text.size() + text.size() / 8);
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else if (b < 0xA0) {
      char32_t cp = kHighControls[b - 0x80];
      AppendUtf8(out, cp == 0 ? 0xFFFD : cp);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

// Each byte gives exactly one UTF-16 unit, so lengths and positions stay the same on both sides.
std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    char32_t cp = (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : b;
    out.push_back(static_cast<char16_t>(cp == 0 ? 0xFFFD : cp));
  }
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    // A valid surrogate pair is one character and gives a single "?". A lone surrogate falls
    // through to the other branch, where U+FFFD also ends as "?".
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      ++i;  // a character beyond the basic plane: never in the code page
      out.push_back('?');
    } else {
      out.push_back(ToCp1252(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit));
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot start a
    // character, such as a stray continuation byte.
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. For "è", 0xC3 leaves 3, and adding the 6 bits of 0xA8 gives 0xE8.
    char32_t cp = extra <= 0 ? b : (b & (0x3F >> extra));
    bool broken = extra < 0;
    for (int k = 1; !broken && k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        broken = true;
      } else {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
    }
    if (broken) {
      out.push_back('?');
      // Only the lead byte is consumed, so a good character right behind a broken one survives:
      // the bytes C3 41 give "?A".
      ++i;
      continue;
    }
    out.push_back(ToCp1252(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Works on the byte value, independent of the locale. "ß" (0xDF) lies outside the ranges and stays
// as it is, since the code page has no capital for it.
char UpperCp1252(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // Latin-1 lower-case letters, except the division sign 0xF7 and 0xFF (whose capital is 0x9F).
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  if (b == 0xFF) return static_cast<char>(0x9F);
  if (b == 0x9A) return static_cast<char>(0x8A);  // š
  if (b == 0x9C) return static_cast<char>(0x8C);  // œ
  if (b == 0x9E) return static_cast<char>(0x8E);  // ž
  return c;
}

// One byte replaces one byte, so fixed-width record fields keep their length.
std::string UpperCp1252(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCp1252(c);
  return out;
}

}  // namespace xfr::platform
