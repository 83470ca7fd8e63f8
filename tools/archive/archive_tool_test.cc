// xfrcont-archive on an archive filled through the record operations.

#include "archive_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/archive_fixture.h"
#include "environment/settings_files.h"
#include "run/dispatch.h"
#include "run/run_settings.h"
#include "sections/return/force_data_ticks.h"
#include "support/temp_dir.h"

namespace xfr::archive_tool {
namespace {

// Fills archive 001 on drive D with two returns and runs the tool on it as a user would. 0001 has
// a root record, a closed control record and two rows of table 35; 0002 has a root record and one
// such row, but no control record. The tests rely on that difference, so a record added here
// changes the expected texts below.
class ArchiveToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteRegistry(*f.t.env, kLocalMachine, kRootPathKey, "D:", "STUDIO");
    std::string root = "0001Rossi     ";
    root.resize(60, ' ');
    // Each field is two bytes with the low byte first, so 02 00 reads as 2 and 01 00 as 1. The
    // explicit length 4 keeps the zero bytes, which would otherwise end the string early.
    root.replace(52, 4, std::string("\x02\0\x01\0", 4));  // fields 17 and 18 (characters 53-56): 2 and 1
    ASSERT_EQ(f.Insert(1, root), 0);
    std::string other = "0002Bianchi";
    other.resize(60, ' ');
    other.replace(52, 4, std::string(4, '\0'));
    ASSERT_EQ(f.Insert(1, other), 0);
    std::string control = "0001";
    control.resize(20, ' ');
    // The printed positions are twice the character offset: offset 19 is position 38, and the
    // field that starts at offset 7 shows as position 14.
    control[19] = 'X';  // position 38: closed
    ASSERT_EQ(f.Insert(88, control), 0);
    // Row 0002 goes in before row 0001, so the dump test shows key order and not insertion order.
    for (const char* key : {"00010350002", "00010350001", "00020350001"}) {
      // The eight zero bytes fill offsets 11 to 18, a field the dump leaves out as empty. The text
      // starts at offset 19, which is position 38, and ends in the key's last digit, as in "row
      // 2".
      std::string section = key + std::string(8, '\0') + std::string("row ") + key[10];
      section.resize(30, ' ');
      ASSERT_EQ(f.Insert(35, section), 0);
    }
    // The fixture's own hold on the files is given up before the tool opens the same database.
    f.ops->CloseAllFiles();
    f.ops->DisposeComponent();
  }
  // Both streams are emptied first, so each expectation sees the output of the latest run alone.
  // The program drive is set to D because SetUp registers the installation there, while the
  // default is C.
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    args.insert(args.begin(), {"-p", "D"});
    return RunArchiveTool(*f.t.env, args, out, err);
  }
  archive::testing::ArchiveFixture f;
  std::ostringstream out, err;
};

TEST_F(ArchiveToolTest, ReturnsListsEveryReturnOfTheArchive) {
  ASSERT_EQ(Run({"returns"}), 0) << err.str();
  EXPECT_EQ(out.str(),
            "number\ttaxpayer\tkind\tirap_kind\tclosed\n"
            "0001\tRossi     \t2\t1\tX\n"
            "0002\tBianchi   \t0\t0\t\n");
  // A number the database holds nothing under names no archive: its empty list would pass for one.
  EXPECT_EQ(Run({"-a", "002", "returns"}), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("archive 002 does not exist"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("the archives there: 001"), std::string::npos) << err.str();
}

// Without table 070 in the definitions an archive is known by its returns; without stamps in the control
// records' layout there is no last change to show.
TEST_F(ArchiveToolTest, ArchivesListsTheArchivesOfTheDatabase) {
  ASSERT_EQ(Run({"archives"}), 0) << err.str();
  EXPECT_EQ(out.str(), "number\treturns\tsettings\tlast_change\n001\t2\t\t\n");
  ASSERT_EQ(Run({"--json", "archives"}), 0) << err.str();
  EXPECT_EQ(out.str(), "[\n  {\"number\": \"001\", \"returns\": 2, \"settings\": false, \"last_change\": \"\"}\n]\n");
  // The command takes no operands, so an extra word is a usage error.
  EXPECT_EQ(Run({"archives", "001"}), 2);
}

TEST_F(ArchiveToolTest, DumpPrintsTheNonEmptyFieldsOfEachTableInKeyOrder) {
  // The number may be typed short: 1 finds return 0001.
  ASSERT_EQ(Run({"dump", "1", "35", "88"}), 0) << err.str();
  EXPECT_EQ(out.str(),
            "035.001\t0\t\t0001\n035.002\t8\t\t035\n035.003\t14\t\t0001\n035.005\t38\t\trow 1      \n"
            "035.001\t0\t\t0001\n035.002\t8\t\t035\n035.003\t14\t\t0002\n035.005\t38\t\trow 2      \n"
            "088.001\t0\tChiavePadre\t0001\n088.004\t14\t\t            X\n");
  ASSERT_EQ(Run({"dump", "2"}), 0) << err.str();
  EXPECT_NE(out.str().find("001.001\t0\tKeyDic\t0002\n001.002\t8\tKeyCodFis\tBianchi   \n"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("035.003\t14\t\t0001\n"), std::string::npos);
  // Without a table list the dump covers the return's tables, and 0002 has no control record to
  // show.
  EXPECT_EQ(out.str().find("088."), std::string::npos);
}

TEST_F(ArchiveToolTest, JsonGivesTheSameRowsAsOneDocument) {
  ASSERT_EQ(Run({"--json", "returns"}), 0) << err.str();
  EXPECT_EQ(out.str(),
            "[\n"
            "  {\"number\": \"0001\", \"taxpayer\": \"Rossi     \", \"kind\": 2, \"irap_kind\": 1, \"closed\": true},\n"
            "  {\"number\": \"0002\", \"taxpayer\": \"Bianchi   \", \"kind\": 0, \"irap_kind\": 0, \"closed\": false}\n"
            "]\n");

  // A quote, a backslash, an accented letter (Windows-1252 in the archive) and a control character.
  std::string root = std::string("0003D\"\\\xE0\x01     ");
  root.resize(60, ' ');
  root.replace(52, 4, std::string(4, '\0'));
  ASSERT_EQ(f.Insert(1, root), 0);
  f.ops->CloseAllFiles();
  f.ops->DisposeComponent();
  ASSERT_EQ(Run({"--json", "dump", "3", "1"}), 0) << err.str();
  EXPECT_NE(out.str().find("{\"return\": \"0003\", \"records\": [\n  {\"table\": 1, \"fields\": [\n"), std::string::npos)
      << out.str();
  // The accented letter comes out as UTF-8 itself, while the control character becomes a
  // six-character escape.
  EXPECT_NE(out.str().find("{\"field\": 2, \"position\": 8, \"name\": \"KeyCodFis\", \"value\": \"D\\\"\\\\\u00e0\\u0001     \"}"),
            std::string::npos)
      << out.str();
  // The last eight characters close the fields and the record, then the record list and the
  // document.
  EXPECT_EQ(out.str().substr(out.str().size() - 8), "  ]}\n]}\n");
}

TEST_F(ArchiveToolTest, ClearErrorsForUsageUnknownReturnAndMissingOrBrokenArchive) {
  EXPECT_EQ(Run({"dump"}), 2);
  EXPECT_NE(err.str().find("usage:"), std::string::npos);
  // Unlike a return number, an archive number is not padded: 1 is refused where 001 is accepted.
  EXPECT_EQ(Run({"-a", "1", "returns"}), 2);
  EXPECT_EQ(Run({"dump", "7"}), 1);
  EXPECT_NE(err.str().find("has no return 0007"), std::string::npos);
  EXPECT_EQ(Run({"dump", "1", "999"}), 1);
  EXPECT_EQ(Run({"-d", "E", "returns"}), 1);
  EXPECT_NE(err.str().find("no installation on drive E:"), std::string::npos);
  std::string database = f.t.Drive('D') + "/STUDIO/2022/740-2022/ARCHIVI/cbstudio.sqlite";
  // SQLite could still take pages from a leftover log, so the side files go before the database is
  // overwritten.
  for (const char* suffix : {"-wal", "-shm"}) std::remove((database + suffix).c_str());
  xfr::testing::WriteFile(database, std::string(4096, 'x'));
  EXPECT_EQ(Run({"returns"}), 1);
  EXPECT_NE(err.str().find("cannot be read"), std::string::npos) << err.str();
  // A missing database must be told apart from an unreadable one, hence the different message.
  std::remove(database.c_str());
  EXPECT_EQ(Run({"returns"}), 1);
  EXPECT_NE(err.str().find("no archive database"), std::string::npos) << err.str();
}

// The sections the force-data command knows are the ones a run dispatches, each once: a section added
// to the run without being listed here would have ticks the tool cannot name.
TEST(ForceDataSections, EverySectionTransferOfTheRunIsListedOnce) {
  for (int16_t table = 801; table <= 819; ++table) {
    int listed = 0;
    for (const sections::BusinessSection* section : sections::SectionTransfers()) {
      listed += section->input_table == table ? 1 : 0;
    }
    // This holds in both directions: a section listed twice gives 2, and one listed but not
    // dispatched gives 1 where 0 is expected.
    EXPECT_EQ(listed, HasSectionTransfer(table) ? 1 : 0) << table;
  }
}

}  // namespace
}  // namespace xfr::archive_tool
