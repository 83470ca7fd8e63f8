// xfrcont: carries the year-end export of the accounting program into the tax-return archive.

#include <cstdio>

#include "archive/db_connection/odbc_drivers.h"
#include "environment/environment.h"
#include "platform/host_settings.h"
#include "run/command_line.h"
#include "run/entry.h"

int main(int argc, char** argv) {
  xfr::platform::HostSettings host;
  xfr::Status status = xfr::platform::LoadHostSettings(xfr::platform::HostSettingsPath(), &host);
  if (!status.ok()) {
    std::fprintf(stderr, "xfrcont: %s\n", status.message().c_str());
    return xfr::kExitHostSettings;
  }
  // Before any database connection: the drivers are found by the names the connection strings use.
  xfr::UseInstallationOdbcDrivers(host.file);
  xfr::Environment env(std::move(host));
  return xfr::ProgramEntry(env, xfr::JoinArguments(argc, argv));
}
