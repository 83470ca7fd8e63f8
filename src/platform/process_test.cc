/*
 * Exercises the file lock within one process and across a fork, then the tick counter and the
 * process id. The lock tests set one holder against a second object on the same path in a fresh
 * temporary folder, and look at refusal, release and the text in the lock file in turn.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace xfr::platform {
namespace {

TEST(ExclusiveFileLock, HeldAgainstOthersAndFreedWhenTheHolderDies) {
  testing::TempDir dir;
  const std::string path = dir / "x.lock";
  ExclusiveFileLock first;
  ASSERT_TRUE(first.TryAcquire(path));
  ExclusiveFileLock second;
  EXPECT_FALSE(second.TryAcquire(path));

  first.Release();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child reports over the pipe once it has tried the lock, so the parent tests a lock known
  // to be held. pause() keeps the child alive until SIGKILL, which lets no destructor run.
  pid_t child = fork();
  if (child == 0) {
    ExclusiveFileLock held;
    bool ok = held.TryAcquire(path);
    char c = ok ? '1' : '0';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  EXPECT_FALSE(second.TryAcquire(path));
  kill(child, SIGKILL);
  // waitpid returns only after the child has ended, so the next attempt cannot race with its
  // death.
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(second.TryAcquire(path));
}

TEST(ExclusiveFileLock, TheHolderSaysWhoItIs) {
  testing::TempDir dir;
  const std::string path = dir / "x.lock";
  // The old text is longer than the new record, so an overwrite that did not truncate would leave
  // a tail and fail the comparison.
  testing::WriteFile(path, "a longer record of a holder that is gone");
  ExclusiveFileLock first;
  ASSERT_TRUE(first.TryAcquire(path, "processo 7"));
  EXPECT_EQ(LockFileText(path), "processo 7") << "the record of the holder alone";
  ExclusiveFileLock second;
  EXPECT_FALSE(second.TryAcquire(path, "processo 8"));
  EXPECT_EQ(second.error(), "") << "held, not broken";
  EXPECT_EQ(LockFileText(path), "processo 7");
  EXPECT_FALSE(second.TryAcquire(dir / "missing/x.lock"));
  EXPECT_NE(second.error().find("missing/x.lock"), std::string::npos) << second.error();
}

TEST(Process, TickCountIsMonotonic) {
  uint32_t a = TickCount();
  usleep(2000);
  EXPECT_GE(TickCount() - a, 1u);
  EXPECT_EQ(ProcessId(), static_cast<int32_t>(getpid()));
}

}  // namespace
}  // namespace xfr::platform
