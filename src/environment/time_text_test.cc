/*
 * Checks the patterns with one-digit values, which must be zero-padded, and with 567 ms, which
 * must appear as 56 hundredths rather than 57.
 */
#include "environment/time_text.h"

#include <gtest/gtest.h>

namespace xfr {
namespace {

TEST(FormatTime, PatternsOfLogsAndFileNames) {
  platform::LocalTime t{2026, 3, 7, 9, 5, 4, 567};
  EXPECT_EQ(FormatTime(t, "dd/MM/yyyy hh:mm:ss"), "07/03/2026 09:05:04");
  EXPECT_EQ(FormatTime(t, "yyyy-MM-dd hh:mm:ss.cc"), "2026-03-07 09:05:04.56");
  EXPECT_EQ(FormatTime(t, "dd_MM_yyyy hh_mm_ss"), "07_03_2026 09_05_04");
  EXPECT_EQ(FormatTime(platform::LocalTime{2021, 12, 31, 23, 59, 58, 0}, "dd-MM-yyyy-hh-mm-ss"), "31-12-2021-23-59-58");
}

}  // namespace
}  // namespace xfr
