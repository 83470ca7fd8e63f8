// xfrcont-users: the user-management data of an installation.

#include <iostream>

#include "users_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return xfr::usermgmt::RunUsersTool(args, std::cin, std::cout, std::cerr);
}
