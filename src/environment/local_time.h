#pragma once
// The local date and time in the formats the settings files, logs and reports use.

#include <string>

namespace xfr {

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};

LocalTime Now();

// Formats with the tokens yyyy, MM, dd, hh (00-23), mm (after hh), ss, cc (hundredths); other characters
// stay as they are.
std::string FormatTime(const LocalTime& t, const std::string& pattern);

}  // namespace xfr
