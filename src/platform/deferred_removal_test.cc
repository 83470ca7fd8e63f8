/*
 * Replaces files through CommitStagedFileDeferringOld and checks what is left in the folder. The
 * target is read right after the commit, since the rename runs on the caller's thread. The second
 * name is checked after Drain, or after the DeferredRemoval is gone, because the unlink runs on
 * another thread.
 */
#include "platform/deferred_removal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/ini_document.h"
#include "support/temp_dir.h"

namespace xfr::platform {
namespace {

// Must build the name exactly as CommitStagedFileDeferringOld does, or the checks that it is gone
// would pass on a name never used.
std::string Replaced(const std::string& path) {
  return path + ".old" + std::to_string(::getpid());
}

TEST(DeferredRemoval, TheReplacedFileGoesOnceItsRemovalIsDone) {
  testing::TempDir dir;
  const std::string path = dir / "COLORDATA0001.XML";
  testing::WriteFile(path, "old");
  DeferredRemoval removal;
  // Both rounds use the same second name, as the process id does not change, so the second may
  // find the first's copy still waiting for removal.
  for (const char* content : {"new", "newer"}) {
    std::string staged;
    ASSERT_TRUE(StageFile(path, content, false, &staged).ok());
    ASSERT_TRUE(CommitStagedFileDeferringOld(staged, path, removal).ok());
    EXPECT_EQ(testing::ReadFile(path), content);
    EXPECT_FALSE(PathExists(staged));
  }
  removal.Drain();
  EXPECT_FALSE(PathExists(Replaced(path)));
  EXPECT_EQ(testing::ReadFile(path), "newer");
}

TEST(DeferredRemoval, EdgeCasesLeaveTheTargetRightAndNothingBehind) {
  struct Case {
    const char* name;
    bool target_exists;
    bool leftover;        // a replaced copy of an earlier run already there
    bool staged_missing;  // the rename fails
  };
  const Case cases[] = {
      {"first write of the file", false, false, false},
      {"a killed run's replaced copy in the way", true, true, false},
      {"the rename fails", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir / "COLORDATA0002.XML";
    if (c.target_exists) testing::WriteFile(path, "old");
    if (c.leftover) testing::WriteFile(Replaced(path), "older");
    // When the rename is to fail, nothing is created under this name; otherwise StageFile puts the
    // name it used here.
    std::string staged = dir / "COLORDATA0002.XML.tmp1";
    if (!c.staged_missing) {
      ASSERT_TRUE(StageFile(path, "new", false, &staged).ok());
    }
    {
      DeferredRemoval removal;
      Status status = CommitStagedFileDeferringOld(staged, path, removal);
      EXPECT_EQ(status.ok(), !c.staged_missing) << status.message();
    }  // queued removals are done before the object is gone
    // A failed rename leaves the old content, because the hard link only added a second name to
    // it.
    EXPECT_EQ(testing::ReadFile(path), c.staged_missing ? "old" : "new");
    EXPECT_FALSE(PathExists(Replaced(path)));
    EXPECT_FALSE(PathExists(staged));
  }
}

TEST(DeferredRemoval, ManyFilesQueuedAreAllRemovedAndAMissingOneIsNoError) {
  testing::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i)));
    testing::WriteFile(paths.back(), "x");
  }
  DeferredRemoval removal;
  // The failed unlink is ignored by the thread, which goes on with the rest of the queue.
  removal.Remove(dir / "never-there");
  for (const std::string& path : paths) removal.Remove(path);
  removal.Drain();
  for (const std::string& path : paths) EXPECT_FALSE(PathExists(path)) << path;
}

}  // namespace
}  // namespace xfr::platform
