/*
 * Reads the system clock as local calendar fields and writes such fields out by a pattern. The
 * formatter goes through the pattern once from left to right, replacing tokens and copying
 * everything else.
 */
#include "environment/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace xfr {

LocalTime Now() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  // Taken from the same clock reading as the seconds, so the two belong to one moment.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

std::string FormatTime(const LocalTime& t, const std::string& pattern) {
  std::string out;
  auto two = [&](int v) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", v % 100);
    out += buffer;
  };
  // Until an "hh" has been met, "mm" is copied as plain text; from then on each "mm" is the
  // minute. Month and minute differ only in case.
  bool after_hour = false;
  // The loop has no step of its own: each branch must move i past what it consumed.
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
      after_hour = true;
      i += 2;
    } else if (rest.substr(0, 2) == "mm" && after_hour) {
      two(t.minute);
      i += 2;
    } else if (rest.substr(0, 2) == "ss") {
      two(t.second);
      i += 2;
    } else if (rest.substr(0, 2) == "cc") {
      // Hundredths are cut, not rounded: 987 ms gives "98".
      two(t.millisecond / 10);
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace xfr
