#pragma once
// The sample generator's own random numbers: SplitMix64, so that one seed gives the same bytes with any
// compiler and standard library (the distributions of <random> differ between library versions).

#include <cstddef>
#include <cstdint>
#include <string>

namespace xfr::sample {

class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : state_(seed) {}
  // An independent stream for one (seed, purpose, index) triple, so that a file or a taxpayer draws the
  // same values whatever else is generated in the same run.
  static SampleRandom Stream(uint64_t seed, uint64_t purpose, uint64_t index);

  uint64_t Next();
  // A whole number in [0, n); n > 0.
  uint32_t Below(uint32_t n);
  // A whole number in [low, high].
  int Between(int low, int high);
  // True with the given chance in percent.
  bool Percent(int percent) { return Below(100) < static_cast<uint32_t>(percent); }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<uint32_t>(N))];
  }
  // `count` characters drawn from `alphabet`.
  std::string Chars(const char* alphabet, int count);

 private:
  uint64_t state_;
};

}  // namespace xfr::sample
