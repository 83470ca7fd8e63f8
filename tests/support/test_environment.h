#pragma once
// Test support: an Environment over a temporary folder, with drives C, D and E mapped to its sub-folders,
// a registry store, a message log, and a terminate hook that throws instead of ending the process.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "environment/environment.h"
#include "support/temp_dir.h"

namespace xfr::testing {

// Thrown by the terminate hook: the fatal shutdown ran and would have ended the process with `status`.
struct FatalExit : std::runtime_error {
  explicit FatalExit(int s) : std::runtime_error("fatal shutdown"), status(s) {}
  int status;
};

struct TestEnvironment {
  explicit TestEnvironment(std::map<long, int> answers = {});
  TempDir dir;
  std::unique_ptr<Environment> env;
  std::string log_path;
  // The host folder of a drive letter.
  std::string Drive(char letter) const;
  // The text written to the message log so far (UTF-8).
  std::string Log() const;
};

}  // namespace xfr::testing
