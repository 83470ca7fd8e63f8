/*
 * Checks the two services of FileHousekeeper: removing replaced files on its thread, and keeping
 * unnamed files ready for staging. The removal tests commit staged files and look at the folder
 * after Drain or after the object is gone. The fresh-file tests poll until the thread has made a
 * file, name it with NextFreshName and StageFileInFreshFile, and compare the folder's listing, in
 * which a file without a name does not appear.
 */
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
  // The nine zeros are sequence number 0, padded as ProcessNumber pads it. The count belongs to
  // the object, so this holds for the first replacement of a new housekeeper only.
  return path + ".old" + std::to_string(::getpid()) + "000000000";
}

// The files of the folder kept under a second name.
std::vector<std::string> ReplacedCopies(const std::string& folder) {
  // Searches for the ".old" mark and not for one exact name, because the sequence number differs
  // from one replacement to the next.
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
  // The two replaced files get the numbers 0 and 1, so the second link does not collide with the
  // first even while that one still waits for removal.
  for (const char* content : {"new", "newer"}) {
    std::string staged;
    ASSERT_TRUE(StageFile(path, content, false, &staged).ok());
    ASSERT_TRUE(CommitStagedFileDeferringOld(staged, path, removal).ok());
    EXPECT_EQ(testing::ReadFile(path), content);
    EXPECT_FALSE(PathExists(staged));
  }
  // Two queued removals are below the four at which Remove wakes the thread, so they may still be
  // waiting here. Drain wakes it itself and then waits.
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
    // Takes the very name the new housekeeper will choose, so that the first link fails with
    // EEXIST and the commit has to unlink this copy and link again.
    if (c.leftover) testing::WriteFile(FirstReplaced(path), "older");
    std::string staged = dir / "COLORDATA0002.XML.tmp1";
    if (!c.staged_missing) {
      ASSERT_TRUE(StageFile(path, "new", false, &staged).ok());
    }
    {
      // A new object for each case starts its numbering at 0 again, which FirstReplaced depends
      // on. Its destructor lets the thread empty the queue before joining it.
      FileHousekeeper removal;
      Status status = CommitStagedFileDeferringOld(staged, path, removal);
      EXPECT_EQ(status.ok(), !c.staged_missing) << status.message();
    }  // queued removals are done before the object is gone
    // After a failed rename the target still holds its old content: removing the second name takes
    // away one link, not the file.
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
int NextFreshFile(FileHousekeeper& files, const std::string& folder) {
  // Waits about ten seconds at the least (2000 tries of 5 ms) before giving up. A folder that
  // refuses unnamed files also ends in -1, as the housekeeper does not try it again.
  for (int tries = 0; tries < 2000; ++tries) {
    const int fresh = files.TakeFreshFile(folder);
    if (fresh >= 0) return fresh;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted to be comparable with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The workers of a run each have a housekeeper and stage their mark files in one folder at once.
TEST(FileHousekeeper, HousekeepersOfOneProcessStageFreshFilesInOneFolderUnderNamesOfTheirOwn) {
  testing::TempDir dir;
  FileHousekeeper first, second;
  // Collects the names from both housekeepers; a failed insert shows that one was given out twice.
  std::set<std::string> staged;
  for (int i = 0; i < 3; ++i) {
    // Taking turns makes both objects ask for names at the same stage. With a count of its own in
    // each object, both would begin with the same number; the count shared by the process keeps
    // them apart.
    for (FileHousekeeper* files : {&first, &second}) {
      const int fresh = NextFreshFile(*files, dir.path());
      ASSERT_GE(fresh, 0);
      const std::string name = files->NextFreshName(dir.path(), "COLORDATA");
      const std::string content = name + " " + std::to_string(i);
      const Status status = StageFileInFreshFile(fresh, name, content);
      EXPECT_TRUE(status.ok()) << status.message();
      EXPECT_TRUE(staged.insert(name).second) << "named twice: " << name;
      EXPECT_EQ(testing::ReadFile(name), content);
    }
  }
  // Three rounds of two housekeepers give six files, and the unnamed ones still held ready do not
  // show.
  EXPECT_EQ(Names(dir.path()).size(), 6u);
}

TEST(FileHousekeeper, FreshFilesHaveNoNameUntilWrittenAndLeaveNothingWhenNotTaken) {
  testing::TempDir one, two;
  std::set<std::string> staged;
  {
    FileHousekeeper files;
    // Twelve is more than the eight files kept ready, so the thread has to make further ones while
    // the test takes them.
    for (int i = 0; i < 12; ++i) {
      const int fresh = NextFreshFile(files, one.path());
      ASSERT_GE(fresh, 0);
      const std::string name = files.NextFreshName(one.path(), "COLORDATA");
      EXPECT_EQ(name.rfind(one.path() + "/COLORDATA.tmp", 0), 0u) << name;
      // Known to the cleanup of a killed run's staged files, once old enough.
      EXPECT_EQ(name.find_first_not_of("0123456789", (one.path() + "/COLORDATA.tmp").size()), std::string::npos);
      EXPECT_TRUE(staged.insert(name).second) << "named twice: " << name;
      // The set already holds the name just chosen, but the folder does not until the file is
      // staged, hence one less.
      EXPECT_EQ(Names(one.path()).size(), staged.size() - 1) << "unnamed until staged";
      ASSERT_TRUE(StageFileInFreshFile(fresh, name, "marks " + std::to_string(i)).ok());
      EXPECT_EQ(testing::ReadFile(name), "marks " + std::to_string(i));
    }
    // Asking for another folder gives up the first folder's untaken files, and they leave nothing.
    ASSERT_GE(NextFreshFile(files, two.path()), 0);
    // The change of folder closes the descriptors still waiting for the first one. Having no name,
    // those files vanish with their last descriptor.
    EXPECT_EQ(Names(one.path()).size(), staged.size()) << "only the files staged";
  }
  EXPECT_TRUE(Names(two.path()).empty()) << "a file taken but never staged has no name";
  // Staged files outlast the housekeeper, whose destructor closes just the descriptors nobody
  // took.
  for (const std::string& name : staged) EXPECT_TRUE(PathExists(name)) << name;
}

TEST(FileHousekeeper, AFreshFileThatCannotTakeItsNameFailsCleanly) {
  testing::TempDir dir;
  testing::WriteFile(dir / "COLORDATA.tmp1", "a staged file of a killed run");
  FileHousekeeper files;
  // Two ways for naming to fail: the folder in the path does not exist, or the name is already
  // taken.
  for (const std::string& name : {dir / "absent/COLORDATA.tmp1", dir / "COLORDATA.tmp1"}) {
    SCOPED_TRACE(name);
    // Each failed attempt uses up its descriptor, so the next name is tried with another fresh
    // file.
    const int fresh = NextFreshFile(files, dir.path());
    ASSERT_GE(fresh, 0);
    Status status = StageFileInFreshFile(fresh, name, "x");
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find(name), std::string::npos) << status.message();
  }
  // The name already taken must keep its content: staging a fresh file fails there and does not
  // overwrite.
  EXPECT_EQ(testing::ReadFile(dir / "COLORDATA.tmp1"), "a staged file of a killed run");
  // Neither failure may leave a further entry in the folder.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"COLORDATA.tmp1"});
}

}  // namespace
}  // namespace xfr::platform
