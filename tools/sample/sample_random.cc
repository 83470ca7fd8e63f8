/*
 * Draws repeatable numbers from a 64-bit state that Next advances by a fixed step and then
 * scrambles. Below, Between and Chars all draw through Next, so adding, removing or reordering a
 * draw changes the values that follow in that stream.
 */
#include "sample/sample_random.h"

#include <cstring>

namespace xfr::sample {

SampleRandom SampleRandom::Stream(uint64_t seed, uint64_t purpose, uint64_t index) {
  // Purpose and index enter in separate rounds, so that swapping their values does not give the
  // same stream.
  SampleRandom mixer(seed ^ (purpose * 0xD1B54A32D192ED03ull));
  uint64_t a = mixer.Next();
  SampleRandom second(a ^ (index * 0x9E3779B97F4A7C15ull) ^ 0x5851F42D4C957F2Dull);
  return SampleRandom(second.Next());
}

uint64_t SampleRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Scales the upper 32 bits of a draw: for n = 10, an upper half of 0x80000000 gives 5.
uint32_t SampleRandom::Below(uint32_t n) {
  // Multiply-shift keeps the result exact and free of library choices.
  return static_cast<uint32_t>((static_cast<unsigned __int128>(Next() >> 32) * n) >> 32);
}

int SampleRandom::Between(int low, int high) {
  return low + static_cast<int>(Below(static_cast<uint32_t>(high - low + 1)));
}

std::string SampleRandom::Chars(const char* alphabet, int count) {
  std::string out;
  uint32_t size = static_cast<uint32_t>(std::strlen(alphabet));
  for (int i = 0; i < count; ++i) out += alphabet[Below(size)];
  return out;
}

}  // namespace xfr::sample
