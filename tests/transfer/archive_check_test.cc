// The archive is checked once before the first record: an archive that cannot take the run's records ends
// the run with one message naming the file and the cause, status 1, and nothing of the archive folder
// changed (no report, no database, no journal file made or touched). A missing archive and a file that is
// not a database are the cases of Transfer.AMissingArchiveDatabaseEndsTheRunAndCreatesNothing.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/office.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

constexpr const char* kShownDatabase = "Archivio D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\cbstudio.sqlite: ";

// Every file and folder under the archive folder with its permissions and content; empty when it is gone.
std::map<std::string, std::string> FolderState(const std::string& folder) {
  std::map<std::string, std::string> state;
  if (!fs::exists(folder)) return state;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string perms = std::to_string(static_cast<int>(fs::status(entry.path()).permissions()));
    state[entry.path().string()] = perms + (entry.is_regular_file() ? ":" + ReadFile(entry.path().string()) : "/");
  }
  return state;
}

void MakeDatabase(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(ArchiveCheck, AnArchiveThatCannotTakeTheRunEndsItWithItsCauseAndChangesNothing) {
  struct Case {
    const char* name;
    bool unprivileged;  // the cause is a permission, which binds only such a user
    std::function<void(Office&)> arrange;
    std::vector<std::string> said;        // in the messages of the run
    std::function<void(Office&)> remedy;  // what the message says to do; a run afterwards transfers
  };
  auto database = [](Office& o) { return o.ArchiveFolder() + "/cbstudio.sqlite"; };
  auto writable = [database](Office& o) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      if (fs::exists(database(o) + suffix))
        fs::permissions(database(o) + suffix, fs::perms::owner_write | fs::perms::others_write, fs::perm_options::add);
    }
  };
  const std::vector<Case> cases = {
      {"a read-only database file",
       true,
       [database](Office& o) {
         fs::permissions(database(o), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       {kShownDatabase + std::string("il file è di sola lettura (Permission denied)"),
        "permesso di scrittura sul file"},
       writable},
      {"a read-only archive folder",
       true,
       [](Office& o) {
         fs::permissions(o.ArchiveFolder(), fs::perms::others_write | fs::perms::group_write | fs::perms::owner_write,
                         fs::perm_options::remove);
       },
       {kShownDatabase + std::string("la cartella "), "/ARCHIVI è di sola lettura (Permission denied)",
        "permesso di scrittura sulla cartella"},
       [](Office& o) {
         fs::permissions(o.ArchiveFolder(), fs::perms::owner_write | fs::perms::others_write, fs::perm_options::add);
       }},
      {"journal files a killed run left read only",
       true,
       [database](Office& o) {
         for (const char* suffix : {"-wal", "-shm"}) {
           WriteFile(database(o) + suffix, "");
           fs::permissions(database(o) + suffix, fs::perms::owner_read | fs::perms::others_read);
         }
       },
       {kShownDatabase + std::string("i file del giornale cbstudio.sqlite-wal e cbstudio.sqlite-shm, lasciati da "
                                     "un'elaborazione precedente, sono di sola lettura (Permission denied)"),
        "se nessun programma sta usando l'archivio, eliminarli"},
       writable},
      {"a database without the program's tables",
       false,
       [database](Office& o) {
         fs::remove(database(o));
         MakeDatabase(database(o), "CREATE TABLE Altro (x); INSERT INTO Altro VALUES (1)");
       },
       {kShownDatabase + std::string("il file non è un archivio di questo programma (open: no such table: T070)")},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Office office;
    office.WriteSample(3, 7, {"740-ANA"});
    if (c.unprivileged) {
      const std::string reason = office.RunUnprivileged();
      if (!reason.empty()) GTEST_SKIP() << reason;
    }
    c.arrange(office);
    const std::map<std::string, std::string> before = FolderState(office.ArchiveFolder());

    EXPECT_EQ(office.Run(), 1) << office.RunErrors();
    const std::string errors = office.RunErrors();
    for (const std::string& text : c.said) EXPECT_NE(errors.find(text), std::string::npos) << text << "\n" << errors;
    EXPECT_EQ(errors.find("(755)"), std::string::npos) << "the generic message gives way to the cause\n" << errors;
    EXPECT_EQ(errors.find("(90016)"), std::string::npos) << errors;
    EXPECT_EQ(FolderState(office.ArchiveFolder()), before) << "no report, no database, no journal file";

    if (c.remedy) {
      c.remedy(office);
      EXPECT_EQ(office.Run(), 0) << office.RunErrors();
      EXPECT_EQ(office.Outcomes().size(), 3u);
      for (const Outcome& o : office.Outcomes()) EXPECT_TRUE(o.transferred) << o.fiscal << " " << o.message;
    }
  }
}

}  // namespace
}  // namespace xfr::transfer_test
