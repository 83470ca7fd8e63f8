#pragma once
// What every program of the installation answers on its command line before its own work: --help prints
// its usage, --version its name and version, both on standard output with status 0.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace xfr {

// Exit status of a command line that a tool refuses (unknown option, missing operand).
inline constexpr int kExitUsage = 2;

// The version of this build of the programs.
std::string ProgramVersion();

// When `args` (the arguments after the program's name) hold "--help" or "--version", prints `usage` or
// "<program> <version>" on `out` and answers 0 (the first of the two found wins); nothing otherwise.
std::optional<int> AnswerStandardOptions(const std::vector<std::string>& args, const std::string& program,
                                         const std::string& usage, std::ostream& out);

}  // namespace xfr
