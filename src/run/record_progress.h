#pragma once
// The progress of the walk over one input file: records done of the file's records and the time left,
// as a text for the status line, given at most a few times a second so that the terminal is not the
// run's bottleneck.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace xfr {

class RecordProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Without a clock, the steady clock of the host.
  explicit RecordProgress(Clock clock = {});

  // A new file of `total` records begins.
  void Begin(long total);
  // One record is done: the status text when it is due ("120/5000, 0:42 rimanenti"), nothing otherwise.
  // The last record's text is always given.
  std::optional<std::string> Step();

  // "120/5000, 0:42 rimanenti" (the time left once a record is done and it can be told), "120/5000".
  static std::string Text(long done, long total, std::optional<double> seconds_left);

 private:
  std::chrono::steady_clock::time_point Now() const;

  Clock clock_;
  long total_ = 0;
  long done_ = 0;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point shown_{};
};

}  // namespace xfr
