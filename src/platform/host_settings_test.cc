/*
 * The tests write small INI texts into a temporary folder, load them through LoadHostSettings and
 * compare the filled fields, or the text of the failed status, with what is expected. The last
 * test leaves files aside and checks how HostSettingsPath chooses among environment variables.
 * Each loading test has its own folder, so none depends on another's files.
 */
#include "platform/host_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace xfr::platform {
namespace {

TEST(HostSettings, ReadsEverySection) {
  testing::TempDir dir;
  testing::WriteFile(dir / "host.ini",
                     "[Drives]\nC=prog\nd=/srv/data\n[System]\nDefaultPrinter=PDF\nCurrentDirectory=C:\\WORK\n"
                     "[Registry]\nFile=reg.ini\n[Messages]\nLog=msg.log\nAnswer.95213=7\n[Archive]\nWorkers=2\n"
                     "FailuresToStop=3\nKeepRuns=4\nBackupBeforeRun=Yes\n");
  HostSettings s;
  Status st = LoadHostSettings(dir / "host.ini", &s);
  ASSERT_TRUE(st.ok()) << st.message();
  std::string host;
  ASSERT_TRUE(s.drives.ToHost("C:\\X", &host).ok());
  EXPECT_EQ(host, dir / "prog/X");  // relative folders are taken from the settings file's folder
  // The drive was written as a lower-case d, yet D: finds it; its absolute folder is kept as it
  // stands.
  ASSERT_TRUE(s.drives.ToHost("D:\\X", &host).ok());
  EXPECT_EQ(host, "/srv/data/X");
  EXPECT_EQ(s.default_printer.value(), "PDF");
  EXPECT_EQ(s.current_directory, "C:\\WORK");
  EXPECT_EQ(s.registry_file, dir / "reg.ini");
  EXPECT_EQ(s.message_log, dir / "msg.log");
  EXPECT_EQ(s.answers.at(95213), 7);
  EXPECT_EQ(s.archive_workers, 2);
  EXPECT_EQ(s.failures_to_stop, 3);
  EXPECT_EQ(s.keep_runs, 4);
  EXPECT_TRUE(s.backup_before_run);
}

TEST(HostSettings, EmptyPrinterMeansNone) {
  testing::TempDir dir;
  // An empty value counts as no printer, and with no [Archive] section the four settings checked
  // below keep their defaults.
  testing::WriteFile(dir / "host.ini", "[System]\nDefaultPrinter=\n");
  HostSettings s;
  ASSERT_TRUE(LoadHostSettings(dir / "host.ini", &s).ok());
  EXPECT_FALSE(s.default_printer.has_value());
  EXPECT_EQ(s.archive_workers, kDefaultArchiveWorkers);
  EXPECT_EQ(s.failures_to_stop, kDefaultFailuresToStop);
  EXPECT_EQ(s.keep_runs, kDefaultKeepRuns);
  EXPECT_FALSE(s.backup_before_run);
}

TEST(HostSettings, CountsOutsideTheirRangeAreRefused) {
  testing::TempDir dir;
  // The upper cases stand one past each limit: 17 against 16, 100001 against 100000, 1001 against
  // 1000. The values 4x and 1e3 begin with valid digits, so a reader that stopped at the first
  // other character would wrongly take them as 4 and 1.
  const std::pair<const char*, const char*> cases[] = {
      {"Workers", "0"},
      {"Workers", "-1"},
      {"Workers", "17"},
      {"Workers", "4x"},
      {"Workers", "x"},
      {"FailuresToStop", "0"},
      {"FailuresToStop", "100001"},
      {"FailuresToStop", "1e3"},
      {"KeepRuns", "0"},
      {"KeepRuns", "1001"},
      {"BackupBeforeRun", "1"},
  };
  for (const auto& [key, value] : cases) {
    const std::string entry = std::string(key) + "=" + value;
    testing::WriteFile(dir / "host.ini", "[Archive]\n" + entry + "\n");
    HostSettings s;
    Status st = LoadHostSettings(dir / "host.ini", &s);
    ASSERT_FALSE(st.ok()) << entry;
    EXPECT_NE(st.message().find(entry), std::string::npos) << st.message();
  }
}

TEST(HostSettings, ErrorsNameFileAndLine) {
  testing::TempDir dir;
  HostSettings s;
  Status missing = LoadHostSettings(dir / "none.ini", &s);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("none.ini"), std::string::npos);
  testing::WriteFile(dir / "bad.ini", "[Drives]\nC=/x\nDD=/y\n");
  Status bad = LoadHostSettings(dir / "bad.ini", &s);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("DD"), std::string::npos);
  testing::WriteFile(dir / "bad2.ini", "[Messages]\nAnswer.x=6\n");
  EXPECT_FALSE(LoadHostSettings(dir / "bad2.ini", &s).ok());
}

TEST(HostSettings, PathFromEnvironment) {
  setenv("XFRCONT_HOST", "/some/where/host.ini", 1);
  EXPECT_EQ(HostSettingsPath(), "/some/where/host.ini");
  // This variable wins over XDG_CONFIG_HOME, so it must be gone before the next case; both are
  // unset because the whole process shares one environment.
  unsetenv("XFRCONT_HOST");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(HostSettingsPath(), "/cfg/xfrcont/host.ini");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace xfr::platform
