/*
 * Starts runs in user management against user stores written into the drive folders of a test
 * environment, then looks at the current user, the registered EndProgram, the message shown and
 * the hooks that ran. A start by login finds its store through the run settings, a start by number
 * through a settings file on drive C. The store has to be in place before the start is called.
 * Refusals come back as a result, fatal conditions as an exception.
 */
#include "run/user_management_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "components/user_mgmt/user_store.h"
#include "run/entry.h"
#include "run/run_settings.h"
#include "run/transfer.h"
#include "support/test_environment.h"
#include "support/user_data.h"

namespace xfr {
namespace {

using testing::FatalExit;

bool HasEndProgram(const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), kEndUserProgramStep) != names.end();
}

class UserStartTest : public ::testing::Test {
 protected:
  UserStartTest() {
    BuildPaths("STUDIO", &transfer.settings);
    transfer.settings.DataDrive = "D:";
    hooks.ApplyStartupEnvironment = [this](Transfer&) { ran.push_back("environment"); };
    hooks.StartTimingLog = [this](Transfer&) { ran.push_back("log"); };
    hooks.CreateArchiveComponent = [this](Transfer&) { ran.push_back("archive"); };
  }
  std::string LoginFolder() const { return t.Drive('D') + "/STUDIO"; }

  testing::TestEnvironment t;
  Transfer transfer{*t.env};
  UserStartHooks hooks;
  std::vector<std::string> ran;
};

TEST_F(UserStartTest, LoginStartRunsUnderATemporaryUserAndEndsItAtExit) {
  testing::WriteSampleUsers(LoginFolder());
  ASSERT_EQ(StartInUserManagement(transfer, hooks), UserStart::kStarted) << t.env->box().last_text();
  // The sample store already has users 1 and 2; the temporary one gets 3, written as 03 in its
  // name.
  EXPECT_EQ(transfer.user.Number, 3);
  EXPECT_EQ(transfer.user.Name.rfind("TEMP03-", 0), 0u) << transfer.user.Name;
  EXPECT_EQ(transfer.user_management.program.ProgramKey(), "7402022");
  EXPECT_EQ(transfer.user_management.program.ArchiveDrive, "D:");
  EXPECT_EQ(ran, (std::vector<std::string>{"environment", "log", "archive"}));
  EXPECT_TRUE(HasEndProgram(transfer.exit_steps.Names()));
  EXPECT_TRUE(HasEndProgram(t.env->shutdown_steps().Names()));
  EXPECT_EQ(t.env->box().count(), 0);

  // A second store on the same folder shows what is really stored there. The lookup before the
  // exit steps proves that they are what removes the user.
  usermgmt::UserStore store;
  ASSERT_TRUE(store.Open(LoginFolder()).ok());
  EXPECT_TRUE(store.UserByNumber(3).has_value());
  transfer.exit_steps.Run();
  EXPECT_FALSE(store.UserByNumber(3).has_value()) << "EndProgram removed the temporary user";
  EXPECT_EQ(t.env->box().count(), 0) << t.env->box().last_text();
}

// Each case spoils one condition of a login start and expects the run to end before a hook runs or
// EndProgram is registered.
TEST(UserStartFailures, LoginStartFailuresAreFatal) {
  const struct {
    const char* what;
    std::function<void(const std::string& folder, Transfer&)> prepare;
    std::string says;
  } cases[] = {
      {"no data", [](const std::string&, Transfer&) {}, "Errore chiamata Initialize"},
      {"unmapped drive", [](const std::string&, Transfer& run) { run.settings.DataDrive = "Q:"; },
       "Errore chiamata Initialize"},
      {"no program entry",
       [](const std::string& folder, Transfer&) {
         // An existing but empty store gets the start past Initialize, so the missing program
         // entry is what stops it.
         usermgmt::UserStore store;
         ASSERT_TRUE(store.Create(folder).ok());
       },
       "Il programma 7402022 non \xe8 presente nella Gestione Utenti."},
      {"every number taken",
       [](const std::string& folder, Transfer&) {
         testing::WriteSampleUsers(folder);
         testing::FillTemporaryNumbers(folder);
       },
       "Numero utenti superiore a 99."},
  };
  for (const auto& c : cases) {
    testing::TestEnvironment t;  // the fatal shutdown runs once per environment
    Transfer run(*t.env);
    BuildPaths("STUDIO", &run.settings);
    run.settings.DataDrive = "D:";
    // Runs after the settings are filled, because the unmapped-drive case replaces the D: set just
    // above with Q:.
    c.prepare(t.Drive('D') + "/STUDIO", run);
    bool hooked = false;
    UserStartHooks hooks;
    hooks.ApplyStartupEnvironment = [&](Transfer&) { hooked = true; };
    EXPECT_THROW(StartInUserManagement(run, hooks), FatalExit) << c.what;
    EXPECT_NE(t.env->box().last_text().find(c.says), std::string::npos) << c.what << ": " << t.env->box().last_text();
    EXPECT_FALSE(hooked) << c.what;
    EXPECT_FALSE(HasEndProgram(run.exit_steps.Names())) << c.what;
  }
}

// The lock is held by a second process: a login start is refused while that process lives and goes
// through once it has been killed.
TEST_F(UserStartTest, LoginStartIsRefusedDuringAnExclusiveOperation) {
  testing::WriteSampleUsers(LoginFolder());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    usermgmt::UserManagement um;
    // The calls build on one another and stop at the first failure; the byte sent tells the parent
    // whether the lock is really held.
    char c = um.Initialize(LoginFolder(), kUserManagementCallerCode) && um.Login("BIANCHI", "altra") &&
                     um.LockProgram("7402022", 1, "7402022.lck")
                 ? '1'
                 : '0';
    (void)!write(ready[1], &c, 1);
    // Keeps the process, and with it the lock, alive until it is killed.
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, '1');
  UserStart start = StartInUserManagement(transfer, hooks);
  kill(child, SIGKILL);
  // Waits until the child is gone, since the second start below needs the lock released.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(start, UserStart::kRefused);
  EXPECT_EQ(t.env->box().last_text(), "E' in corso un'operazione esclusiva sugli archivi dall'utente: BIANCHI");
  EXPECT_TRUE(ran.empty());
  EXPECT_FALSE(HasEndProgram(transfer.exit_steps.Names()));

  Transfer again(*t.env);
  again.settings = transfer.settings;
  EXPECT_EQ(StartInUserManagement(again, hooks), UserStart::kStarted) << "the killed holder's lock is gone";
}

TEST_F(UserStartTest, StartByNumberTakesOnlyAUserWhoMayRunTheProgram) {
  // A start by number takes its drive from this file, not from the run settings. With the current
  // directory at the root there is no first folder to add, so the store lies in the root of D and
  // not in STUDIO.
  testing::WriteFile(t.Drive('C') + "/DrvUte.ini", "[Drive]\r\nDbUtenti=D:\r\n");
  testing::WriteSampleUsers(t.Drive('D'));
  const struct {
    int16_t number;
    UserStart start;
    std::string name;
    std::string says;
  } cases[] = {
      {1, UserStart::kStarted, "ROSSI", ""},
      {2, UserStart::kRefused, "", "l 'utente BIANCHI non \xe8 abilitato ad utilizzare il programma XFRCONT."},
      {42, UserStart::kRefused, "", "l 'utente 42 non \xe8 abilitato"},
  };
  for (const auto& c : cases) {
    Transfer run(*t.env);
    run.settings = transfer.settings;
    run.settings.UserNumber = c.number;
    // The cases share one environment, so its box keeps counting; the difference shows what this
    // case added.
    int boxes = t.env->box().count();
    ran.clear();
    EXPECT_EQ(StartInUserManagement(run, hooks), c.start) << c.number;
    EXPECT_EQ(run.user.Name, c.name);
    EXPECT_FALSE(HasEndProgram(run.exit_steps.Names())) << "a start by number is not ended at exit";
    if (c.start == UserStart::kStarted) {
      EXPECT_EQ(t.env->box().count(), boxes);
      EXPECT_EQ(run.user.Number, 1);
      EXPECT_EQ(run.user.Alias, "MROSSI");
      EXPECT_EQ(run.user_management.program.ProgramKey(), "7402022");
      EXPECT_EQ(ran.size(), 3u);
    } else {
      EXPECT_EQ(t.env->box().count(), boxes + 1);
      // A prefix match. User 42 does not exist, so the text carries the number where the one for
      // user 2 carries the name.
      EXPECT_EQ(t.env->box().last_text().rfind(c.says, 0), 0u) << t.env->box().last_text();
      EXPECT_TRUE(ran.empty());
    }
  }
}

TEST(UserDataPathForNumber, DriveFromTheSettingsFilesOfTheFirstFolder) {
  const struct {
    std::string current;
    std::string drvute;
    std::string drvarc;
    std::string path;
  } cases[] = {
      {"C:\\", "[Drive]\nDbUtenti=E:\n", "", "E:"},
      {"C:\\STUDIO\\2022\\740-2022", "[Drive]\nDbUtenti=D:\\\n", "[Drive]\nArchiviUNC=E:\n", "D:\\STUDIO"},
      {"C:\\STUDIO\\2022", "", "[Drive]\nArchiviUNC=E:\n", "E:\\STUDIO"},
      {"C:\\STUDIO", "", "", "C:\\STUDIO"},
  };
  for (const auto& c : cases) {
    testing::TestEnvironment base;
    platform::HostSettings host = base.env->host();
    host.current_directory = c.current;
    Environment env(host);
    std::string first = base.Drive('C') + (c.current.size() > 3 ? "/STUDIO" : "");
    std::system(("mkdir -p '" + first + "'").c_str());
    if (!c.drvute.empty()) testing::WriteFile(first + "/DrvUte.ini", c.drvute);
    if (!c.drvarc.empty()) testing::WriteFile(first + "/drvArc.ini", c.drvarc);
    EXPECT_EQ(UserDataPathForNumber(env), c.path) << c.current;
  }
}

// The whole program: a user number that names nobody ends the run with status 1 (the runs of known users
// are the end-to-end tests, over a complete installation).
TEST(UserStartEntry, UnknownUserNumberEndsTheRunWithStatusOne) {
  testing::TestEnvironment t;
  setenv("XDG_RUNTIME_DIR", t.dir.path().c_str(), 1);
  ASSERT_TRUE(t.env->registry().Write(kLocalMachine, kRootPathKey, "D:", std::string("STUDIO")));
  testing::WriteFile(t.Drive('C') + "/DrvUte.ini", "[Drive]\nDbUtenti=D:\n");
  testing::WriteSampleUsers(t.Drive('D'));
  EXPECT_EQ(ProgramEntry(*t.env, "C D E:\\EXPORT\\ 1 1 0 0 42 0"), kExitStoppedEarly);
  EXPECT_NE(t.env->box().last_text().find("l 'utente 42"), std::string::npos) << t.env->box().last_text();
}

}  // namespace
}  // namespace xfr
