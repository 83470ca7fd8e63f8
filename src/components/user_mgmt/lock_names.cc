/*
 * Turns lock names into file names, and lock holders into text and back. LockFileName escapes byte
 * by byte and then shortens what is too long, using nothing but the name, so equal names always
 * meet in the same file. LockHolderRecord::Text and Parse are a pair: a key written by one must be
 * known to the other, so a new field has to go into both.
 */
#include "components/user_mgmt/lock_names.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <sstream>

namespace xfr::usermgmt {
namespace {

constexpr size_t kLongestFileName = 200;

std::string Sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

// A holder's field never spans lines.
std::string OneLine(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace

std::string LockFolder(const std::string& data_folder) { return data_folder + "/USERS/LOCK"; }
std::string SessionFolder(const std::string& data_folder) { return data_folder + "/USERS/LOCK/SESSIONS"; }

std::string LockFileName(const std::string& lock_name) {
  static const char digits[] = "0123456789ABCDEF";
  std::string file;
  for (size_t i = 0; i < lock_name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(lock_name[i]);
    // A '.' in first place is escaped, so neither "." nor ".." can come out: "../a" becomes
    // "%2E.%2Fa".
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || (c == '.' && i > 0);
    if (plain) {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += digits[c >> 4];
      file += digits[c & 15];
    }
  }
  // An empty file name would make the path point at the folder itself.
  if (file.empty()) file = "%00";
  // 135 characters, '~' and 64 hex digits make exactly 200. A '~' in a lock name is escaped, so a
  // shortened name never equals a whole one.
  if (file.size() > kLongestFileName) file = file.substr(0, kLongestFileName - 65) + "~" + Sha256Hex(lock_name);
  return file;
}

std::string LockHolderRecord::Text() const {
  return "user=" + std::to_string(user) + "\nname=" + OneLine(name) + "\npid=" + std::to_string(pid) +
         "\nhost=" + OneLine(host) + "\nprogram=" + OneLine(program) + "\n";
}

LockHolderRecord LockHolderRecord::Parse(const std::string& text) {
  LockHolderRecord record;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    // Split at the first '=', so a value may hold more of them. Lines without '=' and unknown keys
    // are skipped, and missing fields keep their defaults.
    std::string value = line.substr(equals + 1);
    if (key == "user") record.user = static_cast<int16_t>(std::atoi(value.c_str()));
    else if (key == "name") record.name = value;
    else if (key == "pid") record.pid = std::atoi(value.c_str());
    else if (key == "host") record.host = value;
    else if (key == "program") record.program = value;
  }
  return record;
}

}  // namespace xfr::usermgmt
