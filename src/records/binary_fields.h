#pragma once
// Binary numbers as the records hold them: one character per byte, little-endian whatever the host;
// integers in two's complement, reals in IEEE-754. And the two roundings that field values go through.

#include <cstdint>
#include <string>
#include <string_view>

namespace xfr::records {

// The stored forms: 2, 4, 4 and 8 characters.
std::string EncodeInt16(int16_t value);
std::string EncodeInt32(int32_t value);
std::string EncodeSingle(float value);
std::string EncodeDouble(double value);

// Reads the number from the first bytes of `bytes`; missing bytes count as 0.
int16_t DecodeInt16(std::string_view bytes);
int32_t DecodeInt32(std::string_view bytes);
float DecodeSingle(std::string_view bytes);
double DecodeDouble(std::string_view bytes);

// Rounds to 7 decimals, halves away from zero. Values too large to carry 7 decimals are returned as they are.
double RoundTo7Decimals(double value);

// The decimal rule of field reads: a number that is not whole is cut to its integer part when `decimals` is
// 0 or less, else to sign(x) * int(|x| * 10^(decimals-1) + 0.1) / 10^(decimals-1); the result is rounded to
// 7 decimals. Whole numbers are returned unchanged.
double DecimalRule(double value, int decimals);

// A number as the field-number access gives it as text: plain decimal (no exponent, up to 15 significant
// digits), "." as separator, no leading blank, "0.5" and "-0.5" with their zero, and 0 as the empty text.
std::string FieldNumberText(double number);

}  // namespace xfr::records
