/*
 * Fills the host settings from the temporary folder, moves them into a new Environment, then makes
 * its box non-interactive and installs the throwing terminate hook.
 */
#include "support/test_environment.h"

#include <filesystem>

namespace xfr::testing {

TestEnvironment::TestEnvironment(std::map<long, int> answers) {
  platform::HostSettings host;
  for (char letter : {'C', 'D', 'E'}) {
    // Adding 32 turns an ASCII capital into its small letter: C gets folder c.
    std::string folder = dir / std::string(1, static_cast<char>(letter + 32));
    std::filesystem::create_directories(folder);
    host.drives.Set(letter, folder);
  }
  host.default_printer = "PDF";
  host.current_directory = "C:\\";
  host.registry_file = dir / "registry.ini";
  log_path = dir / "messages.log";
  host.message_log = log_path;
  host.answers = std::move(answers);
  env = std::make_unique<Environment>(std::move(host));
  env->box().SetInteractive(false);
  env->box().SetOutput(stderr);
  env->SetTerminate([](int status) { throw FatalExit(status); });
}

std::string TestEnvironment::Drive(char letter) const {
  // Small letters pass unchanged, so 'c' and 'C' name the same folder.
  return dir / std::string(1, static_cast<char>((letter >= 'a' ? letter : letter + 32)));
}

std::string TestEnvironment::Log() const { return ReadFile(log_path); }

}  // namespace xfr::testing
