/*
 * Answers what a loaded user may use and looks up a program's free attributes, working only on the
 * records in memory.
 */
#include "components/user_mgmt/user_records.h"

#include "platform/ini_document.h"

namespace xfr::usermgmt {

bool User::IsEnabledCatalogue(std::string_view procedure, std::string_view archive) const {
  for (const auto& [proc, folder] : Catalogues) {
    // Only the archive side knows the wildcard: ("740", "*") admits archive "007" of 740 but
    // nothing of another procedure.
    if (platform::EqualsNoCase(proc, procedure) && (folder == "*" || platform::EqualsNoCase(folder, archive))) {
      return true;
    }
  }
  return false;
}

bool User::HasProgram(std::string_view program_key) const {
  for (const std::string& key : Programs) {
    if (platform::EqualsNoCase(key, program_key)) return true;
  }
  return false;
}

std::string ProgramEntry::getAttribute(const std::string& attribute) const {
  auto it = attributes.find(attribute);
  return it == attributes.end() ? std::string() : it->second;
}

}  // namespace xfr::usermgmt
