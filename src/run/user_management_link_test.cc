/*
 * Follows one link through the life of a session: no answers while the session is empty, then the
 * chosen program and working locks. The session is filled by hand, without the start routines.
 */
#include "run/user_management_link.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/user_data.h"

namespace xfr {
namespace {

TEST(SessionUserManagementLink, AnswersFromTheRunsSession) {
  testing::TempDir dir;
  testing::WriteSampleUsers(dir.path());
  UserManagementSession session;
  // The link is made on the empty session and kept, which proves that it reads the session at each
  // call.
  SessionUserManagementLink link(session);
  EXPECT_FALSE(link.CurrentProgram().has_value()) << "nothing before the start";
  EXPECT_FALSE(link.ProcedureEntry(37, 0).has_value());
  EXPECT_FALSE(link.LockProgram("7402022", 1, "7402022.lck"));

  session.component = std::make_unique<usermgmt::UserManagement>();
  ASSERT_TRUE(session.component->Initialize(dir.path(), "220740"));
  ASSERT_TRUE(session.component->SelectUser(1));
  // Entry and key are both set, since CurrentProgram gives nothing while the key is empty.
  session.program = *session.component->GetUserPrograms(1, "7402022");
  session.program_key = "7402022";

  std::optional<UserProgram> current = link.CurrentProgram();
  ASSERT_TRUE(current.has_value());
  // Key and Year are held apart; only joined do they give the program key.
  EXPECT_EQ(current->Key + current->Year, "7402022");
  EXPECT_EQ(current->Id, 1);
  EXPECT_EQ(current->ArchiveDrive, "D:");
  EXPECT_EQ(current->CompletePath, "\\STUDIO\\7402022");
  EXPECT_EQ(current->FileName, "P740.EXE");
  EXPECT_EQ(link.ProcedureEntry(37, 0)->Key, "P37");
  // Procedure 37 is listed under year 0, so another year finds nothing.
  EXPECT_FALSE(link.ProcedureEntry(37, 1).has_value());

  ASSERT_TRUE(link.LockProgram("7402022", 1, "7402022.lck"));
  EXPECT_EQ(session.component->GetLockUserName("7402022.lck"), "ROSSI");
  EXPECT_TRUE(link.UnlockProgram("7402022"));
  ASSERT_TRUE(link.LockOpExclusive("7402022_studio"));
  EXPECT_TRUE(link.UnLockOpExclusive("7402022_studio"));
  // The operation lock leaves a file named after it plus ".lck"; releasing the lock must remove
  // that file.
  EXPECT_FALSE(session.component->LockFileExists("7402022_studio.lck"));
}

}  // namespace
}  // namespace xfr
