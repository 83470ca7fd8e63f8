#pragma once
// Text and number helpers that every layer uses on record text (Windows-1252 bytes).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xfr {

// The numeric value of a text: blanks, tabs and line feeds anywhere are ignored; then an optional sign,
// digits, at most one point and an optional exponent (E or D, optional sign, digits) are taken; reading
// stops at the first other character. A text without digits gives 0.
double NumericValue(std::string_view text);

// Rounds to the nearest integer, halves to the even neighbour, and saturates at the 16-bit range.
int16_t ToInteger16(double value);
// The same for 32 bits.
int32_t ToInteger32(double value);

// "X" when the character, upper-cased, is "X"; otherwise the empty text. Only the first character counts.
std::string XFlag(std::string_view text);

// The text without any blank.
std::string RemoveBlanks(std::string_view text);
// True for a text that is empty or holds only blanks and NUL characters. A "0" is a value here: a code or
// a one-character choice of zero is given.
bool NullText(std::string_view text);
// The null test of a numeric text (a field held as digits): also true when the text writes the number 0
// and nothing else, with only zeros, signs and a decimal point besides blanks and NULs ("000000000000",
// "    0.00"). Exports fill an amount they have no figure for with zeros.
bool NullNumericText(std::string_view text);
// True when the collection holds that key text.
bool InCollection(const std::vector<std::string>& collection, std::string_view key);

// Blanks (only the character 0x20) removed at the left, the right, or both ends.
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);
std::string TrimBlanks(std::string_view text);

// Replaces every occurrence of `from` (not empty) by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The number with at least `digits` digits, zero-padded ("000" picture); negative numbers keep their sign.
std::string ZeroPad(long value, int digits);
// Zeros before the text, cut to its last `digits` characters ("5" -> "005", "1234" -> "234" for 3).
std::string ZeroFilled(std::string_view text, int digits);

}  // namespace xfr
