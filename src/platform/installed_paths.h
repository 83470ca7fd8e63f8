#pragma once
// Where the programs find their own files. An installed tree keeps them in share/xfrcont beside bin/, and is
// found from the running executable, so that the tree works wherever it is unpacked or moved. A program
// run from the build folder has no such tree and keeps to the folders its build compiled in.

#include <string>

namespace xfr::platform {

// The folder of the running executable (through /proc/self/exe, links resolved); empty when the system
// does not say.
std::string ExecutableFolder();

// <folder of the executable>/../share/xfrcont when that folder exists; empty otherwise.
std::string InstalledDataFolder();

// `part` (a path below the installation data, e.g. "definitions/TCO") of the installed tree when it exists
// there, else `built_in` (the build's own folder).
std::string InstalledOr(const std::string& part, const std::string& built_in);

// The program `name` beside the running executable when it is there (an installed bin/), else `built_in`.
std::string SiblingProgramOr(const std::string& name, const std::string& built_in);

}  // namespace xfr::platform
