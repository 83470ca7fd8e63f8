#pragma once
// Conditions of the step groups: small named predicates over the state of a section transfer, combined
// where a group needs two. The name says what is tested, so a group reads like the rule it carries.

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "sections/business/section_state.h"

namespace xfr::sections {

struct Condition {
  std::string name;
  std::function<bool(const SectionState&)> test;  // empty: always true
  // What the test reads, for the check against the definitions: input (position, length) pairs and
  // one-character control-record positions.
  std::vector<std::pair<int, int>> inputs;
  std::vector<int> control;
  bool operator()(const SectionState& state) const { return !test || test(state); }
};

// Always true.
Condition Always();
// The table being filled is a new record.
Condition OnlyNew();
// The input tick at `tick` is "X" or "x", or the table being filled is new.
Condition TickOrNew(int tick);
// The same with the new-record flag of another table (the main table of the section).
Condition TickOrNewOf(int tick, int16_t table);
// (The input code at `code` is not null text and the tick at `tick` is "X" or "x") or new: an existing
// record takes a code only when one is given.
Condition CodeTickOrNew(int tick, int code, int code_length);
// The input text at the position, read as a number, is one of the values.
Condition InputNumberIn(int position, int length, std::initializer_list<int> values);
// The input text at the position reads as a number other than 0.
Condition InputNonZero(int position, int length);
// The input tick at the position is "X" or "x".
Condition InputTicked(int tick);
// The integer at the position of the table being filled is not the value.
Condition TargetIntegerNot(int position, int16_t value);
// Run flag C is set: the return's control record holds 1 in coded field 604.
Condition FlagCOn();
// Run flag A is false: the return's control record has no "X" at 2314.
Condition FlagAOff();
// Run flag A is false or run flag B is true.
Condition FlagAOffOrFlagB();
// The transfer's option is exactly the text.
Condition OptionIs(std::string text);
// The control-record character at the position is null text.
Condition ControlNull(int position);
// Some field of the input record numbered within one of the ranges (first and last field number) holds
// data: a number other than 0 or a text that is not null.
Condition InputFieldsHoldData(std::vector<std::pair<int, int>> ranges);
// The control-record character at the position is not "X".
Condition ControlNotTicked(int position);
// The table being filled holds "X" at the position.
Condition TargetTicked(int position);
// Every condition holds.
Condition All(std::vector<Condition> conditions);
// At least one condition holds.
Condition Any(std::vector<Condition> conditions);
// The condition does not hold.
Condition Not(Condition condition);

}  // namespace xfr::sections
