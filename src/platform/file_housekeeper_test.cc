#include "platform/file_housekeeper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/ini_document.h"
#include "support/temp_dir.h"

namespace xfr::platform {
namespace {

// The second name of the first file that a new housekeeper keeps.
std::string FirstReplaced(const std::string& path) {
  return path + ".old" + std::to_string(::getpid()) + "000000000";
}

// The files of the folder kept under a second name.
std::vector<std::string> ReplacedCopies(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.find(".old") != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST(FileHousekeeper, TheReplacedFileGoesOnceItsRemovalIsDone) {
  testing::TempDir dir;
  const std::string path = dir / "COLORDATA0001.XML";
  testing::WriteFile(path, "old");
  FileHousekeeper removal;
  for (const char* content : {"new", "newer"}) {
    std::string staged;
    ASSERT_TRUE(StageFile(path, content, false, &staged).ok());
    ASSERT_TRUE(CommitStagedFileDeferringOld(staged, path, removal).ok());
    EXPECT_EQ(testing::ReadFile(path), content);
    EXPECT_FALSE(PathExists(staged));
  }
  removal.Drain();
  EXPECT_TRUE(ReplacedCopies(dir.path()).empty());
  EXPECT_EQ(testing::ReadFile(path), "newer");
}

TEST(FileHousekeeper, EdgeCasesLeaveTheTargetRightAndNothingBehind) {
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
    if (c.leftover) testing::WriteFile(FirstReplaced(path), "older");
    std::string staged = dir / "COLORDATA0002.XML.tmp1";
    if (!c.staged_missing) {
      ASSERT_TRUE(StageFile(path, "new", false, &staged).ok());
    }
    {
      FileHousekeeper removal;
      Status status = CommitStagedFileDeferringOld(staged, path, removal);
      EXPECT_EQ(status.ok(), !c.staged_missing) << status.message();
    }  // queued removals are done before the object is gone
    EXPECT_EQ(testing::ReadFile(path), c.staged_missing ? "old" : "new");
    EXPECT_TRUE(ReplacedCopies(dir.path()).empty());
    EXPECT_FALSE(PathExists(staged));
  }
}

TEST(FileHousekeeper, ManyFilesQueuedAreAllRemovedAndAMissingOneIsNoError) {
  testing::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i)));
    testing::WriteFile(paths.back(), "x");
  }
  FileHousekeeper removal;
  removal.Remove(dir / "never-there");
  for (const std::string& path : paths) removal.Remove(path);
  removal.Drain();
  for (const std::string& path : paths) EXPECT_FALSE(PathExists(path)) << path;
}

// The next fresh file, waiting for the thread to make it (the first ask only starts the making).
std::string NextFreshFile(FileHousekeeper& files, const std::string& folder) {
  for (int tries = 0; tries < 2000; ++tries) {
    std::string fresh = files.TakeFreshFile(folder, "COLORDATA");
    if (!fresh.empty()) return fresh;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::string();
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileHousekeeper, FreshFilesAreEmptyOwnAndGoneWhenNotTaken) {
  testing::TempDir one, two;
  std::string taken_in_one;
  {
    FileHousekeeper files;
    std::set<std::string> seen;
    for (int i = 0; i < 12; ++i) {
      const std::string fresh = NextFreshFile(files, one.path());
      ASSERT_FALSE(fresh.empty());
      EXPECT_TRUE(seen.insert(fresh).second) << "given twice: " << fresh;
      EXPECT_EQ(fresh.rfind(one.path() + "/COLORDATA.tmp", 0), 0u) << fresh;
      EXPECT_EQ(testing::ReadFile(fresh), "");
      // Known to the cleanup of a killed run's staged files, once old enough.
      EXPECT_EQ(fresh.find_first_not_of("0123456789", (one.path() + "/COLORDATA.tmp").size()), std::string::npos);
      std::string staged;
      ASSERT_TRUE(StageFileInFreshFile(fresh, "marks " + std::to_string(i), &staged).ok());
      EXPECT_EQ(staged, fresh);
      EXPECT_EQ(testing::ReadFile(staged), "marks " + std::to_string(i));
      taken_in_one = fresh;
    }
    // Asking for another folder gives up the first folder's untaken files.
    ASSERT_FALSE(NextFreshFile(files, two.path()).empty());
    files.Drain();
    std::vector<std::string> left = Names(one.path());
    EXPECT_EQ(left.size(), seen.size()) << "only the files taken and written stay";
  }
  EXPECT_EQ(Names(two.path()).size(), 1u) << "the one taken; the untaken ones went with the object";
  EXPECT_TRUE(PathExists(taken_in_one));
}

TEST(FileHousekeeper, AFreshFileThatIsGoneFailsItsStagingCleanly) {
  testing::TempDir dir;
  std::string staged = "something";
  Status status = StageFileInFreshFile(dir / "absent/COLORDATA.tmp1", "x", &staged);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("absent/COLORDATA.tmp1"), std::string::npos) << status.message();
  EXPECT_TRUE(staged.empty());
}

}  // namespace
}  // namespace xfr::platform
