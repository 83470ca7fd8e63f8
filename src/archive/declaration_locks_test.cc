/*
 * Drives the return locks and the movement numbering against a real archive fixture, with rivals
 * that are either a second connection or a forked process. A stack of areas, flags, user
 * management, locks and record operations stands for one running program; the fixture class owns
 * one, logged in as BIANCHI. The forked children log in as ROSSI and report through a pipe, so a
 * test goes on once the rival holds its lock or has finished. The expected lock names and keys are
 * written out in full, which pins their exact layout.
 */
#include "archive/declaration_locks.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "support/archive_fixture.h"
#include "components/archive_db/status_codes.h"
#include "platform/process.h"
#include "records/definition_writer.h"
#include "records/record_keys.h"
#include "support/user_data.h"

namespace xfr::archive {
namespace {

// The code user management is initialised with; it is distinct from "7402022", the own program
// that begins the lock names.
constexpr const char* kCode = "220740";

// A root record: the number at the front, where the key reads it, then the name, blank-filled to
// 40 characters.
std::string Return(const std::string& number, const std::string& name) {
  std::string record = number + name;
  record.resize(40, ' ');
  return record;
}

// The archive layer of one process of the program: its own areas, flags, user management (logged in as
// `user`), locks and record operations over the fixture's archive and definitions.
struct ProcessStack {
  // The locks and the record operations need each other: the operations take the locks at
  // construction, and the locks get the operations last, through SetArchiveSource, to read archive
  // number "001" for lock names when the caller passes none.
  ProcessStack(testing::ArchiveFixture& f, const std::string& users, const std::string& user,
               const std::string& password)
      : env(*f.t.env), areas(env, *f.definitions), locks(env, flags, areas), ops(env, f.settings, flags, areas, locks) {
    areas.CreateAreas();
    logged_in = um.Initialize(users, kCode) && um.Login(user, password);
    locks.Attach(&um, "7402022");
    ops.SetArchiveNumber("001");
    ops.SetProgramPathPrefix("D:");
    ops.CreateArchiveComponent();
    locks.SetArchiveSource(&ops);
  }
  ~ProcessStack() {
    ops.CloseAllFiles();
    ops.DisposeComponent();
  }
  // LockOrCreateReturn works on the current table and builds key 1 from the area, so both are set
  // first. Program 0 and an empty archive select the own program and the current archive, which
  // gives "7402022-001-0001.ope" for return 0001.
  int16_t LockReturn(const std::string& number) {
    areas.SetCurrentTable(kRootTable);
    areas.SetKeyPadre(kRootTable, number);
    return LockOrCreateReturn(ops, flags, 0, 0, "");
  }
  // A new movement record of table 35 under return `number`; answers its key 1.
  std::string NewMovement(const std::string& number) {
    // The key has three parts: return, table, movement, as in 0001 035 0001. The search key ends
    // in 9999, so the read below it lands on the highest movement of this return. "FILLED" goes in
    // at position 16, behind the 11 key characters, to show that the allocation overwrites the key
    // and leaves the rest.
    areas.SetCurrentTable(35);
    areas.SetKeyPadre(kRootTable, number);
    areas.SetKeyPadre(35, number);
    const std::string prefix = number + "035";
    areas.NewRecord(35);
    areas.WriteSlice(35, 16, 6, "FILLED");
    NextMovementNumber(ops, flags, env, prefix + "9999", prefix, 3, 4, 1);
    return records::KeyFromRecord(areas, 1);
  }
  // Members are initialised in this order, so areas, user management and locks exist before the
  // operations that use them, and outlive them on destruction.
  Environment& env;
  RunFlags flags;
  records::TableAreas areas;
  usermgmt::UserManagement um;
  UserManagementLocks locks;
  RecordOperations ops;
  bool logged_in = false;
};

// Runs `body` in a child process, which reports one line through a pipe and then (unless told otherwise)
// waits to be killed; what the body is to hold until then it must not destroy.
class Child {
 public:
  // If the pipe cannot be made, no child is started and Line() answers an empty string, which
  // fails the caller's comparison.
  explicit Child(const std::function<std::string()>& body, bool wait_for_kill = true) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(out[0]);
      std::string line = body() + "\n";
      (void)!write(out[1], line.data(), line.size());
      close(out[1]);
      if (wait_for_kill) pause();
      // Leaves without running the test framework's exit handlers or the destructors of objects
      // copied by the fork.
      _exit(0);
    }
    // The parent must close its copy of the write end, or a child that dies without a newline
    // would leave Line() waiting for an end of file that cannot come.
    close(out[1]);
    fd_ = out[0];
  }
  ~Child() { Kill(); }
  // Blocks until the child has written its line, which makes it the point where parent and child
  // meet.
  std::string Line() {
    std::string line;
    char c;
    while (read(fd_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Waits for the process to be gone, so what follows sees its locks as the death left them.
  // Clearing pid_ lets the destructor call this again after an explicit Kill().
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(fd_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

class DeclarationLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xfr::testing::WriteSampleUsers(users);
    mine = std::make_unique<ProcessStack>(f, users, "BIANCHI", "altra");
    ASSERT_TRUE(mine->logged_in);
  }
  void TearDown() override { mine.reset(); }

  // Declared first because the users path below is taken from its drive D.
  testing::ArchiveFixture f;
  std::string users = f.t.Drive('D') + "/STUDIO";
  std::unique_ptr<ProcessStack> mine;
};

// Program 0 stands for the own program; 2 with year 2 is looked up and gives 7402021, while the
// unknown 99 gives no name. Table 35 adds its zero-filled number, T035.
TEST_F(DeclarationLocksTest, LockNamesOfTheRootTableAndOfOtherTables) {
  records::TableAreas& areas = mine->areas;
  const struct {
    int16_t table;
    int32_t prog, year;
    std::string archive;
    std::string name;
  } cases[] = {
      {1, 0, 0, "", "7402022-001-0001.ope"},
      {1, 0, 0, "005", "7402022-005-0001.ope"},
      {1, 2, 2, "", "7402021-001-0001.ope"},
      {35, 0, 0, "", "7402022-T035-001-0001.ope"},
      {1, 99, 0, "", ""},
  };
  for (const auto& c : cases) {
    areas.SetCurrentTable(c.table);
    EXPECT_EQ(mine->locks.LockName("0001", c.prog, c.year, c.archive), c.name) << c.table << " " << c.prog;
  }
  areas.SetCurrentTable(1);
  EXPECT_FALSE(mine->locks.TakeOperationLock("0001", 99, 0, "")) << "no lock under an unknown program";
}

// Table 41 names root table 1 in id_racc, so it shares the root's lock and its name has no table
// part. Table 42 belongs to file 90, whose folder is TAB, so "TAB" takes the place of archive
// number 001.
TEST(UserManagementLockNames, LinkedTablesLockUnderTheRootAndOtherFoldersByTheirKind) {
  xfr::testing::TestEnvironment t;
  records::DefinitionSet set = testing::SampleSet();
  records::TableDef linked = set.tables[1];
  linked.id = 41;
  linked.id_racc = "1";
  records::TableDef tab = set.tables[1];
  tab.id = 42;
  tab.file = 90;
  tab.padre = 0;
  set.tables.push_back(linked);
  set.tables.push_back(tab);
  ASSERT_TRUE(records::WriteDefinitionSet(set, t.Drive('D')).ok());
  RunSettings settings;
  records::TableDefinitions definitions(*t.env);
  ASSERT_TRUE(definitions.LoadFieldVectors("740", "D:", settings).ok());
  ASSERT_TRUE(definitions.LoadTableDefinitions("740", "D:", settings).ok());
  records::TableAreas areas(*t.env, definitions);
  areas.CreateAreas();
  xfr::testing::WriteSampleUsers(t.Drive('E'));
  usermgmt::UserManagement um;
  ASSERT_TRUE(um.Initialize(t.Drive('E'), kCode));
  RunFlags flags;
  UserManagementLocks locks(*t.env, flags, areas);
  EXPECT_EQ(locks.LockName("X", 0, 0, "001"), "") << "nothing attached";
  locks.Attach(&um, "7402022");
  areas.SetCurrentTable(41);
  EXPECT_EQ(locks.LockName("X", 0, 0, "001"), "7402022-001-X.ope");
  areas.SetCurrentTable(42);
  EXPECT_EQ(locks.LockName("X", 0, 0, "001"), "7402022-T042-TAB-X.ope");
}

// Status 4 means created and locked, 0 found and locked. The flag is raised beforehand because
// LockOrCreateReturn lowers it at the end instead of restoring it.
TEST_F(DeclarationLocksTest, NewReturnIsCreatedAndLockedThenReleased) {
  mine->flags.SuppressArchiveErrors = true;  // quiet mode raised it at start-up
  ASSERT_EQ(mine->LockReturn("0001"), 4);
  EXPECT_FALSE(mine->flags.SuppressArchiveErrors);
  EXPECT_TRUE(mine->areas.HasPosition(kRootTable));
  EXPECT_TRUE(mine->um.LockFileExists("7402022-001-0001.ope"));
  EXPECT_EQ(mine->um.GetLockUserName("7402022-001-0001.ope"), "BIANCHI");
  EXPECT_EQ(UnlockReturnRecord(mine->ops, 0, 0, ""), 0);
  EXPECT_FALSE(mine->um.LockFileExists("7402022-001-0001.ope"));
  ASSERT_EQ(mine->LockReturn("0001"), 0) << "it exists now";
  EXPECT_EQ(UnlockReturnRecord(mine->ops, 0, 0, ""), 0);
}

TEST_F(DeclarationLocksTest, FailedInsertOfANewReturnLeavesANewRecordWithoutPosition) {
  ASSERT_EQ(mine->ops.OpenFile(1, 0), 0);
  auto other = f.OtherConnection();  // another workstation in the middle of a write
  ASSERT_EQ(other->BeginTransaction(), 0);
  std::string block;
  ASSERT_EQ(other->MyBtrCall_OpenExt(1, 0, block), 0);
  // Return 0008 is written but not committed, which keeps the file locked against the insert of
  // 0001 until the commit below.
  std::string data = Return("0008", "ALTRO"), key;
  int data_len = 40, key_len = 0;
  int16_t op = 2, key_number = 0;
  ASSERT_EQ(other->MyBtrCall(op, block, data, data_len, key, key_len, key_number), 0);
  // A short wait, so the refused insert comes back quickly.
  mine->ops.component()->backend().SetBusyTimeout(1);

  EXPECT_EQ(mine->LockReturn("0001"), archive_db::kStatusFileLocked);
  EXPECT_FALSE(mine->areas.HasPosition(kRootTable));
  const std::string record = mine->areas.GetRecord(kRootTable);
  EXPECT_EQ(record, "0001" + std::string(record.size() - 4, '\0'));
  EXPECT_FALSE(mine->flags.SuppressArchiveErrors);
  ASSERT_EQ(other->CommitTransaction(), 0);
  EXPECT_EQ(mine->LockReturn("0001"), 4);
}

// The read that takes the lock runs before LockOrCreateReturn raises the suppress flag, so the
// caller's own setting decides whether the refusal is shown. The second attempt therefore raises
// the flag again by hand and expects no new box.
TEST_F(DeclarationLocksTest, ReturnHeldByAnotherProcessGives84NamingItsUserUntilThatProcessDies) {
  ASSERT_EQ(f.Insert(kRootTable, Return("0001", "ROSSI")), 0);
  Child holder([&] {
    auto* other = new ProcessStack(f, users, "ROSSI", "segreta");  // held until the child is killed
    return std::to_string(other->logged_in ? other->LockReturn("0001") : -1);
  });
  ASSERT_EQ(holder.Line(), "0");

  int boxes = f.t.env->box().count();
  EXPECT_EQ(mine->LockReturn("0001"), kStatusLockRefused);
  EXPECT_EQ(f.t.env->box().count(), boxes + 1);
  EXPECT_EQ(f.t.env->box().last_text(), "La dichiarazione 0001 \xe8 in uso dall'utente ROSSI");
  EXPECT_FALSE(mine->areas.HasPosition(kRootTable)) << "a new empty record without position";
  const std::string record = mine->areas.GetRecord(kRootTable);
  EXPECT_EQ(record, "0001" + std::string(record.size() - 4, '\0')) << "not the other user's record";
  EXPECT_FALSE(mine->flags.SuppressArchiveErrors);

  mine->flags.SuppressArchiveErrors = true;
  EXPECT_EQ(mine->LockReturn("0001"), kStatusLockRefused);
  EXPECT_EQ(f.t.env->box().count(), boxes + 1) << "nothing shown while errors are suppressed";
  EXPECT_FALSE(mine->flags.SuppressArchiveErrors);

  holder.Kill();
  EXPECT_EQ(mine->LockReturn("0001"), 0) << "the killed holder's lock is free at once";
  EXPECT_EQ(mine->um.GetLockUserName("7402022-001-0001.ope"), "BIANCHI");
}

// The failed unlock leaves an error text, so message 95158 follows; in the test environment the
// shutdown arrives as a FatalExit exception.
TEST_F(DeclarationLocksTest, ReleaseOfALockHeldByAnotherProcessIsFatal) {
  ASSERT_EQ(f.Insert(kRootTable, Return("0001", "ROSSI")), 0);
  Child holder([&] {
    auto* um = new usermgmt::UserManagement;  // held until the child is killed
    bool ok = um->Initialize(users, kCode) && um->Login("ROSSI", "segreta") &&
              um->LockOperation("7402022-001-0001.ope", platform::ProcessId());
    return std::string(ok ? "1" : "0");
  });
  ASSERT_EQ(holder.Line(), "1");
  mine->areas.SetCurrentTable(kRootTable);
  EXPECT_THROW(mine->locks.ReleaseOperationLock("0001", 0, 0, ""), xfr::testing::FatalExit);
  EXPECT_NE(f.t.env->box().last_text().find("Errore chiamata UnlockOperationInternal"), std::string::npos);
  EXPECT_NE(f.t.env->box().last_text().find("ROSSI"), std::string::npos);
}

// With 0007 present the next number is 0008; return 0002's 0042 sorts above 00010359999 and is not
// seen. For return 0003 the read below finds 00020350042, whose prefix differs, so numbering
// starts at 1.
TEST_F(DeclarationLocksTest, NextMovementNumberFollowsTheLastKeyOfTheReturn) {
  ASSERT_EQ(f.Insert(kRootTable, Return("0001", "ROSSI")), 0);
  EXPECT_EQ(mine->NewMovement("0001"), "00010350001") << "the first of the return";
  std::string record = "0001035" "0007";
  record.resize(30, ' ');
  ASSERT_EQ(f.Insert(35, record), 0);
  std::string record_other = "0002035" "0042";
  record_other.resize(30, ' ');
  ASSERT_EQ(f.Insert(35, record_other), 0);
  EXPECT_EQ(mine->NewMovement("0001"), "00010350008");
  EXPECT_TRUE(mine->areas.HasPosition(35));
  EXPECT_FALSE(mine->flags.SuppressArchiveErrors);
  EXPECT_FALSE(mine->um.LockFileExists("7402022-T035-001-00010350008.ope")) << "released after the insert";
  EXPECT_EQ(mine->NewMovement("0003"), "00030350001") << "a prefix without records starts at 1";
  // The area is emptied so that "FILLED" can only come from the file.
  mine->areas.ClearArea(35);
  mine->areas.SetCurrentTable(35);
  std::string position, key = "00010350008", found;
  ASSERT_EQ(mine->ops.GetEqual(position, 1, key, found), 0);
  EXPECT_EQ(mine->areas.GetRecord(35).substr(15, 6), "FILLED") << "the caller's record went in, not an empty one";
}

// Nothing is inserted here, the number is just put in the area. Rows 3 and 12 give 13; the final
// NewRecord shows 0000 because that was the last return asked for.
TEST_F(DeclarationLocksTest, SetNextMovementNumberGivesTheAreaTheNumberAfterTheReturnsLastRow) {
  records::TableAreas& areas = mine->areas;
  auto next_for = [&](const std::string& number) {
    areas.SetKeyPadre(kRootTable, number);
    areas.ClearArea(35);
    SetNextMovementNumber(mine->ops, mine->flags, 35);
    EXPECT_EQ(areas.current_table(), 35);
    EXPECT_FALSE(mine->flags.SuppressArchiveErrors);
    return areas.GetKeyMov(35);
  };
  ASSERT_EQ(f.Insert(kRootTable, Return("0001", "ROSSI")), 0);
  EXPECT_EQ(next_for("0001"), "0001") << "an empty file";
  for (const char* key : {"00010350003", "00010350012", "00020350042"}) {
    std::string record = key;
    record.resize(30, ' ');
    ASSERT_EQ(f.Insert(35, record), 0);
  }
  const std::string messages = f.t.Log();
  EXPECT_EQ(next_for("0001"), "0013") << "after the highest, not the count";
  EXPECT_EQ(next_for("0002"), "0043") << "the last return of the file";
  EXPECT_EQ(next_for("0003"), "0001") << "only other returns' rows below";
  EXPECT_EQ(next_for("0000"), "0001") << "only other returns' rows above";
  areas.SetCurrentTable(35);
  areas.NewRecord(35);
  EXPECT_EQ(records::KeyFromRecord(areas, 1), "00000350001") << "a new record carries it";
  EXPECT_EQ(f.t.Log(), messages) << "no message for the missing keys";

  areas.SetCurrentTable(kRootTable);
  const std::string before = areas.GetKeyMov(kRootTable);
  SetNextMovementNumber(mine->ops, mine->flags, kRootTable);
  EXPECT_EQ(areas.GetKeyMov(kRootTable), before) << "a key without movement part is left alone";
}

// Two children insert 15 rows apiece. Thirty distinct numbers with 0030 as the highest also prove
// that there is no gap.
TEST_F(DeclarationLocksTest, TwoProcessesAllocatingAtOnceNeverShareANumber) {
  ASSERT_EQ(f.Insert(kRootTable, Return("0001", "ROSSI")), 0);
  constexpr int kEach = 15;
  auto allocate = [&] {
    ProcessStack other(f, users, "ROSSI", "segreta");
    std::string keys;
    // Dropping the 7 characters "0001035" leaves the movement number. The comma after it lets the
    // two lines be joined and split as one.
    for (int i = 0; i < kEach; ++i) keys += other.NewMovement("0001").substr(7) + ",";
    return keys;
  };
  Child first(allocate, false);
  Child second(allocate, false);
  std::string all = first.Line() + second.Line();
  std::set<std::string> distinct;
  size_t count = 0;
  for (size_t at = 0, comma; (comma = all.find(',', at)) != std::string::npos; at = comma + 1) {
    distinct.insert(all.substr(at, comma - at));
    ++count;
  }
  EXPECT_EQ(count, 2u * kEach) << all;
  EXPECT_EQ(distinct.size(), count) << all;
  // The numbers have equal width, so the last string of the set is also the highest number.
  EXPECT_EQ(*distinct.rbegin(), "0030") << all;
}

}  // namespace
}  // namespace xfr::archive
