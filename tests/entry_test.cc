// The program entry as a user meets it: the executable, a host settings file, standard error, exit status.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace xfr {
namespace {

using testing::TempDir;

// Each test writes its own host.ini and registry.ini into a temporary folder, runs the built
// program through the shell, and judges it by exit status, standard error and the message log. Run
// overwrites stderr_, so check it before the next Run.
class EntryTest : public ::testing::Test {
 protected:
  EntryTest() { runtime_ = dir_ / "run"; std::system(("mkdir -p '" + runtime_ + "'").c_str()); }

  // An empty printer leaves the line "DefaultPrinter=" without a value. With installed false the
  // registry file still holds the RootPath key, but no D: entry under it.
  void WriteHost(const std::string& printer, bool installed) {
    std::string host = "[Drives]\nC=c\nD=d\nE=e\n[System]\nDefaultPrinter=" + printer +
                       "\n[Registry]\nFile=registry.ini\n[Messages]\nLog=messages.log\n";
    testing::WriteFile(dir_ / "host.ini", host);
    std::string registry = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\AutoSetupInfo_Unif\\InstalledProcInfo\\RootPath]\n";
    if (installed) registry += "D:=STUDIO\n";
    testing::WriteFile(dir_ / "registry.ini", registry);
  }

  // Runs xfrcont with the arguments; returns its exit status, standard error in stderr_.
  int Run(const std::string& args, const std::string& host_file = "") {
    // The assignments stand before the command, so they reach that one process only. The / of
    // TempDir binds tighter than +, so each path is complete before it is joined between its
    // quotes.
    std::string command = "XFRCONT_HOST='" + (host_file.empty() ? dir_ / "host.ini" : host_file) +
                          "' XDG_RUNTIME_DIR='" + runtime_ + "' " XFRCONT_BIN " " + args + " </dev/null 2>'" +
                          dir_ / "stderr.txt" + "'";
    int status = std::system(command.c_str());
    stderr_ = testing::ReadFile(dir_ / "stderr.txt");
    // std::system returns a wait status, not an exit code, so it is unpacked here; -1 means the
    // shell did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir dir_;
  std::string runtime_;
  std::string stderr_;
};

TEST_F(EntryTest, NoInstallationOnTheDataDriveWarnsAndStops) {
  WriteHost("PDF", false);
  EXPECT_EQ(Run("C D E:\\EXPORT\\ 1 1 0 0 1 0"), 1);
  EXPECT_NE(stderr_.find("Attenzione"), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("Nel drive D: non è stata eseguita nessuna installazione del programma"), std::string::npos)
      << stderr_;
  EXPECT_NE(testing::ReadFile(dir_ / "messages.log").find("Nel drive D:"), std::string::npos);
}

TEST_F(EntryTest, NoDefaultPrinterRefusesToStart) {
  WriteHost("", true);
  EXPECT_EQ(Run("C D E:\\EXPORT\\ 1 1 0 0 1 0"), 1);
  EXPECT_NE(stderr_.find("Errore"), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("Non esiste nessuna Stampante Predefinita nel Sistema"), std::string::npos) << stderr_;
}

// The lock is refused before anything else is asked (no printer either here); the refused run names the
// holder as its lock file gives it, and a lock that cannot even be opened is an error of its own.
TEST_F(EntryTest, SecondInstanceIsRefusedNamingTheHolder) {
  WriteHost("", true);
  setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  const std::string lock = platform::SingleInstanceLockPath("xfrcont");
  unsetenv("XDG_RUNTIME_DIR");
  platform::ExclusiveFileLock first;
  const std::string holder = "processo 4242, installazione /srv/altro/host.ini, riga di comando \"C D E 1\"";
  ASSERT_TRUE(first.TryAcquire(lock, holder));
  EXPECT_EQ(Run("C D E 1"), 0);
  EXPECT_NE(stderr_.find("Attenzione"), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("Un'altra esecuzione di xfrcont è in corso con lo stesso utente di sistema (" + holder +
                         "); questa esecuzione termina senza fare nulla."),
            std::string::npos)
      << stderr_;
  first.Release();
  EXPECT_EQ(Run("C D E 1"), 1);  // without the other instance the printer check speaks
  EXPECT_NE(stderr_.find("Stampante"), std::string::npos) << stderr_;

  std::filesystem::remove(lock);
  std::filesystem::create_directory(lock);  // a file nobody can open, root included
  EXPECT_EQ(Run("C D E 1"), 1);
  EXPECT_NE(stderr_.find("Impossibile verificare se è in corso un'altra esecuzione di xfrcont (" + lock), std::string::npos)
      << stderr_;
}

TEST_F(EntryTest, UnusableHostSettings) {
  EXPECT_EQ(Run("C D E 1", dir_ / "missing.ini"), 3);
  EXPECT_NE(stderr_.find("missing.ini"), std::string::npos) << stderr_;
  testing::WriteFile(dir_ / "bad.ini", "[Drives]\nC=/x\nthis is not a setting\n");
  EXPECT_EQ(Run("C D E 1", dir_ / "bad.ini"), 3);
  EXPECT_NE(stderr_.find("bad.ini, line 3"), std::string::npos) << stderr_;
}

}  // namespace
}  // namespace xfr
