#pragma once
// The ODBC driver registration of the installation: an "odbcinst.ini" naming the drivers as the suite's
// connection strings name them, found by the driver manager through ODBCSYSINI.

#include <string>

#include "platform/status.h"

namespace xfr {

// The file's text: "PostgreSQL Unicode" (psqlODBC), "MySQL ODBC 5.3 Unicode Driver" (MariaDB
// Connector/ODBC), "FreeTDS" and "SQLite3", each with the driver library found on this host. A driver
// whose library is missing is left out.
std::string OdbcDriverRegistry();

// Writes `folder`/odbcinst.ini with that text.
Status WriteOdbcDriverRegistry(const std::string& host_folder);

// The folder of an installation's own registration: "odbc" beside the host settings file, since the
// driver libraries it names are facts of this host.
std::string OdbcRegistrationFolder(const std::string& host_settings_file);

// Points the driver manager at the installation's registration (ODBCSYSINI) when it holds an odbcinst.ini:
// that file names the drivers as the connection strings do (an administrator changes drivers there).
// Without one the environment is left as it is. Called once at start-up, before any connection; answers
// whether the installation's registration is the one in use.
bool UseInstallationOdbcDrivers(const std::string& host_settings_file);

}  // namespace xfr
