#pragma once
// xfrcont-archive: reads an installation's tax-return archive through the record operations and prints
// it as text (UTF-8, tab-separated).
//   returns                  one row per return of the archive
//   dump NUMBER [TABLE ...]  the non-empty fields of a return's records, table by table
//   force-data NUMBER SECTION on|off|show  a section's "Forza dati" ticks (force_data.h), the one write
// Options: -p program drive (C), -d data drive (D), -a archive number (001), --json (one JSON document).

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace xfr {
class Environment;
}

namespace xfr::archive_tool {

// What the command line alone answers: --help and --version (0), a bad command line (usage, 2); nothing
// when the command is to run on the installation.
std::optional<int> AnswerWithoutInstallation(const std::vector<std::string>& args, std::ostream& out,
                                             std::ostream& err);

// Runs one command on the environment's installation; answers the exit status (0 done, 1 no installation,
// unknown return, unreadable archive or a force-data refused, 2 bad usage).
int RunArchiveTool(Environment& env, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace xfr::archive_tool
