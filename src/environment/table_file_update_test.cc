/*
 * Runs UpdateTableFiles on real files below the test environment's C and D drives, with FixedUsers
 * in the place of the user-management component. The fixture starts with the program at build 13
 * and the archive at build 12, so an update is due unless a test rewrites ArcVer.Ini. The tests
 * add setup files and a release list, call Update, and then look at the copied files, the log, the
 * recorded version, the message box or the lock calls.
 */
#include "environment/table_file_update.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "environment/environment.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "support/fixed_users.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

using testing::ReadFile;
using testing::TestEnvironment;
using testing::WriteFile;

// The files, the message box and the lock counters live as long as one test, so a second Update in
// the same test sees what the first one left behind.
class TableFileUpdateTest : public ::testing::Test {
 protected:
  TableFileUpdateTest() {
    settings_.BasePath = "\\STUDIO\\2022";
    settings_.ArchivePath = "\\STUDIO\\ARC";
    settings_.LogPath = "\\STUDIO\\ARC\\LOG";
    user_.SetDrive("D:");
    users_.current.emplace();
    users_.current->Key = "740";
    users_.current->Id = 12;
    // Entry 16 is the reference database. List entries marked FennDB="Y" use its paths: they are
    // read from C:\FENNDB_SETUP and written to D:\FENNDB, not to the archive.
    UserProgram& reference = users_.procedures[16];
    reference.Drive = "C:";
    reference.ArchiveDrive = "D:";
    reference.CompletePath = "\\FENNDB";
    platform::MakeFolders(Archive() + "/LOG");
    WriteFile(Program() + "/LASTVER.INI", "[APPLICATION]\r\nVERSION=1.3.0.0\r\nBUILD=13\r\n");
    WriteFile(Archive() + "/ArcVer.Ini", "[ARCHIVE]\r\nVERSION=1.2.0.0\r\nBUILD=12\r\n");
  }
  // The environment variable belongs to the whole process. Clearing it here works even when an
  // assertion ends the test early; left set, it would switch later tests to the operation lock.
  ~TableFileUpdateTest() override { unsetenv("VELARO_WS"); }

  std::string Program() { return t_.Drive('C') + "/STUDIO/2022"; }
  std::string SetupFolder() { return Program() + "/SETUP"; }
  std::string Archive() { return t_.Drive('D') + "/STUDIO/ARC"; }
  std::string Log() { return ReadFile(Archive() + "/LOG/COPYTAB.LOG"); }
  // The text goes in unescaped between the outer elements, so callers pass well-formed elements; a
  // broken list has to be written directly.
  void WriteList(const std::string& releases) {
    WriteFile(SetupFolder() + "/Setup.Xml",
              "<?xml version=\"1.0\"?>\n<Files><Releases>" + releases + "</Releases></Files>");
  }
  bool Update() {
    TableFileUpdate update{*t_.env, settings_, user_, users_};
    return UpdateTableFiles(update, "C:");
  }
  // The log with its time stamps blanked.
  std::string PlainLog() { return std::regex_replace(Log(), std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)"), "T"); }

  TestEnvironment t_;
  RunSettings settings_;
  CurrentUser user_;
  testing::FixedUsers users_;
};

TEST_F(TableFileUpdateTest, CopiesTheReleaseListAndRecordsTheVersion) {
  WriteFile(SetupFolder() + "/TAB1.DAT", "new1");
  WriteFile(SetupFolder() + "/TAB/X.DAT", "newx");
  WriteFile(SetupFolder() + "/KEEP.DAT", "newkeep");
  // This target exists and its entry has no OVERWRITE, so the old content must stay and the log
  // must not mention the file.
  WriteFile(Archive() + "/KEEP.DAT", "old");
  WriteFile(t_.Drive('C') + "/FENNDB_SETUP/REF.DAT", "ref");
  platform::MakeFolders(t_.Drive('D') + "/FENNDB");
  // The list mixes attribute spellings (value, VALUE), holds one File without a name, which is
  // passed over silently, and names TAB1.DAT again in a second Release. The expected log shows
  // TAB1.DAT once, under the heading 1.3.
  WriteList(
      "<Release Value=\"1.3\">"
      "<File value=\"TAB1.DAT\" readonly=\"y\"/><File VALUE=\"TAB\\X.DAT\"/><File VALUE=\"KEEP.DAT\"/>"
      "<File/><File VALUE=\"REF.DAT\" FennDB=\"Y\"/></Release><Release><File VALUE=\"TAB1.DAT\"/></Release>");
  ASSERT_TRUE(Update());
  EXPECT_EQ(ReadFile(Archive() + "/TAB1.DAT"), "new1");
  EXPECT_TRUE(platform::IsReadOnly(Archive() + "/TAB1.DAT"));
  EXPECT_EQ(ReadFile(Archive() + "/TAB/X.DAT"), "newx");  // folder created
  EXPECT_FALSE(platform::IsReadOnly(Archive() + "/TAB/X.DAT"));
  EXPECT_EQ(ReadFile(Archive() + "/KEEP.DAT"), "old");
  EXPECT_EQ(ReadFile(t_.Drive('D') + "/FENNDB/REF.DAT"), "ref");
  EXPECT_EQ(PlainLog(),
            "--- T - Inizio Aggiornamento versione: 1.3 -----------------------------\r\n"
            "OK: copia del file TAB1.DAT avvenuta correttamente\r\n"
            "OK: copia del file TAB\\X.DAT avvenuta correttamente\r\n"
            "OK: copia del file REF.DAT avvenuta correttamente\r\n"
            "--- T - Fine   Aggiornamento versione: 1.3 -----------------------------\r\n");
  EXPECT_EQ(ReadFile(Archive() + "/ArcVer.Ini"), "[ARCHIVE]\r\nVERSION=1.3.0.0\r\nBUILD=13\r\n");
  // The recorded text proves the order lock, then unlock, under the same key 7402022, with the
  // entry's Id 12 and a lock file named after the key.
  EXPECT_EQ(users_.last_lock, "program 7402022 12 7402022.lck unlock 7402022");
  EXPECT_EQ(t_.env->box().count(), 0) << t_.env->box().last_text();
}

// OVERWRITE="Y" has to get past the target's read-only attribute. As the entry does not ask for
// READONLY, the attribute must not come back on the new file.
TEST_F(TableFileUpdateTest, ReadOnlyTargetWithOverwriteIsReplacedAndStaysWritable) {
  WriteFile(SetupFolder() + "/RO.DAT", "new");
  WriteFile(Archive() + "/RO.DAT", "old");
  ASSERT_TRUE(platform::SetReadOnly(Archive() + "/RO.DAT", true).ok());
  WriteList("<R VALUE=\"2\"><F VALUE=\"RO.DAT\" OVERWRITE=\"Y\"/></R>");
  ASSERT_TRUE(Update());
  EXPECT_EQ(ReadFile(Archive() + "/RO.DAT"), "new");
  EXPECT_FALSE(platform::IsReadOnly(Archive() + "/RO.DAT"));
}

TEST_F(TableFileUpdateTest, NothingHappensWithoutSetupOrWithoutNewerBuild) {
  EXPECT_TRUE(Update());  // no SETUP folder
  WriteFile(SetupFolder() + "/TAB1.DAT", "new1");
  WriteList("<R VALUE=\"1\"><F VALUE=\"TAB1.DAT\"/></R>");
  // Both builds are now 13. Equal builds mean no update, although a complete setup folder is
  // present.
  WriteFile(Archive() + "/ArcVer.Ini", "[ARCHIVE]\r\nVERSION=9.9\r\nBUILD=13\r\n");
  EXPECT_TRUE(Update());
  EXPECT_FALSE(platform::PathExists(Archive() + "/TAB1.DAT"));
  EXPECT_FALSE(platform::PathExists(Archive() + "/LOG/COPYTAB.LOG"));
  // With nothing to do the lock must not be requested, or a normal start would fail whenever other
  // users are at work.
  EXPECT_EQ(users_.locks, 0);
}

// A failed entry does not stop the list: TAB1.DAT comes after two failures and is still copied.
// The call returns false all the same and the archive stays at build 12, so the next run finds the
// update still due.
TEST_F(TableFileUpdateTest, FailuresEndTheRunAndLeaveTheArchiveVersion) {
  WriteFile(SetupFolder() + "/TAB1.DAT", "new1");
  WriteList(
      "<R VALUE=\"1\"><F VALUE=\"GONE.DAT\"/><F VALUE=\"..\\..\\ESCAPE.DAT\" OVERWRITE=\"Y\"/>"
      "<F VALUE=\"TAB1.DAT\"/></R>");
  // The source of the escaping entry really exists, two levels above SETUP. The logged error
  // therefore comes from refusing the path, not from a missing file.
  WriteFile(t_.Drive('C') + "/STUDIO/ESCAPE.DAT", "outside");
  EXPECT_FALSE(Update());
  // The log is written in Windows-1252 while this source is UTF-8, so the expected text must be
  // converted for the "è" to match.
  EXPECT_EQ(PlainLog(),
            platform::Utf8ToCp1252("--- T - Inizio Aggiornamento versione: 1 -----------------------------\r\n"
                                   "* Errore: il file GONE.DAT non è presente nella cartella setup\r\n"
                                   "* Errore: impossibile copiare il file ..\\..\\ESCAPE.DAT\r\n"
                                   "OK: copia del file TAB1.DAT avvenuta correttamente\r\n"
                                   "--- T - Fine   Aggiornamento versione: 1 -----------------------------\r\n"));
  EXPECT_FALSE(platform::PathExists(t_.Drive('D') + "/ESCAPE.DAT"));
  EXPECT_NE(t_.env->box().last_text().find("Copia dei files delle tabelle non avvenuta."), std::string::npos);
  EXPECT_NE(ReadFile(Archive() + "/ArcVer.Ini").find("BUILD=12"), std::string::npos);
  EXPECT_EQ(users_.unlocks, 1);
}

TEST_F(TableFileUpdateTest, UnreadableListAndRefusedLock) {
  // The closing tags are missing, so parsing fails. The unlock counted below shows that the list
  // is read while the lock is held and that this exit releases it too.
  WriteFile(SetupFolder() + "/Setup.Xml", "<Files><Releases>");
  EXPECT_FALSE(Update());
  EXPECT_EQ(t_.env->box().last_text(), "Errore nella lettura del file Setup.Xml");
  EXPECT_EQ(users_.unlocks, 1);

  WriteList("<R VALUE=\"1\"/>");
  users_.refuse_locks = true;
  EXPECT_FALSE(Update());
  EXPECT_EQ(t_.env->box().last_text(), "Funzione non attivabile. Ci sono altri utenti!");
}

// The last part of the workspace path is appended to the lock name: "/srv/ws/ufficio3" gives
// 7402022_ufficio3. The unlock must use the same extended name.
TEST_F(TableFileUpdateTest, WorkspaceTakesTheOperationLock) {
  WriteList("<R VALUE=\"1\"/>");
  setenv("VELARO_WS", "/srv/ws/ufficio3", 1);
  EXPECT_TRUE(Update());
  EXPECT_EQ(users_.last_lock, "operation 7402022_ufficio3 unlock 7402022_ufficio3");
}

}  // namespace
}  // namespace xfr
