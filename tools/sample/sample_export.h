#pragma once
// A whole sample export: the fifteen input files (or the chosen ones) and the per-taxpayer XML files,
// written into one folder.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/status.h"

namespace xfr::sample {

struct SampleOptions {
  int taxpayers = 0;
  uint64_t seed = 0;
  std::string out_folder;
  std::vector<std::string> files;  // empty: all fifteen
  std::string definitions;         // folder of the input tables' layout sources (NNN.tsv)
  int fault_percent = 2;           // taxpayers whose records are wrong on purpose
};

struct SampleSummary {
  std::map<std::string, long> records;  // per file written
  int xml_files = 0;
};

// Reads the command line (program name first). Errors name the argument.
Status ParseSampleArguments(const std::vector<std::string>& args, SampleOptions* options);

// Writes the export. Each file appears whole or not at all (written under a hidden name, then renamed).
Status WriteSample(const SampleOptions& options, SampleSummary* summary);

}  // namespace xfr::sample
