/*
 * Builds Step values through small factory functions and carries them out on the table being
 * filled. The single-step factories go through Make and then set just the extra members their kind
 * uses, so the others keep the defaults of Step. RunStep reads the input through the section
 * state, writes the target buffer and then has the services mark the field. RunGroups drives it
 * over whole groups, so the order in the vectors is the order of the writes, and a later step can
 * overwrite an earlier one.
 */
#include "sections/business/section_steps.h"

#include "environment/text.h"
#include "records/record_buffer.h"

namespace xfr::sections {
namespace {

// Sets what the kinds share; decimals, field, mode and value stay 0 until a factory fills them.
Step Make(StepKind kind, int source, int length, int target, int mark) {
  Step s;
  s.kind = kind;
  s.source = source;
  s.length = length;
  s.target = target;
  s.mark = mark;
  return s;
}

// The widths are fixed here, so DayCount takes positions only: with the mode at 0 and the count at
// 2, input "1120" splits into mode 1 and count 120.
constexpr int kDayCountModeLength = 1;
constexpr int kDayCountLength = 3;

}  // namespace

Step Text(int source, int length, int target, int mark) {
  return Make(StepKind::kText, source, length, target, mark);
}
Step NumericText(int source, int length, int target, int mark) {
  return Make(StepKind::kNumericText, source, length, target, mark);
}
Step Amount(int source, int length, int target, int mark, int decimals) {
  Step s = Make(StepKind::kAmount, source, length, target, mark);
  s.decimals = decimals;
  return s;
}
Step Integer(int source, int length, int target, int mark) {
  return Make(StepKind::kInteger, source, length, target, mark);
}
Step CodedInteger(int source, int length, int target, int field, int mark) {
  Step s = Make(StepKind::kCodedInteger, source, length, target, mark);
  s.field = field;
  return s;
}
Step CodedText(int source, int length, int target, int field, int mark) {
  Step s = Make(StepKind::kCodedText, source, length, target, mark);
  s.field = field;
  return s;
}
Step ZeroPadded(int source, int length, int target, int mark) {
  return Make(StepKind::kZeroPadded, source, length, target, mark);
}
Step Flag(int source, int target, int mark) { return Make(StepKind::kFlag, source, 1, target, mark); }
// The count's position goes into `source`, which is why the mode position needs a member of its
// own.
Step DayCount(int mode, int count, int target, int16_t fixed, int mark) {
  Step s = Make(StepKind::kDayCount, count, kDayCountLength, target, mark);
  s.mode = mode;
  s.value = fixed;
  return s;
}
Step SetInteger(int target, int16_t value, int mark) {
  Step s = Make(StepKind::kSetInteger, 0, 0, target, mark);
  s.value = value;
  return s;
}
Step Indicator(int source, int length, int target, int mark) {
  return Make(StepKind::kIndicator, source, length, target, mark);
}
Step Gain(int source, int length, int target, int mark) {
  return Make(StepKind::kGain, source, length, target, mark);
}
Step Loss(int source, int length, int target, int mark) {
  return Make(StepKind::kLoss, source, length, target, mark);
}
// The field number travels in `mark`, because the marking after the switch in RunStep is the whole
// effect of this kind.
Step Mark(int field) { return Make(StepKind::kMark, 0, 0, 0, field); }
// `field` holds an input field number for the report line here, not the number of a coded-field
// check as in the coded kinds.
Step ReportedAmount(int source, int length, int target, int input_field, int mark) {
  Step s = Make(StepKind::kReportedAmount, source, length, target, mark);
  s.field = input_field;
  return s;
}
Step SetCodedInteger(int target, int field, int16_t value, int mark) {
  Step s = Make(StepKind::kSetCodedInteger, 0, 0, target, mark);
  s.field = field;
  s.value = value;
  return s;
}
Step ZeroAmount(int target, int mark) { return Make(StepKind::kZeroAmount, 0, 0, target, mark); }
// An empty list gives no steps, and a repeated number is marked as often as it is listed.
std::vector<Step> MarkList(std::initializer_list<int> fields) {
  std::vector<Step> steps;
  for (int field : fields) steps.push_back(Mark(field));
  return steps;
}

// A case that breaks out of the switch reaches the common mark at the end, so a field is marked
// after its write, with the new value in the buffer. A new kind must keep to this and return false
// only when it wrote nothing.
bool RunStep(const Step& step, SectionState& state, SectionServices& services) {
  records::ClsRs& rs = state.target();
  switch (step.kind) {
    case StepKind::kText:
      rs.SetCampoString(step.target, step.length, false, state.InputText(step.source, step.length));
      break;
    case StepKind::kNumericText:
      rs.SetCampoString(step.target, step.length, true, state.InputText(step.source, step.length));
      break;
    case StepKind::kAmount:
      rs.SetCampoDouble(step.target, step.decimals, false, state.InputNumber(step.source, step.length));
      break;
    case StepKind::kInteger:
      // Halves go to the even neighbour: 2.5 is stored as 2 and 3.5 as 4.
      rs.SetCampoInteger(step.target, ToInteger16(state.InputNumber(step.source, step.length)));
      break;
    case StepKind::kCodedInteger:
      rs.SetCampoComboInteger(step.field, step.target, ToInteger16(state.InputNumber(step.source, step.length)));
      break;
    case StepKind::kCodedText:
      rs.SetCampoComboString(step.field, step.target, step.length, false, state.InputText(step.source, step.length));
      break;
    case StepKind::kZeroPadded: {
      const std::string text = state.InputText(step.source, step.length);
      // The null test comes first because a blank input would otherwise reach ZeroFilled as an
      // empty string. With length 3, "1 2" loses its inner blank and is stored as "012".
      rs.SetCampoString(step.target, step.length, false, NullText(text) ? "" : ZeroFilled(RemoveBlanks(text), step.length));
      break;
    }
    case StepKind::kFlag:
      rs.SetCampoString(step.target, 1, false, XFlag(state.InputText(step.source, 1)));
      break;
    case StepKind::kDayCount: {
      // An unreadable mode reads as 0 and takes the count.
      const double mode = state.InputNumber(step.mode, kDayCountModeLength);
      if (mode == 0) {
        rs.SetCampoInteger(step.target, ToInteger16(state.InputNumber(step.source, step.length)));
      } else if (mode == 1 && state.New()) {
        rs.SetCampoInteger(step.target, step.value);
      } else {
        // Leaves before the mark, so both the value and the mark stay as they were. Mode 1 on an
        // existing record and the digits above 1 end here.
        return false;
      }
      break;
    }
    case StepKind::kSetInteger:
      rs.SetCampoInteger(step.target, step.value);
      break;
    case StepKind::kIndicator:
      // The 0 is written too, so an earlier value does not survive: a field holding 7 becomes 0
      // when the input is blank.
      rs.SetCampoInteger(step.target, state.InputNumber(step.source, step.length) != 0 ? 1 : 0);
      break;
    case StepKind::kGain: {
      const double v = state.InputNumber(step.source, step.length);
      // Gain and Loss split one signed amount over two fields: -1500 stores 0 here and 1500
      // through Loss. An amount of 0 stores 0 in both.
      rs.SetCampoDouble(step.target, step.decimals, false, v > 0 ? v : 0);
      break;
    }
    case StepKind::kLoss: {
      const double v = state.InputNumber(step.source, step.length);
      rs.SetCampoDouble(step.target, step.decimals, false, v < 0 ? -v : 0);
      break;
    }
    case StepKind::kMark:
      break;
    case StepKind::kReportedAmount: {
      const double v = state.InputNumber(step.source, step.length);
      if (v < 0) services.ReportNegativeAmount(state.input(), step.field, v);
      rs.SetCampoDouble(step.target, step.decimals, false, v);
      break;
    }
    case StepKind::kSetCodedInteger:
      rs.SetCampoComboInteger(step.field, step.target, step.value);
      break;
    case StepKind::kZeroAmount:
      rs.SetCampoDouble(step.target, step.decimals, false, 0);
      break;
  }
  // Since kNoMark is 0, a field numbered 0 could not be marked through a step.
  if (step.mark != kNoMark) services.MarkField(rs, step.mark);
  return true;
}

// A group's condition is asked once, just before its first step, so it sees what earlier groups
// wrote to the table. The result of RunStep is dropped: a day count that keeps its value does not
// stop the steps after it.
void RunGroups(const std::vector<StepGroup>& groups, SectionState& state, SectionServices& services) {
  for (const StepGroup& group : groups) {
    if (!group.when(state)) continue;
    for (const Step& step : group.steps) RunStep(step, state, services);
  }
}

}  // namespace xfr::sections
