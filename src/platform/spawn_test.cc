/*
 * Checks command-line splitting with a table of lines, and process starting with real /bin/sh
 * children whose effects are read back from files in a temporary folder. A child of SpawnProcess
 * is awaited by polling its pid; a detached program gives no pid, so its output file is polled
 * instead.
 */
#include "platform/spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace xfr::platform {
namespace {

TEST(SplitCommandLine, BlanksSeparateQuotesGroup) {
  struct Case {
    const char* line;
    std::vector<std::string> parts;
  } cases[] = {
      {"CALC.EXE", {"CALC.EXE"}},
      {"  CALC.EXE  a   b ", {"CALC.EXE", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" /a \"two words\"", {"C:\\Program Files\\x.exe", "/a", "two words"}},
      {"x \"\" y", {"x", "", "y"}},
      {"x \"say \"\"hi\"\"\"", {"x", "say \"hi\""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.parts) << c.line;
}

int WaitForChild(int pid) {
  // ChildRunning stores -1 or an exit status from 0 up, so a returned -2 would show that nothing
  // was stored.
  int status = -2;
  while (ChildRunning(pid, &status)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return status;
}

TEST(Spawn, RunsInTheWorkingFolderAndGivesTheExitStatus) {
  testing::TempDir dir;
  int pid = 0;
  ASSERT_TRUE(SpawnProcess({"/bin/sh", {"-c", "pwd > here.txt; exit 3"}, dir.path()}, &pid).ok());
  EXPECT_EQ(WaitForChild(pid), 3);
  EXPECT_EQ(testing::ReadFile(dir / "here.txt"), dir.path() + "\n");

  Status missing = SpawnProcess({"no-such-program-xfr", {}, ""}, &pid);
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("no-such-program-xfr"), std::string::npos);
}

TEST(Spawn, DetachedProgramRunsOnItsOwn) {
  testing::TempDir dir;
  ASSERT_TRUE(SpawnDetached({"/bin/sh", {"-c", "echo opened > done.txt"}, dir.path()}).ok());
  // Waits at most 500 * 10 ms, about 5 seconds. Size 0 keeps the loop going too, because the shell
  // creates the file before echo writes into it.
  for (int i = 0; i < 500 && FileSize(dir / "done.txt") <= 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::ReadFile(dir / "done.txt"), "opened\n");
  EXPECT_FALSE(SpawnDetached({"no-such-program-xfr", {}, ""}).ok());
}

}  // namespace
}  // namespace xfr::platform
