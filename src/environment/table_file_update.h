#pragma once
// Brings the archive's table files up to date from the setup folder when the installed program is a newer
// build than the archive: every file of the release list "Setup.Xml" is copied under the program-wide
// exclusive lock, and the archive's version is recorded only after a complete copy.

#include <string>

#include "environment/run_context.h"
#include "environment/user_management_link.h"

namespace xfr {

class Environment;

struct TableFileUpdate {
  Environment& env;
  const RunSettings& settings;
  const CurrentUser& user;  // its drive field names the archive drive
  UserManagementLink& users;
};

// True when the run may go on (nothing to do, or every file copied); false when it must end.
// `drive` is the drive of the program's user-management entry ("C:").
bool UpdateTableFiles(TableFileUpdate& update, const std::string& drive);

}  // namespace xfr
