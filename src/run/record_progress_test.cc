/*
 * Checks the status text and its pacing against a clock that the test moves by hand, so due times
 * and seconds left are exact without any sleeping.
 */
#include "run/record_progress.h"

#include <gtest/gtest.h>

namespace xfr {
namespace {

using namespace std::chrono_literals;

TEST(RecordProgress, TextOfDoneTotalAndTimeLeft) {
  EXPECT_EQ(RecordProgress::Text(120, 5000, std::nullopt), "120/5000");
  EXPECT_EQ(RecordProgress::Text(120, 5000, 42.4), "120/5000, 0:42 rimanenti");
  // The seconds are rounded, not cut: 125.6 becomes 126, which is 2:06.
  EXPECT_EQ(RecordProgress::Text(1, 3, 125.6), "1/3, 2:06 rimanenti");
  EXPECT_EQ(RecordProgress::Text(3, 3, 0), "3/3, 0:00 rimanenti");
}

TEST(RecordProgress, ShownAFewTimesASecondWithTheTimeLeftFromTheRateSoFar) {
  std::chrono::steady_clock::time_point now{};
  RecordProgress progress([&] { return now; });
  progress.Begin(100);
  now += 50ms;
  EXPECT_EQ(progress.Step(), std::nullopt) << "too soon after the start";
  now += 200ms;
  // 2 records in 250 ms: 98 more take 12.25 s.
  EXPECT_EQ(progress.Step(), "2/100, 0:12 rimanenti");
  now += 10ms;
  EXPECT_EQ(progress.Step(), std::nullopt);
  // Three steps came before, so these 96 bring the count to 99 with the clock standing still, and
  // the next step is the last record.
  for (int i = 0; i < 96; ++i) progress.Step();
  now += 1ms;
  EXPECT_EQ(progress.Step(), "100/100, 0:00 rimanenti") << "the last record always shows";

  // A file whose length says nothing (0 records) still counts what it reads.
  progress.Begin(0);
  now += 1s;
  EXPECT_EQ(progress.Step(), "1/0");
}

}  // namespace
}  // namespace xfr
