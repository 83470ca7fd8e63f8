// A whole transfer against what its archive work costs at the least.
//
// Each iteration runs the program itself (the built xfrcont, as an office starts it) over an installation
// laid out by the setup tool and an export written by the sample tool ("740-ANA" and "740-E"), and then a
// floor on the same file system: for every input record one transaction with as many keyed reads and
// writes as the program issued per input record, on a table as big as the archive the program leaves,
// rows of the archive's mean record size, issued directly through the SQLite C API.
//
// Two runs per size: the first over an empty archive (returns made from "740-ANA"; section records find
// no return yet), the second over what the first left (front pages updated, section RE filled).
//
// Reported per benchmark (medians over repetitions): the program's records per second (items_per_second),
// the floor's (floor_records_per_s), their ratio, and the program's peak resident memory (wait4 of the
// child). The counts of the floor come from one extra run of the program in a child process, untimed,
// with SQLite's statement trace counting what it issues on the archive.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/db_connection/odbc_drivers.h"
#include "environment/environment.h"
#include "platform/host_settings.h"
#include "run/entry.h"
#include "sample/sample_export.h"
#include "setup/setup.h"

#ifndef XFRCONT_BENCH_PROGRAM
#error "XFRCONT_BENCH_PROGRAM names the built program"
#endif
#ifndef XFRCONT_BENCH_SOURCE_DIR
#error "XFRCONT_BENCH_SOURCE_DIR names the source tree"
#endif

namespace {

namespace fs = std::filesystem;

const char* const kArguments[] = {"C", "D", "E:\\EXPORT\\", "1", "1", "0", "0", "1", "0"};
const char kArchive[] = "d/STUDIO/2022/740-2022/ARCHIVI/cbstudio.sqlite";
const char kReport[] = "d/STUDIO/2022/740-2022/ARCHIVI/LOG/IMPOR001.TXT";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "transfer_bench: %s\n", what.c_str());
  std::exit(1);
}

fs::path BenchRoot() {
  static const fs::path root = [] {
    fs::path path = fs::temp_directory_path() / ("xfrcont-transfer-bench-" + std::to_string(getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
  }();
  return root;
}

struct RemoveRootAtExit {
  ~RemoveRootAtExit() {
    std::error_code ignored;
    fs::remove_all(fs::temp_directory_path() / ("xfrcont-transfer-bench-" + std::to_string(getpid())), ignored);
  }
} remove_root_at_exit;

void CopyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// The child's environment: its own host settings, and a private runtime folder so that the single-instance
// lock of another xfrcont on this machine never turns a run into an empty one.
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

struct ChildRun {
  double seconds = 0;      // wall
  double cpu_seconds = 0;  // user and system time of the child
  long peak_kb = 0;
};

// One run of the program over the installation in `dir`: wall time and peak resident memory of the child.
ChildRun RunProgram(const fs::path& dir) {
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
  if (wait4(pid, &status, 0, &usage) != pid) Fail("wait4");
  ChildRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kb = usage.ru_maxrss;
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("xfrcont ended with status " + std::to_string(status));
  if (!fs::exists(dir / kReport) || fs::file_size(dir / kReport) == 0) Fail("xfrcont wrote no report");
  return run;
}

// What one run issues on the archive, counted by SQLite's statement trace.
struct StatementCounts {
  long reads = 0;    // SELECT
  long writes = 0;   // INSERT, UPDATE, DELETE
  long commits = 0;  // COMMIT
};

StatementCounts* g_counts = nullptr;  // only in the counting child

int CountStatement(unsigned, void*, void* p, void*) {
  sqlite3_stmt* statement = static_cast<sqlite3_stmt*>(p);
  const char* file = sqlite3_db_filename(sqlite3_db_handle(statement), "main");
  if (file == nullptr || std::strstr(file, "cbstudio.sqlite") == nullptr) return 0;  // users, reference data
  const char* sql = sqlite3_sql(statement);
  if (sql == nullptr) return 0;
  if (strncasecmp(sql, "SELECT", 6) == 0) ++g_counts->reads;
  if (strncasecmp(sql, "INSERT", 6) == 0 || strncasecmp(sql, "UPDATE", 6) == 0 || strncasecmp(sql, "DELETE", 6) == 0)
    ++g_counts->writes;
  if (strncasecmp(sql, "COMMIT", 6) == 0) ++g_counts->commits;
  return 0;
}

int TraceConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, CountStatement, nullptr);
  return SQLITE_OK;
}

// Runs the program's entry in a child process with every archive statement counted.
StatementCounts CountProgramStatements(const fs::path& dir) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) Fail("pipe");
  pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    close(pipe_fds[0]);
    PrepareChild(dir);
    StatementCounts counts;
    g_counts = &counts;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(TraceConnection));
    xfr::platform::HostSettings host;
    if (!xfr::platform::LoadHostSettings(xfr::platform::HostSettingsPath(), &host).ok()) _exit(121);
    xfr::UseInstallationOdbcDrivers(host.file);
    int status;
    {
      xfr::Environment env(std::move(host));
      std::string arguments;
      for (const char* argument : kArguments) arguments += std::string(arguments.empty() ? "" : " ") + argument;
      status = xfr::ProgramEntry(env, arguments);
    }
    if (write(pipe_fds[1], &counts, sizeof counts) != static_cast<ssize_t>(sizeof counts)) _exit(122);
    _exit(status);
  }
  close(pipe_fds[1]);
  StatementCounts counts;
  ssize_t got = read(pipe_fds[0], &counts, sizeof counts);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != static_cast<ssize_t>(sizeof counts) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("the counting run ended with status " + std::to_string(status));
  }
  return counts;
}

struct ArchiveSize {
  long rows = 0;
  long bytes = 0;
};

// Rows and record bytes of every archive table.
ArchiveSize MeasureArchive(const fs::path& database) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fail("open archive");
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'F[0-9]*'", -1, &list,
                     nullptr);
  while (sqlite3_step(list) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
  sqlite3_finalize(list);
  ArchiveSize size;
  for (const std::string& table : tables) {
    sqlite3_stmt* count = nullptr;
    std::string sql = "SELECT count(*), coalesce(sum(length(Sys_Record)), 0) FROM \"" + table + "\"";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &count, nullptr);
    if (sqlite3_step(count) == SQLITE_ROW) {
      size.rows += sqlite3_column_int64(count, 0);
      size.bytes += sqlite3_column_int64(count, 1);
    }
    sqlite3_finalize(count);
  }
  sqlite3_close(db);
  return size;
}

// One size of the benchmark, made once per process: the installation with its export (first run's start),
// the same after one run (second run's start), and the figures of the floor for each run.
struct Phase {
  fs::path start;
  StatementCounts counts;
  ArchiveSize archive;  // what the run leaves
};

struct Workload {
  long records = 0;  // input records of the export
  Phase runs[2];
};

std::string Key(long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%010ld", n);
  return text;
}

const Workload& GetWorkload(int taxpayers) {
  static std::map<int, std::unique_ptr<Workload>> made;
  std::unique_ptr<Workload>& w = made[taxpayers];
  if (w) return *w;
  w = std::make_unique<Workload>();
  const fs::path base = BenchRoot() / std::to_string(taxpayers);
  const fs::path empty = base / "empty";
  xfr::setup::SetupOptions setup;
  setup.dir = empty.string();
  setup.data_dir = std::string(XFRCONT_BENCH_SOURCE_DIR) + "/data";
  fs::create_directories(base);
  {
    std::FILE* f = std::fopen((base / "password").c_str(), "w");
    if (!f) Fail("password file");
    std::fputs("bench-password\n", f);
    std::fclose(f);
  }
  setup.password_file = (base / "password").string();
  setup.open_command = "true";
  xfr::Status laid = xfr::setup::CreateInstallation(setup);
  if (!laid.ok()) Fail(laid.message());
  xfr::sample::SampleOptions sample;
  sample.taxpayers = taxpayers;
  sample.seed = 1;
  sample.out_folder = (empty / "e" / "EXPORT").string();
  sample.files = {"740-ANA", "740-E"};
  sample.definitions = std::string(XFRCONT_BENCH_SOURCE_DIR) + "/data/definitions/TCO";
  xfr::sample::SampleSummary summary;
  xfr::Status written = xfr::sample::WriteSample(sample, &summary);
  if (!written.ok()) Fail(written.message());
  for (const auto& [file, count] : summary.records) w->records += count;

  // The start of the second run is what the first one leaves.
  w->runs[0].start = empty;
  w->runs[1].start = base / "after-first";
  CopyTree(empty, w->runs[1].start);
  RunProgram(w->runs[1].start);

  for (int run = 0; run < 2; ++run) {
    fs::path counted = base / "counted";
    CopyTree(w->runs[run].start, counted);
    w->runs[run].counts = CountProgramStatements(counted);
    w->runs[run].archive = MeasureArchive(counted / kArchive);
    fs::remove_all(counted);
  }
  return *w;
}

// The floor: a table shaped like an archive file (position, archive number, key, record) holding the
// archive's rows at its mean record size; for every input record one transaction with the program's
// mean number of keyed reads and of writes per input record (the totals match the program's exactly).
double RunFloor(const fs::path& dir, long records, const Phase& phase) {
  const fs::path file = dir / "floor.sqlite";
  fs::remove(file);
  fs::remove(dir / "floor.sqlite-wal");
  fs::remove(dir / "floor.sqlite-shm");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    Fail("open floor");
  }
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(std::string(sql) + ": " + sqlite3_errmsg(db));
  };
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db));
    return statement;
  };
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec("CREATE TABLE F (Sys_Identity INTEGER PRIMARY KEY AUTOINCREMENT, Sys_NumArc TEXT NOT NULL, "
       "Sys_Key1 BLOB NOT NULL, Sys_Record BLOB NOT NULL)");
  exec("CREATE UNIQUE INDEX F_K1 ON F (Sys_NumArc, Sys_Key1)");
  const long rows = std::max(1L, phase.archive.rows);
  const size_t record_size = static_cast<size_t>(std::max(1L, phase.archive.bytes / rows));
  std::string record(record_size, 'x');
  sqlite3_stmt* insert = prepare("INSERT INTO F (Sys_NumArc, Sys_Key1, Sys_Record) VALUES ('001', ?1, ?2)");
  exec("BEGIN");
  for (long n = 1; n <= rows; ++n) {
    std::string key = Key(n);
    sqlite3_bind_blob(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
    sqlite3_reset(insert);
  }
  exec("COMMIT");
  sqlite3_finalize(insert);

  sqlite3_stmt* begin = prepare("BEGIN IMMEDIATE");
  sqlite3_stmt* commit = prepare("COMMIT");
  sqlite3_stmt* read = prepare(
      "SELECT Sys_Identity, Sys_Record, Sys_Key1 FROM F WHERE Sys_NumArc = '001' AND Sys_Key1 = ?1 "
      "ORDER BY Sys_Key1, Sys_Identity LIMIT 1");
  sqlite3_stmt* update = prepare("UPDATE F SET Sys_Record = ?1, Sys_Key1 = ?2 WHERE Sys_Identity = ?3");
  std::mt19937_64 random(7);
  std::uniform_int_distribution<long> pick(1, rows);
  std::string found;
  long reads_done = 0, writes_done = 0;
  auto start = std::chrono::steady_clock::now();
  for (long r = 1; r <= records; ++r) {
    // Spread the totals evenly over the records.
    long reads_due = phase.counts.reads * r / records, writes_due = phase.counts.writes * r / records;
    sqlite3_step(begin);
    sqlite3_reset(begin);
    int64_t id = 0;
    std::string key;
    for (; reads_done < reads_due; ++reads_done) {
      key = Key(pick(random));
      sqlite3_bind_blob(read, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (sqlite3_step(read) == SQLITE_ROW) {
        id = sqlite3_column_int64(read, 0);
        found.assign(static_cast<const char*>(sqlite3_column_blob(read, 1)),
                     static_cast<size_t>(sqlite3_column_bytes(read, 1)));
      }
      sqlite3_reset(read);
    }
    for (; writes_done < writes_due; ++writes_done) {
      if (id == 0) {
        key = Key(pick(random));
        id = std::stol(key);
      }
      record[static_cast<size_t>(writes_done) % record.size()] ^= 1;
      sqlite3_bind_blob(update, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
      sqlite3_bind_blob(update, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_bind_int64(update, 3, id);
      if (sqlite3_step(update) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
      sqlite3_reset(update);
      id = 0;
    }
    if (sqlite3_step(commit) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
    sqlite3_reset(commit);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(found);
  for (sqlite3_stmt* statement : {begin, commit, read, update}) sqlite3_finalize(statement);
  sqlite3_close(db);
  return seconds;
}

// state.range(0): taxpayers; state.range(1): 0 the first run, 1 the second.
void BM_Transfer(benchmark::State& state) {
  const int taxpayers = static_cast<int>(state.range(0));
  const int run = static_cast<int>(state.range(1));
  const Workload& w = GetWorkload(taxpayers);
  const Phase& phase = w.runs[run];
  const fs::path work = BenchRoot() / "work";
  double program_seconds = 0, program_cpu_seconds = 0, floor_seconds = 0;
  long peak_kb = 0;
  for (auto _ : state) {
    CopyTree(phase.start, work);
    ChildRun child = RunProgram(work);
    state.SetIterationTime(child.seconds);
    program_seconds += child.seconds;
    program_cpu_seconds += child.cpu_seconds;
    peak_kb = std::max(peak_kb, child.peak_kb);
    floor_seconds += RunFloor(work, w.records, phase);
  }
  const double iterations = static_cast<double>(state.iterations());
  const double records = static_cast<double>(w.records);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w.records);
  state.counters["records"] = records;
  state.counters["floor_records_per_s"] = records * iterations / floor_seconds;
  state.counters["ratio_to_floor"] = floor_seconds / program_seconds;
  state.counters["us_per_record"] = program_seconds / iterations / records * 1e6;
  state.counters["cpu_us_per_record"] = program_cpu_seconds / iterations / records * 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["reads_per_record"] = static_cast<double>(phase.counts.reads) / records;
  state.counters["writes_per_record"] = static_cast<double>(phase.counts.writes) / records;
  state.counters["commits_per_record"] = static_cast<double>(phase.counts.commits) / records;
  state.SetLabel(run == 0 ? "first run (empty archive)" : "second run (returns exist)");
}
BENCHMARK(BM_Transfer)
    ->ArgNames({"taxpayers", "run"})
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
