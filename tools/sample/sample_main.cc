// xfrcont-sample: writes an invented year-end export of the accounting program, for demos, end-to-end
// tests and benchmarks.

#include <cstdio>
#include <string>
#include <vector>

#include "sample/sample_export.h"

#ifndef XFRCONT_DEFAULT_DEFINITIONS
#define XFRCONT_DEFAULT_DEFINITIONS ""
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  xfr::sample::SampleOptions options;
  options.definitions = XFRCONT_DEFAULT_DEFINITIONS;
  xfr::Status parsed = xfr::sample::ParseSampleArguments(args, &options);
  if (!parsed.ok()) {
    std::fprintf(stderr,
                 "xfrcont-sample: %s\nusage: xfrcont-sample --taxpayers N --seed S --out DIR "
                 "[--files 740-ANA,740-E] [--faults PERCENT] [--definitions DIR]\n",
                 parsed.message().c_str());
    return 2;
  }
  xfr::sample::SampleSummary summary;
  xfr::Status written = xfr::sample::WriteSample(options, &summary);
  if (!written.ok()) {
    std::fprintf(stderr, "xfrcont-sample: %s\n", written.message().c_str());
    return 1;
  }
  for (const auto& [file, count] : summary.records) std::printf("%-9s %8ld records\n", file.c_str(), count);
  std::printf("%d taxpayer XML files\n", summary.xml_files);
  return 0;
}
