#pragma once
// Test support of the database connection: the driver registration of the tests, a small reference data set, and
// database servers started on loopback with a throw-away data folder.

#include <map>
#include <optional>
#include <string>

#include "environment/environment.h"
#include "support/fixed_users.h"
#include "support/temp_dir.h"

namespace xfr::testing {

// Points the ODBC driver manager at a registration of our own in `folder` (ODBCSYSINI, ODBCINI).
void UseOwnOdbcDrivers(const std::string& folder);

// The connection's messages, and a user management whose reference-table procedure has its data in
// D:\STUDIO\DATI (so the settings file is D:\STUDIO\ServerConfig.ini), both given to the environment.
void PrepareConnectionTest(Environment& env, const std::string& c_drive_folder, FixedUsers* users);

// Regions and provinces (UTF-8 CSV with the column names as header).
extern const char* const kRegionsCsv;
extern const char* const kProvincesCsv;

// A database server of the tests, listening on 127.0.0.1 only, with its data in a temporary folder; stopped
// and removed with the object. Start() gives the reason when the server cannot run here.
class TestServer {
 public:
  virtual ~TestServer() = default;
  // Empty when running; otherwise why not ("skip:" prefix when the server binaries are absent).
  virtual std::string Start(const std::string& database, const std::string& user, const std::string& password) = 0;
  int port() const { return port_; }

 protected:
  int port_ = 0;
};

class PostgresServer : public TestServer {
 public:
  ~PostgresServer() override;
  // Stops the server at once (its clients lose their connections); the data folder stays until the end.
  void Stop();
  std::string Start(const std::string& database, const std::string& user, const std::string& password) override;
  // A server setting given on its command line at Start ("shared_preload_libraries", "pg_stat_statements"):
  // a plain value, without spaces or quotes.
  void AddSetting(const std::string& name, const std::string& value) { settings_ += " -c " + name + "=" + value; }

 private:
  TempDir dir_;
  std::string settings_;
  bool running_ = false;
};

class MariaDbServer : public TestServer {
 public:
  ~MariaDbServer() override;
  std::string Start(const std::string& database, const std::string& user, const std::string& password) override;

 private:
  TempDir dir_;
  int pid_ = 0;
};

// A free TCP port on 127.0.0.1.
int FreeLoopbackPort();
// Runs a shell command; its exit status (output appended to `output` when given).
int RunCommand(const std::string& command, std::string* output = nullptr);

}  // namespace xfr::testing
