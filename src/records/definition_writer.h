#pragma once
// Writes a definition set as the seven files that the definitions loader reads.

#include <string>

#include "platform/status.h"
#include "records/definition_set.h"

namespace xfr::records {

// Writes FIL_, IND_, TAB_, CMB_, DSC_<set>.XML (UTF-8; CMB an empty list when the set has no combos; DSC the
// fields' names and descriptions) and the binary
// VET_/ILI_<set>.TAB into the host folder, each through a temporary file and a rename. VET begins with one
// unused descriptor, so that a start of 0 in ILI means "not described". An error names the set and the
// table, file or field whose value does not fit its file format; nothing is written then.
Status WriteDefinitionSet(const DefinitionSet& set, const std::string& host_folder);

}  // namespace xfr::records
