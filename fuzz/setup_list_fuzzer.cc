// The release list Setup.Xml of the table-file update: which files are copied from the setup folder.

#include <cstdint>

#include "environment/table_file_update.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "support/fixed_users.h"
#include "support/test_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace xfr;
  static testing::TestEnvironment t;
  static RunSettings settings = [] {
    RunSettings s;
    s.BasePath = "\\STUDIO\\2022";
    s.ArchivePath = "\\STUDIO\\ARC";
    s.LogPath = "\\STUDIO\\ARC\\LOG";
    return s;
  }();
  static CurrentUser user = [] {
    CurrentUser u;
    u.SetDrive("D:");
    return u;
  }();
  static testing::FixedUsers users = [] {
    testing::FixedUsers u;
    u.current.emplace();
    u.current->Key = "740";
    u.current->Id = 12;
    return u;
  }();
  const std::string program = t.Drive('C') + "/STUDIO/2022";
  const std::string archive = t.Drive('D') + "/STUDIO/ARC";
  // Every input starts from the same state: a newer build than the archive's, one file to copy.
  fuzz::WriteScratch(program + "/LASTVER.INI", "[APPLICATION]\r\nVERSION=1.3.0.0\r\nBUILD=13\r\n");
  fuzz::WriteScratch(archive + "/ArcVer.Ini", "[ARCHIVE]\r\nVERSION=1.2.0.0\r\nBUILD=12\r\n");
  fuzz::WriteScratch(archive + "/LOG/COPYTAB.LOG", "");
  fuzz::WriteScratch(program + "/SETUP/TAB1.DAT", "new");
  fuzz::WriteScratch(program + "/SETUP/Setup.Xml", fuzz::Bytes(data, size));
  TableFileUpdate update{*t.env, settings, user, users};
  try {
    (void)UpdateTableFiles(update, "C:");
  } catch (const testing::FatalExit&) {
    // An unreadable list is an error message: the expected outcome.
  }
  return 0;
}
