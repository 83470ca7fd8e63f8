// A whole transfer against what its archive work costs at the least.
//
// Each iteration runs the program itself (the built xfrcont, as an office starts it) over an installation
// laid out by the setup tool and an export written by the sample tool (the files of the carried
// sections), and then a floor on the same file system: for every input record one transaction with as
// many keyed reads and writes of each archive file as the program issued per input record, on a copy of
// the archive the program leaves (same files, keys, indexes and records), issued directly through the
// SQLite C API with the program's journal settings. Both start with the file system's dirty pages flushed.
//
// Two runs per size: the first over an empty archive (returns made from "740-ANA"; section records find
// no return yet), the second over what the first left (front pages updated, the sections filled).
//
// Reported per benchmark (medians over repetitions): the program's records per second (items_per_second),
// the floor's (floor_records_per_s), their ratio, the bare floor's (bare_floor.h: the same numbers of
// returns and records, alternating with the program in each iteration) and its ratio, and the program's
// peak resident memory (wait4 of the child). The counts of the floor come from one extra run of the program in a child process, untimed,
// with SQLite's statement trace counting what it issues on the archive.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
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
#include "bare_floor.h"
#include "transfer_workload.h"

namespace xfr::bench {
namespace {

// What one run issues on the archive, counted by SQLite's statement trace, per archive file.
struct StatementCounts {
  std::map<std::string, long> reads;   // SELECT from a file's table
  std::map<std::string, long> writes;  // INSERT, UPDATE, DELETE of a file's table
  long other_reads = 0;                // queries over the views (the query of returns, counts)
  long commits = 0;                    // of units of work (a read snapshot's end is not one)
  long total_reads() const {
    long n = other_reads;
    for (const auto& [file, count] : reads) n += count;
    return n;
  }
  long total_writes() const {
    long n = 0;
    for (const auto& [file, count] : writes) n += count;
    return n;
  }
};

StatementCounts* g_counts = nullptr;  // only in the counting child

// The file table a statement names after `word` ("F035"), or empty.
std::string FileAfter(const char* sql, const char* word) {
  const char* at = strcasestr(sql, word);
  if (at == nullptr) return "";
  at += std::strlen(word);
  while (*at == ' ' || *at == '"') ++at;
  std::string name;
  while (*at != '\0' && *at != '"' && *at != ' ') name += *at++;
  if (name.size() < 2 || name[0] != 'F' || name.find_first_not_of("0123456789", 1) != std::string::npos) return "";
  return name;
}

int CountStatement(unsigned, void*, void* p, void*) {
  sqlite3_stmt* statement = static_cast<sqlite3_stmt*>(p);
  const char* file = sqlite3_db_filename(sqlite3_db_handle(statement), "main");
  if (file == nullptr || std::strstr(file, "cbstudio.sqlite") == nullptr) return 0;  // users, reference data
  const char* sql = sqlite3_sql(statement);
  if (sql == nullptr) return 0;
  if (strncasecmp(sql, "SELECT", 6) == 0) {
    std::string table = FileAfter(sql, " FROM ");
    if (table.empty()) {
      ++g_counts->other_reads;
    } else if (std::strstr(sql, "Sys_Record") != nullptr) {
      ++g_counts->reads[table];
    }  // else an update's read of its row's stored keys, which the floor's write does as its fetch
  }
  std::string written = strncasecmp(sql, "INSERT", 6) == 0   ? FileAfter(sql, "INTO")
                        : strncasecmp(sql, "UPDATE", 6) == 0 ? FileAfter(sql, "UPDATE")
                        : strncasecmp(sql, "DELETE", 6) == 0 ? FileAfter(sql, "FROM")
                                                             : "";
  if (!written.empty()) ++g_counts->writes[written];
  // A read snapshot begins deferred and ends with a COMMIT that writes nothing.
  if (strncasecmp(sql, "COMMIT", 6) == 0) ++g_counts->commits;
  if (strncasecmp(sql, "BEGIN DEFERRED", 14) == 0) --g_counts->commits;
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
    std::string text = "C - " + std::to_string(counts.commits) + "\nO - " + std::to_string(counts.other_reads) + "\n";
    for (const auto& [table, n] : counts.reads) text += "R " + table + " " + std::to_string(n) + "\n";
    for (const auto& [table, n] : counts.writes) text += "W " + table + " " + std::to_string(n) + "\n";
    for (size_t done = 0; done < text.size();) {
      ssize_t n = write(pipe_fds[1], text.data() + done, text.size() - done);
      if (n <= 0) _exit(122);
      done += static_cast<size_t>(n);
    }
    _exit(status);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("the counting run ended with status " + std::to_string(status));
  StatementCounts counts;
  char kind;
  char table[64];
  long n;
  for (const char* at = text.c_str(); std::sscanf(at, "%c %63s %ld\n", &kind, table, &n) == 3;) {
    if (kind == 'C') counts.commits = n;
    if (kind == 'O') counts.other_reads = n;
    if (kind == 'R') counts.reads[table] = n;
    if (kind == 'W') counts.writes[table] = n;
    at = std::strchr(at, '\n');
    if (at == nullptr) break;
    ++at;
  }
  if (counts.commits == 0) Fail("the counting run committed nothing");
  return counts;
}

// One size of the benchmark, made once per process: the installation with its export (first run's start),
// the same after one run (second run's start), and for each run the statement counts and the archive it
// left (the floor works on a copy of it).
struct Phase {
  fs::path start;
  StatementCounts counts;
  fs::path floor_archive;
};

struct Workload {
  long records = 0;  // input records of the export
  Phase runs[2];
};

void CopyDatabase(const fs::path& from, const fs::path& to) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::remove(to.string() + suffix);
    if (fs::exists(from.string() + suffix)) fs::copy_file(from.string() + suffix, to.string() + suffix);
  }
}

const Workload& GetWorkload(int taxpayers) {
  static std::map<int, std::unique_ptr<Workload>> made;
  std::unique_ptr<Workload>& w = made[taxpayers];
  if (w) return *w;
  w = std::make_unique<Workload>();
  const fs::path base = BenchRoot() / std::to_string(taxpayers);
  const fs::path empty = base / "empty";
  w->records = LayOutInstallation(empty, taxpayers, ArchivePlace{});

  // The start of the second run is what the first one leaves.
  w->runs[0].start = empty;
  w->runs[1].start = base / "after-first";
  CopyTree(empty, w->runs[1].start);
  RunProgram(w->runs[1].start);

  for (int run = 0; run < 2; ++run) {
    fs::path counted = base / "counted";
    CopyTree(w->runs[run].start, counted);
    w->runs[run].counts = CountProgramStatements(counted);
    w->runs[run].floor_archive = base / ("floor-" + std::to_string(run) + ".sqlite");
    CopyDatabase(counted / kArchive, w->runs[run].floor_archive);
    fs::remove_all(counted);
  }
  return *w;
}

// One archive file as the floor uses it: its rows' positions and first keys, and the two statements.
struct FloorFile {
  std::vector<std::pair<int64_t, std::string>> rows;  // Sys_Identity, Sys_Key1
  sqlite3_stmt* read = nullptr;                       // every column, by archive number and first key
  sqlite3_stmt* fetch = nullptr;                      // every column, by position
  sqlite3_stmt* update = nullptr;                     // every column but the position, by position
  int columns = 0;
  bool archive_scope = false;
};

// The floor, on a copy of the archive the program left (its files, keys, indexes and records): for every
// input record one transaction with the program's number of keyed reads and of writes of each file
// (spread evenly, the totals equal the program's), then one commit. A read is the program's: every column
// by archive number and key. A write fetches a stored row by position and rewrites it with its own values
// through every column and index, as an insert or a plain update of a whole record does; the program's
// inserts become such updates. (The program's updates set only the key and named columns whose values
// change, and so rewrite fewer index pages than the floor's.)
double RunFloor(const fs::path& dir, long records, const Phase& phase) {
  const fs::path file = dir / "floor.sqlite";
  CopyDatabase(phase.floor_archive, file);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Fail("open floor");
  auto exec = [&](const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql + ": " + sqlite3_errmsg(db));
  };
  auto prepare = [&](const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      Fail(sql + ": " + sqlite3_errmsg(db));
    return statement;
  };
  // The program's journal settings.
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec("PRAGMA wal_autocheckpoint=32768");

  std::map<std::string, FloorFile> files;
  auto use = [&](const std::string& table) -> FloorFile& {
    FloorFile& f = files[table];
    if (f.read != nullptr) return f;
    std::vector<std::string> names;
    sqlite3_stmt* info = prepare("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
    while (sqlite3_step(info) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)));
    sqlite3_finalize(info);
    std::string all, set;
    for (size_t c = 0; c < names.size(); ++c) {
      all += (c ? ", " : "") + ("\"" + names[c] + "\"");
      if (c > 0) set += (c > 1 ? ", " : "") + ("\"" + names[c] + "\" = ?" + std::to_string(c + 1));
      f.archive_scope = f.archive_scope || names[c] == "Sys_NumArc";
    }
    f.columns = static_cast<int>(names.size());
    const std::string quoted = "\"" + table + "\"";
    f.read =
        prepare("SELECT " + all + " FROM " + quoted + " WHERE " + (f.archive_scope ? "Sys_NumArc = '001' AND " : "") +
                "Sys_Key1 = ?1 ORDER BY Sys_Key1, Sys_Identity LIMIT 1");
    f.fetch = prepare("SELECT " + all + " FROM " + quoted + " WHERE Sys_Identity = ?1");
    f.update = prepare("UPDATE " + quoted + " SET " + set + " WHERE Sys_Identity = ?1");
    sqlite3_stmt* list = prepare("SELECT Sys_Identity, Sys_Key1 FROM " + quoted);
    while (sqlite3_step(list) == SQLITE_ROW) {
      f.rows.emplace_back(sqlite3_column_int64(list, 0),
                          std::string(static_cast<const char*>(sqlite3_column_blob(list, 1)),
                                      static_cast<size_t>(sqlite3_column_bytes(list, 1))));
    }
    sqlite3_finalize(list);
    return f;
  };
  struct Due {
    FloorFile* file;
    long total;
    long done = 0;
  };
  std::vector<Due> reads, writes;
  for (const auto& [table, n] : phase.counts.reads) {
    if (!use(table).rows.empty()) reads.push_back({&use(table), n});
  }
  for (const auto& [table, n] : phase.counts.writes) {
    if (!use(table).rows.empty()) writes.push_back({&use(table), n});
  }

  sqlite3_stmt* begin = prepare("BEGIN IMMEDIATE");
  sqlite3_stmt* commit = prepare("COMMIT");
  ::sync();  // the copy's pages reach the disk before the clock starts, as for the program
  std::mt19937_64 random(7);
  std::string found;
  auto start = std::chrono::steady_clock::now();
  for (long r = 1; r <= records; ++r) {
    sqlite3_step(begin);
    sqlite3_reset(begin);
    for (Due& due : reads) {
      FloorFile& f = *due.file;
      for (; due.done < due.total * r / records; ++due.done) {
        const std::string& key = f.rows[random() % f.rows.size()].second;
        sqlite3_bind_blob(f.read, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (sqlite3_step(f.read) == SQLITE_ROW) {
          for (int c = 0; c < f.columns; ++c) {
            found.assign(static_cast<const char*>(sqlite3_column_blob(f.read, c)),
                         static_cast<size_t>(sqlite3_column_bytes(f.read, c)));
          }
        }
        sqlite3_reset(f.read);
      }
    }
    for (Due& due : writes) {
      FloorFile& f = *due.file;
      for (; due.done < due.total * r / records; ++due.done) {
        sqlite3_bind_int64(f.fetch, 1, f.rows[random() % f.rows.size()].first);
        if (sqlite3_step(f.fetch) != SQLITE_ROW) Fail("floor row missing");
        for (int c = 0; c < f.columns; ++c) sqlite3_bind_value(f.update, c + 1, sqlite3_column_value(f.fetch, c));
        if (sqlite3_step(f.update) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
        sqlite3_reset(f.update);
        sqlite3_reset(f.fetch);
      }
    }
    if (sqlite3_step(commit) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
    sqlite3_reset(commit);
  }
  benchmark::DoNotOptimize(found);
  for (auto& [table, f] : files) {
    for (sqlite3_stmt* statement : {f.read, f.fetch, f.update}) sqlite3_finalize(statement);
  }
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  // Closing checkpoints what the journal still holds, as the program's end of run does: it is timed too.
  sqlite3_close(db);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// state.range(0): taxpayers; state.range(1): 0 the first run, 1 the second.
void BM_Transfer(benchmark::State& state) {
  const int taxpayers = static_cast<int>(state.range(0));
  const int run = static_cast<int>(state.range(1));
  const Workload& w = GetWorkload(taxpayers);
  const Phase& phase = w.runs[run];
  const fs::path work = BenchRoot() / "work";
  double program_seconds = 0, program_cpu_seconds = 0, floor_seconds = 0, bare_seconds = 0;
  long peak_kb = 0;
  for (auto _ : state) {
    CopyTree(phase.start, work);
    ::sync();  // the copy's pages reach the disk before the clock starts: the run's flushes are its own
    ChildRun child = RunProgram(work);
    state.SetIterationTime(child.seconds);
    program_seconds += child.seconds;
    program_cpu_seconds += child.cpu_seconds;
    peak_kb = std::max(peak_kb, child.peak_kb);
    floor_seconds += RunFloor(work, w.records, phase);
    bare_seconds += RunBareFloor(BenchRoot() / "bare", taxpayers, w.records);
  }
  const double iterations = static_cast<double>(state.iterations());
  const double records = static_cast<double>(w.records);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w.records);
  state.counters["records"] = records;
  state.counters["floor_records_per_s"] = records * iterations / floor_seconds;
  state.counters["ratio_to_floor"] = floor_seconds / program_seconds;
  state.counters["bare_floor_records_per_s"] = records * iterations / bare_seconds;
  state.counters["ratio_to_bare_floor"] = bare_seconds / program_seconds;
  state.counters["us_per_record"] = program_seconds / iterations / records * 1e6;
  state.counters["cpu_us_per_record"] = program_cpu_seconds / iterations / records * 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["reads_per_record"] = static_cast<double>(phase.counts.total_reads()) / records;
  state.counters["writes_per_record"] = static_cast<double>(phase.counts.total_writes()) / records;
  state.counters["commits_per_record"] = static_cast<double>(phase.counts.commits) / records;
  state.SetLabel(RunLabel(run));
}
BENCHMARK(BM_Transfer)->Apply(TransferRuns);

}  // namespace
}  // namespace xfr::bench

BENCHMARK_MAIN();
