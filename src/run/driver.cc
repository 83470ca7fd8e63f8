#include "run/run_settings.h"
#include "run/entry.h"
#include "run/startup_environment.h"
#include "run/transfer.h"
#include "run/user_management_start.h"

namespace xfr {

bool RunDriver(Transfer& transfer, const std::string& argument_string) {
  if (!BuildRunSettings(transfer.env, argument_string, &transfer.settings, &transfer.user, &transfer.flags)) {
    return false;
  }
  // The timing log and the archive component join these hooks as they land.
  UserStartHooks hooks;
  hooks.ApplyStartupEnvironment = ApplyStartupEnvironment;
  if (StartInUserManagement(transfer, hooks) == UserStart::kRefused) return false;
  return true;
}

}  // namespace xfr
