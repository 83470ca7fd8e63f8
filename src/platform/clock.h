#pragma once
// The wall clock of the host, in local time.

namespace xfr::platform {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int millisecond = 0;
};

LocalTime Now();

}  // namespace xfr::platform
