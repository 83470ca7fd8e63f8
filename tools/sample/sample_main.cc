// xfrcont-sample: writes an invented year-end export of the accounting program, for demos, end-to-end
// tests and benchmarks.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "environment/program_options.h"
#include "platform/installed_paths.h"
#include "sample/sample_export.h"

#ifndef XFRCONT_DEFAULT_DEFINITIONS
#define XFRCONT_DEFAULT_DEFINITIONS ""
#endif

namespace {

// The input tables' sources of an installed tree, else those of the source tree the build came from.
std::string DefaultDefinitions() {
  // Looked up at run time, so the usage text and the options filled in main name the same folder.
  return xfr::platform::InstalledOr("definitions/TCO", XFRCONT_DEFAULT_DEFINITIONS);
}

std::string UsageText() {
  return "usage: xfrcont-sample --taxpayers N --seed S --out DIR [--files 740-ANA,740-E] [--faults PERCENT]\n"
         "                      [--definitions DIR]\n"
         "  --taxpayers    how many invented taxpayers (1 to 1000000)\n"
         "  --seed         the same seed gives the same bytes\n"
         "  --out          the export folder that receives the input files\n"
         "  --files        only these input files (comma-separated)\n"
         "  --faults       percent of taxpayers wrong on purpose (default 2)\n"
         "  --definitions  the input tables' sources (default " +
         DefaultDefinitions() + ")\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Drops the program name for the standard options, while ParseSampleArguments below takes the
  // full list. With argc 0 the list is empty, and begin() + 1 would step past its end.
  std::vector<std::string> after_name(args.begin() + (args.empty() ? 0 : 1), args.end());
  // A value here is the exit code of a call already answered, which ends before its arguments are
  // parsed or a file is written.
  if (auto answered = xfr::AnswerStandardOptions(after_name, "xfrcont-sample", UsageText(), std::cout))
    return *answered;
  xfr::sample::SampleOptions options;
  // Must come before parsing: set afterwards, it would overwrite a folder given with
  // --definitions.
  options.definitions = DefaultDefinitions();
  xfr::Status parsed = xfr::sample::ParseSampleArguments(args, &options);
  if (!parsed.ok()) {
    std::fprintf(stderr, "xfrcont-sample: %s\n%s", parsed.message().c_str(), UsageText().c_str());
    // Argument errors print the usage and have their own exit code; a failed export returns 1 with
    // its message alone.
    return xfr::kExitUsage;
  }
  xfr::sample::SampleSummary summary;
  xfr::Status written = xfr::sample::WriteSample(options, &summary);
  if (!written.ok()) {
    std::fprintf(stderr, "xfrcont-sample: %s\n", written.message().c_str());
    return 1;
  }
  // The map iterates in key order, so 740-ANA prints before 740-E whatever order --files gave.
  for (const auto& [file, count] : summary.records) std::printf("%-9s %8ld records\n", file.c_str(), count);
  std::printf("%d taxpayer XML files\n", summary.xml_files);
  return 0;
}
