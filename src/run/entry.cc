#include "run/entry.h"

#include "environment/environment.h"
#include "environment/message_box.h"
#include "platform/process.h"
#include "run/transfer.h"

namespace xfr {

int ProgramEntry(Environment& env, const std::string& argument_string) {
  platform::ExclusiveFileLock instance;
  if (!instance.TryAcquire(platform::SingleInstanceLockPath("xfrcont"))) return kExitCompleted;

  if (!env.host().default_printer) {
    env.box().Show("Non esiste nessuna Stampante Predefinita nel Sistema", kIconError | kStyleOk, 0);
    return kExitStoppedEarly;
  }

  Transfer transfer(env);
  // There is no window system here, so the host form has nothing to show; the steps that later unload it
  // are registered by the form state.
  bool completed = RunDriver(transfer, argument_string);
  transfer.exit_steps.Run();
  return completed ? kExitCompleted : kExitStoppedEarly;
}

}  // namespace xfr
