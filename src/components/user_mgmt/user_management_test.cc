/*
 * Exercises user management against a real store and real lock files in a temporary folder. The
 * fixture fills the folder with sample users and opens one component on it; each test then works
 * through that object, alone or beside a second one. Where the result depends on a different
 * process holding something, a forked child takes it, reports through a pipe and stays alive until
 * killed, so the tests can look at the state both during its life and after a death without
 * clean-up.
 */
#include "components/user_mgmt/user_management.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "components/user_mgmt/lock_names.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/user_data.h"

namespace xfr::usermgmt {
namespace {

constexpr const char* kCode = "740022";

// Another process of the program: runs `body` on its own component, reports its answer, then waits to be
// killed, holding whatever it took.
class OtherProcess {
 public:
  // The pipe makes the constructor wait until the child has finished `body`, so a test can rely on
  // the locks being taken once the object exists. The child opens a component of its own rather
  // than using the one inherited through the fork.
  OtherProcess(const std::string& folder, const std::function<bool(UserManagement&)>& body) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      UserManagement um;
      char answer = um.Initialize(folder, kCode) && body(um) ? '1' : '0';
      (void)!write(ready[1], &answer, 1);
      // The component is still alive here, so the child keeps its locks. SIGKILL ends it in this
      // call and no destructor runs, which is what the tests of dead holders need.
      pause();
      _exit(0);
    }
    // With the parent's copy of the write end closed, the read below ends with 0 bytes if the
    // child dies before answering; otherwise it would block forever.
    close(ready[1]);
    char answer = 0;
    answered_ = read(ready[0], &answer, 1) == 1;
    answer_ = answer == '1';
    close(ready[0]);
  }
  ~OtherProcess() { Kill(); }
  bool answer() const { return answered_ && answer_; }
  void Kill() {
    // A failed pipe or fork leaves -1 here, and kill with -1 would signal all processes this user
    // may signal. The check also makes a second call harmless, as when the destructor follows an
    // explicit Kill.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Waiting until the child is really gone means its locks are already free when Kill returns,
    // so the tests need no delay.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool answered_ = false;
  bool answer_ = false;
};

class UserManagementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteSampleUsers(dir.path());
    ASSERT_TRUE(um.Initialize(dir.path(), kCode)) << um.LastError();
  }
  User Rossi() { return *um.GetUserByNumber(1); }

  testing::TempDir dir;
  UserManagement um;
};

TEST(UserManagementInitialize, RefusesABadCallerCodeAndMissingData) {
  testing::TempDir dir;
  UserManagement um;
  // The folder has no data either, yet the error is about the five-digit code: the code is checked
  // before the store is opened.
  EXPECT_FALSE(um.Initialize(dir.path(), "74002"));
  EXPECT_NE(um.LastError().find("six digits"), std::string::npos);
  EXPECT_FALSE(um.Initialize(dir.path(), kCode));
  EXPECT_NE(um.LastError().find("users.db"), std::string::npos) << um.LastError();
  // The object stays usable after a failed Initialize: calls answer empty and leave a reason.
  EXPECT_TRUE(um.GetAllPrograms().empty());
  EXPECT_EQ(um.LastError(), "user management is not initialised");
}

TEST_F(UserManagementTest, LoginChecksThePasswordAndSetsTheCurrentUser) {
  EXPECT_FALSE(um.CurrentUser().has_value());
  EXPECT_FALSE(um.Login("ROSSI", "sbagliata"));
  EXPECT_FALSE(um.Login("NESSUNO", "segreta"));
  EXPECT_FALSE(um.CurrentUser().has_value());
  // The stored name is in capitals; the lower-case login succeeds because names are compared
  // without regard to case.
  ASSERT_TRUE(um.Login("rossi", "segreta"));
  EXPECT_EQ(um.CurrentUser()->Number, 1);
  EXPECT_EQ(um.GetAlias(1), "MROSSI");
  EXPECT_EQ(um.GetAlias(42), "");
}

TEST_F(UserManagementTest, ProgramEntriesAndTheUsersRightsToThem) {
  std::map<std::string, ProgramEntry> all = um.GetAllPrograms();
  ASSERT_EQ(all.count("7402022"), 1u);
  EXPECT_EQ(all.at("7402022").Id, 1);
  EXPECT_EQ(all.count("7402021"), 1u);
  EXPECT_EQ(um.GetUserPrograms(1, "7402022")->ArchiveDrive, "D:");
  EXPECT_FALSE(um.GetUserPrograms(2, "7402022").has_value());
  EXPECT_NE(um.LastError().find("may not run"), std::string::npos);
  EXPECT_EQ(um.GetUnknownProgram(2, "7402022")->Id, 1);
  // No user has number 99, so this covers an unknown user, whereas the check on user 2 covers an
  // existing one without the right.
  EXPECT_FALSE(um.GetUserPrograms(99, "7402022").has_value());
  EXPECT_EQ(um.GetProgramByNumber(26, 0)->Key, "P26");
  // Number 2 is shared by the yearly entries, and the selector picks among them: 2 gives the 2021
  // entry, the year before that of 7402022.
  EXPECT_EQ(um.GetProgramByNumber(2, 2)->ProgramKey(), "7402021");
}

TEST_F(UserManagementTest, TemporaryUserLivesAsLongAsItsObject) {
  std::string name;
  {
    // The inner block ends the life of this object, and its destructor has to remove the temporary
    // user before the check that follows the block.
    UserManagement own;
    ASSERT_TRUE(own.Initialize(dir.path(), kCode));
    name = own.NewUserTemp(1);
    ASSERT_FALSE(name.empty()) << own.LastError();
    EXPECT_FALSE(um.Login(name, name)) << "another object cannot use it";
    ASSERT_TRUE(own.Login(name, name)) << own.LastError();
    std::optional<User> temp = own.CurrentUser();
    ASSERT_TRUE(temp.has_value());
    EXPECT_EQ(temp->Number, 3) << "the lowest free number";
    EXPECT_TRUE(temp->Temporary);
    EXPECT_TRUE(temp->HasProgram("7402022"));
    EXPECT_TRUE(temp->IsEnabledCatalogue("740", "007"));
  }
  EXPECT_FALSE(um.GetUserByNumber(3).has_value()) << "removed with its object";
  // An unknown program Id is refused, and the error has to name that Id.
  EXPECT_EQ(um.NewUserTemp(999), "");
  EXPECT_NE(um.LastError().find("999"), std::string::npos);
}

TEST_F(UserManagementTest, TemporaryUserOfAKilledProcessIsReclaimed) {
  OtherProcess other(dir.path(), [](UserManagement& um) { return !um.NewUserTemp(1).empty(); });
  ASSERT_TRUE(other.answer());
  // The child's user is visible in the shared store, though only the child's object could log in
  // as it.
  ASSERT_TRUE(um.GetUserByNumber(3).has_value());
  EXPECT_TRUE(um.GetUserByNumber(3)->Temporary);
  std::string mine = um.NewUserTemp(1);
  // Making a temporary user does not log it in; the current user stays unset until Login.
  EXPECT_EQ(um.CurrentUser(), std::nullopt);
  ASSERT_TRUE(um.Login(mine, mine));
  EXPECT_EQ(um.CurrentUser()->Number, 4) << "number 3 is still in use";

  other.Kill();
  // The killed child could not remove its user, so row 3 is still in the store. Number 4 is held
  // by the living fixture object, hence getting 3 proves that the stale row was reclaimed and the
  // live one left alone.
  UserManagement next;
  ASSERT_TRUE(next.Initialize(dir.path(), kCode));
  std::string name = next.NewUserTemp(1);
  ASSERT_TRUE(next.Login(name, name));
  EXPECT_EQ(next.CurrentUser()->Number, 3) << "the dead process's number is free again";
}

TEST_F(UserManagementTest, NoTemporaryUserWhenNumbersOneToNinetyNineAreTaken) {
  testing::FillTemporaryNumbers(dir.path());
  EXPECT_EQ(um.NewUserTemp(1), "");
  EXPECT_NE(um.LastError().find("99"), std::string::npos) << um.LastError();
  // The refusal must not spill over into the numbers above the temporary range.
  EXPECT_FALSE(um.GetUserByNumber(100).has_value());
}

TEST_F(UserManagementTest, StartProgramNeedsTheRightToRunIt) {
  // Starts as true so that the check for false proves StartProgram wrote it. A missing right is an
  // ordinary refusal, while the unknown program key below is fatal.
  bool fatal = true;
  EXPECT_FALSE(um.StartProgram(*um.GetUserByNumber(2), "7402022", platform::ProcessId(), &fatal));
  EXPECT_FALSE(fatal);
  EXPECT_NE(um.LastError().find("may not run"), std::string::npos);
  EXPECT_FALSE(um.StartProgram(Rossi(), "7402099", platform::ProcessId(), &fatal));
  EXPECT_TRUE(fatal);
  ASSERT_TRUE(um.StartProgram(Rossi(), "7402022", platform::ProcessId(), &fatal)) << um.LastError();
  EXPECT_TRUE(um.EndProgram(Rossi(), "7402022"));
  EXPECT_FALSE(um.EndProgram(Rossi(), "7402022")) << "ended already";
}

TEST_F(UserManagementTest, ExclusiveLockWaitsForOtherUsersAndKeepsNewStartsOut) {
  {
    OtherProcess running(dir.path(), [](UserManagement& other) {
      bool fatal = false;
      return other.Login("ROSSI", "segreta") &&
             other.StartProgram(*other.CurrentUser(), "7402022", platform::ProcessId(), &fatal);
    });
    ASSERT_TRUE(running.answer());
    // The child runs the program, so the lock is refused with its user named; the next check makes
    // sure that the failed attempt did not keep the lock file.
    EXPECT_FALSE(um.LockProgram("7402022", 1, "7402022.lck"));
    EXPECT_NE(um.LastError().find("ROSSI"), std::string::npos) << um.LastError();
    EXPECT_FALSE(um.LockFileExists("7402022.lck")) << "a refused lock leaves nothing held";
    running.Kill();
  }
  ASSERT_TRUE(um.Login("BIANCHI", "altra"));
  ASSERT_TRUE(um.LockProgram("7402022", 1, "7402022.lck")) << um.LastError();
  EXPECT_TRUE(um.LockFileExists("7402022.lck"));
  EXPECT_EQ(um.GetLockUserName("7402022.lck"), "BIANCHI");
  OtherProcess starting(dir.path(), [](UserManagement& other) {
    // Also preset to true: the child answers 1 only if the start was refused and fatal was set to
    // false.
    bool fatal = true;
    return other.Login("ROSSI", "segreta") && other.LockFileExists("7402022.lck") &&
           other.GetLockUserName("7402022.lck") == "BIANCHI" &&
           !other.StartProgram(*other.CurrentUser(), "7402022", platform::ProcessId(), &fatal) && !fatal;
  });
  EXPECT_TRUE(starting.answer());
  EXPECT_TRUE(um.UnlockProgram("7402022"));
  EXPECT_FALSE(um.LockFileExists("7402022.lck"));
  // Unlike an operation lock, a program lock that is not held cannot be released a second time.
  EXPECT_FALSE(um.UnlockProgram("7402022"));
}

TEST_F(UserManagementTest, WorkspaceExclusiveLockHasItsOwnName) {
  ASSERT_TRUE(um.LockOpExclusive("7402022_studio1")) << um.LastError();
  EXPECT_TRUE(um.LockFileExists("7402022_studio1.lck"));
  // The workspace lock must not show up as the lock of the whole program.
  EXPECT_FALSE(um.LockFileExists("7402022.lck"));
  EXPECT_TRUE(um.UnLockOpExclusive("7402022_studio1"));
  EXPECT_FALSE(um.LockFileExists("7402022_studio1.lck"));
}

TEST_F(UserManagementTest, OperationLockOfAnotherProcessNamesItsUserAndDiesWithIt) {
  const std::string name = "7402022-001-0001RSSMRA80A01H501U.ope";
  OtherProcess holder(dir.path(), [&](UserManagement& other) {
    return other.Login("ROSSI", "segreta") && other.LockOperation(name, platform::ProcessId());
  });
  ASSERT_TRUE(holder.answer());
  ASSERT_TRUE(um.Login("BIANCHI", "altra"));
  EXPECT_TRUE(um.LockFileExists(name));
  EXPECT_EQ(um.GetLockUserName(name), "ROSSI");
  EXPECT_FALSE(um.LockOperation(name, platform::ProcessId()));
  EXPECT_FALSE(um.UnlockOperation(name)) << "nobody releases another's lock";
  EXPECT_NE(um.LastError().find("ROSSI"), std::string::npos);

  holder.Kill();
  EXPECT_FALSE(um.LockFileExists(name));
  EXPECT_EQ(um.GetLockUserName(name), "");
  ASSERT_TRUE(um.LockOperation(name, platform::ProcessId()));
  EXPECT_TRUE(um.LockOperation(name, platform::ProcessId())) << "taking it again is no conflict";
  EXPECT_EQ(um.GetLockUserName(name), "BIANCHI");
  EXPECT_TRUE(um.UnlockOperation(name));
  EXPECT_TRUE(um.UnlockOperation(name)) << "a lock nobody holds counts as released";
}

TEST_F(UserManagementTest, LockNamesFromRecordKeysStayInTheLockFolder) {
  // The slashes and dots come from the record key and must not be read as folders when the lock
  // path is built.
  ASSERT_TRUE(um.LockOperation("7402022-001-../../escape.ope", 1));
  EXPECT_FALSE(platform::PathExists(dir.path() + "/USERS/escape.ope"));
  std::vector<std::string> names;
  for (const std::string& name : platform::ListFolder(LockFolder(dir.path()))) {
    // Spare files are left out of the count, which then has to be exact: an additional file or
    // folder would mean the name had been split into a path.
    if (name.rfind(".spare-", 0) != 0) names.push_back(name);
  }
  EXPECT_EQ(names.size(), 2u) << "the lock and the sessions folder, besides the spare that holds the lock";
}

TEST_F(UserManagementTest, ReleaseLockFilesRemovesOnlyWhatNobodyHolds) {
  const std::string folder = LockFolder(dir.path());
  // Written as plain files without a lock, like those a dead process leaves behind. Only the first
  // belongs to the program being released.
  testing::WriteFile(folder + "/7402022-001-OLD.ope", "user=1\n");
  testing::WriteFile(folder + "/9999999-001-OLD.ope", "user=1\n");
  ASSERT_TRUE(um.LockOperation("7402022-001-HELD.ope", 1));
  ASSERT_TRUE(um.ReleaseLockFiles("7402022"));
  EXPECT_FALSE(platform::PathExists(folder + "/7402022-001-OLD.ope"));
  EXPECT_TRUE(platform::PathExists(folder + "/9999999-001-OLD.ope")) << "another program's files stay";
  EXPECT_TRUE(um.LockFileExists("7402022-001-HELD.ope"));
}

}  // namespace
}  // namespace xfr::usermgmt
