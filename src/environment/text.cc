/*
 * Turns record text into numbers, flags and padded fields, byte by byte and without shared state.
 * Numbers take two stages: NumericValue reads the text into a double, then ToInteger32 or
 * ToInteger16 rounds and clamps it. The trim functions and null tests count only 0x20 as a blank
 * (the null tests also NUL), whereas NumericValue drops tabs and line feeds as well. Arguments are
 * views, but results are new strings that do not depend on the caller's buffer.
 */
#include "environment/text.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace xfr {

// Copies the accepted prefix into `number` before converting, so strtod sees only checked
// characters and never its own special forms such as "inf" or hexadecimal. "1,5" stops at the
// comma and gives 1.
double NumericValue(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') clean.push_back(c);
  }
  std::string number;
  size_t i = 0;
  if (i < clean.size() && (clean[i] == '+' || clean[i] == '-')) number.push_back(clean[i++]);
  bool digits = false, point = false;
  for (; i < clean.size(); ++i) {
    char c = clean[i];
    if (c >= '0' && c <= '9') {
      number.push_back(c);
      digits = true;
    } else if (c == '.' && !point) {
      number.push_back(c);
      point = true;
    } else {
      break;
    }
  }
  // Covers a lone sign or point, and "--5", where reading stops at the second sign.
  if (!digits) return 0.0;
  // strtod does not know the exponent letter D, so the exponent is rebuilt with "e": "1d2" becomes
  // "1e2", which is 100.
  if (i < clean.size() && (clean[i] == 'E' || clean[i] == 'e' || clean[i] == 'D' || clean[i] == 'd')) {
    std::string exponent = "e";
    size_t j = i + 1;
    if (j < clean.size() && (clean[j] == '+' || clean[j] == '-')) exponent.push_back(clean[j++]);
    bool exponent_digits = false;
    for (; j < clean.size() && clean[j] >= '0' && clean[j] <= '9'; ++j) {
      exponent.push_back(clean[j]);
      exponent_digits = true;
    }
    // An exponent without digits is dropped and the number before it kept: "1E+" gives 1.
    if (exponent_digits) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}

// NaN and the limits are handled before the cast, because converting a double that does not fit
// the integer type is undefined behaviour.
int32_t ToInteger32(double value) {
  if (std::isnan(value)) return 0;
  double rounded = std::nearbyint(value);  // the default rounding mode rounds halves to even
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

// Narrows the already clamped 32-bit value, so NaN gives 0 here too and 40000 gives 32767.
int16_t ToInteger16(double value) {
  int32_t v = ToInteger32(value);
  if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(v);
}

std::string XFlag(std::string_view text) {
  if (!text.empty() && (text[0] == 'X' || text[0] == 'x')) return "X";
  return "";
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

bool NullText(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\0') return false;
  }
  return true;
}

// Looks at characters, not at the value: "0E0" counts as given because of the E, while a lone "-"
// or "." counts as null.
bool NullNumericText(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\0' && c != '0' && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool InCollection(const std::vector<std::string>& collection, std::string_view key) {
  for (const std::string& item : collection) {
    if (item == key) return true;
  }
  return false;
}

std::string LTrim(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(text.substr(b));
}

std::string RTrim(std::string_view text) {
  size_t e = text.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

std::string TrimBlanks(std::string_view text) { return LTrim(RTrim(text)); }

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // An empty `from` would be found at every step without moving `start`, and the loop would not
  // end.
  if (from.empty()) return std::string(text);
  size_t start = 0;
  for (;;) {
    size_t hit = text.find(from, start);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(start, hit - start));
    out.append(to);
    // The search goes on behind the hit in the source text, so inserted text is not searched
    // again: replacing "a" by "aa" ends normally.
    start = hit + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// The sign is not counted among the digits: -7 with 3 digits gives "-007".
std::string ZeroPad(long value, int digits) {
  std::string magnitude = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(magnitude.size()) < digits) magnitude.insert(0, digits - magnitude.size(), '0');
  return value < 0 ? "-" + magnitude : magnitude;
}

// Putting `digits` zeros in front guarantees enough characters for the cut: "5" becomes "0005",
// then "005". `digits` must not be negative.
std::string ZeroFilled(std::string_view text, int digits) {
  std::string padded(static_cast<size_t>(digits), '0');
  padded.append(text);
  return padded.substr(padded.size() - static_cast<size_t>(digits));
}

}  // namespace xfr
