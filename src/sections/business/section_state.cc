/*
 * Reads the input and control records as characters by buffer position, and the input also by
 * field number, where the base type decides how emptiness is judged.
 */
#include "sections/business/section_state.h"

#include "environment/text.h"

namespace xfr::sections {

std::string SectionState::InputText(int position, int length) const {
  return areas_.Buffer(input_table_).CampoString(position, length);
}

double SectionState::InputNumber(int position, int length) const {
  return NumericValue(InputText(position, length));
}

bool SectionState::InputTicked(int position) const { return XFlag(InputText(position, 1)) == "X"; }

bool SectionState::InputFieldHoldsData(int p) const {
  const int base = areas_.definitions().GetFieldDescriptor(input_table_, p).BaseType();
  // Other base types are settled here as numbers, so the null tests below get texts only.
  if (!records::IsTextBaseType(base)) return areas_.GetFieldNumber(input_table_, p) != 0;
  const std::string text = areas_.GetFieldText(input_table_, p);
  return base == records::kTypeDigits ? !NullNumericText(text) : !NullText(text);
}

std::string SectionState::ControlText(int position, int length) const {
  return areas_.Buffer(kControlTable).CampoString(position, length);
}

}  // namespace xfr::sections
