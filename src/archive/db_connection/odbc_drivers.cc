/*
 * Writes and locates the odbcinst.ini that tells the driver manager which library serves each
 * driver name used in the connection strings. The registry text is built from the libraries
 * present on this host and saved in a folder; at start-up that folder is put into ODBCSYSINI if it
 * holds the file.
 */
#include "archive/db_connection/odbc_drivers.h"

#include <stdlib.h>

#include "platform/files.h"
#include "platform/ini_document.h"

namespace xfr {

std::string OdbcDriverRegistry() {
  static const char* const kFolders[] = {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                                         "/usr/lib/odbc", "/usr/lib64", "/usr/lib"};
  static const std::pair<const char*, const char*> kDrivers[] = {
      {"PostgreSQL Unicode", "psqlodbcw.so"},
      {"MySQL ODBC 5.3 Unicode Driver", "libmaodbc.so"},
      {"FreeTDS", "libtdsodbc.so"},
      {"SQLite3", "libsqlite3odbc.so"},
  };
  std::string text;
  // For each driver the first folder that has its library wins, so the order of kFolders is the
  // order of preference. If no driver is found the text is empty.
  for (const auto& [name, library] : kDrivers) {
    for (const char* folder : kFolders) {
      std::string path = std::string(folder) + "/" + library;
      if (!platform::PathExists(path)) continue;
      text += "[" + std::string(name) + "]\nDriver=" + path + "\nThreading=0\n\n";
      break;
    }
  }
  return text;
}

Status WriteOdbcDriverRegistry(const std::string& host_folder) {
  return platform::WriteWholeFile(host_folder + "/odbcinst.ini", OdbcDriverRegistry());
}

std::string OdbcRegistrationFolder(const std::string& host_settings_file) {
  size_t slash = host_settings_file.rfind('/');
  // "/host.ini" has its slash at position 0, so one character is kept and the folder is "/". A
  // bare file name means the current folder.
  std::string folder = slash == std::string::npos ? "." : host_settings_file.substr(0, slash == 0 ? 1 : slash);
  // The root is emptied before joining, giving "/odbc" and not "//odbc".
  return (folder == "/" ? "" : folder) + "/odbc";
}

bool UseInstallationOdbcDrivers(const std::string& host_settings_file) {
  const std::string folder = OdbcRegistrationFolder(host_settings_file);
  if (!platform::PathExists(folder + "/odbcinst.ini")) return false;
  // The last argument lets the installation's folder replace a value already set. setenv changes
  // the whole process and is not meant to run beside other threads that read the environment.
  return setenv("ODBCSYSINI", folder.c_str(), 1) == 0;
}

}  // namespace xfr
