/*
 * Prepares what database connection tests need around them: a private ODBC registration, messages
 * and settings, sample CSV data, and PostgreSQL or MariaDB servers that live as long as their
 * object. Both servers follow the same path: create a data folder, pick a free port, start, try
 * again if the port was lost meanwhile, then create the database. Shell commands go through one
 * helper that returns the exit status and collects the output, which ends up in the reason Start
 * gives on failure.
 */
#include "support/db_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "archive/db_connection/odbc_drivers.h"
#include "environment/messages.h"
#include "platform/files.h"

namespace xfr::testing {

void UseOwnOdbcDrivers(const std::string& folder) {
  // Without the registry no test could reach its driver, and this function has no result to report
  // that with, so the process ends here.
  if (!WriteOdbcDriverRegistry(folder).ok()) std::abort();
  WriteFile(folder + "/odbc.ini", "");
  // Existing values are overwritten, for the whole process and the commands it starts later; call
  // this before the first ODBC connection.
  setenv("ODBCSYSINI", folder.c_str(), 1);
  setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
}

// The folder must be the host side of drive C:, because the catalogue is written by host path and
// read back as C:\MESSAGGI.XML.
void PrepareConnectionTest(Environment& env, const std::string& c_drive_folder, FixedUsers* users) {
  WriteFile(c_drive_folder + "/MESSAGGI.XML", R"(<?xml version="1.0" encoding="UTF-8"?>
<Messaggi>
  <Messaggio Id="95129" Btns="48">Tipo campo non gestito: %1</Messaggio>
  <Messaggio Id="95193" Btns="48">%1: errore in %2: %3 [%4]</Messaggio>
  <Messaggio Id="95197" Btns="48">%1: errore in %2: %3 [%4]</Messaggio>
  <Messaggio Id="95199" Btns="48">%1: file %2 non trovato</Messaggio>
  <Messaggio Id="95201" Btns="48">Connessione non configurata %1</Messaggio>
  <Messaggio Id="95202" Btns="48">%1: server non indicato in %2 [%3]</Messaggio>
</Messaggi>
)");
  LoadMessageCatalogue(env, "C:\\MESSAGGI.XML");
  UserProgram& reference = users->procedures[37];
  reference.name = "Tabelle di base";
  reference.Id = 37;
  reference.Drive = "C:";
  reference.ArchiveDrive = "D:";
  reference.CompletePath = "\\STUDIO\\DATI";
}

// The rows cover awkward CSV cases: a comma inside quotes (TAA), letters outside ASCII, and an
// empty last column (NUL).
const char* const kRegionsCsv =
    "PK_CodiceRegione,T130_NumeroRegione,T130_Descrizione\n"
    "PIE,01,Piemonte\n"
    "VDA,02,\"Valle d'Aosta/Vallée d'Aoste\"\n"
    "LOM,03,Lombardia\n"
    "TAA,04,\"Trentino-Alto Adige, Südtirol\"\n"
    "NUL,99,\n";
// The last row names region 98 and ZZZ, neither of which is among the regions, so a lookup from it
// finds no match.
const char* const kProvincesCsv =
    "PK_CodiceProvincia,T181_CodRegNum,T181_CodRegColl\n"
    "TO,01,PIE\n"
    "AO,02,VDA\n"
    "MI,03,LOM\n"
    "BZ,04,TAA\n"
    "XX,98,ZZZ\n";

// Binding to port 0 lets the system choose, and getsockname tells which port it chose. The socket
// is closed before returning, so the port is free but not reserved. The result is 0 when either
// call fails.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// The redirection is added at the end of the command, so in a list of commands it covers the last
// one only. Returns -1 when the pipe cannot be opened or the shell did not exit normally. Output
// is added to what the string already holds, so one string can gather several steps.
int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  std::string text;
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  int status = pclose(pipe);
  if (output != nullptr) *output += text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// As root the servers run as "nobody", who must own the data folder.
std::string AsServerUser(const std::string& command) {
  return geteuid() == 0 ? "runuser -u nobody -- " + command : command;
}

const char* kPgBin = "/usr/lib/postgresql/15/bin";

// The free port a server is given can be taken by another process before the server binds it (tests
// start servers side by side, and every client connection takes a port of the same range): a start whose
// log says so is tried again on a new port.
constexpr int kStartAttempts = 5;

// The MariaDB server adds ".err" to a log name without an extension: it is given one.
const char* kMariaDbLog = "log.err";

// The two phrases stand for a lost port in the servers' English logs; initdb's --locale=C keeps
// PostgreSQL's messages in that language.
bool PortWasTaken(const std::string& log) {
  return log.find("Address already in use") != std::string::npos ||
         log.find("Bind on TCP/IP port") != std::string::npos;
}

}  // namespace

std::string PostgresServer::Start(const std::string& database, const std::string& user, const std::string& password) {
  std::string bin = kPgBin;
  if (!platform::PathExists(bin + "/initdb") || !platform::PathExists(bin + "/pg_ctl")) {
    return "skip: PostgreSQL server binaries not installed (" + bin + ")";
  }
  std::string data = dir_ / "data";
  // Written before the chown below, so that the server user owns it too when initdb reads the
  // password from it.
  WriteFile(dir_ / "pw", password + "\n");
  if (geteuid() == 0) RunCommand("chown -R nobody '" + dir_.path() + "'");
  std::string out;
  if (RunCommand(AsServerUser(bin + "/initdb -D '" + data + "' -U '" + user + "' --pwfile='" + dir_.path() +
                              "/pw' -A scram-sha-256 -E UTF8 --locale=C --no-sync"),
                 &out) != 0) {
    return "initdb failed: " + out;
  }
  for (int attempt = 1;; ++attempt) {
    port_ = FreeLoopbackPort();
    // pg_ctl appends to an existing log, so the port error of an earlier attempt would still be
    // found there and hide the real reason for a new failure.
    std::remove((dir_ / "log").c_str());
    // A throw-away server: nothing of it has to survive a crash of the machine.
    std::string options = "-c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -p " +
                          std::to_string(port_) + " -k '" + dir_.path() + "'" + settings_;
    std::string started;
    if (RunCommand(AsServerUser(bin + "/pg_ctl -D '" + data + "' -l '" + dir_.path() + "/log' -w -t 60 -o \"" +
                                options + "\" start"),
                   &started) == 0) {
      break;
    }
    const std::string log = ReadFile(dir_ / "log");
    if (attempt < kStartAttempts && PortWasTaken(log)) continue;
    return "pg_ctl start failed: " + out + started + log;
  }
  // Set before the database is created, so that the destructor stops the server even if that step
  // fails.
  running_ = true;
  // Connects to the postgres database because the new one does not exist yet. The values are
  // placed between quotes unescaped, so they must not contain quotes themselves.
  std::string psql = "PGPASSWORD='" + password + "' psql -X -q -h 127.0.0.1 -p " + std::to_string(port_) + " -U '" +
                     user + "' -d postgres -c ";
  if (RunCommand(psql + "'CREATE DATABASE \"" + database + "\"'", &out) != 0) return "create database: " + out;
  return "";
}

PostgresServer::~PostgresServer() {
  Stop();
}

void PostgresServer::Stop() {
  // Nothing is done unless a start succeeded, and the flag is cleared afterwards, so an explicit
  // Stop followed by the destructor stops the server once.
  if (running_)
    RunCommand(AsServerUser(std::string(kPgBin) + "/pg_ctl -D '" + (dir_ / "data") + "' -m immediate -w stop"));
  running_ = false;
}

std::string MariaDbServer::Start(const std::string& database, const std::string& user, const std::string& password) {
  const char* server = platform::PathExists("/usr/sbin/mariadbd") ? "/usr/sbin/mariadbd" : "/usr/sbin/mysqld";
  if (!platform::PathExists(server) || !platform::PathExists("/usr/bin/mariadb-install-db")) {
    return "skip: MariaDB server binaries not installed";
  }
  std::string data = dir_ / "data";
  std::string socket = dir_ / "sock";
  // A temporary folder of its own: servers installed side by side would clash in /tmp.
  std::string tmp = dir_ / "tmp";
  platform::MakeFolders(tmp);
  // Comes after the tmp folder is made, so that it changes owner as well.
  if (geteuid() == 0) RunCommand("chown -R nobody '" + dir_.path() + "'");
  std::string out;
  if (RunCommand(AsServerUser("/usr/bin/mariadb-install-db --no-defaults --auth-root-authentication-method=normal "
                              "--skip-test-db --datadir='" +
                              data + "' --tmpdir='" + tmp + "'"),
                 &out) != 0) {
    return "mariadb-install-db failed: " + out;
  }
  std::string client;
  for (int attempt = 1;; ++attempt) {
    port_ = FreeLoopbackPort();
    std::remove((dir_ / kMariaDbLog).c_str());
    // Started by fork and exec instead of RunCommand, since the server stays in the foreground and
    // its pid is needed to watch and stop it.
    pid_t pid = fork();
    if (pid == 0) {
      std::string datadir = "--datadir=" + data, sock = "--socket=" + socket, port = "--port=" + std::to_string(port_),
                  pidfile = "--pid-file=" + (dir_ / "pid"), log = "--log-error=" + (dir_ / kMariaDbLog);
      std::vector<std::string> args = {server,
                                       "--no-defaults",
                                       datadir,
                                       sock,
                                       port,
                                       pidfile,
                                       log,
                                       "--tmpdir=" + tmp,
                                       "--bind-address=127.0.0.1",
                                       "--skip-name-resolve"};
      // As root the server drops to "nobody" by itself, so the pid is the server's own.
      if (geteuid() == 0) args.push_back("--user=nobody");
      std::vector<char*> argv;
      // The pointers refer to the strings in args, which must not grow after this loop.
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(server, argv.data());
      // Reached only if execv fails. _exit skips the exit handlers and destructors of the copied
      // test process, which would otherwise act on the parent's files.
      _exit(127);
    }
    pid_ = pid;
    client = "mariadb --no-defaults -uroot -h127.0.0.1 -P" + std::to_string(port_) + " ";
    bool up = false, ended = false;
    // Up to 300 probes with pauses of 100 ms give the server at least 30 seconds. The loop stops
    // early when the process has ended, as waiting longer would be pointless.
    for (int i = 0; i < 300 && !up && !ended; ++i) {
      up = RunCommand(client + "-e 'SELECT 1'") == 0;
      int status = 0;
      ended = !up && waitpid(pid_, &status, WNOHANG) == pid_;
      if (!up && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (up) break;
    const std::string log = ReadFile(dir_ / kMariaDbLog);
    // waitpid has already collected this process, so its pid may be reused and must not be
    // signalled by the destructor. After a mere timeout pid_ is kept, and the destructor still
    // stops the server.
    if (ended) pid_ = 0;
    if (ended && attempt < kStartAttempts && PortWasTaken(log)) continue;
    return "MariaDB did not start: " + log;
  }
  std::string sql = "CREATE DATABASE `" + database + "` CHARACTER SET utf8mb4; CREATE USER '" + user +
                    "'@'127.0.0.1' IDENTIFIED BY '" + password + "'; GRANT ALL ON `" + database + "`.* TO '" + user +
                    "'@'127.0.0.1';";
  // Passed as a file on standard input, which keeps the shell from interpreting the backticks and
  // quotes in the SQL.
  WriteFile(dir_ / "setup.sql", sql);
  if (RunCommand(client + "< '" + (dir_ / "setup.sql") + "'", &out) != 0) return "MariaDB setup failed: " + out;
  return "";
}

MariaDbServer::~MariaDbServer() {
  if (pid_ > 0) {
    // Asks for an orderly shutdown first and allows about 30 seconds (300 waits of 100 ms) before
    // killing the process.
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A result of 0 means the server is still running. If the loop above already collected it,
    // waitpid gives -1 here and no signal goes to a pid that is no longer ours.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
}

}  // namespace xfr::testing

// psqlODBC keeps a small allocation of a refused login that it never frees; the leak checker of the
// sanitizer build is told about that one library only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:psqlodbcw.so\n";
}
