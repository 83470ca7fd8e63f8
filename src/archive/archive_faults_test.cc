// The archive on a failing disk: the n-th write or sync of the database files fails (the faulty VFS). A
// unit that cannot be committed leaves the archive as it was; what earlier units stored stays, the file
// stays whole, and the next unit on a healed disk lands.

#include <gtest/gtest.h>

#include <string>

#include "archive/record_operations.h"
#include "support/archive_fixture.h"
#include "support/faulty_vfs.h"
#include "support/sqlite_check.h"

namespace xfr::archive {
namespace {

using testing::ArchiveFixture;
using xfr::testing::FaultyVfs;
using xfr::testing::IntegrityCheck;

std::string Return(const std::string& number) {
  std::string record = number + "Rossi";
  record.resize(60, ' ');
  return record;
}

bool Stored(ArchiveFixture& f, const std::string& number) {
  f.areas->SetCurrentTable(1);
  std::string position, key = number, found;
  return f.ops->GetEqual(position, 1, key, found) == 0;
}

// One unit of three returns; answers the commit's status (rolled back when it failed).
int16_t StoreUnit(ArchiveFixture& f, int first) {
  if (f.ops->BeginRecordWork() != 0) return -1;
  for (int n = first; n < first + 3; ++n) (void)f.Insert(1, Return("000" + std::to_string(n)));
  int16_t status = f.ops->CommitRecordWork();
  if (status != 0) f.ops->RollbackRecordWork();
  return status;
}

TEST(ArchiveFaults, AUnitThatCannotBeCommittedLeavesTheArchiveAsItWas) {
  struct Case {
    const char* name;
    FaultyVfs::Call call;
    int code;
    bool unit_lands;  // a failing sync costs durability at the next checkpoint, not the commit
  };
  const Case cases[] = {
      {"write: I/O error", FaultyVfs::Call::kWrite, SQLITE_IOERR_WRITE, false},
      {"write: disk full", FaultyVfs::Call::kWrite, SQLITE_FULL, false},
      {"sync: I/O error", FaultyVfs::Call::kSync, SQLITE_IOERR_FSYNC, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyVfs vfs;  // before the archive is opened
    ArchiveFixture f;
    f.flags.SuppressArchiveErrors = true;
    ASSERT_EQ(StoreUnit(f, 1), 0);
    vfs.FailFrom(c.call, 1, c.code);
    const int16_t status = StoreUnit(f, 4);
    f.ops->ExecuteUpdateQuery();  // a checkpoint: the sync of the database file
    EXPECT_GT(vfs.failures(), 0) << "the fault was met";
    vfs.Heal();
    EXPECT_EQ(status == 0, c.unit_lands) << status;
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(Stored(f, "000" + std::to_string(n))) << "stored before: " << n;
    for (int n = 4; n <= 6; ++n) EXPECT_EQ(Stored(f, "000" + std::to_string(n)), c.unit_lands) << n;
    EXPECT_EQ(StoreUnit(f, 7), 0) << "the next unit lands on a healed disk";
    EXPECT_TRUE(Stored(f, "0008"));
    f.ops->ExecuteUpdateQuery();
    EXPECT_EQ(IntegrityCheck(f.folder_host + "/ARCHIVI/cbstudio.sqlite"), "ok");
  }
}

}  // namespace
}  // namespace xfr::archive
