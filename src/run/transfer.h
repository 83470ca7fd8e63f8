#pragma once
// The state of one run, owned by the program entry and passed by reference to every routine: two
// transfers in one process never see each other.

#include <memory>

#include "components/form_state/form_state.h"
#include "components/form_state/progress_window.h"
#include "environment/environment.h"
#include "environment/run_context.h"
#include "environment/steps.h"
#include "environment/timing_log.h"
#include "run/user_management_session.h"
#include "sections/business/marks.h"

namespace xfr {

// Ranks of the exit sequence, in the order its steps run.
enum ExitRank {
  kExitReleaseQuery = 10,
  kExitCloseArchiveFiles = 20,
  kExitUnloadHostForm = 30,
  kExitEndUserProgram = 40,
  kExitDisposeArchive = 50,
};

struct Transfer {
  explicit Transfer(Environment& environment) : env(environment), progress(environment) {}

  Environment& env;
  RunSettings settings;
  CurrentUser user;
  RunFlags flags;
  RecordContext record;
  TimingLog timing;
  UserManagementSession user_management;
  FrmRidotto host_form;  // holds the form state (ClsFrm) from entry to exit
  FrmElab progress;
  // The marks of imported fields: made once the table areas exist, and released before them (it unhooks
  // its force-data merge from the areas).
  std::unique_ptr<sections::Marks> marks;
  // Filled by the subsystems as they come into being; runs at the end of every run, also an early one.
  StepList exit_steps;
};

}  // namespace xfr
