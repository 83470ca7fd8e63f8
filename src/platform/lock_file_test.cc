#include "platform/lock_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace xfr::platform {
namespace {

TEST(HeldLockFile, RecordsTheHolderAndIsExclusiveWithinTheProcess) {
  testing::TempDir dir;
  const std::string path = dir / "a.ope";
  std::string error;
  HeldLockFile first;
  ASSERT_TRUE(first.TryAcquire(path, "user=3\nname=ROSSI\n", &error)) << error;
  EXPECT_EQ(LockHolder(path).value_or(""), "user=3\nname=ROSSI\n");

  HeldLockFile second;
  EXPECT_FALSE(second.TryAcquire(path, "user=4\n", &error));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(RemoveStaleLock(path)) << "a held lock is never removed";
  EXPECT_EQ(LockHolder(path).value_or(""), "user=3\nname=ROSSI\n");

  first.Release();
  EXPECT_FALSE(PathExists(path));
  EXPECT_FALSE(LockHolder(path).has_value());
  ASSERT_TRUE(second.TryAcquire(path, "user=4\n", &error));
  EXPECT_EQ(LockHolder(path).value_or(""), "user=4\n");
}

TEST(HeldLockFile, LeftOverFileIsNotALockAndIsRemovedAsStale) {
  testing::TempDir dir;
  const std::string path = dir / "b.lck";
  testing::WriteFile(path, "user=9\n");
  EXPECT_FALSE(LockHolder(path).has_value());
  EXPECT_TRUE(RemoveStaleLock(path));
  EXPECT_FALSE(PathExists(path));
  EXPECT_TRUE(RemoveStaleLock(path)) << "absent counts as removed";
}

TEST(HeldLockFile, TakingALeftOverFileReplacesItsLongerRecordWhole) {
  testing::TempDir dir;
  const std::string path = dir / "d.ope";
  testing::WriteFile(path, "user=12\nname=A LONG LEFT-OVER HOLDER\n");
  HeldLockFile lock;
  std::string error;
  ASSERT_TRUE(lock.TryAcquire(path, "user=1\n", &error)) << error;
  EXPECT_EQ(LockHolder(path).value_or(""), "user=1\n");
}

TEST(HeldLockFile, UnwritableFolderIsAnErrorNamingThePath) {
  std::string error;
  HeldLockFile lock;
  EXPECT_FALSE(lock.TryAcquire("/nonexistent-folder/x.lck", "h", &error));
  EXPECT_NE(error.find("/nonexistent-folder/x.lck"), std::string::npos);
}

TEST(HeldLockFile, HeldByAnotherProcessAndFreedAtOnceWhenItIsKilled) {
  testing::TempDir dir;
  const std::string path = dir / "c.ope";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    HeldLockFile held;
    std::string error;
    char c = held.TryAcquire(path, "pid=child\n", &error) ? '1' : '0';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  EXPECT_EQ(LockHolder(path).value_or(""), "pid=child\n");
  HeldLockFile mine;
  std::string error;
  EXPECT_FALSE(mine.TryAcquire(path, "pid=parent\n", &error));

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(LockHolder(path).has_value()) << "the killed holder's file is left but not held";
  EXPECT_TRUE(mine.TryAcquire(path, "pid=parent\n", &error)) << error;
  EXPECT_EQ(LockHolder(path).value_or(""), "pid=parent\n");
}

}  // namespace
}  // namespace xfr::platform
