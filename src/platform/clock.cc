/*
 * Reads the system clock once and splits that instant into local calendar fields.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace xfr::platform {

LocalTime Now() {
  auto now = std::chrono::system_clock::now();
  // Seconds and milliseconds come from the same reading, so they cannot belong to different
  // seconds.
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // std::tm counts years from 1900 and months from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
          static_cast<int>(ms)};
}

}  // namespace xfr::platform
