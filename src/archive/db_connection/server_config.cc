/*
 * Finds, reads and decodes the server settings shared by the suite's programs. A data folder gives
 * the file's path, ReadServerConfig loads the text, and ParseServerConfig picks the instance's
 * section and fills a ServerConfig. DecodeSetting and EncodeSetting handle the stored form of the
 * password and office code and must stay exact inverses.
 */
#include "archive/db_connection/server_config.h"

#include "platform/codepage.h"
#include "platform/ini_document.h"

namespace xfr {
namespace {

// The remainder as the suite's code computes it: its sign follows the dividend.
int TruncatedMod(int value, int divisor) {
  // (1 - 15) % 16 is -14, not 2; DecodeSetting's loop then runs zero times and the result is
  // empty.
  return value % divisor;
}

bool IsYes(std::string_view text) {
  return platform::EqualsNoCase(text, "Y");
}

}  // namespace

int SqlEngineOfText(std::string_view text) {
  std::string upper = platform::UpperCp1252(text);
  if (upper == "MYSQL") return kMySql;
  if (upper == "POSTGRESQL") return kPostgreSql;
  if (upper == "SQLITE") return kSqlite;
  return kSqlServer;
}

ServerConfig ParseServerConfig(std::string_view ini_text) {
  platform::IniDocument doc = platform::IniDocument::Parse(ini_text);
  ServerConfig config;
  std::string instance = doc.Get("Instance", "Name").value_or("");
  // Must be settled before the first use of key, which reads config.Instance at each call to
  // choose the section.
  if (!instance.empty()) config.Instance = instance;
  auto key = [&](const char* name) { return doc.Get(config.Instance, name).value_or(""); };
  config.DbUnico = IsYes(key("DbUnico"));
  config.CodiceStudio = DecodeSetting(key("CodiceStudio"));
  config.TipoSql = SqlEngineOfText(key("TipoSql"));
  config.MachineName = key("MachineName");
  config.IntegratedAuth = IsYes(key("IntegratedAuth"));
  std::string user = key("SqlUser");
  if (!user.empty()) config.SqlUser = user;
  config.SqlPwd = DecodeSetting(key("SqlPwd"));
  return config;
}

std::string ServerConfigFolder(std::string_view data_folder) {
  // "D:\STUDIO\DATI": the first folder ends at the second backslash.
  size_t first = data_folder.find('\\');
  if (first == std::string_view::npos) return std::string(data_folder);
  size_t second = data_folder.find('\\', first + 1);
  return std::string(second == std::string_view::npos ? data_folder : data_folder.substr(0, second));
}

std::string ServerConfigFile(std::string_view data_folder) {
  return ServerConfigFolder(data_folder) + "\\ServerConfig.ini";
}

std::optional<ServerConfig> ReadServerConfig(const std::string& host_path) {
  std::string text;
  // A file that exists but is empty still gives settings, all at their defaults; nothing is
  // returned just for a missing path or a failed read.
  if (host_path.empty() || !platform::ReadWholeFile(host_path, &text).ok()) return std::nullopt;
  return ParseServerConfig(text);
}

std::string DecodeSetting(std::string_view value) {
  if (value.empty() || value.front() != '#' || value.back() != '#') return std::string(value);
  auto code = [&](size_t i) -> int {  // 1-based; -1 outside the text
    // The unsigned cast keeps bytes above 0x7F from turning negative and being mistaken for the -1
    // that marks a position outside the text.
    return i >= 1 && i <= value.size() ? static_cast<unsigned char>(value[i - 1]) : -1;
  };
  if (code(2) < 0 || code(3) < 0) return "";
  int d = code(2) % 16;
  int n = TruncatedMod(code(3) - d, 16);
  std::string out;
  for (int i = 1; i <= n; ++i) {
    int high = code(static_cast<size_t>(2 * i + 3));
    int low = code(static_cast<size_t>(2 * i + 2));
    // Text that ends too early discards the characters already decoded, so a caller does not get
    // half a password.
    if (high < 0 || low < 0) return "";
    out.push_back(static_cast<char>(16 * (high % 16) + low % 16));
  }
  return out;
}

std::optional<std::string> EncodeSetting(std::string_view plain) {
  if (plain.size() > kLongestSetting) return std::nullopt;
  const int d = 5;
  std::string out = "#";
  out.push_back(static_cast<char>(0x40 + d));
  // The length is stored shifted by d. "pw" gives 0x50 + 2 + 5 = 0x57, 'W', and the whole value is
  // "#EW@GGG#"; decoding takes (0x57 - 5) mod 16 = 2. A length of 16 would read back as 0, hence
  // the limit above.
  out.push_back(static_cast<char>(0x50 + static_cast<int>(plain.size()) + d));
  for (char c : plain) {
    int byte = static_cast<unsigned char>(c);
    out.push_back(static_cast<char>(0x40 + byte % 16));
    out.push_back(static_cast<char>(0x40 + byte / 16));
  }
  out.push_back('#');
  return out;
}

}  // namespace xfr
