// xfrcont-defc --out DIR [--sources DIR]: compiles the readable definition sources of the sets "740" and
// "TCO" into the seven files per set that the program loads.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "defc/definition_sources.h"
#include "environment/program_options.h"
#include "platform/files.h"
#include "platform/installed_paths.h"
#include "records/definition_writer.h"

namespace {

// The definition sources of an installed tree, else those of the source tree the build came from.
std::string DefaultSources() {
  return xfr::platform::InstalledOr("definitions", XFRCONT_DEFINITION_SOURCES);
}

std::string UsageText() {
  return "usage: xfrcont-defc --out DIR [--sources DIR]\n"
         "  --out      the folder that receives the seven files of each set\n"
         "  --sources  the readable definition sources (default " +
         DefaultSources() + ")\n";
}

int Usage() {
  std::fputs(UsageText().c_str(), stderr);
  return xfr::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, sources = DefaultSources();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto answered = xfr::AnswerStandardOptions(args, "xfrcont-defc", UsageText(), std::cout)) return *answered;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--out" || arg == "--sources") && i + 1 < argc) {
      (arg == "--out" ? out : sources) = argv[++i];
    } else {
      return Usage();
    }
  }
  if (out.empty()) return Usage();

  std::vector<xfr::records::DefinitionSet> sets(2);
  const char* names[] = {"740", "TCO"};
  for (int i = 0; i < 2; ++i) {
    xfr::Status s = xfr::defc::ReadDefinitionSources(sources + "/" + names[i], names[i], &sets[i]);
    if (!s.ok()) {
      std::fprintf(stderr, "xfrcont-defc: %s\n", s.message().c_str());
      return 1;
    }
  }
  xfr::Status s = xfr::defc::CheckDisjoint(sets[0], sets[1]);
  if (s.ok()) s = xfr::platform::MakeFolders(out);
  for (int i = 0; s.ok() && i < 2; ++i) s = xfr::records::WriteDefinitionSet(sets[i], out);
  if (!s.ok()) {
    std::fprintf(stderr, "xfrcont-defc: %s\n", s.message().c_str());
    return 1;
  }
  return 0;
}
