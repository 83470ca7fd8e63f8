#pragma once
// The steps of a section transfer: one field copied from the input record into the table being filled,
// converted by its kind, and marked. Positions are record-buffer positions (two units per character from
// 0), lengths count characters, exactly as the section layouts give them.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sections/business/conditions.h"
#include "sections/business/section_services.h"
#include "sections/business/section_state.h"

namespace xfr::sections {

enum class StepKind {
  kText,          // the input characters as read, written with the same length
  kNumericText,   // the same, written as digits (a value that reads as 0 is stored as blanks)
  kAmount,        // the input read as a number, written as a double with `decimals`
  kInteger,       // the input read as a number, rounded to a 16-bit integer (halves to even)
  kCodedInteger,  // the same through the coded-field check of field `field`
  kCodedText,     // the input characters through the coded-field check of field `field`
  kZeroPadded,    // the input without blanks, zeros before it to the length; empty when the input is null
  kFlag,          // "X" when the input character is an "X" or an "x", otherwise blank
  kDayCount,      // mode 0: the count; mode 1 on a new record: `value`; otherwise left as it is
  kSetInteger,    // the integer `value`, whatever the input says
  kIndicator,     // the integer 1 when the input reads as a number other than 0, otherwise 0
  kGain,          // the input amount when above 0, otherwise 0
  kLoss,          // minus the input amount when below 0, otherwise 0
  kMark,          // no write: marks field `mark` with the value it holds now
  kReportedAmount,  // an amount whose negative value also writes a report line naming input field `field`
  kSetCodedInteger,  // the coded integer `value` through the check of field `field`
  kZeroAmount,       // the amount 0, whatever the input says
};

inline constexpr int kNoMark = 0;

struct Step {
  StepKind kind = StepKind::kText;
  int source = 0;    // input position (the count's position for a day count)
  int length = 0;    // input length; text kinds write the same length
  int target = 0;    // target position
  int decimals = 0;  // amounts
  int field = 0;     // coded integer: the field number of its check; reported amount: the input field
  int mode = 0;      // day count: position of the one-digit mode
  int16_t value = 0; // day count: the fixed value of mode 1; set integer: the value
  int mark = kNoMark;  // field marked after the write
};

// The step kinds, in the order of the layouts' columns: input position and length, target, then mark.
Step Text(int source, int length, int target, int mark);
Step NumericText(int source, int length, int target, int mark);
Step Amount(int source, int length, int target, int mark, int decimals = 0);
Step Integer(int source, int length, int target, int mark);
Step CodedInteger(int source, int length, int target, int field, int mark);
Step CodedText(int source, int length, int target, int field, int mark);
Step ZeroPadded(int source, int length, int target, int mark);
Step Flag(int source, int target, int mark);
Step DayCount(int mode, int count, int target, int16_t fixed, int mark);
Step SetInteger(int target, int16_t value, int mark);
Step Indicator(int source, int length, int target, int mark);
Step Gain(int source, int length, int target, int mark);
Step Loss(int source, int length, int target, int mark);
Step Mark(int field);
// An amount (no decimals) that, when below 0, first writes the report's negative-amount line naming field
// `input_field` of the input table; the negative amount is stored all the same.
Step ReportedAmount(int source, int length, int target, int input_field, int mark);
Step SetCodedInteger(int target, int field, int16_t value, int mark);
Step ZeroAmount(int target, int mark);
// Marks of fields written before, in the order given (a list of marks after a run of writes).
std::vector<Step> MarkList(std::initializer_list<int> fields);

// Steps taken together or not at all.
struct StepGroup {
  Condition when;
  std::vector<Step> steps;
};

// Runs one step on the table being filled. Gives false when the step left its field as it was (a day
// count in a mode that keeps the archive's value), so it was not marked either.
bool RunStep(const Step& step, SectionState& state, SectionServices& services);
// Runs the groups in order, each whose condition holds.
void RunGroups(const std::vector<StepGroup>& groups, SectionState& state, SectionServices& services);

}  // namespace xfr::sections
