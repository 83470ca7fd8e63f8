// Archives of other releases. fixtures/archive-0.1.sqlite was laid out by xfrcont-setup 0.1, before archives
// recorded their layout, and six returns were made in it by xfrcont 0.1: this program brings it up to its
// schema level once, says so, keeps every record and works on it. An archive that records a newer level
// is refused by every program, untouched.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "components/archive_db/archive_layout.h"
#include "support/sqlite_check.h"
#include "support/temp_dir.h"
#include "transfer/office.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;

// The archive file of an office with `text` run on it by an SQL client ("" when it is not a query).
std::string Sql(const std::string& database, const std::string& text) {
  sqlite3* db = nullptr;
  std::string out;
  EXPECT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  auto collect = [](void* sink, int columns, char** values, char**) {
    std::string& text = *static_cast<std::string*>(sink);
    for (int c = 0; c < columns; ++c) text += (c ? "|" : "") + std::string(values[c] ? values[c] : "NULL");
    text += ";";
    return 0;
  };
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, text.c_str(), collect, &out, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
  return out;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

const std::string kLayoutRow = "SELECT program_version, schema_level FROM sys_layout";
const std::string kUpgradeSaid = "lo schema è stato aggiornato al livello";

std::string CurrentLayout() {
  return std::string(XFRCONT_VERSION) + "|" + std::to_string(archive_db::kArchiveLayoutLevel) + ";";
}

TEST(ArchiveUpgrade, AnArchiveOfAnEarlierReleaseIsUpgradedOnceAndKeepsItsRecords) {
  Office office;
  const std::string archive = office.ArchiveFolder() + "/cbstudio.sqlite";
  for (const char* journal : {"-wal", "-shm"}) fs::remove(archive + journal);
  fs::copy_file(testing::SourceDir() + "/tests/transfer/fixtures/archive-0.1.sqlite", archive,
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(Sql(archive, "SELECT count(*) FROM sqlite_master WHERE name = 'sys_layout'"), "0;");
  const std::string records = office.ArchiveContent();

  // The first program to open it is the archive tool: it upgrades, says so, and lists the old returns.
  const std::vector<ReturnRow> returns = office.Returns();
  EXPECT_EQ(Sql(archive, kLayoutRow), CurrentLayout());
  EXPECT_EQ(office.ArchiveContent(), records) << "the upgrade changed a record";
  EXPECT_EQ(returns.size(), 6u) << "the fixture's six returns";
  const std::string said = kUpgradeSaid;  // the messages log is UTF-8
  EXPECT_EQ(Count(office.RunErrors(), said), 1u) << office.RunErrors();
  EXPECT_NE(office.RunErrors().find("xfrcont " XFRCONT_VERSION), std::string::npos) << office.RunErrors();

  // Transfers work on it, and nobody says the upgrade again.
  office.WriteSample(5, 4, {"740-ANA", "740-E"});
  // The first run makes the returns, the second fills their sections: every record then arrives.
  for (int run = 0; run < 2; ++run) ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  for (const Outcome& outcome : office.Outcomes()) EXPECT_TRUE(outcome.transferred) << outcome.message;
  EXPECT_EQ(office.Returns().size(), returns.size() + 5);
  EXPECT_EQ(Count(office.RunErrors(), said), 1u) << office.RunErrors();
  EXPECT_EQ(Sql(archive, kLayoutRow), CurrentLayout());
  EXPECT_EQ(testing::IntegrityCheck(archive), "ok");
}

TEST(ArchiveUpgrade, AnArchiveOfANewerProgramIsRefusedUntouched) {
  Office office;
  const std::string archive = office.ArchiveFolder() + "/cbstudio.sqlite";
  EXPECT_EQ(Sql(archive, kLayoutRow), CurrentLayout()) << "the setup records the layout";
  office.WriteSample(4, 3, {"740-ANA"});
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::string newer = "UPDATE sys_layout SET program_version = '9.0', schema_level = " +
                            std::to_string(archive_db::kArchiveLayoutLevel + 1);
  Sql(archive, newer);
  const std::string layout = Sql(archive, kLayoutRow);
  const std::string records = office.ArchiveContent();
  const std::string report = testing::ReadFile(office.ArchiveFolder() + "/LOG/IMPOR001.TXT");

  EXPECT_EQ(office.Run(), 1);
  const std::string errors = office.RunErrors();
  for (const std::string& named : {std::string("xfrcont 9.0"), std::string("xfrcont ") + XFRCONT_VERSION}) {
    EXPECT_NE(errors.find(named), std::string::npos) << errors;
  }
  int status = -1;
  EXPECT_EQ(office.ArchiveTool({"returns"}, &status), "");
  EXPECT_EQ(status, 1);

  EXPECT_EQ(Sql(archive, kLayoutRow), layout);
  EXPECT_EQ(office.ArchiveContent(), records);
  EXPECT_EQ(testing::ReadFile(office.ArchiveFolder() + "/LOG/IMPOR001.TXT"), report) << "the refused run wrote";
}

}  // namespace
}  // namespace xfr::transfer_test
