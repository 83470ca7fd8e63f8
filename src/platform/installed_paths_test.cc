#include "platform/installed_paths.h"

#include <gtest/gtest.h>

#include "platform/files.h"

namespace xfr::platform {
namespace {

// The test runs from the build folder, where nothing is installed beside it: every lookup falls back to
// what the build names, but for the program that really stands beside it (this test itself).
TEST(InstalledPaths, TheBuildFolderFallsBackToTheBuildsOwnFolders) {
  const std::string bin = ExecutableFolder();
  ASSERT_FALSE(bin.empty());
  EXPECT_TRUE(PathExists(bin + "/platform_test")) << bin;
  EXPECT_EQ(InstalledDataFolder(), "");

  struct Case {
    std::string found, expected;
  } cases[] = {
      {InstalledOr("definitions/TCO", "/src/data/definitions/TCO"), "/src/data/definitions/TCO"},
      {InstalledOr("", "/src/data"), "/src/data"},
      {SiblingProgramOr("platform_test", "elsewhere"), bin + "/platform_test"},
      {SiblingProgramOr("no-such-program", "/build/app/xfrcont"), "/build/app/xfrcont"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.found, c.expected);
}

}  // namespace
}  // namespace xfr::platform
