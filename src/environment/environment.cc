/*
 * Builds the host services from the settings and ends the run by way of the shutdown steps.
 */
#include "environment/environment.h"

#include <cstdlib>

namespace xfr {

// registry_ and box_ are built from host_, not from the moved-from parameter, so host_ must stay
// declared before them.
Environment::Environment(platform::HostSettings host)
    : host_(std::move(host)),
      registry_(host_.registry_file),
      box_(host_.message_log, host_.answers),
      terminate_([](int status) { std::exit(status); }) {}

Status Environment::ToHost(std::string_view windows_path, std::string* host_path) const {
  return host_.drives.ToHost(windows_path, host_path);
}

std::string Environment::HostPathOrEmpty(std::string_view windows_path) const {
  std::string host;
  return ToHost(windows_path, &host).ok() ? host : std::string();
}

void Environment::FatalShutdown() {
  if (shutdown_steps_.ran()) return;
  shutdown_steps_.Run();
  terminate_(kExitFatal);
}

}  // namespace xfr
