#pragma once
// xfrcont-users: writes the user-management data of an installation (users, their rights, program
// entries). Arguments and standard input are UTF-8; passwords are read from standard input only, so they
// never show in a process list or a shell history.

#include <iosfwd>
#include <string>
#include <vector>

namespace xfr::usermgmt {

// Runs one command; answers the exit status (0 done, 1 refused by the data, 2 bad usage).
int RunUsersTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace xfr::usermgmt
