/*
 * Checks the start-up drive, the conversion question and the archive paths against temporary
 * drives and a sample user-management store. ConversionTest joins three sources: the fixture's
 * archive for the records of tables 070 and 201, the folders of program 7402021 for file lengths,
 * and the store for that program's entry. The tests change one source at a time and ask again
 * through Needed(). Order matters within a test, because folders, records and entry changes add
 * up.
 */
#include "run/startup_environment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/archive_fixture.h"
#include "components/user_mgmt/user_store.h"
#include "run/transfer.h"
#include "support/test_environment.h"
#include "support/user_data.h"

namespace xfr {
namespace {

TEST(ApplyStartupEnvironment, DataDriveTakesTheEntrysArchiveDrive) {
  // The expected field is two characters wide: "F" is padded with a blank and "G:\" loses its
  // backslash.
  const struct {
    std::string archive_drive;
    std::string field;
  } cases[] = {{"E:", "E:"}, {"F", "F "}, {"G:\\", "G:"}};
  for (const auto& c : cases) {
    testing::TestEnvironment t;
    Transfer transfer(*t.env);
    // Both copies start on a drive that no case uses, so an update of only one of them fails.
    transfer.settings.DataDrive = "D:";
    transfer.user.SetDrive("D:");
    transfer.user_management.program.ArchiveDrive = c.archive_drive;
    ApplyStartupEnvironment(transfer);
    EXPECT_EQ(transfer.user.Drive, c.field) << c.archive_drive;
    EXPECT_EQ(transfer.settings.DataDrive, c.field) << "one drive, in both places";
  }
}

// The sample archive with table 070 (file 18, keyed by its table code) and table 201, whose file lies in the
// previous year's archives (PATH 74A).
records::DefinitionSet ConversionSet() {
  records::DefinitionSet set = archive::testing::SampleSet();
  records::FileDef settings_file;
  settings_file.id = 18;
  settings_file.name = "F740_018.DAT";
  settings_file.reclen = 80;
  settings_file.keys = {{1, {{1, 1, 3, 0, 0}}}};
  records::FileDef marker_file;
  marker_file.id = 201;
  marker_file.name = "F740_201.DAT";
  marker_file.reclen = 20;
  marker_file.path = "74A";
  marker_file.keys = {{1, {{1, 1, 4, 0, 0}}}};
  set.files.push_back(settings_file);
  set.files.push_back(marker_file);
  records::TableDef settings;
  settings.id = 70;
  settings.file = 18;
  settings.len = 80;
  // Offsets count two per character: fields 1 and 2 fill 3 + 33 = 36 characters, so field 16
  // starts at 72.
  settings.fields = {{1, 1, 3, 0, 0}, {2, 1, 33, 0, 6}, {16, 106, 2, 0, 72}, {3, 1, 42, 0, 76}};
  records::TableDef marker;
  marker.id = 201;
  marker.file = 201;
  marker.len = 20;
  marker.fields = {{1, 1, 4, 0, 0}, {2, 1, 16, 0, 8}};
  set.tables.push_back(settings);
  set.tables.push_back(marker);
  return set;
}

class ConversionTest : public ::testing::Test {
 protected:
  ConversionTest() : f(ConversionSet()), transfer(*f.t.env) {
    transfer.settings = f.settings;
    users = f.t.Drive('D') + "/STUDIO";
    xfr::testing::WriteSampleUsers(users);
    transfer.user_management.component = std::make_unique<usermgmt::UserManagement>();
    EXPECT_TRUE(transfer.user_management.component->Initialize(users, "220740"));
    EXPECT_TRUE(transfer.user_management.component->Login("ROSSI", "segreta"));
    // The login goes through the component alone, so the run's user number is set by hand.
    transfer.user.Number = 1;
    previous = f.t.Drive('D') + "/STUDIO/7402021/ARCHIVI";
  }
  // A previous-year archive folder with a table-201 file of that many bytes.
  void PreviousArchive(const std::string& folder, size_t bytes) {
    std::filesystem::create_directories(previous + "/" + folder);
    // The content is filler. Only the file's length matters to these tests; the record comes from
    // f.Insert.
    xfr::testing::WriteFile(previous + "/" + folder + "/F740_201.DAT", std::string(bytes, 'x'));
  }
  // Rewrites the stored entry of 7402021 through a second store on the same folder. The entry must
  // exist, since the lookup is dereferenced unchecked, and a failed assertion leaves only this
  // helper, not the calling test.
  void ChangePrevious(const std::function<void(usermgmt::ProgramEntry&)>& change) {
    usermgmt::UserStore store;
    ASSERT_TRUE(store.Open(users).ok());
    usermgmt::ProgramEntry entry = *store.ProgramByKey("7402021");
    change(entry);
    ASSERT_TRUE(store.PutProgram(entry).ok());
  }
  bool Needed() {
    // Table 35 is neither 070 nor 201, so a current table left behind by the check would show.
    f.areas->SetCurrentTable(35);
    bool needed = ConversionNeeded(transfer, *f.ops, 201);
    EXPECT_EQ(f.areas->current_table(), 35) << "the current table is restored";
    return needed;
  }

  archive::testing::ArchiveFixture f;
  Transfer transfer;
  std::string users;
  std::string previous;
};

TEST_F(ConversionTest, PreviousYearArchiveWithAMarkerRecordAsksForConversion) {
  EXPECT_FALSE(Needed()) << "no previous-year archives";
  PreviousArchive("001", 60);
  EXPECT_FALSE(Needed()) << "the file is there but holds no record";
  ASSERT_EQ(f.Insert(201, "0001" + std::string(16, ' ')), 0);
  EXPECT_TRUE(Needed());
}

TEST_F(ConversionTest, FlagFileWinsOverEverything) {
  PreviousArchive("001", 60);
  ASSERT_EQ(f.Insert(201, "0001" + std::string(16, ' ')), 0);
  // Folder and record are the ones that give true in the test above, so the flag file alone turns
  // the answer.
  xfr::testing::WriteFile(f.folder_host + "/ARCHIVI/FLAGCONV.TXT", "");
  EXPECT_FALSE(Needed()) << "an empty flag file counts";
}

TEST_F(ConversionTest, ConvertedMarkOfTable070) {
  PreviousArchive("001", 60);
  ASSERT_EQ(f.Insert(201, "0001" + std::string(16, ' ')), 0);
  std::string settings = "070" + std::string(77, ' ');
  // Characters 36 and 37 hold field 16, whose offset is 72 = 2 * 36; 3 + 77 characters make the
  // record length of 80.
  settings[36] = 1;
  settings[37] = 0;
  ASSERT_EQ(f.Insert(70, settings), 0);
  EXPECT_FALSE(Needed());
}

TEST_F(ConversionTest, EmptyMarkerFilesAndForeignArchivesAreSkipped) {
  ASSERT_EQ(f.Insert(201, "0001" + std::string(16, ' ')), 0);
  // The record is already in place, so the false answer can only come from the file's length of 0.
  PreviousArchive("001", 0);
  EXPECT_FALSE(Needed()) << "a marker file of length 0";
  PreviousArchive("002", 60);
  EXPECT_TRUE(Needed()) << "every folder counts while the entry has no catalogue length";
  // With a catalogue length the user's archive rights narrow the folders: 002 drops out and 001
  // still has its empty file, until it is rewritten with 60 bytes.
  ChangePrevious([](usermgmt::ProgramEntry& e) { e.CatLenght = 3; });
  EXPECT_FALSE(Needed()) << "ROSSI may use archive 001 only";
  PreviousArchive("001", 60);
  EXPECT_TRUE(Needed());
}

TEST_F(ConversionTest, InstalledProgramFileOrExternalEntry) {
  ASSERT_EQ(f.Insert(201, "0001" + std::string(16, ' ')), 0);
  PreviousArchive("001", 60);
  // An entry that is not external needs its program file on drive C; creating P740.EXE there turns
  // the answer without touching the archives.
  ChangePrevious([](usermgmt::ProgramEntry& e) { e.External = false; });
  EXPECT_FALSE(Needed()) << "the previous year's program is not installed";
  std::filesystem::create_directories(f.t.Drive('C') + "/STUDIO/7402021");
  xfr::testing::WriteFile(f.t.Drive('C') + "/STUDIO/7402021/P740.EXE", "program");
  EXPECT_TRUE(Needed());
}

TEST_F(ConversionTest, SiblingFolderOfThePreviousYear) {
  f.ops->SetExternalArchiveNumber("005");
  EXPECT_EQ(SiblingArchiveFolder(transfer, *f.ops, "74A", "F740_201.DAT"),
            "D:\\STUDIO\\7402021\\ARCHIVI\\005\\F740_201.DAT");
  // The call also leaves the list of sibling codes in the archive component.
  EXPECT_EQ(f.ops->component()->Sys_ExternalProcedure, kSiblingProcedures);
  EXPECT_EQ(SiblingArchiveFolder(transfer, *f.ops, "ARC", "F740_201.DAT"), "");
  // This year's folder comes from the run settings, the sibling's from its user-management entry,
  // hence the different paths.
  EXPECT_EQ(ArchiveFolder(transfer, "002"), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\002");
}

}  // namespace
}  // namespace xfr
