#pragma once
// Lock files of user management live in USERS/LOCK of the data folder: program locks ("<key>.lck") and
// operation locks ("<program>-<archive>-<record>.ope") under their own names; the sessions of running
// programs and of temporary users in USERS/LOCK/SESSIONS. A lock name comes partly from record keys, so it
// is written as a file name that can never leave the folder.

#include <cstdint>
#include <optional>
#include <string>

namespace xfr::usermgmt {

std::string LockFolder(const std::string& data_folder);
std::string SessionFolder(const std::string& data_folder);

// The file name of a lock name: letters, digits, '-', '_' and '.' stay (a leading '.' does not), every other
// byte becomes "%XX"; a name whose file name would pass 200 characters is cut and ends in a hash of the whole.
std::string LockFileName(const std::string& lock_name);

// Who holds a lock; written into the lock file, one "name=value" line each.
struct LockHolderRecord {
  int16_t user = 0;
  std::string name;  // the user's name
  int32_t pid = 0;
  std::string host;  // the workstation
  std::string program;

  std::string Text() const;
  static LockHolderRecord Parse(const std::string& text);
};

}  // namespace xfr::usermgmt
