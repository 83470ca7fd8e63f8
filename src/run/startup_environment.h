#pragma once
// The start-up environment that places the run in its installation.

namespace xfr {

struct Transfer;

// Takes the archive drive of the program entry the run works under into the shared drive field: from here
// until the driver puts the command-line drive back, paths on the data drive use user management's drive.
void ApplyStartupEnvironment(Transfer& transfer);

}  // namespace xfr
