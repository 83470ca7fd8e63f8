#include "run/entry.h"

#include "environment/environment.h"
#include "environment/message_box.h"
#include "platform/process.h"
#include "run/transfer.h"

namespace xfr {
namespace {

constexpr const char* kUnloadFormsStep = "UnloadForms";

}  // namespace

int ProgramEntry(Environment& env, const std::string& argument_string) {
  platform::ExclusiveFileLock instance;
  if (!instance.TryAcquire(platform::SingleInstanceLockPath("xfrcont"))) return kExitCompleted;

  if (!env.host().default_printer) {
    env.box().Show("Non esiste nessuna Stampante Predefinita nel Sistema", kIconError | kStyleOk, 0);
    return kExitStoppedEarly;
  }

  Transfer transfer(env);
  transfer.host_form.Load();
  transfer.exit_steps.Add(kExitUnloadHostForm, "UnloadHostForm", [&transfer] { transfer.host_form.Unload(); });
  env.shutdown_steps().Add(kShutdownUnloadForms, kUnloadFormsStep, [&transfer] {
    transfer.progress.UnloadFormElabora();
    transfer.host_form.Unload();
  });
  bool completed = RunDriver(transfer, argument_string);
  transfer.exit_steps.Run();
  env.shutdown_steps().Remove(kUnloadFormsStep);  // the transfer ends here
  if (!completed) return kExitStoppedEarly;
  // Records the archive did not take are for a later run to bring: a scheduler must not take the run for
  // a whole one. Nor a report that lacks lines.
  if (transfer.records_not_stored > 0) return kExitRecordsNotStored;
  return transfer.report.write_error().empty() ? kExitCompleted : kExitReportIncomplete;
}

}  // namespace xfr
