#pragma once
// The workload of the whole-transfer benchmarks: an installation laid out by the setup tool with an export
// of every carried file written by the sample tool, and runs of the built program over it as a child
// process (wall time, CPU time and peak memory of the child).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace xfr::bench {

namespace fs = std::filesystem;

// The program's arguments, as an office starts it on the export of the installation.
extern const char* const kArguments[9];
// Where the installation keeps its SQLite archive and the run's report.
extern const char kArchive[];
extern const char kReport[];

[[noreturn]] void Fail(const std::string& what);

// This process's own folder for the benchmarks' files, removed at exit.
fs::path BenchRoot();

// `to` made a copy of the tree `from` (anything there before is removed).
void CopyTree(const fs::path& from, const fs::path& to);

// In a child process: its own host settings, private runtime and temporary folders (the single-instance
// lock of another xfrcont on this machine never turns a run into an empty one), the installation folder as
// working folder and no terminal.
void PrepareChild(const fs::path& dir);

struct ChildRun {
  double seconds = 0;      // wall
  double cpu_seconds = 0;  // user and system time of the child
  long peak_kb = 0;
};

// One run of the program over the installation in `dir`; a failed run or no report ends the benchmark.
ChildRun RunProgram(const fs::path& dir);

// Where the archive of a laid-out installation lives: empty `host` for its SQLite file.
struct ArchivePlace {
  std::string host;  // "127.0.0.1:PORT" of a PostgreSQL server
  std::string user;
  std::string password;
};

// Lays out an installation in `dir` with the archive at `place` and writes the export of `taxpayers`
// (every carried file, fixed seed) into it; the number of input records of the export.
long LayOutInstallation(const fs::path& dir, int taxpayers, const ArchivePlace& place);

// The sizes and runs every whole-transfer benchmark times: (taxpayers, run) for 1,000 and 10,000
// taxpayers, the first run (0) and the second (1), one timed run per iteration.
void TransferRuns(benchmark::internal::Benchmark* b);
// The label of a run: "first run (empty archive)" or "second run (returns exist)".
std::string RunLabel(int run);

}  // namespace xfr::bench
