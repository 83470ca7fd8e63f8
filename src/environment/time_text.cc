/*
 * Expands a pattern from left to right, trying the tokens at each position and copying one
 * character when none fits.
 */
#include "environment/time_text.h"

#include <cstdio>
#include <string_view>

namespace xfr {

// Tokens are case-sensitive: "MM" is the month and "mm" the minutes. Letters in a pattern that
// happen to form a token are replaced too.
std::string FormatTime(const platform::LocalTime& t, const std::string& pattern) {
  std::string out;
  // The remainder keeps the output at two digits for non-negative values.
  auto two = [&](int v) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", v % 100);
    out += buffer;
  };
  for (size_t i = 0; i < pattern.size();) {
    std::string_view rest = std::string_view(pattern).substr(i);
    if (rest.substr(0, 4) == "yyyy") {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "%04d", t.year % 10000);
      out += buffer;
      i += 4;
    } else if (rest.substr(0, 2) == "MM") {
      two(t.month);
      i += 2;
    } else if (rest.substr(0, 2) == "dd") {
      two(t.day);
      i += 2;
    } else if (rest.substr(0, 2) == "hh") {
      two(t.hour);
      i += 2;
    } else if (rest.substr(0, 2) == "mm") {
      two(t.minute);
      i += 2;
    } else if (rest.substr(0, 2) == "ss") {
      two(t.second);
      i += 2;
    } else if (rest.substr(0, 2) == "cc") {
      // Hundredths are cut, not rounded: 567 ms gives "56", so the value cannot reach 100.
      two(t.millisecond / 10);
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace xfr
