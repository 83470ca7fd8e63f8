#pragma once
// Dates and times in the formats the settings files, logs and file names use.

#include <string>

#include "platform/clock.h"

namespace xfr {

// Formats with the tokens yyyy, MM (month), dd, hh (00-23), mm (minutes), ss, cc (hundredths); other
// characters stay as they are.
std::string FormatTime(const platform::LocalTime& t, const std::string& pattern);

}  // namespace xfr
