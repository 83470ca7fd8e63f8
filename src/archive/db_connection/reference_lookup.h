#pragma once
// The region and province lookups of the front page, on the suite's reference tables T130Regioni and
// T181Province (database "FNBD2004TAB"). Each lookup opens its own connection to the reference tables.

#include <string>

#include "environment/user_management_link.h"

namespace xfr {

class Environment;

// T130_Descrizione of the first region whose T130_NumeroRegione equals the number; empty when none.
std::string RegionDescription(Environment& env, UserManagementLink& users, const std::string& region_number);

struct ProvinceRegion {
  std::string region_number;  // T181_CodRegNum
  std::string region_code;    // T181_CodRegColl
  std::string description;    // T130_Descrizione of the linked region
};
// The region of a province code (PK_CodiceProvincia); every part empty when nothing is found.
ProvinceRegion ProvinceLookup(Environment& env, UserManagementLink& users, const std::string& province_code);

}  // namespace xfr
