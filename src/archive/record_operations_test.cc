// The record operations over a real SQLite archive built from a small definition set.

#include "archive/record_operations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "archive/field_description.h"
#include "archive/sql_helper.h"
#include "components/archive_db/status_codes.h"
#include "platform/process.h"
#include "support/archive_fixture.h"
#include "support/db_test_support.h"
#include "support/temp_dir.h"

namespace xfr::archive {
namespace {

using testing::ArchiveFixture;

// A record of table 1: number, name, declaration type, rest blank.
std::string Return(const std::string& number, const std::string& name, int16_t type = 0) {
  // Bytes 0-3 hold the number, 4-13 the name, 14-15 the type with its low byte first, and the rest
  // is blank up to 60. Return("0001", "Rossi") is 9 characters, padded to 14, then two NULs for
  // type 0 and 44 blanks. A name over 10 characters is cut by the resize, so the type stays at its
  // place.
  std::string record = number + name;
  record.resize(14, ' ');
  record.push_back(static_cast<char>(type & 0xff));
  record.push_back(static_cast<char>(type >> 8));
  record.resize(60, ' ');
  return record;
}

std::string Section(const std::string& parent, const std::string& code, const std::string& movement) {
  // The three codes make the 11-character key, for example "0001" + "035" + "0001" =
  // "00010350001". The other 19 bytes are NULs and not blanks as in Return, because the insert
  // test needs NULs to convert.
  std::string record = parent + code + movement;
  record.resize(30, '\0');
  return record;
}

// Each test starts with returns 0001, 0002 and 0003 in table 1, which is left current because the
// record operations work on the current table. Two of them share the name Rossi, so reads by key 2
// have a duplicate to walk through, and "bianchi" is in lower case to exercise the
// case-insensitive segment. A test that changes the current table or adds records does not affect
// the others, since the fixture is built anew for each.
class RecordOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(f.Insert(1, Return("0001", "Rossi")), 0) << f.t.Log();
    ASSERT_EQ(f.Insert(1, Return("0002", "bianchi")), 0);
    ASSERT_EQ(f.Insert(1, Return("0003", "Rossi")), 0);
    f.areas->SetCurrentTable(1);
  }
  // GetEqual takes its key by non-const reference, hence the copy. The position is dropped here; a
  // test that needs it reads it from the file's position block afterwards.
  int16_t Equal(const std::string& key, std::string* found, int16_t k = 1, int16_t lock = 0) {
    std::string position, copy = key;
    return f.ops->GetEqual(position, k, copy, *found, lock);
  }
  ArchiveFixture f;
};

TEST_F(RecordOperationsTest, AFolderPathTheSystemCannotTakeIsOneWarning) {
  std::string path = "D:\\";
  // The path comes to 3 + 2500 * 2 + 7 = 5010 characters, beyond the 4096 that Linux accepts for
  // one path.
  for (int i = 0; i < 2500; ++i) path += "X\\";
  path += "ARCHIVI";
  f.ops->CreateFolderPath(path);
  EXPECT_EQ(f.Count(95205), 1) << "the walk stops at the first failure no retry mends";
  f.ops->CreateFolderPath("D:\\NEW\\A\\B");
  // The count is still 1, so an ordinary path with missing parents adds no warning, and the
  // earlier failure does not hinder later calls.
  EXPECT_EQ(f.Count(95205), 1);
  std::string host;
  ASSERT_TRUE(f.t.env->ToHost("D:\\NEW\\A\\B", &host).ok());
  EXPECT_TRUE(std::filesystem::is_directory(host));
}

TEST_F(RecordOperationsTest, NotFoundLoadsTheReturnedDataAndReportsNothing) {
  std::string found = "stale";
  // Both the key and the record area start with old contents, so the test shows that a read that
  // finds nothing overwrites them: the key becomes empty and the area 60 NULs. A caller cannot
  // count on the previous record surviving a failed lookup.
  f.areas->LoadRecord(1, Return("0001", "Rossi"));
  EXPECT_EQ(Equal("0009", &found), archive_db::kStatusKeyNotFound);
  EXPECT_EQ(found, "");
  EXPECT_EQ(f.areas->GetRecord(1), std::string(60, '\0'));
  EXPECT_EQ(f.Count(90016), 0);
}

TEST_F(RecordOperationsTest, KeysArePaddedWithNulsOrCutAndCaseInsensitiveSegmentsComeUpperCased) {
  std::string found;
  EXPECT_EQ(Equal("0002XYZ", &found), 0);  // cut to the key length 4
  EXPECT_EQ(found, "0002");
  EXPECT_EQ(f.areas->GetRecord(1).substr(0, 4), "0002");
  // Key 2 (name, case-insensitive): "BIANCHI" finds "bianchi" and the key found is upper-cased; padded
  // with NULs it would be another key.
  EXPECT_EQ(Equal("BIANCHI", &found, 2), archive_db::kStatusKeyNotFound);
  // The name segment is 10 characters long, so the caller has to supply the three trailing blanks
  // itself.
  EXPECT_EQ(Equal("BIANCHI   ", &found, 2), 0);
  EXPECT_EQ(found, std::string("BIANCHI   "));
  // Padded with NULs, "Ross" sorts before "ROSSI     ": greater-or-equal finds the first Rossi.
  std::string position, key = "Ross";
  EXPECT_EQ(f.ops->GetGreaterOrEqual(position, 2, key, found), 0);
  EXPECT_EQ(f.areas->GetRecord(1).substr(0, 4), "0001");
  // The key found goes back in as the key of the next read, through a copy because input and
  // output are separate references.
  std::string next_key = found;
  EXPECT_EQ(f.ops->GetNext(position, 2, next_key, found), 0);
  EXPECT_EQ(f.areas->GetRecord(1).substr(0, 4), "0003");
  // By name the order is BIANCHI, ROSSI (0001), ROSSI (0003), so nothing follows the second Rossi.
  EXPECT_EQ(f.ops->GetNext(position, 2, next_key, found), archive_db::kStatusEndOfFile);
  EXPECT_EQ(f.Count(90016), 0);
}

TEST_F(RecordOperationsTest, LessThanNinesFindsTheHighestReturnNumber) {
  std::string position, key = "9999", found;
  EXPECT_EQ(f.ops->GetLessThan(position, 1, key, found), 0);
  EXPECT_EQ(found, "0003");
  // The record's position is what the block holds from offset 124 on. The comparison has to come
  // before GetFirst, which moves the file to another record.
  EXPECT_EQ(position, f.ops->PositionBlock(1).substr(124));
  std::string first;
  EXPECT_EQ(f.ops->GetFirst(position, 1, first), 0);
  EXPECT_EQ(first, "0001");
}

TEST_F(RecordOperationsTest, ReadsWithLockTakeTheOperationLockOfTheRecordIdentity) {
  std::string found;
  EXPECT_EQ(Equal("0002", &found, 1, kLockOperation), 0);
  EXPECT_TRUE(f.locks.taken.count("0002"));
  f.locks.refuse = true;
  // With the lock refused the read as a whole fails with 84 and gives back no key, although record
  // 0003 exists.
  EXPECT_EQ(Equal("0003", &found, 1, kLockOperation), kStatusLockRefused);
  EXPECT_EQ(found, "");
  // A record without identity takes no lock and says so.
  f.locks.refuse = false;
  // The lock on 0002 is still in the set from the first read and would spoil the check for an
  // empty one.
  f.locks.taken.clear();
  ASSERT_EQ(f.Insert(1, Return("    ", "Nessuno")), 0);
  f.areas->SetCurrentTable(1);
  // The read itself succeeds with status 0; the missing lock is told only by message 95256, so the
  // status alone does not prove that a lock is held.
  EXPECT_EQ(Equal("    ", &found, 1, kLockOperation), 0);
  EXPECT_TRUE(f.locks.taken.empty());
  EXPECT_EQ(f.Count(95256), 1);
}

TEST_F(RecordOperationsTest, FailuresAreReportedUnlessSuppressed) {
  std::string position, key = "0001", found;
  // A next-record read without a current record of the freshly opened file is refused (status 8).
  f.ops->CloseFile(1);
  f.flags.SuppressArchiveErrors = true;
  EXPECT_EQ(f.ops->GetNext(position, 1, key, found), archive_db::kStatusInvalidPositioning);
  EXPECT_EQ(f.Count(90016), 0);
  f.flags.SuppressArchiveErrors = false;
  EXPECT_EQ(f.ops->GetNext(position, 1, key, found), archive_db::kStatusInvalidPositioning);
  EXPECT_EQ(f.Count(90016), 1);
  // The 6 is the get-next operation and the 8 the status of the refused read.
  EXPECT_NE(f.Last(90016).find("[90016] 1|6|8"), std::string::npos) << f.t.Log();
  // The message says which return and archive it concerns, and the cause in the office's words.
  EXPECT_NE(f.Last(90016).find(" - nessuna dichiarazione in corso, archivio "), std::string::npos) << f.t.Log();
  EXPECT_NE(f.Last(90016).find(": errore dell'archivio"), std::string::npos) << f.t.Log();
}

TEST_F(RecordOperationsTest, InsertTurnsNulsIntoBlanksInTextFieldsAndTextKeySegmentsOnly) {
  f.areas->SetCurrentTable(35);
  std::string record = Section("0001", "035", "0001");
  record[24] = '\0';  // inside the text field 5 (characters 20-30)
  // Field 4 (double at characters 12-19) keeps its NUL bytes.
  ASSERT_EQ(f.Insert(35, record), 0);
  // The position is kept and the area cleared, so that what GetDirect loads can come only from the
  // archive and not from the buffer that was inserted.
  std::string position = f.areas->GetPosition(35);
  f.areas->ClearArea(35);
  std::string found;
  ASSERT_EQ(f.ops->GetDirect(position, 1, found), 0);
  std::string stored = f.areas->GetRecord(35);
  EXPECT_EQ(stored.substr(0, 11), "00010350001");
  // Offsets 11-18 are the double's characters 12-19: blanks there would change the number. The 11
  // characters from offset 19 are text and come back blank.
  EXPECT_EQ(stored.substr(11, 8), std::string(8, '\0'));
  EXPECT_EQ(stored.substr(19), std::string(11, ' '));
  EXPECT_EQ(found, "00010350001");
}

TEST_F(RecordOperationsTest, InsertMeetingALockedFileFourTimesReturns85AndReportsOnce) {
  auto other = f.OtherConnection();
  // The second connection inserts inside an open transaction and so keeps SQLite's single write
  // lock until its commit further down.
  ASSERT_EQ(other->BeginTransaction(), 0);
  std::string block;
  ASSERT_EQ(other->MyBtrCall_OpenExt(1, 0, block), 0);
  std::string data = Return("0008", "Altro"), key;
  int data_len = 60, key_len = 0;
  int16_t op = 2, key_number = 0;
  ASSERT_EQ(other->MyBtrCall(op, block, data, data_len, key, key_len, key_number), 0);
  // A minimal busy timeout makes each attempt give up quickly; otherwise the test would sit
  // through the full wait several times.
  f.ops->component()->backend().SetBusyTimeout(1);
  EXPECT_EQ(f.Insert(1, Return("0009", "Mio")), archive_db::kStatusFileLocked);
  EXPECT_EQ(f.Count(90016), 1);
  ASSERT_EQ(other->CommitTransaction(), 0);
  // Once the other transaction has ended the same insert goes in, so the refusal leaves the file
  // usable.
  EXPECT_EQ(f.Insert(1, Return("0009", "Mio")), 0);
}

TEST_F(RecordOperationsTest, UpdateRetriesAConflictAfterReadingTheRecordAgain) {
  std::string found;
  ASSERT_EQ(Equal("0002", &found), 0);
  std::string position = f.ops->PositionBlock(1).substr(124);
  // Another workstation changes the record in between.
  auto other = f.OtherConnection();
  std::string block;
  ASSERT_EQ(other->MyBtrCall_OpenExt(1, 0, block), 0);
  std::string data(60, '\0'), key = "0002";
  int data_len = 60, key_len = 4;
  // Operation 5 reads the record by key, which gives this connection a current record; operation 3
  // then updates it. Without the read there would be nothing for the update to act on.
  int16_t op = 5, key_number = 0;
  ASSERT_EQ(other->MyBtrCall(op, block, data, data_len, key, key_len, key_number), 0);
  data = Return("0002", "Verdi");
  op = 3;
  ASSERT_EQ(other->MyBtrCall(op, block, data, data_len, key, key_len, key_number), 0);

  // The area is loaded after the other workstation's change, while the position dates from before
  // it, which is what makes the update conflict. Reading the record again for the retry must not
  // replace these contents: "Neri" has to be stored, not "Verdi".
  f.areas->LoadRecord(1, Return("0002", "Neri"));
  EXPECT_EQ(f.ops->UpdateRecord(position, 1, found), 0);
  EXPECT_EQ(found, "0002");
  EXPECT_EQ(f.Count(90016), 0);
  ASSERT_EQ(Equal("0002", &found), 0);
  EXPECT_EQ(f.areas->GetRecord(1).substr(4, 4), "Neri");
}

TEST_F(RecordOperationsTest, DeleteRemovesTheRecordAtThePosition) {
  std::string found;
  ASSERT_EQ(Equal("0002", &found), 0);
  std::string position = f.ops->PositionBlock(1).substr(124);
  EXPECT_EQ(f.ops->DeleteRecord(position, 1), 0);
  EXPECT_EQ(Equal("0002", &found), archive_db::kStatusKeyNotFound);
  // The old position no longer leads to a record. This status is reported while the key not found
  // just before is not, so exactly one message is counted.
  EXPECT_EQ(f.ops->GetDirect(position, 1, found), archive_db::kStatusInvalidRecordAddress);
  EXPECT_EQ(f.Count(90016), 1);
}

TEST_F(RecordOperationsTest, UnlockReleasesTheIdentityLockAndReportsARefusal) {
  std::string found;
  ASSERT_EQ(Equal("0003", &found, 1, kLockOperation), 0);
  // No key is passed: the lock to release is worked out from the record still in the area, 0003.
  // Loading another record before unlocking would release a different identity.
  EXPECT_EQ(f.ops->UnlockRecord(), 0);
  EXPECT_TRUE(f.locks.released.count("0003"));
  f.locks.refuse_release = true;
  EXPECT_EQ(f.ops->UnlockRecord(), kStatusReleaseRefused);
  // Key 1 and KeyPadre blank: the call is made, nothing is released, the result is 0.
  f.locks.released.clear();
  f.areas->LoadRecord(1, std::string(60, ' '));
  // KeyPadre has to be blanked too, because the identity falls back to it when key 1 is blank.
  f.areas->SetKeyPadre(1, "    ");
  EXPECT_EQ(f.ops->UnlockRecord(), 0);
  EXPECT_TRUE(f.locks.released.empty());
}

TEST_F(RecordOperationsTest, FilePathsFollowTheFolderKinds) {
  f.ops->hooks().shared_folder = [] { return std::string("E:\\UTENTI"); };
  const std::string archive = "D:\\STUDIO\\2022\\740-2022\\ARCHIVI";
  struct Case {
    int16_t file;
    std::string expected;
  } cases[] = {
      {90, archive + "\\TAB.DAT"},
      {1, archive + "\\001\\DIC.DAT"},
      {91, archive + "\\001\\TMP07_" + std::to_string(platform::ProcessId()) + ".DAT"},
      {94, archive + "\\001\\MULTI_A.DAT"},
      {92, "E:\\UTENTI\\USR.DAT"},
      {93, archive + "\\xxx\\OLD001.DAT"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.ops->FilePath(c.file), c.expected) << c.file;
  f.ops->hooks().sibling_folder = [](const std::string& kind, const std::string& path) {
    // When the path has no backslash, rfind gives npos and npos + 1 wraps to 0, so the whole
    // string is kept. "TAB.DAT" therefore comes out the same with or without a folder before it.
    return kind == "TAB" ? "F:\\PREV\\" + path.substr(path.rfind('\\') + 1) : std::string();
  };
  EXPECT_EQ(f.ops->FilePath(90), "F:\\PREV\\TAB.DAT");
}

TEST_F(RecordOperationsTest, ComponentLivesInTheArchiveFolderAndStepsCloseAndDisposeIt) {
  EXPECT_TRUE(std::filesystem::exists(f.t.Drive('D') + "/STUDIO/2022/740-2022/ARCHIVI/cbstudio.sqlite"));
  EXPECT_TRUE(std::filesystem::is_directory(f.t.Drive('D') + "/STUDIO/2022/740-2022/ARCHIVI/001"));
  EXPECT_TRUE(std::filesystem::is_directory(f.t.Drive('D') + "/STUDIO/2022/740-2022/TMP"));
  EXPECT_EQ(f.ops->component()->PartialNameDB, "cbstudio");
  StepList exit_steps;
  f.ops->RegisterSteps(exit_steps, 20, 50);
  // The inserts of SetUp opened the file, so there is something for the close step to close.
  EXPECT_FALSE(f.ops->PositionBlock(1).empty());
  exit_steps.Run();
  EXPECT_TRUE(f.ops->PositionBlock(1).empty());
  EXPECT_EQ(f.ops->component(), nullptr);
}

// A file of the previous year's procedure is read from that procedure's archive database, under the
// external archive number; a missing database is an error and is not created.
TEST_F(RecordOperationsTest, SiblingProcedureFilesAreReadFromTheirOwnDatabase) {
  f.ops->hooks().sibling_folder = [](const std::string& kind, const std::string& name) {
    return kind == "74A" ? "E:\\STUDIO\\2021\\740-2021\\ARCHIVI\\xxx\\" + name : std::string();
  };
  std::string previous = f.t.Drive('E') + "/STUDIO/2021/740-2021/ARCHIVI/cbstudio.sqlite";
  f.ops->SetExternalArchiveNumber("005");
  f.areas->SetCurrentTable(299);
  std::string position, found;
  f.flags.SuppressArchiveErrors = true;
  // The status tells of the failed open, and checking the disk afterwards shows that the attempt
  // left no database behind.
  EXPECT_EQ(f.ops->GetFirst(position, 1, found), archive_db::kStatusFileNotOpen);
  EXPECT_FALSE(std::filesystem::exists(previous));
  f.flags.SuppressArchiveErrors = false;
  // The missing database does not disturb queries of the archive's own files.
  std::unique_ptr<clsSQLHelper> count = f.ops->NewSqlHelper(1, false, 0, nullptr);
  EXPECT_EQ(f.ops->CountRecords(*count, true), 3);

  {
    std::filesystem::create_directories(std::filesystem::path(previous).parent_path());
    archive_db::clsBtrv last_year(nullptr);
    last_year.DatabaseFile = previous;
    // Records are kept under an archive number, so this has to equal the external number set above
    // for the later read to find them.
    last_year.Sys_NumArc = "005";
    ASSERT_EQ(last_year.Initialize("", "740", "TCO"), 0);
    archive_db::FileSpec file_spec = *f.ops->Describe(95);
    EXPECT_EQ(file_spec.database, "E:\\STUDIO\\2021\\740-2021\\ARCHIVI\\cbstudio.sqlite");
    // Here the previous year's database is the connection's own, so the reference to a separate
    // database is removed from the description before it is defined.
    file_spec.database.clear();
    ASSERT_EQ(last_year.DefineFile(file_spec), "");
    std::string block;
    ASSERT_EQ(last_year.MyBtrCall_OpenExt(95, 0, block), 0);
    std::string data = "0001dati  ", key;
    int data_len = 10, key_len = 0;
    int16_t op = 2, key_number = 0;
    last_year.ILIN = 299;
    ASSERT_EQ(last_year.MyBtrCall(op, block, data, data_len, key, key_len, key_number), 0);
  }
  // The same call that failed before now succeeds, so a database found missing is looked for again
  // and not remembered as absent.
  EXPECT_EQ(f.ops->GetFirst(position, 1, found), 0) << f.t.Log();
  EXPECT_EQ(f.areas->GetRecord(299), "0001dati  ");
  f.ops->SetExternalArchiveNumber("006");
  // The record lies under 005; under 006 the same file looks empty.
  EXPECT_EQ(f.ops->GetFirst(position, 1, found), archive_db::kStatusEndOfFile);
  // Nothing is written there.
  f.areas->LoadRecord(299, "0002nuovo ");
  EXPECT_EQ(f.ops->InsertRecord(position, 1, found), archive_db::kStatusInvalidOperation);
}

TEST(PartialNameTest, WorkspaceSuffixIsUsedOnlyWhenItIsAPlainName) {
  struct Case {
    const char* workspace;
    std::string expected;
  } cases[] = {{"/srv/ws/studio7/", "cbstudio-studio7"}, {"/srv/ws/..", "cbstudio"}, {"/srv/a:b", "cbstudio"}};
  for (const Case& c : cases) {
    // The variable is set before the fixture is built, because the component takes its name when
    // it is created. A trailing slash is ignored, while ".." and a name with a colon give no
    // suffix.
    setenv("VELARO_WS", c.workspace, 1);
    ArchiveFixture f;
    EXPECT_EQ(f.ops->component()->PartialNameDB, c.expected) << c.workspace;
  }
  // The environment belongs to the whole process, and a value left behind would rename the archive
  // of later tests.
  unsetenv("VELARO_WS");
}

TEST_F(RecordOperationsTest, CountAndQueryReportSqlErrors) {
  std::unique_ptr<clsSQLHelper> builder = f.ops->NewSqlHelper(1, false, 0, nullptr);
  EXPECT_EQ(f.ops->CountRecords(*builder, true), 3);
  // A query passed in is run in place of the builder's own, and -1 marks failure, so it cannot be
  // confused with a count of 0.
  EXPECT_EQ(f.ops->CountRecords(*builder, true, {"SELECT COUNT(*) FROM nowhere", {}}), -1);
  EXPECT_NE(f.Last(90016).find("SQLHelper_GetCountResult"), std::string::npos);
  EXPECT_EQ(f.ops->QueryRecordset(1, {"SELECT nothing FROM nowhere", {}}, false), nullptr);
  // The count stays at 1 because the failed query was run with reporting off; its null result is
  // then the only sign of failure.
  EXPECT_EQ(f.Count(90016), 1);
  auto rows = f.ops->QueryRecordset(1, {"SELECT KeyDic FROM T001 WHERE KeyCodFis = ?", {std::string("Rossi")}}, true);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->RecordCount(), 2u);
}

}  // namespace
}  // namespace xfr::archive

namespace xfr::archive {
namespace {

TEST(FieldDescriptionTest, TextsOfTheInstallationByTableAndField) {
  testing::ArchiveFixture f;
  // A known field gives its text, while a field or table without one gives an empty string and no
  // error status.
  EXPECT_EQ(FieldDescription(*f.ops, 88, 2), "Pronta");
  EXPECT_EQ(FieldDescription(*f.ops, 88, 99), "");
  EXPECT_EQ(FieldDescription(*f.ops, 805, 12), "");
}

}  // namespace
}  // namespace xfr::archive

namespace xfr::archive {
namespace {

// Where the archive lives: SQLite on a network folder is refused with the folder named; a server that does
// not answer is named without its password.
TEST(ArchivePlaceTest, ANetworkFolderIsRefusedAndAServerIsNamedWithoutItsPassword) {
  testing::ArchiveFixture f;
  {
    // Each block builds its own operations object, so hooks and a refusal from one case do not
    // reach the next. Hooks have to be set before CreateArchiveComponent, which consults them.
    RecordOperations ops(*f.t.env, f.settings, f.flags, *f.areas, f.locks);
    std::string asked;
    ops.hooks().network_file_system = [&asked](const std::string& host) {
      asked = host;
      return std::string("nfs");
    };
    ops.CreateArchiveComponent();
    EXPECT_TRUE(ops.ArchiveRefused());
    // A refused archive still leaves a component object, so a null test is not enough to tell
    // whether it can be used.
    EXPECT_FALSE(ops.component()->initialized());
    EXPECT_EQ(asked, f.folder_host + "/ARCHIVI");
    const std::string shown = f.t.env->box().last_text();
    EXPECT_NE(shown.find("D:\\STUDIO\\2022\\740-2022\\ARCHIVI"), std::string::npos) << shown;
    EXPECT_NE(shown.find("nfs"), std::string::npos) << shown;
    EXPECT_NE(shown.find("POSTGRESQL"), std::string::npos) << shown;
  }
  {
    RecordOperations ops(*f.t.env, f.settings, f.flags, *f.areas, f.locks);
    ops.hooks().network_file_system = [](const std::string&) { return std::string(); };
    ops.CreateArchiveComponent();
    EXPECT_FALSE(ops.ArchiveRefused());
    EXPECT_TRUE(ops.component()->initialized()) << "a local folder is used";
  }
  {
    RecordOperations ops(*f.t.env, f.settings, f.flags, *f.areas, f.locks);
    // Nothing listens on that port: the connection is refused at once.
    archive_db::ServerLogin login{"127.0.0.1", xfr::testing::FreeLoopbackPort(), "ufficio", "S3gr3ta-pw", "a740_2022"};
    ops.hooks().server = login;
    ops.hooks().server_database = "CBSTUDIO-X";
    // The hook still answers "nfs", the answer that refused the archive in the first block, to
    // show that the check does not apply to a server.
    ops.hooks().network_file_system = [](const std::string&) { return std::string("nfs"); };
    const int before = f.Count(90016);
    ops.CreateArchiveComponent();
    EXPECT_FALSE(ops.ArchiveRefused()) << "a server archive is never refused for the folder it does not use";
    EXPECT_FALSE(ops.component()->initialized());
    // The cause has a message of its own, which the run shows once.
    EXPECT_EQ(f.Count(90016), before);
    // Creation showed no message 90016, so the cause has to be asked for here.
    const std::optional<ArchiveFault> fault = ops.CheckArchive();
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, ArchiveFaultKind::kUnreachable);
    const std::string shown = ArchiveFaultMessage(*fault, ops.ArchiveShownName(), ops.OnServer());
    EXPECT_NE(shown.find("ufficio@127.0.0.1:" + std::to_string(login.port) + ": il server non risponde ("),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("CBSTUDIO-X"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("S3gr3ta-pw"), std::string::npos) << shown;
    EXPECT_EQ(ops.ArchiveShownName(), "database CBSTUDIO-X (a740_2022) on ufficio@127.0.0.1:" + std::to_string(login.port));
  }
}

}  // namespace
}  // namespace xfr::archive
