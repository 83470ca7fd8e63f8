/*
 * Exercises the version check and the creation template against a test environment's drive and
 * registry, with plain ints as the components. The creation test runs its steps in order on one
 * environment: it creates with no version file, then writes one and reads back what was recorded,
 * then lets the factory give nothing. The last test changes LOCALAPPDATA for the whole process and
 * unsets it at the end.
 */
#include "environment/component_creation.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "environment/settings_files.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

TEST(ComponentCreation, VersionsCompareByNumericParts) {
  EXPECT_TRUE(SameVersion("1.2.10.0", "1.2.10"));
  EXPECT_TRUE(SameVersion("1.02.3", "1.2.3"));
  EXPECT_FALSE(SameVersion("1.2.10", "1.2.9"));
  // The last parts count as the numbers 10 and 1, so sharing a text prefix does not make them
  // equal.
  EXPECT_FALSE(SameVersion("1.10", "1.1"));
}

TEST(ComponentCreation, RecordsTheInstalledVersionAndCreatesTheComponent) {
  testing::TestEnvironment t;
  ComponentPlace place{"Lib.dll", "Lib.Class", "Stampa", "C:", "\\KORA-STD\\X", "X_Lib"};
  auto make = [] { return std::make_unique<int>(7); };
  EXPECT_NE(CreateComponent<int>(*t.env, place, false, make), nullptr);  // no version file: nothing to check

  testing::WriteFile(t.Drive('C') + "/KORA-STD/X/LASTVER.INI", "[APPLICATION]\r\nVERSION=2.1.0.4\r\nBuild=31\r\n");
  ASSERT_NE(CreateComponent<int>(*t.env, place, false, make), nullptr);
  // The drive is the last part of the key, after the registry name.
  std::string key = "SOFTWARE\\AutoSetupInfo_Unif\\InstalledProcInfo\\X_Lib\\C:";
  EXPECT_EQ(RegistryText(ReadRegistry(*t.env, "HKEY_LOCAL_MACHINE", key, "LastReg_Version")), "2.1.0.4");
  EXPECT_EQ(RegistryText(ReadRegistry(*t.env, "HKEY_LOCAL_MACHINE", key, "LastReg_Build")), "31");

  auto none = [] { return std::unique_ptr<int>(); };
  EXPECT_EQ(CreateComponent<int>(*t.env, place, true, none), nullptr);
  // A search limited to position 0 matches only at the start, so the number and description after
  // the line break are left open.
  EXPECT_EQ(t.env->box().last_text().rfind("Errore in creazione Lib.Class\r\n", 0), 0u) << t.env->box().last_text();
}

TEST(ComponentCreation, OneDatabaseBeforeAnyConnectionFollowsTheMenuFile) {
  testing::TempDir dir;
  unsetenv("LOCALAPPDATA");
  EXPECT_FALSE(DbUnicoBeforeConnection());
  // The folder is now named but holds no menu file yet, so the answer stays false.
  setenv("LOCALAPPDATA", dir.path().c_str(), 1);
  EXPECT_FALSE(DbUnicoBeforeConnection());
  testing::WriteFile(dir / "Corbelan/FennMenuLogon.xml", "<Logon/>");
  EXPECT_TRUE(DbUnicoBeforeConnection());
  unsetenv("LOCALAPPDATA");
}

}  // namespace
}  // namespace xfr
