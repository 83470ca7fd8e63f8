#include "run/entry.h"

#include "environment/environment.h"
#include "environment/message_box.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "run/transfer.h"

namespace xfr {
namespace {

constexpr const char* kUnloadFormsStep = "UnloadForms";

// What a second run is told of the first: the instance lock is one per system account, so the run that
// holds it may belong to another installation or another user number.
std::string InstanceHolder(const Environment& env, const std::string& argument_string) {
  return "processo " + std::to_string(platform::ProcessId()) + ", installazione " + env.host().file +
         ", riga di comando \"" + argument_string + "\"";
}

}  // namespace

int ProgramEntry(Environment& env, const std::string& argument_string) {
  platform::ExclusiveFileLock instance;
  const std::string lock_path = platform::SingleInstanceLockPath("xfrcont");
  if (!instance.TryAcquire(lock_path, InstanceHolder(env, argument_string))) {
    if (!instance.error().empty()) {
      // Without the lock nobody can tell whether another run works on the same archive.
      env.box().Show(platform::Utf8ToCp1252("Impossibile verificare se è in corso un'altra esecuzione di xfrcont (" +
                                            instance.error() + "); nessuna operazione eseguita."),
                     kIconError | kStyleOk, 0);
      return kExitStoppedEarly;
    }
    std::string holder = platform::LockFileText(lock_path);
    if (holder.empty()) holder = "processo non indicato nel file " + lock_path;
    // The refusal keeps its status 0, which callers have always seen for it; it is no longer silent.
    env.box().Show(platform::Utf8ToCp1252("Un'altra esecuzione di xfrcont è in corso con lo stesso utente di sistema (" +
                                          holder + "); questa esecuzione termina senza fare nulla."),
                   kIconWarning | kStyleOk, 0);
    return kExitCompleted;
  }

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
  return ExitStatusOf(transfer, completed);
}

int ExitStatusOf(const Transfer& transfer, bool completed) {
  if (transfer.exit_status != 0) return transfer.exit_status;
  if (!completed) return kExitStoppedEarly;
  // Records the archive did not take are for a later run to bring: a scheduler must not take the run for
  // a whole one. Nor a report that lacks lines.
  if (transfer.records_not_stored > 0) return kExitRecordsNotStored;
  return transfer.report.write_error().empty() ? kExitCompleted : kExitReportIncomplete;
}

}  // namespace xfr
