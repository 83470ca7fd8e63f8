// The return query of a transfer run on an archive built from the installation's own definition sets and
// field texts: returns of table 1 joined with their control records, ordered by fields 17 and 22.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/archive_fixture.h"
#include "archive/record_operations.h"
#include "archive/sql_helper.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"
#include "run/run_settings.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"

namespace xfr::archive {
namespace {

namespace fs = std::filesystem;

// Fixture for a return query over an archive in a temporary folder. SetUp copies the definition
// sets and field texts there, loads them and builds the record areas before the operations object
// that works on them, and AddReturn then writes the rows a test queries. Each of its two inserts
// works on the current table, so the area of that table is made current and cleared first.
class ReturnQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.ProgramDrive = "D:";
    settings.DataDrive = "D:";
    BuildPaths("STUDIO", &settings);
    // The folder that stands for drive D, so the D: paths in the settings resolve inside the
    // temporary directory and the definition files copied here are the ones loaded below.
    std::string folder = t.Drive('D') + "/STUDIO/2022/740-2022";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(XFRCONT_DEFINITIONS_DIR)) {
      fs::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
    }
    fs::copy_file(std::string(XFRCONT_DATA_DIR) + "/messages/MESSAGGI.XML", folder + "/MESSAGGI.XML");
    fs::copy_file(std::string(XFRCONT_DATA_DIR) + "/fields/TABTRAK.XML", folder + "/TABTRAK.XML");
    definitions = std::make_unique<records::TableDefinitions>(*t.env);
    for (const char* set : {"740", "TCO"}) ASSERT_TRUE(definitions->LoadFieldVectors(set, "D:", settings).ok());
    for (const char* set : {"740", "TCO"}) ASSERT_TRUE(definitions->LoadTableDefinitions(set, "D:", settings).ok());
    areas = std::make_unique<records::TableAreas>(*t.env, *definitions);
    areas->CreateAreas();
    ops = std::make_unique<RecordOperations>(*t.env, settings, flags, *areas, locks);
    ops->SetArchiveNumber("001");
    ops->SetProgramPathPrefix("D:");
    ops->CreateArchiveComponent();
    // Column names are looked up in these texts. Without them a column given by field number alone
    // would have no name for the query builder.
    ASSERT_TRUE(ops->LoadFieldDescriptions(settings.BasePath + "\\TABTRAK.XML", "TABTRAK"));
  }
  void TearDown() override {
    // Files are closed before the component that serves them is disposed of, and both happen while
    // the areas and definitions still exist.
    ops->CloseAllFiles();
    ops->DisposeComponent();
  }

  // A return with its control record, written as a transfer writes new records.
  void AddReturn(const std::string& number, const std::string& taxpayer, int kind, int progressive,
                 const std::string& printed) {
    // A fatal assertion in this helper ends the helper, not the test that called it, so a failed
    // insert shows up again later as a wrong row list.
    areas->SetCurrentTable(1);
    areas->ClearArea(1);
    areas->SetKeyPadre(1, number);
    areas->NewRecord(1);
    areas->SetFieldText(1, 7, taxpayer);
    areas->SetFieldNumber(1, 17, kind);
    areas->SetFieldNumber(1, 22, progressive);
    std::string position, found;
    ASSERT_EQ(ops->InsertRecord(position, 1, found), 0) << t.Log();
    areas->SetCurrentTable(88);
    areas->ClearArea(88);
    areas->NewRecord(88);
    // The date is given day first, as in 15052022. An empty text leaves the print date null in the
    // query, which the search at the end of the test relies on.
    areas->SetFieldText(88, 8, printed);
    ASSERT_EQ(ops->InsertRecord(position, 1, found), 0) << t.Log();
  }

  // Declaration order matters: members are destroyed in reverse, so ops goes first, then the
  // areas, the definitions and at last the environment they were built on.
  xfr::testing::TestEnvironment t;
  RunSettings settings;
  RunFlags flags;
  testing::GrantingLocks locks;
  std::unique_ptr<records::TableDefinitions> definitions;
  std::unique_ptr<records::TableAreas> areas;
  std::unique_ptr<RecordOperations> ops;
};

// Four returns in archive 001 are written out of order, so neither insertion order nor number
// order can pass for the order by fields 17 and 22. The pairs are 0003 (1,1), 0002 (1,3), 0004
// (2,0) and 0001 (2,1).
TEST_F(ReturnQueryTest, ReturnsJoinedWithControlRecordsInTheOrderOfFields17And22) {
  AddReturn("0001", "RSSMRA80A01H501U ", 2, 1, "");
  AddReturn("0002", "BNCLCU70B02F205X ", 1, 3, "15052022");
  AddReturn("0003", "RSSMRA80A01H501U ", 1, 1, "");
  AddReturn("0004", "RSSMRA80A01H501U ", 2, 0, "");
  ops->SetArchiveNumber("002");
  // Same number as a return of archive 001, with the pair (1,0) that would sort before all the
  // others. If the archive conditions failed, this row would come first in the result.
  AddReturn("0001", "RSSMRA80A01H501U ", 1, 0, "");
  ops->SetArchiveNumber("001");
  // The query is built by a run that has not touched the archive yet.
  ops->CloseAllFiles();
  ops->DisposeComponent();
  ops = std::make_unique<RecordOperations>(*t.env, settings, flags, *areas, locks);
  ops->SetArchiveNumber("001");
  ops->SetProgramPathPrefix("D:");
  ASSERT_TRUE(ops->LoadFieldDescriptions(settings.BasePath + "\\TABTRAK.XML", "TABTRAK"));

  std::unique_ptr<clsSelectColumns> columns = ops->NewColumnList();
  for (int field : {5, 7, 17, 22}) ASSERT_TRUE(columns->AddColumn(1, field));
  // Sys_Identity is a system column without a field number, so it is named outright and the 0
  // serves only in an error text.
  ASSERT_TRUE(columns->AddColumn(1, 0, "Sys_Identity"));
  ASSERT_TRUE(columns->AddColumn(88, 8));
  std::unique_ptr<clsSQLHelper> query = ops->NewSqlHelper(1, false, 0, columns.get());
  // Both archive conditions are written out below, so the automatic one for the main table must be
  // off before the first condition is added.
  query->AutomaticSys_NumArc = false;
  ASSERT_EQ(query->NewJoinStatement(88, 5, 5), 1);
  query->AddConfCampoValore("", 0, archive_db::kCompareEqual, std::string("001"), "Sys_NumArc");
  // The join compares numbers alone, and 0001 exists in both archives. Without this condition on
  // table 88, return 0001 of archive 001 would also pair with the control record of archive 002.
  query->AddConfCampoValore("AND", 0, archive_db::kCompareEqual, std::string("001"), "Sys_NumArc", 88);
  query->AddOrderBy(17, 0);
  query->AddOrderBy(22, 0);
  std::unique_ptr<archive_db::RecordSet> rows = ops->QueryRecordset(1, query->CreateSQL(), true);
  ASSERT_NE(rows, nullptr) << t.Log();

  std::vector<std::string> order;
  for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) order.push_back(archive_db::SqlText(rows->Field("KeyDic")));
  EXPECT_EQ(order, (std::vector<std::string>{"0003", "0002", "0004", "0001"}));

  // The fiscal-code search of the lookup: row by row from the current one, the print date null or not.
  rows->MoveFirst();
  ASSERT_TRUE(rows->Find("KeyCodFis", std::string("BNCLCU70B02F205X ")));
  EXPECT_EQ(archive_db::SqlText(rows->Field("PronSta")), "20220515");  // dates are stored year first
  rows->MoveFirst();
  std::vector<std::string> found;
  // Find tests the current row too: 0003 is the first row and is found right after MoveFirst. The
  // MoveNext in the loop is therefore needed, or the same row would be found again without end.
  while (rows->Find("KeyCodFis", std::string("RSSMRA80A01H501U "))) {
    found.push_back(archive_db::SqlText(rows->Field("KeyDic")));
    EXPECT_TRUE(archive_db::IsNull(rows->Field("PronSta")));
    EXPECT_GT(archive_db::SqlNumber(rows->Field("Sys_Identity")), 0);
    rows->MoveNext();
  }
  EXPECT_EQ(found, (std::vector<std::string>{"0003", "0004", "0001"}));
  // 90016 is the number under which a refused statement is logged, so its absence shows that no
  // query was reported as failing.
  EXPECT_EQ(t.Log().find("90016"), std::string::npos) << t.Log();
}

}  // namespace
}  // namespace xfr::archive
