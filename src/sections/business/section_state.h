#pragma once
// What the steps and conditions of one section transfer see: the input record, the table being filled,
// the new-record flags of the tables read so far, the run flags and the control record.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "environment/run_context.h"
#include "records/table_areas.h"

namespace xfr::sections {

// The return's control record, written by the driver after the section.
inline constexpr int16_t kControlTable = 88;

class SectionState {
 public:
  SectionState(records::TableAreas& areas, const RunFlags& flags, int16_t input_table, std::string option = "")
      : areas_(areas), flags_(flags), input_table_(input_table), option_(std::move(option)) {}

  records::TableAreas& areas() const { return areas_; }
  const RunFlags& flags() const { return flags_; }
  // The option the driver passes to the transfer (the RF option of the command line), as given.
  const std::string& option() const { return option_; }

  // The input record's buffer.
  records::ClsRs& input() const { return areas_.Buffer(input_table_); }
  // The input record's characters at a buffer position (NUL read as blank).
  std::string InputText(int position, int length) const;
  // The input text read as a number.
  double InputNumber(int position, int length) const;
  // True when the input character at the position is an "X" or an "x".
  bool InputTicked(int position) const;
  // True when field p of the input record holds data: a number other than 0, or a text the null test
  // does not take for null (a field of digits being a numeric text, so all zeros are null).
  bool InputFieldHoldsData(int p) const;
  // The control record's characters at a position.
  std::string ControlText(int position, int length) const;

  // The table whose fields the steps write now.
  int16_t table() const { return table_; }
  void SetTable(int16_t t) { table_ = t; }
  records::ClsRs& target() const { return areas_.Buffer(table_); }

  // The new-record flag of the last read of table t (false before any read).
  bool IsNew(int16_t t) const { return t > 0 && t < 1000 && is_new_[static_cast<size_t>(t)]; }
  void SetNew(int16_t t, bool on) {
    if (t > 0 && t < 1000) is_new_[static_cast<size_t>(t)] = on;
  }
  // The flag of the table being filled.
  bool New() const { return IsNew(table_); }

 private:
  records::TableAreas& areas_;
  const RunFlags& flags_;
  int16_t input_table_;
  std::string option_;
  int16_t table_ = 0;
  std::array<bool, 1000> is_new_{};
};

}  // namespace xfr::sections
