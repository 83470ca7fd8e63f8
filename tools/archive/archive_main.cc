// xfrcont-archive: prints the returns and records of a tax-return archive.

#include <iostream>

#include "archive_tool.h"
#include "environment/environment.h"
#include "platform/host_settings.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A command line that can be answered or refused on its own is settled here, before the host
  // settings are read, so a usage error is reported even where those settings cannot be loaded.
  if (auto answered = xfr::archive_tool::AnswerWithoutInstallation(args, std::cout, std::cerr)) return *answered;
  xfr::platform::HostSettings host;
  xfr::Status status = xfr::platform::LoadHostSettings(xfr::platform::HostSettingsPath(), &host);
  if (!status.ok()) {
    std::cerr << "xfrcont-archive: " << status.message() << "\n";
    return 3;
  }
  xfr::Environment env(std::move(host));
  return xfr::archive_tool::RunArchiveTool(env, args, std::cout, std::cerr);
}
