// The xfrcont-sample program as a user runs it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

// Runs the program with the arguments; its standard output and error, and its exit status.
std::string Capture(const std::string& arguments, int* status) {
  std::string command = std::string(XFRCONT_SAMPLE_BIN) + " " + arguments + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

TEST(SampleProgram, ThousandTaxpayersTwiceGiveTheSameBytes) {
  xfr::testing::TempDir dir;
  int status = 0;
  std::string first = Capture("--taxpayers 1000 --seed 1 --out " + (dir / "one"), &status);
  ASSERT_EQ(status, 0) << first;
  EXPECT_NE(first.find("740-ANA"), std::string::npos) << first;
  std::string second = Capture("--taxpayers 1000 --seed 1 --out " + (dir / "two"), &status);
  ASSERT_EQ(status, 0) << second;
  EXPECT_EQ(first, second);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "one")) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(xfr::testing::ReadFile(entry.path().string()), xfr::testing::ReadFile(dir / ("two/" + name))) << name;
    ++files;
  }
  EXPECT_GT(files, 15);
}

TEST(SampleProgram, BadArgumentsAndMissingLayoutsAreReported) {
  xfr::testing::TempDir dir;
  int status = 0;
  std::string out = Capture("--taxpayers ten --seed 1 --out " + (dir / "x"), &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("--taxpayers ten: a number from 1 to 1000000 is expected"), std::string::npos) << out;
  EXPECT_NE(out.find("usage:"), std::string::npos);
  std::string text = Capture("--taxpayers 3 --seed 1 --out " + (dir / "y") + " --definitions " + (dir / "none"), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(text.find(dir / "none/801.tsv"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(dir / "y/740-ANA"));
}

}  // namespace
