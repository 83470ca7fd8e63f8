// Section RE on the installation's table definitions, with the real marks of imported fields and the
// real epilogue routines; the return's records are kept by the in-memory section records of the test
// support (MemoryArchive).

#include "sections/return/business_binding.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "platform/files.h"
#include "records/record_buffer.h"
#include "sections/business/quadro_re.h"
#include "support/return_fixture.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"

namespace xfr::sections {
namespace {

const std::string kCompiled = XFRCONT_DEFINITIONS_DIR;

class BusinessBindingTest : public ::testing::Test {
 protected:
  BusinessBindingTest() {
    settings.ProgramDrive = "D:";
    settings.DataDrive = "D:";
    settings.RootFolder = "STUDIO";
    settings.BasePath = "\\STUDIO\\2022\\740-2022";
    settings.ArchiveNumber = "001";
    const std::string folder = t.Drive('D') + "/STUDIO/2022/740-2022";
    std::filesystem::create_directories(folder + "/ARCHIVI/001");
    for (const char* set : {"740", "TCO"}) {
      for (const char* kind : {"FIL_", "IND_", "TAB_", "CMB_"}) Copy(folder, kind + std::string(set) + ".XML");
      for (const char* kind : {"VET_", "ILI_"}) Copy(folder, kind + std::string(set) + ".TAB");
    }
    EXPECT_EQ(platform::CopyHostFile(testing::SourceDir() + "/data/messages/MESSAGGI.XML", folder + "/MESSAGGI.XML"),
              0);
    for (const char* set : {"740", "TCO"}) EXPECT_TRUE(definitions.LoadFieldVectors(set, "D:", settings).ok());
    for (const char* set : {"740", "TCO"}) EXPECT_TRUE(definitions.LoadTableDefinitions(set, "D:", settings).ok());
    areas.CreateAreas();
    areas.SetTextOptions(true, true);
    areas.SetKeyPadre(kRootTable, "0012");
    record.DeclarationKind = 1;
    marks.SetMarkSource(kMarkSourceAccounting);
    marks.InstallForceDataMerge();
    mark_file = folder + "/ARCHIVI/001/COLORDATA0012.XML";
  }
  void Copy(const std::string& folder, const std::string& name) {
    EXPECT_EQ(platform::CopyHostFile(kCompiled + "/" + name, folder + "/" + name), 0) << name;
  }

  // One "740-E" record as the driver runs it: fresh control record, marks opened, transfer, marks saved.
  void Transfer(const std::string& amount_366, const std::string& amount_386) {
    std::string input(927, ' ');
    auto put = [&](int position, const std::string& text) { input.replace(position / 2, text.size(), text); };
    put(78, "STUDIO TECNICO");
    put(170, "711200");
    put(366, amount_366);
    put(386, amount_386);
    put(1440, "101");
    put(1446, "       900");
    areas.LoadRecord(kReInputTable, input);
    areas.ClearArea(kControlTable);
    areas.NewRecord(kControlTable);
    marks.OpenMarks(true);
    flags.InTransfer = true;
    ASSERT_TRUE(QUADROE(context));
    flags.InTransfer = false;
    ASSERT_TRUE(marks.SaveMarks());
  }
  // Changes the stored RE record as a user would in the return's editor.
  void EditByHand(double amount_384, const std::string& force_data) {
    areas.ClearArea(kReTable);
    ASSERT_EQ(archive.ReadTableRecord(kReTable), 0);
    areas.Buffer(kReTable).SetCampoDouble(384, 0, false, amount_384);
    areas.Buffer(kReTable).SetCampoString(42, 1, false, force_data);
    archive.WriteExistingRecord(kReTable);
    areas.ClearArea(kReTable);
  }
  records::ClsRs& Stored() {
    areas.ClearArea(kReTable);
    archive.ReadTableRecord(kReTable);
    return areas.Buffer(kReTable);
  }

  testing::TestEnvironment t;
  RunSettings settings;
  RunFlags flags;
  RecordContext record;
  records::TableDefinitions definitions{*t.env};
  records::TableAreas areas{*t.env, definitions};
  testing::MemoryArchive archive{areas};
  Marks marks{*t.env, settings, flags, areas,
              [] { return MarkFileEntry{"D:", "\\STUDIO\\2022\\740-2022", std::nullopt}; }};
  ReturnClock clock = [] { return platform::LocalTime{2022, 3, 5, 9, 7, 3}; };
  BusinessSectionServices services{areas, archive, marks, flags, record, clock};
  SectionContext context{areas, flags, services, clock};
  std::string mark_file;
};

TEST_F(BusinessBindingTest, NewReturnGetsItsRecordsMarksAndEpilogue) {
  Transfer("      1500", "       250");
  records::ClsRs& re = Stored();
  EXPECT_EQ(re.CampoString(58, 46), "STUDIO TECNICO" + std::string(32, ' '));
  EXPECT_EQ(re.CampoDouble(384, 0, false), 1500);
  EXPECT_EQ(flags.PendingIncomeType, 1);
  EXPECT_EQ(areas.Buffer(kControlTable).CampoString(2374, 3), "X  ");
  EXPECT_EQ(areas.Buffer(kControlTable).CampoString(572, 8), "05032022");
  EXPECT_EQ(areas.Buffer(kControlTable).CampoString(674, 1), "X");

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(mark_file.c_str()));
  pugi::xml_node root = doc.child("ROOT");
  ASSERT_TRUE(root);
  EXPECT_STREQ(root.first_child().name(), "TAB015");
  EXPECT_STREQ(root.first_child().next_sibling().name(), "TAB035");
  EXPECT_EQ(std::string(root.child("TAB015").child("IP011").text().get()), "STUDIO TECNICO" + std::string(32, ' '));
  EXPECT_STREQ(root.child("TAB015").child("IP011").attribute("from").value(), "CTB");
  EXPECT_STREQ(root.child("TAB015").child("IP027").text().get(), "1500");
  EXPECT_STREQ(root.child("TAB035").child("IP259").text().get(), "101");
  EXPECT_STREQ(root.child("TAB035").child("IP260").text().get(), "900");
}

TEST_F(BusinessBindingTest, ForceDataKeepsTheValueTheUserChangedSinceTheLastTransfer) {
  Transfer("      1500", "       250");
  EditByHand(1600, "X");
  Transfer("      1700", "       300");
  EXPECT_EQ(Stored().CampoDouble(384, 0, false), 1600);  // the user's value stays
  EXPECT_EQ(Stored().CampoDouble(432, 0, false), 300);   // a field the user left takes the new value
  // The marks hold what this transfer brought, so the protection lasts to the next one.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(mark_file.c_str()));
  EXPECT_STREQ(doc.child("ROOT").child("TAB015").child("IP027").text().get(), "1700");

  // Without the tick the transfer's value wins.
  EditByHand(1650, " ");
  Transfer("      1700", "       300");
  EXPECT_EQ(Stored().CampoDouble(384, 0, false), 1700);
}

TEST_F(BusinessBindingTest, ForceDataWithNothingNewWritesNothing) {
  Transfer("      1500", "       250");
  EditByHand(1600, "X");
  archive.writes.clear();
  Transfer("      1500", "       250");
  EXPECT_EQ(Stored().CampoDouble(384, 0, false), 1600);
  EXPECT_EQ(archive.writes, std::vector<std::string>{});
  EXPECT_EQ(flags.PendingIncomeType, 1);  // left as the first transfer set it; the driver resets it
}

}  // namespace
}  // namespace xfr::sections
