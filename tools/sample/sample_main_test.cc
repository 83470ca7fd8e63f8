// The xfrcont-sample program as a user runs it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run/input_files.h"
#include "sample/table_layout.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"

namespace {

// Runs the program with the arguments; its standard output and error, and its exit status.
std::string Capture(const std::string& arguments, int* status) {
  // Standard error is joined to standard output, so that the tests find error messages and the
  // summary in one string.
  std::string command = std::string(XFRCONT_SAMPLE_BIN) + " " + arguments + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // pclose waits for the program and returns a wait status, not the exit code. A program ended by
  // a signal gives -1, which matches none of the statuses the tests expect.
  int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

// Runs the program twice with one seed into two folders and compares the summaries and the files
// byte by byte. The first folder then moves to the emulated drive E, where CheckInputFile examines
// each file of kInputFiles against the record length of its layout.
TEST(SampleProgram, ThousandTaxpayersTwiceGiveTheSameBytesThatPassTheInputCheck) {
  xfr::testing::TestEnvironment t;  // drive E is the input drive
  xfr::testing::TempDir& dir = t.dir;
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
  // Keeps the comparison above from passing on an empty or nearly empty folder, where the loop
  // would have little to compare.
  EXPECT_GT(files, 15);
  // The rename needs its parent folder to exist. It comes after the comparison because dir / "one"
  // is gone from then on.
  std::filesystem::create_directories(t.Drive('E'));
  std::filesystem::rename(dir / "one", t.Drive('E') + "/ONE");
  for (const xfr::InputFile& file : xfr::kInputFiles) {
    xfr::sample::TableLayout layout;
    ASSERT_TRUE(xfr::sample::LoadTableLayout(xfr::testing::SourceDir() + "/data/definitions/TCO", file.table, &layout).ok());
    // The check passes an absent file silently: make sure it sees this one.
    ASSERT_TRUE(std::filesystem::exists(t.env->HostPathOrEmpty(std::string("E:\\ONE\\") + file.name))) << file.name;
    int state = xfr::kInputOk;
    // record_length counts the characters of a record without its line end; the 2 adds the line
    // end.
    xfr::CheckInputFile(*t.env, "E", "\\ONE\\", file.name, layout.record_length + 2, &state);
    EXPECT_EQ(state, xfr::kInputOk) << file.name;
  }
}

// Covers the two ways to fail: a malformed number stops at argument parsing with status 2 and the
// usage text, while a missing definitions folder passes parsing and fails in WriteSample with
// status 1, naming the layout file it looked for.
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
  // The layout failure must come before the output file is created, so that no partial export is
  // left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "y/740-ANA"));
}

}  // namespace
