#include "run/run_settings.h"
#include "run/entry.h"
#include "run/startup_environment.h"
#include "run/transfer.h"
#include "run/user_management_link.h"
#include "run/user_management_start.h"

namespace xfr {

bool RunDriver(Transfer& transfer, const std::string& argument_string) {
  if (!BuildRunSettings(transfer.env, argument_string, &transfer.settings, &transfer.user, &transfer.flags)) {
    return false;
  }
  // The archive component joins these hooks when the driver owns it.
  UserStartHooks hooks;
  hooks.ApplyStartupEnvironment = ApplyStartupEnvironment;
  hooks.StartTimingLog = [](Transfer& t) {
    t.timing.StartTimingLog(t.env, t.settings, t.user, ToUserProgram(t.user_management.program));
  };
  if (StartInUserManagement(transfer, hooks) == UserStart::kRefused) return false;
  return true;
}

}  // namespace xfr
