#pragma once
// What user management knows: users and program entries. Texts are Windows-1252, like every text of the
// program; the store converts them at its edge.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xfr::usermgmt {

struct User {
  int16_t Number = 0;
  std::string name;
  std::string Password;  // the salted hash record (password_hash.h); the clear text is never kept
  std::string Alias;     // stamped into the returns the user changes
  bool Temporary = false;  // made by NewUserTemp for one process; removed when that process ends
  std::vector<std::string> Programs;  // program keys (Key + Year) the user may run
  // (procedure, archive folder name) pairs the user may use; archive "*" stands for every archive.
  std::vector<std::pair<std::string, std::string>> Catalogues;

  // True when the user may use that archive folder of the procedure.
  bool IsEnabledCatalogue(std::string_view procedure, std::string_view archive) const;
  bool HasProgram(std::string_view program_key) const;
};

struct ProgramEntry {
  std::string Key;   // "740"
  std::string Year;  // "2022"; empty for a procedure without year
  std::string name;
  int32_t Id = 0;            // unique number of the entry
  int16_t Number = 0;        // program number (2 for the return program, 16, 26, 37 for procedures)
  int16_t YearSelector = 0;  // 0 no year, 1 the current tax year, 2 the previous one
  int16_t CatLenght = 0;     // length of the archive-folder names; above 0 the folders are per user
  std::string Icon16x16;
  std::string DatiDrive;
  std::string ArchiveDrive;  // "D:"
  std::string KeyDrive;
  int32_t FlagProgram = 0;
  std::string CompletePath;  // "\STUDIO\DATI"
  std::string Drive;         // drive of the program files
  std::string FileName;      // the program file
  bool External = false;     // the program is installed elsewhere; its file is not looked for
  std::map<std::string, std::string> attributes;

  std::string ProgramKey() const { return Key + Year; }
  // The named free attribute, empty when absent.
  std::string getAttribute(const std::string& attribute) const;
};

}  // namespace xfr::usermgmt
