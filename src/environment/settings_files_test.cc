/*
 * Checks the settings, file and registry functions against a test environment whose drives are
 * host folders. Files are written through the host path and then read through the Windows path, so
 * the path mapping is tested along with each function. Failures are provoked with a missing file,
 * a missing folder and a drive that is not mapped.
 */
#include "environment/settings_files.h"

#include <gtest/gtest.h>

#include "environment/environment.h"
#include "environment/messages.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

using testing::TestEnvironment;

TEST(Ini, ReadCutsToSizeMinusOne) {
  TestEnvironment t;
  testing::WriteFile(t.Drive('C') + "/A.INI", "[S]\nlong=" + std::string(150, 'x') + "\n");
  // The 150 characters are cut to 99 for size 100. Section and key are asked for in another case
  // than the file has, so the lookup must ignore case.
  EXPECT_EQ(ReadIni(*t.env, "s", "LONG", "C:\\A.INI", 100), std::string(99, 'x'));
  EXPECT_EQ(ReadIni(*t.env, "S", "none", "C:\\A.INI", 100), "");
  EXPECT_EQ(ReadIni(*t.env, "S", "long", "C:\\MISSING.INI", 100), "");
  EXPECT_EQ(ReadIni(*t.env, "S", "long", "Q:\\A.INI", 100), "");
}

TEST(Ini, WriteCreatesAndFailureShows90045) {
  TestEnvironment t;
  // The catalogue is loaded first, so that the failure below has a text for 90045. The root
  // element may have any name, since only Messaggio elements count.
  testing::WriteFile(t.Drive('C') + "/MESSAGGI.XML",
                     "<M><Messaggio Id=\"90045\" Btns=\"48\">Scrittura %1 %2 %3 fallita</Messaggio></M>");
  LoadMessageCatalogue(*t.env, "C:\\MESSAGGI.XML");
  ASSERT_TRUE(WriteIni(*t.env, "Sez", "Chiave", "C:\\NEW.INI", "v"));
  EXPECT_EQ(ReadIni(*t.env, "SEZ", "chiave", "C:\\NEW.INI", 255), "v");
  // The write creates a missing file but not a missing folder, which makes this path a sure
  // failure.
  EXPECT_FALSE(WriteIni(*t.env, "Sez", "Chiave", "C:\\NOFOLDER\\X.INI", "v"));
  EXPECT_EQ(t.env->box().last_text(), "Scrittura C:\\NOFOLDER\\X.INI Chiave v fallita");
}

TEST(Files, ExistenceAndLength) {
  TestEnvironment t;
  testing::WriteFile(t.Drive('E') + "/EXPORT/740-E.TXT", "abc");
  EXPECT_TRUE(FileExists(*t.env, "E:\\EXPORT\\740-E.*"));
  // FileExists accepts a folder too; FolderExists below refuses a file.
  EXPECT_TRUE(FileExists(*t.env, "E:\\EXPORT"));
  EXPECT_FALSE(FileExists(*t.env, "E:\\EXPORT\\740-F.*"));
  EXPECT_TRUE(FolderExists(*t.env, "E:\\EXPORT"));
  EXPECT_TRUE(FolderExists(*t.env, "E:\\EXPORT\\"));
  EXPECT_FALSE(FolderExists(*t.env, "E:\\EXPORT\\740-E.TXT"));
  EXPECT_FALSE(FolderExists(*t.env, ""));
  EXPECT_EQ(FileLength(*t.env, "E:\\EXPORT\\740-E.TXT"), 3);
  EXPECT_EQ(FileLength(*t.env, "E:\\EXPORT\\740-F"), -1);
  // Starting from -1 proves that a successful copy really writes 0.
  int err = -1;
  CopyFile(*t.env, "E:\\EXPORT\\740-E.TXT", "D:\\copy.txt", &err);
  EXPECT_EQ(err, 0);
  CopyFile(*t.env, "E:\\EXPORT\\NONE", "D:\\copy.txt", &err);
  EXPECT_NE(err, 0);
  EXPECT_EQ(t.env->last_copy_error, err);
  EXPECT_EQ(CurrentDriveLetter(*t.env), 'C');
}

TEST(WorkFileName, ReportNameWithAndWithoutPoint) {
  RunSettings s;
  s.LogPath = "\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG";
  s.CfgPath = "\\STUDIO\\2022\\740-2022\\ARCHIVI\\CFG";
  CurrentUser u;
  u.Number = 7;
  u.SetDrive("D:");
  EXPECT_EQ(WorkFileName(s, u, 0, "IMPOR", "TXT", false), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG\\IMPOR007.TXT");
  // The point is added only when the extension lacks one, so "TXT" and ".TXT" give the same name.
  EXPECT_EQ(WorkFileName(s, u, 0, "IMPOR", ".TXT", false), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG\\IMPOR007.TXT");
  EXPECT_EQ(WorkFileName(s, u, 0, "COPYTAB", ".LOG", true), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG\\COPYTAB.LOG");
  EXPECT_EQ(WorkFileName(s, u, 3, "NOSPACE", ".INI", true), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\CFG\\NOSPACE.INI");
  // Selector 9 has no folder, which leaves just the drive and one backslash.
  EXPECT_EQ(WorkFileName(s, u, 9, "X", "Y", true), "D:\\X.Y");
}

TEST(Registry, ThroughTheEnvironment) {
  TestEnvironment t;
  EXPECT_EQ(RegistryText(ReadRegistry(*t.env, "HKEY_LOCAL_MACHINE", "SOFTWARE\\A", "v")), "");
  ASSERT_TRUE(WriteRegistry(*t.env, "HKEY_LOCAL_MACHINE", "SOFTWARE\\A", "v", 2.50));
  EXPECT_EQ(RegistryText(ReadRegistry(*t.env, "HKEY_LOCAL_MACHINE", "SOFTWARE\\A", "v")), "2.5");
  ASSERT_TRUE(WriteRegistry(*t.env, "HKEY_LOCAL_MACHINE", "SOFTWARE\\A", "n", int32_t{5}));
  // std::get throws on another type, so this also proves that an integer is stored as a number and
  // not as text.
  EXPECT_EQ(std::get<uint32_t>(ReadRegistry(*t.env, "HKEY_LOCAL_MACHINE", "SOFTWARE\\A", "n")), 5u);
}

}  // namespace
}  // namespace xfr
