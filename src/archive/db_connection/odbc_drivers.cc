#include "archive/db_connection/odbc_drivers.h"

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

}  // namespace xfr
