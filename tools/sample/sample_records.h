#pragma once
// The records of one input table for one taxpayer: every field filled by its kind (amounts with signs,
// decimals and blanks, ticks, words), then the values that carry meaning put at the positions the
// program reads them from.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"
#include "sample/table_layout.h"
#include "sample/taxpayers.h"

namespace xfr::sample {

class SampleRecords {
 public:
  SampleRecords(const TableLayout& layout, uint64_t seed) : layout_(layout), seed_(seed) {}

  // The records of taxpayer `t` in this table (each exactly the record length, without line end). A
  // layout that lacks a field where the program reads one is an error naming table and position.
  Status For(const Taxpayer& t, std::vector<std::string>* records) const;

 private:
  const TableLayout& layout_;
  uint64_t seed_;
};

// A number written as text the way the accounting export writes amounts: right-aligned, zero-filled,
// signed, with a decimal point, or blank. Always exactly `length` characters.
std::string SampleAmountText(class SampleRandom& random, int length, int decimals);

}  // namespace xfr::sample
