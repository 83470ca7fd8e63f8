#pragma once
// What SQLite itself says of an archive file after a fault.

#include <string>

namespace xfr::testing {

// The answer of PRAGMA integrity_check on the database file, opened read-only ("ok" when whole); empty
// when the file cannot be opened or checked.
std::string IntegrityCheck(const std::string& database);

}  // namespace xfr::testing
