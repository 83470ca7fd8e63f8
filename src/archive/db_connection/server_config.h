#pragma once
// The server settings file "ServerConfig.ini" that the suite's programs share: which database engine holds
// the office's databases, on which server, with which login.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace xfr {

// Database engines, numbered as the settings file's TipoSql values are.
enum SqlEngine : int { kSqlServer = 0, kMySql = 1, kPostgreSql = 2, kSqlite = 3 };

// The section of the settings when [Instance] Name names none, and the one the tools write.
inline constexpr const char* kDefaultInstance = "FENNAVORO";

struct ServerConfig {
  std::string Instance = kDefaultInstance;
  bool DbUnico = false;
  std::string CodiceStudio;  // decoded
  int TipoSql = kSqlServer;
  std::string MachineName;
  bool IntegratedAuth = false;
  std::string SqlUser = "sa";
  std::string SqlPwd;  // decoded
};

// Reads the keys of the file's text (Windows-1252); missing keys take their defaults.
ServerConfig ParseServerConfig(std::string_view ini_text);

// The engine of a TipoSql text: empty or "SQLSERVER" 0, "MYSQL" 1, "POSTGRESQL" 2, "SQLITE" 3 (any case);
// any other text 0.
int SqlEngineOfText(std::string_view text);

// The folder of the settings file: the data folder cut after its first folder ("D:\STUDIO\DATI" gives
// "D:\STUDIO").
std::string ServerConfigFolder(std::string_view data_folder);
// The settings file of a data folder: "D:\STUDIO\DATI" gives "D:\STUDIO\ServerConfig.ini".
std::string ServerConfigFile(std::string_view data_folder);
// The settings of the file at a host path; nothing when there is no such file or it cannot be read, which
// each program answers in its own way.
std::optional<ServerConfig> ReadServerConfig(const std::string& host_path);

// A settings value as the suite stores secrets: "#" + nibble pairs + "#". A value not enclosed in "#" is
// taken as it stands; a malformed one gives the empty text. This hides a value from a casual look, nothing
// more: the file must be protected by its folder's permissions.
std::string DecodeSetting(std::string_view value);
// The longest value the stored form holds: it writes the value's length as one hexadecimal digit.
inline constexpr size_t kLongestSetting = 15;
// The inverse, for the tools that write the file; nothing for values longer than kLongestSetting, which the
// format cannot hold.
std::optional<std::string> EncodeSetting(std::string_view plain);

}  // namespace xfr
