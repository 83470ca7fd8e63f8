/*
 * Builds throw-away installations under one temporary root and runs the built program in them as a
 * child process, measuring each run from outside. LayOutInstallation makes an installation with
 * its sample export, CopyTree duplicates that state, and RunProgram times one run in a directory
 * and changes its files. A run needs a fresh copy whenever it must start from the same state.
 * Failures go through Fail, which ends the whole process.
 */
#include "transfer_workload.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sample/sample_export.h"
#include "setup/setup.h"

#ifndef XFRCONT_BENCH_PROGRAM
#error "XFRCONT_BENCH_PROGRAM names the built program"
#endif
#ifndef XFRCONT_BENCH_SOURCE_DIR
#error "XFRCONT_BENCH_SOURCE_DIR names the source tree"
#endif

namespace xfr::bench {

const char* const kArguments[9] = {"C", "D", "E:\\EXPORT\\", "1", "1", "0", "0", "1", "0"};
const char kArchive[] = "d/STUDIO/2022/740-2022/ARCHIVI/cbstudio.sqlite";
const char kReport[] = "d/STUDIO/2022/740-2022/ARCHIVI/LOG/IMPOR001.TXT";

namespace {

// The process id keeps benchmarks running side by side apart. PrepareChild changes TMPDIR only
// after the fork, so the parent gets the same path again at exit.
fs::path RootPath() {
  return fs::temp_directory_path() / ("xfrcont-transfer-bench-" + std::to_string(getpid()));
}

// Runs on a normal return and on Fail's std::exit; a forked child leaves by exec or _exit, so it
// cannot delete the tree under its parent.
struct RemoveRootAtExit {
  ~RemoveRootAtExit() {
    std::error_code ignored;
    fs::remove_all(RootPath(), ignored);
  }
} remove_root_at_exit;

// A file of the benchmark's own that only this user reads (it may hold a password).
void WritePrivateFile(const fs::path& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
  if (fd < 0) Fail("cannot write " + path.string());
  // One write may take only part of the text, so the loop goes on from what was written.
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) Fail("cannot write " + path.string());
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

// Does not return, and callers rely on that; std::exit still runs the static destructors.
void Fail(const std::string& what) {
  std::fprintf(stderr, "transfer_bench: %s\n", what.c_str());
  std::exit(1);
}

fs::path BenchRoot() {
  static const fs::path root = [] {
    fs::path path = RootPath();
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
  }();
  return root;
}

// The target is removed first, so nothing an earlier run left there survives; links are copied as
// links.
void CopyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// Changes the environment, directory and standard streams of the calling process, so call it only
// in a forked child.
void PrepareChild(const fs::path& dir) {
  fs::path runtime = dir / "run";
  fs::create_directories(runtime);
  setenv("XFRCONT_HOST", (dir / "host.ini").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("TMPDIR", runtime.c_str(), 1);
  if (chdir(dir.c_str()) != 0) _exit(120);
  int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
}

ChildRun RunProgram(const fs::path& dir) {
  // A copied start may already hold a report; without this the check after the run could accept
  // the old one.
  fs::remove(dir / kReport);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    PrepareChild(dir);
    std::vector<char*> argv{const_cast<char*>(XFRCONT_BENCH_PROGRAM)};
    for (const char* argument : kArguments) argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    execv(XFRCONT_BENCH_PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this child alone, where getrusage would add up all children waited
  // for so far.
  if (wait4(pid, &status, 0, &usage) != pid) Fail("wait4");
  ChildRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kb = usage.ru_maxrss;
  // User 1 s 700000 us and system 0 s 600000 us give 1 + 1300000 * 1e-6 = 2.3 s.
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  // The message shows the raw wait status: a failed exec, exit code 127, reads 32512 (127 * 256).
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("xfrcont ended with status " + std::to_string(status));
  if (!fs::exists(dir / kReport) || fs::file_size(dir / kReport) == 0) Fail("xfrcont wrote no report");
  return run;
}

long LayOutInstallation(const fs::path& dir, int taxpayers, const ArchivePlace& place) {
  // Beside the installation, not in it ("empty" gets "empty-secrets"), so CopyTree does not copy
  // the password files.
  const fs::path secrets = dir.parent_path() / (dir.filename().string() + "-secrets");
  fs::create_directories(secrets);
  WritePrivateFile(secrets / "password", "bench-password\n");
  xfr::setup::SetupOptions setup;
  setup.dir = dir.string();
  setup.data_dir = std::string(XFRCONT_BENCH_SOURCE_DIR) + "/data";
  setup.password_file = (secrets / "password").string();
  setup.open_command = "true";
  // With an empty host the archive server options keep their defaults.
  if (!place.host.empty()) {
    WritePrivateFile(secrets / "server-password", place.password + "\n");
    setup.archive_server = place.host;
    setup.archive_user = place.user;
    setup.archive_password_file = (secrets / "server-password").string();
  }
  xfr::Status laid = xfr::setup::CreateInstallation(setup);
  if (!laid.ok()) Fail(laid.message());

  xfr::sample::SampleOptions sample;
  sample.taxpayers = taxpayers;
  sample.seed = 1;
  sample.out_folder = (dir / "e" / "EXPORT").string();
  sample.files = {"740-ANA", "740-D",   "740-E",  "740-F",  "740-G",  "740-IRAP", "740-AC1", "740-AC2",
                  "740-EC",  "740-ACC", "740-LM", "740-IS", "740-RX", "740-RS",   "IS-EXP"};
  sample.definitions = std::string(XFRCONT_BENCH_SOURCE_DIR) + "/data/definitions/TCO";
  xfr::sample::SampleSummary summary;
  xfr::Status written = xfr::sample::WriteSample(sample, &summary);
  if (!written.ok()) Fail(written.message());
  long records = 0;
  for (const auto& [file, count] : summary.records) records += count;
  return records;
}

// Four cases, two sizes by two runs; with manual time, each benchmark must call SetIterationTime
// itself.
void TransferRuns(benchmark::internal::Benchmark* b) {
  b->ArgNames({"taxpayers", "run"})
      ->ArgsProduct({{1000, 10000}, {0, 1}})
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

std::string RunLabel(int run) {
  return run == 0 ? "first run (empty archive)" : "second run (returns exist)";
}

}  // namespace xfr::bench
