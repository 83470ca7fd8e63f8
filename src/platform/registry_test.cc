/*
 * Exercises the registry store on an INI file in a temporary folder: reads of present and absent
 * entries, then a write followed by reads through the same object.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace xfr::platform {
namespace {

TEST(Registry, TextAndNumbersAndMissing) {
  testing::TempDir dir;
  testing::WriteFile(dir / "reg.ini",
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\AutoSetupInfo_Unif\\InstalledProcInfo\\RootPath]\nD:=STUDIO\n");
  RegistryStore reg(dir / "reg.ini");
  const std::string key = "SOFTWARE\\AutoSetupInfo_Unif\\InstalledProcInfo\\RootPath";
  EXPECT_EQ(std::get<std::string>(reg.Read("HKEY_LOCAL_MACHINE", key, "D:")), "STUDIO");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(reg.Read("HKEY_LOCAL_MACHINE", key, "E:")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(reg.Read("HKEY_LOCAL_MACHINE", "SOFTWARE\\None", "D:")));
  // The file has no HKEY_CURRENT_USER section yet, so this write has to add one and leave the
  // HKEY_LOCAL_MACHINE section as it was.
  ASSERT_TRUE(reg.Write("HKEY_CURRENT_USER", "SOFTWARE\\X", "Count", uint32_t{42}));
  EXPECT_EQ(std::get<uint32_t>(reg.Read("HKEY_CURRENT_USER", "SOFTWARE\\X", "Count")), 42u);
  EXPECT_EQ(std::get<std::string>(reg.Read("HKEY_LOCAL_MACHINE", key, "D:")), "STUDIO");  // kept
  // The folder "absent" is not created, so there is no file to open; the read still has to give
  // monostate.
  RegistryStore none(dir / "absent/reg.ini");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(none.Read("HKEY_LOCAL_MACHINE", key, "D:")));
}

}  // namespace
}  // namespace xfr::platform
