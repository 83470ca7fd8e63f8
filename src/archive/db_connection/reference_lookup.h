#pragma once
// The region and province lookups of the front page, on the suite's reference tables T130Regioni and
// T181Province (database "FNBD2004TAB"). Each lookup opens its own connection to the reference tables.

#include <map>
#include <string>

#include "environment/user_management_link.h"

namespace xfr {

class Environment;

// T130_Descrizione of the first region whose T130_NumeroRegione equals the number; empty when none.
// `answered` (when given) tells whether the database answered, as opposed to a connection or query that
// failed (shown as a message).
std::string RegionDescription(Environment& env, UserManagementLink& users, const std::string& region_number,
                              bool* answered = nullptr);

struct ProvinceRegion {
  std::string region_number;  // T181_CodRegNum
  std::string region_code;    // T181_CodRegColl
  std::string description;    // T130_Descrizione of the linked region
};
// The region of a province code (PK_CodiceProvincia); every part empty when nothing is found.
ProvinceRegion ProvinceLookup(Environment& env, UserManagementLink& users, const std::string& province_code,
                              bool* answered = nullptr);

// The lookups of one run. Every new return asks for its regions, and opening a connection for each costs
// far more than the rest of the record; the reference tables do not change while a run lasts, so each
// region number and province code is asked of the database once. A lookup the database could not answer
// is not kept: the next one asks again (and shows its message again).
class ReferenceLookupMemo {
 public:
  ReferenceLookupMemo(Environment& env, UserManagementLink& users) : env_(env), users_(users) {}

  std::string RegionDescription(const std::string& region_number);
  ProvinceRegion ProvinceLookup(const std::string& province_code);

 private:
  Environment& env_;
  UserManagementLink& users_;
  std::map<std::string, std::string> regions_;
  std::map<std::string, ProvinceRegion> provinces_;
};

}  // namespace xfr
