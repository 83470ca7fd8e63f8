/*
 * Builds named predicates over a `SectionState`, which is read only when the condition is called.
 * Each factory captures its arguments by value, so a condition stays usable after the factory
 * returns. Beside the test it records the input ranges and control positions that are read; values
 * from the target table, flags or option are not recorded. `Any`, `All` and `Not` keep their
 * operands inside the new test and carry the operands' recorded reads over, so nested conditions
 * still report them.
 */
#include "sections/business/conditions.h"

#include <utility>

#include "environment/text.h"

namespace xfr::sections {

Condition Always() { return {"always", {}, {}, {}}; }

Condition OnlyNew() {
  return {"new record", [](const SectionState& s) { return s.New(); }, {}, {}};
}

Condition TickOrNew(int tick) {
  return {"tick " + std::to_string(tick) + " or new",
          [tick](const SectionState& s) { return s.InputTicked(tick) || s.New(); },
          {{tick, 1}},
          {}};
}

Condition TickOrNewOf(int tick, int16_t table) {
  return {"tick " + std::to_string(tick) + " or new " + ZeroPad(table, 3),
          [tick, table](const SectionState& s) { return s.InputTicked(tick) || s.IsNew(table); },
          {{tick, 1}},
          {}};
}

Condition CodeTickOrNew(int tick, int code, int code_length) {
  return {"code " + std::to_string(code) + " with tick " + std::to_string(tick) + " or new",
          [=](const SectionState& s) {
            // The null check guards the tick alone: with a null code, a ticked existing record
            // fails, while a new record passes whatever the code holds.
            return (!NullText(s.InputText(code, code_length)) && s.InputTicked(tick)) || s.New();
          },
          {{tick, 1}, {code, code_length}},
          {}};
}

Condition InputNumberIn(int position, int length, std::initializer_list<int> values) {
  // An `initializer_list` does not own its elements, so they are copied into a vector that the
  // test can hold after this call ends.
  std::vector<int> allowed(values);
  std::string name = "input " + std::to_string(position) + " in";
  for (int v : allowed) name += " " + std::to_string(v);
  return {name, [=](const SectionState& s) {
            // The comparison is made in double, so an input of 2.5 matches neither 2 nor 3. With
            // no values listed the result is false.
            const double value = s.InputNumber(position, length);
            for (int v : allowed)
              if (value == v) return true;
            return false;
          },
          {{position, length}},
          {}};
}

Condition InputNonZero(int position, int length) {
  return {"input " + std::to_string(position) + " not 0",
          [=](const SectionState& s) { return s.InputNumber(position, length) != 0; },
          {{position, length}},
          {}};
}

Condition InputTicked(int tick) {
  return {"tick " + std::to_string(tick), [tick](const SectionState& s) { return s.InputTicked(tick); }, {{tick, 1}}, {}};
}

Condition TargetIntegerNot(int position, int16_t value) {
  return {"integer " + std::to_string(position) + " not " + std::to_string(value),
          [=](const SectionState& s) { return s.target().CampoInteger(position) != value; },
          {},
          {}};
}

Condition FlagCOn() {
  return {"flag C", [](const SectionState& s) { return s.flags().FlagC; }, {}, {}};
}

Condition FlagAOff() {
  return {"flag A off", [](const SectionState& s) { return !s.flags().FlagA; }, {}, {}};
}

Condition FlagAOffOrFlagB() {
  return {"flag A off or flag B", [](const SectionState& s) { return !s.flags().FlagA || s.flags().FlagB; }, {}, {}};
}

Condition OptionIs(std::string text) {
  return {"option " + text, [text](const SectionState& s) { return s.option() == text; }, {}, {}};
}

Condition ControlNull(int position) {
  return {"control " + std::to_string(position) + " null",
          [position](const SectionState& s) { return NullText(s.ControlText(position, 1)); },
          {},
          {position}};
}

// Both ends of a range count: {3, 5} and {9, 9} test fields 3, 4, 5 and 9, and the name ends in
// "3-5 9-9". These are field numbers, not position and length pairs, and `inputs` stays empty.
Condition InputFieldsHoldData(std::vector<std::pair<int, int>> ranges) {
  std::string name = "data in fields";
  for (const auto& [first, last] : ranges) name += " " + std::to_string(first) + "-" + std::to_string(last);
  return {name, [ranges = std::move(ranges)](const SectionState& s) {
            for (const auto& [first, last] : ranges)
              for (int p = first; p <= last; ++p)
                if (s.InputFieldHoldsData(p)) return true;
            return false;
          },
          {},
          {}};
}

// The comparison is exact, so a lower-case "x" counts as not ticked here.
Condition ControlNotTicked(int position) {
  return {"control " + std::to_string(position) + " not X",
          [position](const SectionState& s) { return s.ControlText(position, 1) != "X"; },
          {},
          {position}};
}

Condition TargetTicked(int position) {
  return {"target " + std::to_string(position) + " X",
          [position](const SectionState& s) { return s.target().CampoString(position, 1) == "X"; },
          {},
          {}};
}

namespace {

// The name and what is read of several conditions together.
Condition Joined(const std::vector<Condition>& conditions, const std::string& word) {
  Condition joined;
  for (const Condition& c : conditions) {
    joined.name += (joined.name.empty() ? "" : word) + c.name;
    joined.inputs.insert(joined.inputs.end(), c.inputs.begin(), c.inputs.end());
    joined.control.insert(joined.control.end(), c.control.begin(), c.control.end());
  }
  return joined;
}

}  // namespace

Condition Any(std::vector<Condition> conditions) {
  // The names and reads must be gathered before the list is moved into the test below.
  Condition any = Joined(conditions, " or ");
  // The parentheses keep the group together inside a larger name, as in "(flag C or tick 5) and
  // new record".
  any.name = "(" + any.name + ")";
  // Stops at the first condition that holds; an empty list gives false.
  any.test = [conditions = std::move(conditions)](const SectionState& s) {
    for (const Condition& c : conditions)
      if (c(s)) return true;
    return false;
  };
  return any;
}

Condition All(std::vector<Condition> conditions) {
  Condition all = Joined(conditions, " and ");
  // Stops at the first condition that fails; an empty list gives true.
  all.test = [conditions = std::move(conditions)](const SectionState& s) {
    for (const Condition& c : conditions)
      if (!c(s)) return false;
    return true;
  };
  return all;
}

Condition Not(Condition condition) {
  Condition negated{"not (" + condition.name + ")", {}, condition.inputs, condition.control};
  // Moved only after the name and reads were copied above. Calling the condition itself rather
  // than its `test` handles an empty test, so `Not(Always())` is false.
  negated.test = [condition = std::move(condition)](const SectionState& s) { return !condition(s); };
  return negated;
}

}  // namespace xfr::sections
