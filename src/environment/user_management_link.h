#pragma once
// The few user-management operations that the environment services and the database connection call.
// The user-management component implements it; tests give a small implementation of their own.

#include <cstdint>
#include <optional>
#include <string>

namespace xfr {

// The fields of a program entry that these services read.
struct UserProgram {
  std::string Key;   // "740"
  std::string Year;  // "2022"
  std::string name;  // the program's name, shown in messages
  int32_t Id = 0;
  std::string Drive;  // "C:"
  std::string DatiDrive;
  std::string ArchiveDrive;  // "D:"
  std::string CompletePath;  // "\STUDIO\DATI"
  std::string FileName;      // the program's executable name
};

class UserManagementLink {
 public:
  virtual ~UserManagementLink() = default;
  // The entry of the program that is running ("740" + tax year); nothing before the start.
  virtual std::optional<UserProgram> CurrentProgram() = 0;
  // The entry of a suite procedure by number and year selector (16 reference database, 26 master data,
  // 37 reference tables; year 0).
  virtual std::optional<UserProgram> ProcedureEntry(int procedure, int year) = 0;
  // The program-wide exclusive lock: no other user may work with the program while it is held.
  virtual bool LockProgram(const std::string& key, int32_t id, const std::string& lock_file) = 0;
  virtual bool UnlockProgram(const std::string& key) = 0;
  // The exclusive operation lock used instead inside a workspace.
  virtual bool LockOpExclusive(const std::string& name) = 0;
  virtual bool UnLockOpExclusive(const std::string& name) = 0;
};

}  // namespace xfr
