#include "run/startup_environment.h"

#include "run/transfer.h"

namespace xfr {

void ApplyStartupEnvironment(Transfer& transfer) {
  transfer.user.SetDrive(transfer.user_management.program.ArchiveDrive);
}

}  // namespace xfr
