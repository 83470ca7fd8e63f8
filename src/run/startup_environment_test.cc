#include "run/startup_environment.h"

#include <gtest/gtest.h>

#include "run/transfer.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

TEST(ApplyStartupEnvironment, SharedDriveFieldTakesTheEntrysArchiveDrive) {
  const struct {
    std::string archive_drive;
    std::string field;
  } cases[] = {{"E:", "E:"}, {"F", "F "}, {"G:\\", "G:"}};
  for (const auto& c : cases) {
    testing::TestEnvironment t;
    Transfer transfer(*t.env);
    transfer.user.SetDrive("D:");
    transfer.user_management.program.ArchiveDrive = c.archive_drive;
    ApplyStartupEnvironment(transfer);
    EXPECT_EQ(transfer.user.Drive, c.field) << c.archive_drive;
  }
}

}  // namespace
}  // namespace xfr
