/*
 * Runs the front page and the declaration types against an archive on disk and checks the bytes
 * that come back. The fixture joins areas, record operations, writer, form state and marks into
 * one chain. A test first inserts the return's records, then lets the code under test write
 * through the section records, and judges the result by clearing an area and reading it again.
 * Buffer state and marks must be set before each front page call.
 */
#include "sections/return/archive_records.h"

#include <gtest/gtest.h>

#include "support/archive_fixture.h"
#include "records/binary_fields.h"
#include "sections/return/declaration_type.h"
#include "sections/return/front_page.h"
#include "support/return_fixture.h"

namespace xfr::sections {
namespace {

// The front page and the declaration types over a real SQLite archive, through the record operations,
// the record write and the form state.
class ArchiveRecordsTest : public ::testing::Test {
 protected:
  ArchiveRecordsTest() {
    host_.Load();
    marks_.SetMarkSource(kMarkSourceAccounting);
  }
  // The files are closed before the component that holds them is disposed of, and both while the
  // members declared below still exist.
  ~ArchiveRecordsTest() override {
    ops_->CloseAllFiles();
    ops_->DisposeComponent();
  }

  // Changes the fixture's own settings in place and returns the same object, so the marks, which
  // hold these settings too, see the archive paths as well. The folder template builds on the
  // archive path and has to follow it.
  static RunSettings& WithArchive(RunSettings& settings) {
    settings.ArchivePath = settings.BasePath + "\\ARCHIVI";
    settings.ArchiveFolderTemplate = settings.ArchivePath + "\\xxx";
    settings.TmpPath = settings.BasePath + "\\TMP";
    settings.UserNumber = 7;
    return settings;
  }
  std::unique_ptr<archive::RecordOperations> MakeOperations() {
    auto ops =
        std::make_unique<archive::RecordOperations>(*f_.t.env, WithArchive(f_.settings), f_.flags, f_.areas, locks_);
    ops->SetArchiveNumber("001");
    ops->SetProgramPathPrefix("D:");
    ops->CreateArchiveComponent();
    return ops;
  }

  // What the driver has done before the front page of a new return: the root record inserted, its area
  // left at it.
  void InsertReturn() {
    // Both inserts run in the existing state; a test that creates a front page switches to the new
    // state afterwards.
    form_.SetBufState(archive::kBufferExisting);
    f_.areas.SetCurrentTable(70);
    f_.areas.NewRecord(70);
    records_.WriteNewRecord(70);
    f_.areas.ClearArea(70);
    f_.areas.SetCurrentTable(kRootTable);
    f_.areas.NewRecord(kRootTable);
    records_.WriteNewRecord(kRootTable);
  }

  // The record of table t read back from the archive into its cleared area.
  std::string ReadBack(int16_t t) {
    // Clearing first means the returned text can only come from the archive, not from what a write
    // left in memory.
    f_.areas.ClearArea(t);
    EXPECT_EQ(records_.ReadTableRecord(t), 0) << "table " << t;
    std::string record = f_.areas.GetRecord(t);
    f_.areas.ClearArea(t);
    return record;
  }
  // Positions count two per character: 376 is offset 188 of the record text, while the length is
  // in characters.
  static std::string At(const std::string& record, int position, int length) {
    return record.substr(static_cast<size_t>(position / 2), static_cast<size_t>(length));
  }

  testing::ReturnFixture f_;
  archive::testing::GrantingLocks locks_;
  // Members are built in the order declared: the operations need the fixture and the locks above
  // them, and the writer and section records below dereference this pointer.
  std::unique_ptr<archive::RecordOperations> ops_ = MakeOperations();
  FrmRidotto host_;
  ClsFrm form_{host_};
  archive::RecordWriter writer_{*f_.t.env, *ops_, f_.flags, form_, [](int16_t, records::ClsRs&) {}};
  ArchiveSectionRecords records_{*ops_, writer_, f_.flags};
  testing::MemoryReference reference_;
  Marks marks_{*f_.t.env, f_.settings, f_.flags, f_.areas, [] {
                 return std::optional<MarkFileEntry>(MarkFileEntry{"D:", "\\STUDIO\\2022\\740-2022", std::nullopt});
               }};
  // The fixed clock makes the transfer stamp exact: 5 March 2022, 09:07:03 is stored as
  // 05032022090703.
  FrontPage page_{f_.areas,
                  records_,
                  marks_,
                  reference_,
                  f_.flags,
                  f_.user,
                  [] { return platform::LocalTime{2022, 3, 5, 9, 7, 3}; }};
};

TEST_F(ArchiveRecordsTest, ANewReturnsFrontPageLandsInTheArchiveAndAnUpdateFollows) {
  InsertReturn();
  std::string master(700, ' ');
  master.replace(100 / 2, 5, "rossi");
  master.replace(544 / 2, 8, "01012021");
  master.replace(624 / 2, 2, "BO");
  master.replace(1376 / 2, 1, "X");
  f_.areas.LoadRecord(801, master);
  form_.SetBufState(archive::kBufferNew);
  marks_.OpenMarks(true);
  page_.CreateFrontPage();
  ASSERT_TRUE(marks_.SaveMarks());

  const std::string root = ReadBack(kRootTable);
  EXPECT_EQ(At(root, 376, 5), "ROSSI");
  EXPECT_EQ(At(root, 1214, 16), "08Emilia-Romagna");
  const std::string control = ReadBack(88);
  EXPECT_EQ(At(control, 4684, 1), "X");
  EXPECT_EQ(At(control, 92, 14), "05032022090703");
  for (int16_t t : {12, 19, 27, 35, 450})  // inserted, though none of their fields is set
    EXPECT_EQ(ReadBack(t).size(), static_cast<size_t>(f_.definitions.NRTABLEN(t))) << t;

  // The update applies the second marked flag only: the rest is unflagged.
  master.assign(700, ' ');
  // Offset 689, right after the flag at 688 that the first master carried and this one leaves
  // blank. Table 88 must still read "XX", so the update adds the second flag without erasing the
  // first, and the blank name leaves the root record unchanged.
  master.replace(1378 / 2, 1, "X");
  f_.areas.LoadRecord(801, master);
  form_.SetBufState(archive::kBufferExisting);
  marks_.OpenMarks(true);
  page_.UpdateFrontPage();
  EXPECT_EQ(At(ReadBack(88), 4684, 2), "XX");
  EXPECT_EQ(ReadBack(kRootTable), root);
  EXPECT_EQ(marks_.CurrentMarksText(),
            "<ROOT><TAB088><IP593 from=\"CTB\">X</IP593><IP594 from=\"CTB\">X</IP594></TAB088></ROOT>");
}

TEST_F(ArchiveRecordsTest, DeclarationTypesAreWrittenIntoTheRootRecord) {
  InsertReturn();
  records::ClsRs& root = f_.areas.Buffer(kRootTable);
  root.SetCampoComboInteger(kFieldIncomeType, kPosIncomeType, 1);
  records_.WriteExistingRecord(kRootTable);
  // With the area emptied, the income type 1 has to come from the stored record. Only the IRAP
  // type is pending, yet the summary must come out as 2, which takes both types into account.
  f_.areas.ClearArea(kRootTable);

  f_.flags.PendingIrapType = 1;
  ApplyDeclarationTypes(f_.areas, records_, f_.flags);
  const std::string stored = ReadBack(kRootTable);
  EXPECT_EQ(records::DecodeInt16(At(stored, kPosIncomeType, 2)), 1);
  EXPECT_EQ(records::DecodeInt16(At(stored, kPosIrapType, 2)), 1);
  EXPECT_EQ(records::DecodeInt16(At(stored, kPosTypeSummary, 2)), 2);
}

}  // namespace
}  // namespace xfr::sections
