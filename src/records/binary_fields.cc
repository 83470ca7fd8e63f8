/*
 * Converts numbers to and from the byte strings of the records, and applies the rounding and text
 * rules of field values. The typed encoders and decoders go through the unsigned bit pattern of
 * the number and share one shift loop per direction, which is what makes the byte order
 * independent of the host. DecimalRule ends in RoundTo7Decimals, while FieldNumberText formats the
 * double as it gets it.
 */
#include "records/binary_fields.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace xfr::records {
namespace {

std::string Encode(uint64_t bits, int bytes) {
  std::string out(static_cast<size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) out[static_cast<size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

uint64_t Decode(std::string_view bytes, int count) {
  uint64_t bits = 0;
  // Stops at the shorter of `count` and the input: missing high bytes stay 0 and extra bytes are
  // ignored. The step through unsigned char keeps a byte such as 0x80 from spreading its sign bit
  // over the higher bytes.
  for (int i = 0; i < count && static_cast<size_t>(i) < bytes.size(); ++i)
    bits |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[static_cast<size_t>(i)])) << (8 * i);
  return bits;
}

}  // namespace

std::string EncodeInt16(int16_t value) { return Encode(static_cast<uint16_t>(value), 2); }
std::string EncodeInt32(int32_t value) { return Encode(static_cast<uint32_t>(value), 4); }
std::string EncodeSingle(float value) { return Encode(std::bit_cast<uint32_t>(value), 4); }
std::string EncodeDouble(double value) { return Encode(std::bit_cast<uint64_t>(value), 8); }

int16_t DecodeInt16(std::string_view bytes) { return static_cast<int16_t>(static_cast<uint16_t>(Decode(bytes, 2))); }
int32_t DecodeInt32(std::string_view bytes) { return static_cast<int32_t>(static_cast<uint32_t>(Decode(bytes, 4))); }
float DecodeSingle(std::string_view bytes) { return std::bit_cast<float>(static_cast<uint32_t>(Decode(bytes, 4))); }
double DecodeDouble(std::string_view bytes) { return std::bit_cast<double>(Decode(bytes, 8)); }

double RoundTo7Decimals(double value) {
  // From 1e9 on a double carries no 7th decimal, and the product below would leave the exact integers.
  if (!std::isfinite(value) || std::fabs(value) >= 1e9) return value;
  return std::round(value * 1e7) / 1e7;  // std::round takes halves away from zero
}

double DecimalRule(double value, int decimals) {
  if (!std::isfinite(value) || value == std::trunc(value)) return value;
  double result;
  if (decimals <= 0) {
    result = std::trunc(value);
  } else {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double scale = decimals - 1 < 16 ? kPowers[decimals - 1] : std::pow(10.0, decimals - 1);
    // The 0.1 lifts products that lie just below a whole number. With 3 decimals 12.345 gives
    // 1234.5 + 0.1, cut to 1234, so 12.34; with 1 decimal 12.95 gives 13.05, cut to 13. Working on
    // the magnitude makes negative values mirror the positive ones.
    double magnitude = std::trunc(std::fabs(value) * scale + 0.1) / scale;
    result = value < 0 ? -magnitude : magnitude;
  }
  return RoundTo7Decimals(result);
}

std::string FieldNumberText(double number) {
  if (number == 0 || std::isnan(number)) return std::string();
  if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
  if (number == std::trunc(number) && std::fabs(number) < 1e15) return std::to_string(static_cast<int64_t>(number));
  // 15 significant digits, as the double carries them, without exponent and trailing zeros.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + 64, number, std::chars_format::general, 15);
  if (error == std::errc() && std::find(buffer, end, 'e') == end) return std::string(buffer, end);
  // Reached when the general format chose an exponent. For 1e-7 the exponent read back is -7, so
  // 14 + 7 = 21 decimals keep 15 significant digits, and stripping the zeros leaves 0.0000001.
  std::snprintf(buffer, sizeof buffer, "%.14e", number);
  int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
  int decimals = std::max(0, 14 - exponent);
  // The buffer covers both extremes: some 310 characters for the largest double, and 14 + 324
  // decimals plus sign and "0." for the smallest.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, number);
  std::string text(buffer);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") return std::string();
  return text;
}

}  // namespace xfr::records
