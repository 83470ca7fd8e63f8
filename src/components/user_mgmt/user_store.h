#pragma once
// The data of user management: one SQLite database, USERS/users.db in the user-management data folder.
//
//   users(number 1-999, name unique without regard to case, password = hash record, alias, temporary)
//   programs(id, key, year, name, number, year_selector, cat_length, icon, dati_drive, archive_drive,
//            key_drive, flag_program, complete_path, drive, file_name, external); (key, year) and
//            (number, year_selector) are unique
//   program_attributes(program_id, name, value)
//   user_programs(user_number, program_id)
//   user_catalogues(user_number, procedure, archive)   -- archive "*": all archives of the procedure
//   meta(name, value)                                  -- "format" = 1
//
// Texts are UTF-8 in the database and Windows-1252 in this interface. Writers serialise on the database's
// write lock (busy timeout 10 s), so several processes may use one store.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "components/user_mgmt/user_records.h"
#include "platform/status.h"

struct sqlite3;

namespace xfr::usermgmt {

// Folder of the store and of the lock files inside the data folder (host paths).
std::string StoreFolder(const std::string& data_folder);
std::string DatabasePath(const std::string& data_folder);

class UserStore {
 public:
  UserStore() = default;
  ~UserStore();
  UserStore(const UserStore&) = delete;
  UserStore& operator=(const UserStore&) = delete;

  // Creates the folder and the database when missing, then opens it.
  Status Create(const std::string& data_folder);
  // Opens an existing store; a missing one is an error naming its path.
  Status Open(const std::string& data_folder);
  bool is_open() const { return db_ != nullptr; }

  // Runs `body` inside one write transaction; its failure (or a failure to commit) rolls everything back.
  // The writers may be called inside it; a nested call joins the outer transaction.
  Status Transaction(const std::function<Status()>& body);

  Status AddUser(int16_t number, const std::string& name, const std::string& password, const std::string& alias,
                 bool temporary = false);
  Status SetPassword(int16_t number, const std::string& password);
  Status RemoveUser(int16_t number);
  Status EnableProgram(int16_t user, const std::string& program_key);
  Status EnableCatalogue(int16_t user, const std::string& procedure, const std::string& archive);
  // Adds the entry, or replaces the entry with the same Id (its attributes included).
  Status PutProgram(const ProgramEntry& entry);
  Status SetAttribute(int32_t program_id, const std::string& attribute, const std::string& value);

  std::optional<User> UserByNumber(int16_t number);
  // Only the name of the user with that number (nothing when there is none): what a lock file names, read
  // for every lock without the user's programs and catalogues.
  std::optional<std::string> UserNameByNumber(int16_t number);
  std::optional<User> UserByName(const std::string& name);
  std::vector<User> Users();
  std::vector<ProgramEntry> Programs();
  std::optional<ProgramEntry> ProgramByKey(const std::string& program_key);
  std::optional<ProgramEntry> ProgramById(int32_t id);
  std::optional<ProgramEntry> ProgramByNumber(int16_t number, int16_t year_selector);
  // The lowest user number from 1 to `highest` that no user has; 0 when all are taken.
  int16_t FreeUserNumber(int16_t highest);
  std::vector<int16_t> TemporaryUsers();

  // What went wrong in the last read that answered nothing because of an error (not because of absence).
  const std::string& last_error() const { return last_error_; }

 private:
  Status OpenDatabase(const std::string& data_folder, bool create);
  Status Exec(const std::string& sql);
  using Values = std::vector<std::variant<int64_t, std::string>>;
  std::optional<User> ReadUser(const std::string& where, const Values& values);
  std::vector<ProgramEntry> ReadPrograms(const std::string& where, const Values& values);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::string last_error_;
};

}  // namespace xfr::usermgmt
