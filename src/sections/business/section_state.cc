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

std::string SectionState::ControlText(int position, int length) const {
  return areas_.Buffer(kControlTable).CampoString(position, length);
}

}  // namespace xfr::sections
