/*
 * Checks where the driver registration is looked for and when it takes over the ODBCSYSINI
 * variable. The tests change the environment of the whole process, so a fixture clears the
 * variable before each one and restores it afterwards. The registration is written to a temporary
 * folder, and no driver is loaded.
 */
#include "archive/db_connection/odbc_drivers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace xfr {
namespace {

TEST(OdbcDrivers, TheRegistrationLiesBesideTheHostSettings) {
  EXPECT_EQ(OdbcRegistrationFolder("/srv/xfrcont/host.ini"), "/srv/xfrcont/odbc");
  EXPECT_EQ(OdbcRegistrationFolder("/host.ini"), "/odbc");
  EXPECT_EQ(OdbcRegistrationFolder("host.ini"), "./odbc");
}

// ODBCSYSINI is the process's own; the test puts back what it found.
class OdbcSysIni : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied at once, because the pointer from getenv may no longer be valid after
    // the variable is changed.
    if (const char* value = std::getenv("ODBCSYSINI")) saved_ = value;
    // Kept apart from saved_ because a variable set to an empty text is not the same as an unset
    // one, and TearDown has to restore the right state.
    had_ = std::getenv("ODBCSYSINI") != nullptr;
    unsetenv("ODBCSYSINI");
  }
  void TearDown() override {
    if (had_) {
      setenv("ODBCSYSINI", saved_.c_str(), 1);
    } else {
      unsetenv("ODBCSYSINI");
    }
  }
  static std::string Current() {
    const char* value = std::getenv("ODBCSYSINI");
    return value ? value : "";
  }
  testing::TempDir dir_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(OdbcSysIni, AnInstallationWithARegistrationIsUsed) {
  const std::string host = dir_ / "host.ini";
  // The host settings file itself does not exist: only its folder matters, and the answer depends
  // on odbc/odbcinst.ini beside it.
  EXPECT_FALSE(UseInstallationOdbcDrivers(host)) << "no registration yet";
  EXPECT_EQ(Current(), "");

  ASSERT_TRUE(platform::MakeFolders(dir_ / "odbc").ok());
  ASSERT_TRUE(WriteOdbcDriverRegistry(dir_ / "odbc").ok());
  EXPECT_TRUE(UseInstallationOdbcDrivers(host));
  EXPECT_EQ(Current(), dir_ / "odbc");
}

TEST_F(OdbcSysIni, WithoutARegistrationTheEnvironmentStays) {
  // A value set from outside survives as long as the installation has no registration, and is
  // replaced as soon as one exists.
  setenv("ODBCSYSINI", "/etc/elsewhere", 1);
  EXPECT_FALSE(UseInstallationOdbcDrivers(dir_ / "host.ini"));
  EXPECT_EQ(Current(), "/etc/elsewhere");
  ASSERT_TRUE(platform::MakeFolders(dir_ / "odbc").ok());
  ASSERT_TRUE(WriteOdbcDriverRegistry(dir_ / "odbc").ok());
  EXPECT_TRUE(UseInstallationOdbcDrivers(dir_ / "host.ini")) << "the installation names its drivers itself";
  EXPECT_EQ(Current(), dir_ / "odbc");
}

}  // namespace
}  // namespace xfr
