#include "sections/business/conditions.h"

#include <utility>

#include "environment/text.h"

namespace xfr::sections {

Condition Always() { return {"always", {}}; }

Condition OnlyNew() {
  return {"new record", [](const SectionState& s) { return s.New(); }};
}

Condition TickOrNew(int tick) {
  return {"tick " + std::to_string(tick) + " or new",
          [tick](const SectionState& s) { return s.InputTicked(tick) || s.New(); }};
}

Condition TickOrNewOf(int tick, int16_t table) {
  return {"tick " + std::to_string(tick) + " or new " + ZeroPad(table, 3),
          [tick, table](const SectionState& s) { return s.InputTicked(tick) || s.IsNew(table); }};
}

Condition CodeTickOrNew(int tick, int code, int code_length) {
  return {"code " + std::to_string(code) + " with tick " + std::to_string(tick) + " or new",
          [=](const SectionState& s) {
            return (!NullText(s.InputText(code, code_length)) && s.InputTicked(tick)) || s.New();
          }};
}

Condition InputNumberIn(int position, int length, std::initializer_list<int> values) {
  std::vector<int> allowed(values);
  std::string name = "input " + std::to_string(position) + " in";
  for (int v : allowed) name += " " + std::to_string(v);
  return {name, [=](const SectionState& s) {
            const double value = s.InputNumber(position, length);
            for (int v : allowed)
              if (value == v) return true;
            return false;
          }};
}

Condition InputNonZero(int position, int length) {
  return {"input " + std::to_string(position) + " not 0",
          [=](const SectionState& s) { return s.InputNumber(position, length) != 0; }};
}

Condition FlagAOff() {
  return {"flag A off", [](const SectionState& s) { return !s.flags().FlagA; }};
}

Condition FlagAOffOrFlagB() {
  return {"flag A off or flag B", [](const SectionState& s) { return !s.flags().FlagA || s.flags().FlagB; }};
}

Condition ControlNull(int position) {
  return {"control " + std::to_string(position) + " null",
          [position](const SectionState& s) { return NullText(s.ControlText(position, 1)); }};
}

Condition All(std::vector<Condition> conditions) {
  std::string name;
  for (const Condition& c : conditions) name += (name.empty() ? "" : " and ") + c.name;
  return {name, [conditions = std::move(conditions)](const SectionState& s) {
            for (const Condition& c : conditions)
              if (!c(s)) return false;
            return true;
          }};
}

}  // namespace xfr::sections
