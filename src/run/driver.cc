#include "run/run_settings.h"
#include "run/entry.h"
#include "run/transfer.h"

namespace xfr {

bool RunDriver(Transfer& transfer, const std::string& argument_string) {
  if (!BuildRunSettings(transfer.env, argument_string, &transfer.settings, &transfer.user, &transfer.flags)) {
    return false;
  }
  return true;
}

}  // namespace xfr
