/*
 * Exercises lock files through their whole life: taking, refusing, releasing, left-over files and
 * the pool of spares. Every acquire without a spare opens the file anew, and the locks belong to
 * the open file description, so two lock objects in one process conflict just as two processes do.
 * Only the test of a killed holder therefore needs a fork. The spare tests compare inodes to tell
 * a hard link from a new file.
 */
#include "platform/lock_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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
  // An empty error tells "somebody holds it" from a failure to create or lock the file.
  EXPECT_EQ(error, "");
  EXPECT_FALSE(RemoveStaleLock(path)) << "a held lock is never removed";
  EXPECT_EQ(LockHolder(path).value_or(""), "user=3\nname=ROSSI\n");

  first.Release();
  EXPECT_FALSE(PathExists(path));
  EXPECT_FALSE(LockHolder(path).has_value());
  ASSERT_TRUE(second.TryAcquire(path, "user=4\n", &error));
  EXPECT_EQ(LockHolder(path).value_or(""), "user=4\n");
}

// LockHolder probes the lock before it reads, so the record in a file nobody locks is never
// reported.
TEST(HeldLockFile, LeftOverFileIsNotALockAndIsRemovedAsStale) {
  testing::TempDir dir;
  const std::string path = dir / "b.lck";
  testing::WriteFile(path, "user=9\n");
  EXPECT_FALSE(LockHolder(path).has_value());
  EXPECT_TRUE(RemoveStaleLock(path));
  EXPECT_FALSE(PathExists(path));
  EXPECT_TRUE(RemoveStaleLock(path)) << "absent counts as removed";
}

// The new record is 7 bytes, shorter than the old one. Without the truncation before the write,
// the rest of the old holder's text would follow it.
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
  // O_CREAT makes the file but not its folder, so the open itself fails.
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
    // Opened after the fork, so the parent does not share this open file description and the lock
    // ends with the child.
    HeldLockFile held;
    std::string error;
    char c = held.TryAcquire(path, "pid=child\n", &error) ? '1' : '0';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has tried the lock, so the checks below cannot run too early.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  EXPECT_EQ(LockHolder(path).value_or(""), "pid=child\n");
  HeldLockFile mine;
  std::string error;
  EXPECT_FALSE(mine.TryAcquire(path, "pid=parent\n", &error));

  // SIGKILL runs no destructor: the file stays and only the kernel frees the lock. Waiting for the
  // child makes sure its descriptors are closed before the lock is probed.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(LockHolder(path).has_value()) << "the killed holder's file is left but not held";
  EXPECT_TRUE(mine.TryAcquire(path, "pid=parent\n", &error)) << error;
  EXPECT_EQ(LockHolder(path).value_or(""), "pid=parent\n");
}

// Two names with one inode number in the same folder are one file; 0 means the path could not be
// read.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> SpareNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : ListFolder(folder)) {
    if (name.rfind(".spare-", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST(LockFileSpares, ALockIsASpareLinkedUnderItsNameAndReusedAfterItsRelease) {
  testing::TempDir dir;
  LockFileSpares spares;
  spares.Open(dir.path(), "ws1-42");
  std::string error;
  HeldLockFile lock;
  ASSERT_TRUE(lock.TryAcquire(dir / "a.ope", "user=3\nname=A LONG HOLDER NAME\n", &error, &spares)) << error;
  EXPECT_EQ(LockHolder(dir / "a.ope").value_or(""), "user=3\nname=A LONG HOLDER NAME\n");
  ASSERT_EQ(SpareNames(dir.path()).size(), 1u);
  const std::string spare = dir / SpareNames(dir.path())[0];
  // The same inode shows that the lock name is a hard link to the spare.
  EXPECT_EQ(InodeOf(spare), InodeOf(dir / "a.ope"));

  HeldLockFile other;
  EXPECT_FALSE(other.TryAcquire(dir / "a.ope", "user=4\n", &error));
  EXPECT_EQ(error, "");

  // Release removes only the lock name. The spare goes back to the pool with its descriptor open
  // and still locked, which is why the stale removal below fails on it.
  lock.Release();
  EXPECT_FALSE(PathExists(dir / "a.ope"));
  EXPECT_FALSE(LockHolder(dir / "a.ope").has_value()) << "the name is free although its file stays locked";
  EXPECT_FALSE(RemoveStaleLock(spare)) << "a spare is held by its process";
  ASSERT_TRUE(other.TryAcquire(dir / "a.ope", "user=4\n", &error)) << "the released name is free to anybody";
  other.Release();

  // The pool hands out the same spare again. Its 31-byte record is overwritten with 7 bytes and
  // cut to that length while no lock name points to it.
  ASSERT_TRUE(lock.TryAcquire(dir / "b.ope", "user=5\n", &error, &spares)) << error;
  EXPECT_EQ(InodeOf(dir / "b.ope"), InodeOf(spare)) << "no new file for the next lock";
  EXPECT_EQ(LockHolder(dir / "b.ope").value_or(""), "user=5\n") << "the shorter record leaves no tail";
  HeldLockFile second;
  // The only spare is in use by "b.ope", so the pool has to make a second one.
  ASSERT_TRUE(second.TryAcquire(dir / "c.ope", "user=6\n", &error, &spares)) << error;
  EXPECT_NE(InodeOf(dir / "c.ope"), InodeOf(dir / "b.ope")) << "two held locks are two files";
}

TEST(LockFileSpares, ANameAlreadyThereIsTakenOrRefusedAsWithoutSpares) {
  testing::TempDir dir;
  LockFileSpares spares;
  spares.Open(dir.path(), "ws1-42");
  testing::WriteFile(dir / "left.ope", "user=12\nname=LEFT OVER\n");
  std::string error;
  HeldLockFile lock;
  // The link fails because the name exists, so the spare returns to the pool and the file is
  // opened and locked the ordinary way. Nobody holds it, so it is taken and its record replaced.
  ASSERT_TRUE(lock.TryAcquire(dir / "left.ope", "user=1\n", &error, &spares)) << error;
  EXPECT_EQ(LockHolder(dir / "left.ope").value_or(""), "user=1\n");

  HeldLockFile plain;
  ASSERT_TRUE(plain.TryAcquire(dir / "held.ope", "user=2\n", &error));
  HeldLockFile refused;
  // The same fallback meets a held file here and is refused without an error.
  EXPECT_FALSE(refused.TryAcquire(dir / "held.ope", "user=3\n", &error, &spares));
  EXPECT_EQ(error, "");
  EXPECT_EQ(LockHolder(dir / "held.ope").value_or(""), "user=2\n");
}

TEST(LockFileSpares, SparesOfEndedProcessesGoWhenAPoolStartsAndAPoolRemovesItsOwn) {
  testing::TempDir dir;
  testing::WriteFile(dir / ".spare-ws9-7-1", "");
  testing::WriteFile(dir / "x.ope", "user=1\n");
  {
    LockFileSpares spares;
    spares.Open(dir.path(), "ws1-42");
    EXPECT_TRUE(SpareNames(dir.path()).empty()) << "nobody held the old spare";
    EXPECT_TRUE(PathExists(dir / "x.ope")) << "lock files are not the pool's business";
    // Declared after the pool, because it keeps a pointer to it: at the end of the block the lock
    // is released first and gives its spare back, then the pool deletes it.
    HeldLockFile lock;
    std::string error;
    ASSERT_TRUE(lock.TryAcquire(dir / "a.ope", "user=3\n", &error, &spares)) << error;
    LockFileSpares later;
    // Opening a pool tries to remove every spare in the folder. The one in use is locked through
    // another description, so it survives.
    later.Open(dir.path(), "ws1-43");
    EXPECT_EQ(SpareNames(dir.path()).size(), 1u) << "a live spare stays";
  }
  EXPECT_TRUE(SpareNames(dir.path()).empty());
  EXPECT_FALSE(PathExists(dir / "a.ope"));
}

}  // namespace
}  // namespace xfr::platform
