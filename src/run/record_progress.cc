/*
 * Counts finished steps and answers a progress text at a limited rate. Begin sets the total and
 * both time marks, so it comes before the first Step; Step then stays silent until 200 ms have
 * passed since the last text or the total is reached.
 */
#include "run/record_progress.h"

#include <cmath>

namespace xfr {
namespace {

constexpr std::chrono::milliseconds kShownEvery{200};

}  // namespace

RecordProgress::RecordProgress(Clock clock) : clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point RecordProgress::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void RecordProgress::Begin(long total) {
  total_ = total;
  done_ = 0;
  start_ = Now();
  shown_ = start_;
}

std::optional<std::string> RecordProgress::Step() {
  ++done_;
  const auto now = Now();
  // With a total of 0 every step counts as last, so each one answers a text, without a time.
  const bool last = done_ >= total_;
  if (!last && now - shown_ < kShownEvery) return std::nullopt;
  shown_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::optional<double> left;
  // For example, 20 of 100 steps in 5 seconds give 5 / 20 * 80 = 20 seconds left.
  if (done_ > 0 && total_ >= done_) left = elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_);
  return Text(done_, total_, left);
}

std::string RecordProgress::Text(long done, long total, std::optional<double> seconds_left) {
  std::string text = std::to_string(done) + "/" + std::to_string(total);
  if (!seconds_left) return text;
  const long seconds = std::lround(*seconds_left);
  const long minutes = seconds / 60, rest = seconds % 60;
  return text + ", " + std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest) + " rimanenti";
}

}  // namespace xfr
