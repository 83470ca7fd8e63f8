#pragma once
// Test support: a small user-management store, written with the store's own interface.
//   programs: 7402022 (id 1, number 2, year selector 1), 7402021 (id 2, number 2, selector 2),
//             procedures 16, 26 and 37 (year selector 0)
//   users:    1 ROSSI / "segreta", alias "MROSSI", may run 7402022, archive 001 of procedure 740
//             2 BIANCHI / "altra", may run nothing

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "components/user_mgmt/user_store.h"

namespace xfr::testing {

inline usermgmt::ProgramEntry SampleProgram(int32_t id, std::string key, std::string year, int16_t number,
                                            int16_t selector) {
  usermgmt::ProgramEntry e;
  e.Id = id;
  e.Key = std::move(key);
  e.Year = std::move(year);
  e.name = "Programma " + e.Key + e.Year;
  e.Number = number;
  e.YearSelector = selector;
  e.Drive = "C:";
  e.DatiDrive = "D:";
  e.ArchiveDrive = "D:";
  e.KeyDrive = "C:";
  e.CompletePath = "\\STUDIO\\" + e.Key + e.Year;
  e.FileName = "P" + e.Key + ".EXE";
  return e;
}

// Writes the sample store into the host folder (the user-management data folder).
inline void WriteSampleUsers(const std::string& host_folder) {
  usermgmt::UserStore store;
  ASSERT_TRUE(store.Create(host_folder).ok());
  usermgmt::ProgramEntry current = SampleProgram(1, "740", "2022", 2, 1);
  current.CatLenght = 3;
  current.attributes["FileLav"] = "LAV740";
  ASSERT_TRUE(store.PutProgram(current).ok());
  usermgmt::ProgramEntry previous = SampleProgram(2, "740", "2021", 2, 2);
  previous.External = true;
  ASSERT_TRUE(store.PutProgram(previous).ok());
  for (int16_t procedure : {16, 26, 37}) {
    ASSERT_TRUE(store.PutProgram(SampleProgram(procedure, "P" + std::to_string(procedure), "", procedure, 0)).ok());
  }
  ASSERT_TRUE(store.AddUser(1, "ROSSI", "segreta", "MROSSI").ok());
  ASSERT_TRUE(store.EnableProgram(1, "7402022").ok());
  ASSERT_TRUE(store.EnableCatalogue(1, "740", "001").ok());
  ASSERT_TRUE(store.AddUser(2, "BIANCHI", "altra", "").ok());
}

// Gives the user numbers 3 to 99 to plain users, straight in the database (no password hashing), so that no
// number is left for a temporary user.
inline void FillTemporaryNumbers(const std::string& host_folder) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(usermgmt::DatabasePath(host_folder).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "WITH RECURSIVE n(v) AS (SELECT 3 UNION ALL SELECT v + 1 FROM n WHERE v < 99) "
                         "INSERT INTO users(number, name, password) SELECT v, 'U' || v, 'x' FROM n",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

}  // namespace xfr::testing
