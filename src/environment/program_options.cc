/*
 * Scans the arguments in order for an exact --help or --version and answers the first one met, so
 * "--version --help" prints the version.
 */
#include "environment/program_options.h"

namespace xfr {

std::string ProgramVersion() {
  return XFRCONT_VERSION;
}

std::optional<int> AnswerStandardOptions(const std::vector<std::string>& args, const std::string& program,
                                         const std::string& usage, std::ostream& out) {
  for (const std::string& arg : args) {
    if (arg == "--help") {
      out << usage;
      // The back() call needs the emptiness test before it.
      if (!usage.empty() && usage.back() != '\n') out << "\n";
      return 0;
    }
    if (arg == "--version") {
      out << program << " " << ProgramVersion() << "\n";
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace xfr
