// The whole transfer with its archive on a PostgreSQL server.
//
// The workload of BM_Transfer (the same export, seed and files; a first run over an empty archive and a
// second over what the first left; 1,000 and 10,000 taxpayers), laid out by the setup tool with the
// archive on a private server started once per process on 127.0.0.1: the tests' server, with a throw-away
// data folder and fsync off, so a commit waits for no disk flush. Every iteration starts from the same
// state: the installation's files copied afresh, the office's database dropped and made again from a
// template database kept for the phase, then a checkpoint and the file system's dirty pages flushed. The
// templates take no connections, so nothing ever holds one open while it is copied.
//
// Reported: the program's records per second, wall and CPU microseconds per record, peak memory, and from
// the server's statement statistics (pg_stat_statements, loaded for the benchmark) what the program asked
// of the server per record: statements (each one a round trip), reads, writes, locks and commits among
// them, and the time the server spent planning and executing them; and the CPU time of all the server's processes
// over the run (from /proc: the postmaster waits for its backends, so theirs is counted when they end).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/db_test_support.h"
#include "transfer_workload.h"

namespace xfr::bench {
namespace {

constexpr char kAdminDatabase[] = "bench";
constexpr char kServerUser[] = "bench";
// The office's database that the setup makes: "CBSTUDIO-" and the office code.
constexpr char kOfficeDatabases[] = "CBSTUDIO-%";

// Twelve letters and digits, new for every process (the settings file holds at most fifteen).
std::string RandomPassword() {
  static const char kChars[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string password;
  for (int i = 0; i < 12; ++i) password += kChars[pick(random)];
  return password;
}

// What the benchmark asks of the server itself, on a connection to a database of its own.
class Admin {
 public:
  Admin(int port, const std::string& password) {
    const std::string port_text = std::to_string(port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", "options", nullptr};
    const char* values[] = {"127.0.0.1",      port_text.c_str(), kServerUser,
                            password.c_str(), kAdminDatabase,    "-c client_min_messages=warning",
                            nullptr};
    conn_ = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn_) != CONNECTION_OK)
      error_ = std::string("connect to the benchmark's server: ") + PQerrorMessage(conn_);
  }
  // Why the connection failed; empty when it is open.
  const std::string& error() const { return error_; }
  ~Admin() { PQfinish(conn_); }
  Admin(const Admin&) = delete;
  Admin& operator=(const Admin&) = delete;

  // The rows of a statement's result, as text; a failed statement ends the benchmark.
  std::vector<std::vector<std::string>> Query(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<const char*> values;
    for (const std::string& param : params) values.push_back(param.c_str());
    PGresult* result =
        PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string message = PQresultErrorMessage(result);
      PQclear(result);
      Fail(sql + ": " + message);
    }
    std::vector<std::vector<std::string>> rows(static_cast<size_t>(PQntuples(result)));
    for (int r = 0; r < PQntuples(result); ++r) {
      for (int c = 0; c < PQnfields(result); ++c) rows[static_cast<size_t>(r)].emplace_back(PQgetvalue(result, r, c));
    }
    PQclear(result);
    return rows;
  }

  std::string Name(const std::string& database) {
    char* quoted = PQescapeIdentifier(conn_, database.c_str(), database.size());
    if (quoted == nullptr) Fail("database name " + database + ": " + PQerrorMessage(conn_));
    std::string name = quoted;
    PQfreemem(quoted);
    return name;
  }

  // `database` made again as a copy of `source`; the copy's pages are checkpointed so that the next run's
  // writes are its own.
  void MakeFrom(const std::string& database, const std::string& source) {
    Query("DROP DATABASE IF EXISTS " + Name(database) + " WITH (FORCE)");
    Query("CREATE DATABASE " + Name(database) + " TEMPLATE " + Name(source));
    Query("CHECKPOINT");
  }

  // A template of a phase: a copy of `database` that takes no connections.
  void KeepAsTemplate(const std::string& database, const std::string& name) {
    MakeFrom(name, database);
    Query("ALTER DATABASE " + Name(name) + " ALLOW_CONNECTIONS false");
  }

 private:
  PGconn* conn_ = nullptr;
  std::string error_;
};

// The fields of a process's /proc stat line, numbered from 1 as in proc(5); empty when it is gone.
std::vector<std::string> StatFields(pid_t pid) {
  // Read with read(2): a process that ends while it is read is an error of the read, not an exception.
  std::string text;
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
  if (fd < 0) return {};
  char buffer[1024];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  size_t end = text.rfind(')');  // past the command name, which may hold anything
  if (end == std::string::npos) return {};
  std::vector<std::string> fields{"", "", ""};  // the pid and the name
  std::istringstream rest(text.substr(end + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields.size() > 17 ? fields : std::vector<std::string>{};
}

pid_t ParentOf(pid_t pid) {
  std::vector<std::string> fields = StatFields(pid);
  return fields.empty() ? 0 : static_cast<pid_t>(std::stol(fields[4]));
}

// User and system time of a process and of the children it has waited for.
double CpuSecondsOf(pid_t pid) {
  std::vector<std::string> fields = StatFields(pid);
  if (fields.empty()) return 0;
  double ticks = 0;
  for (int field = 14; field <= 17; ++field) ticks += std::stod(fields[static_cast<size_t>(field)]);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU time the whole server has used: the postmaster, the backends that ended (it waits for them) and
// the processes running now (backends, the writers, the checkpointer, autovacuum). A backend the postmaster
// waits for while its processes are listed would be missed or counted twice: the list is taken again.
double ServerCpuSeconds(pid_t postmaster) {
  for (;;) {
    const double before = CpuSecondsOf(postmaster);
    double running = 0;
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(name));
      if (ParentOf(pid) == postmaster) running += CpuSecondsOf(pid);
    }
    if (error) Fail("list /proc: " + error.message());
    const double after = CpuSecondsOf(postmaster);
    if (after == before) return after + running;
  }
}

// The server of this process, started on first use and stopped at exit.
struct Server {
  testing::PostgresServer process;
  std::string problem;  // why it does not run, when it does not
  ArchivePlace place;
  std::unique_ptr<Admin> admin;
  pid_t postmaster = 0;

  ~Server() { admin.reset(); }  // before the server stops

  void Start() {
    process.AddSetting("shared_preload_libraries", "pg_stat_statements");
    process.AddSetting("pg_stat_statements.max", "10000");
    process.AddSetting("pg_stat_statements.track_planning", "on");
    place.user = kServerUser;
    place.password = RandomPassword();
    problem = process.Start(kAdminDatabase, place.user, place.password);
    if (!problem.empty()) return;
    place.host = "127.0.0.1:" + std::to_string(process.port());
    admin = std::make_unique<Admin>(process.port(), place.password);
    problem = admin->error();
    if (!problem.empty()) return;
    admin->Query("CREATE EXTENSION pg_stat_statements");
    postmaster = ParentOf(static_cast<pid_t>(std::stol(admin->Query("SELECT pg_backend_pid()")[0][0])));
    if (postmaster <= 1) problem = "the server's postmaster is not found";
  }
};

// Started once: a benchmark that ends the process on a failure still stops it (the object is complete).
Server& GetServer() {
  static Server server;
  static bool started = (server.Start(), true);
  (void)started;
  return server;
}

// One size on the server, made once per process: each run's start, as the installation's files and as a
// template of the office's database.
struct ServerWorkload {
  long records = 0;
  std::string database;  // the office's database, as the program finds it
  fs::path starts[2];
  std::string templates[2];
};

const ServerWorkload& GetServerWorkload(Server& server, int taxpayers) {
  static std::map<int, std::unique_ptr<ServerWorkload>> made;
  std::unique_ptr<ServerWorkload>& w = made[taxpayers];
  if (w) return *w;
  w = std::make_unique<ServerWorkload>();
  Admin& admin = *server.admin;
  // The office's database of another size goes: the setup makes a new one, empty.
  for (const auto& row : admin.Query("SELECT datname FROM pg_database WHERE datname LIKE $1", {kOfficeDatabases})) {
    admin.Query("DROP DATABASE " + admin.Name(row[0]) + " WITH (FORCE)");
  }
  const fs::path base = BenchRoot() / ("server-" + std::to_string(taxpayers));
  w->starts[0] = base / "empty";
  w->records = LayOutInstallation(w->starts[0], taxpayers, server.place);
  auto databases = admin.Query("SELECT datname FROM pg_database WHERE datname LIKE $1", {kOfficeDatabases});
  if (databases.size() != 1) Fail("the setup made " + std::to_string(databases.size()) + " office databases");
  w->database = databases[0][0];
  const std::string prefix = "bench-" + std::to_string(taxpayers);
  w->templates[0] = prefix + "-first";
  admin.KeepAsTemplate(w->database, w->templates[0]);

  // The start of the second run is what the first one leaves, in the files and in the database.
  w->starts[1] = base / "after-first";
  CopyTree(w->starts[0], w->starts[1]);
  RunProgram(w->starts[1]);
  w->templates[1] = prefix + "-second";
  admin.KeepAsTemplate(w->database, w->templates[1]);
  return *w;
}

// What the program asked of the server in its database since the statistics were reset.
struct ServerStatements {
  double statements = 0, reads = 0, writes = 0, locks = 0, commits = 0;
  double exec_ms = 0, plan_ms = 0;
};

ServerStatements StatementsIn(Admin& admin, const std::string& database) {
  auto lost = admin.Query("SELECT dealloc FROM pg_stat_statements_info");
  if (lost.empty() || lost[0][0] != "0") Fail("pg_stat_statements dropped statements: raise pg_stat_statements.max");
  auto rows = admin.Query(
      "SELECT coalesce(sum(calls), 0),"
      " coalesce(sum(calls) FILTER (WHERE query ~* '^\\s*select' AND query !~* 'advisory'), 0),"
      " coalesce(sum(calls) FILTER (WHERE query ~* '^\\s*(insert|update|delete)'), 0),"
      " coalesce(sum(calls) FILTER (WHERE query ~* 'advisory'), 0),"
      " coalesce(sum(calls) FILTER (WHERE query ~* '^\\s*commit'), 0),"
      " coalesce(sum(total_exec_time), 0), coalesce(sum(total_plan_time), 0)"
      " FROM pg_stat_statements s JOIN pg_database d ON d.oid = s.dbid WHERE d.datname = $1",
      {database});
  ServerStatements counted;
  double* fields[] = {&counted.statements, &counted.reads,   &counted.writes, &counted.locks,
                      &counted.commits,    &counted.exec_ms, &counted.plan_ms};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = std::stod(rows[0][i]);
  return counted;
}

// The program's connections end with it, but their backends on the server a moment later: the server's
// time is read once they are gone.
void WaitForNoConnections(Admin& admin, const std::string& database) {
  for (int wait = 0; wait < 1000; ++wait) {
    if (admin.Query("SELECT count(*) FROM pg_stat_activity WHERE datname = $1", {database})[0][0] == "0") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Fail("connections to " + database + " still open 10 s after the program ended");
}

// state.range(0): taxpayers; state.range(1): 0 the first run, 1 the second.
void BM_TransferOnServer(benchmark::State& state) {
  Server& server = GetServer();
  if (!server.problem.empty()) {
    // On one line: the summary of scripts/bench.sh reads it from the CSV.
    std::string reason = server.problem;
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    state.SkipWithError(reason.c_str());
    return;
  }
  const int taxpayers = static_cast<int>(state.range(0));
  const int run = static_cast<int>(state.range(1));
  const ServerWorkload& w = GetServerWorkload(server, taxpayers);
  Admin& admin = *server.admin;
  const fs::path work = BenchRoot() / "server-work";
  double seconds = 0, cpu_seconds = 0, server_cpu_seconds = 0;
  long peak_kb = 0;
  ServerStatements asked;
  for (auto _ : state) {
    CopyTree(w.starts[run], work);
    if (const char* workers = std::getenv("XFR_BENCH_ARCHIVE_WORKERS"); workers && *workers) {
      // The same run with another number of records at once (1: one at a time), for a comparison.
      std::ofstream(work / "host.ini", std::ios::app) << "[Archive]\nWorkers=" << workers << "\n";
    }
    admin.MakeFrom(w.database, w.templates[run]);
    admin.Query("SELECT pg_stat_statements_reset()");
    ::sync();
    const double server_cpu_before = ServerCpuSeconds(server.postmaster);
    ChildRun child = RunProgram(work);
    WaitForNoConnections(admin, w.database);
    server_cpu_seconds += ServerCpuSeconds(server.postmaster) - server_cpu_before;
    state.SetIterationTime(child.seconds);
    seconds += child.seconds;
    cpu_seconds += child.cpu_seconds;
    peak_kb = std::max(peak_kb, child.peak_kb);
    if (const char* top = std::getenv("XFR_BENCH_TOP_STATEMENTS"); top && *top) {
      for (const auto& row :
           admin.Query("SELECT s.calls, round(s.total_exec_time::numeric, 1), left(regexp_replace(s.query, '\\s+', ' "
                       "', 'g'), 160)"
                       " FROM pg_stat_statements s JOIN pg_database d ON d.oid = s.dbid WHERE d.datname = $1"
                       " ORDER BY s.calls DESC LIMIT " +
                           std::to_string(std::atoi(top)),
                       {w.database})) {
        std::fprintf(stderr, "%8s %10s ms  %s\n", row[0].c_str(), row[1].c_str(), row[2].c_str());
      }
    }
    ServerStatements counted = StatementsIn(admin, w.database);
    asked.statements += counted.statements;
    asked.reads += counted.reads;
    asked.writes += counted.writes;
    asked.locks += counted.locks;
    asked.commits += counted.commits;
    asked.exec_ms += counted.exec_ms;
    asked.plan_ms += counted.plan_ms;
  }
  const double per_record = 1.0 / (static_cast<double>(state.iterations()) * static_cast<double>(w.records));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w.records);
  state.counters["records"] = static_cast<double>(w.records);
  state.counters["us_per_record"] = seconds * per_record * 1e6;
  state.counters["cpu_us_per_record"] = cpu_seconds * per_record * 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["statements_per_record"] = asked.statements * per_record;
  state.counters["reads_per_record"] = asked.reads * per_record;
  state.counters["writes_per_record"] = asked.writes * per_record;
  state.counters["locks_per_record"] = asked.locks * per_record;
  state.counters["commits_per_record"] = asked.commits * per_record;
  state.counters["server_exec_us_per_record"] = asked.exec_ms * per_record * 1e3;
  state.counters["server_plan_us_per_record"] = asked.plan_ms * per_record * 1e3;
  state.counters["server_cpu_us_per_record"] = server_cpu_seconds * per_record * 1e6;
  state.SetLabel("server: " + RunLabel(run));
}
BENCHMARK(BM_TransferOnServer)->Apply(TransferRuns);

}  // namespace
}  // namespace xfr::bench
