/*
 * Exercises the user store against real database files, with a temporary folder for each test so
 * that no state passes between them. Some tests write the sample users and open that store, others
 * create an empty one. Writes are checked by reading back through the same open store, refused
 * ones by the status they return. Expected values such as five programs, or 3 as the first free
 * number, rest on the sample data.
 */
#include "components/user_mgmt/user_store.h"

#include <gtest/gtest.h>

#include "components/user_mgmt/password_hash.h"
#include "support/temp_dir.h"
#include "support/user_data.h"

namespace xfr::usermgmt {
namespace {

TEST(UserStore, OpenNeedsAnExistingStoreAndNamesItsPath) {
  testing::TempDir dir;
  UserStore store;
  Status opened = store.Open(dir.path());
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.message().find(DatabasePath(dir.path())), std::string::npos);
  // SQLite opens a file without looking at its header, so this refusal needs Open to read from the
  // database, not merely to get a handle.
  testing::WriteFile(DatabasePath(dir.path()), "not a database at all, just text");
  EXPECT_FALSE(store.Open(dir.path()).ok());
}

TEST(UserStore, UsersKeepOnlyAHashAndTheirRights) {
  testing::TempDir dir;
  testing::WriteSampleUsers(dir.path());
  UserStore store;
  ASSERT_TRUE(store.Open(dir.path()).ok());

  std::optional<User> rossi = store.UserByName("rossi");
  ASSERT_TRUE(rossi.has_value()) << "names are found without regard to case";
  EXPECT_EQ(rossi->Number, 1);
  EXPECT_EQ(rossi->Alias, "MROSSI");
  EXPECT_TRUE(VerifyPassword("segreta", rossi->Password));
  EXPECT_EQ(rossi->Password.find("segreta"), std::string::npos);
  EXPECT_EQ(rossi->Programs, std::vector<std::string>{"7402022"});
  // Procedure and archive must both match: the grant is for archive 001 of 740, so neither another
  // archive nor another procedure passes.
  EXPECT_TRUE(rossi->IsEnabledCatalogue("740", "001"));
  EXPECT_FALSE(rossi->IsEnabledCatalogue("740", "002"));
  EXPECT_FALSE(rossi->IsEnabledCatalogue("P26", "001"));

  EXPECT_FALSE(store.AddUser(3, "Rossi", "x", "").ok()) << "a second ROSSI";
  EXPECT_FALSE(store.AddUser(1, "VERDI", "x", "").ok()) << "number 1 is taken";
  EXPECT_FALSE(store.AddUser(1000, "VERDI", "x", "").ok()) << "numbers end at 999";
  EXPECT_FALSE(store.EnableProgram(2, "7402099").ok());
  // An UPDATE that matches no row is no error in SQLite, so the store itself has to notice that
  // user 77 does not exist.
  EXPECT_FALSE(store.SetPassword(77, "x").ok());
  ASSERT_TRUE(store.SetPassword(2, "nuova").ok());
  EXPECT_TRUE(VerifyPassword("nuova", store.UserByNumber(2)->Password));
}

TEST(UserStore, WindowsTextRoundTripsThroughTheDatabase) {
  testing::TempDir dir;
  UserStore store;
  ASSERT_TRUE(store.Create(dir.path()).ok());
  // Both accented letters are one byte in Windows-1252 and two in UTF-8 (D2 becomes C3 92), so
  // reading has to undo the conversion made on writing.
  ASSERT_TRUE(store.AddUser(5, "NICCOL\xd2", "pw", "CAF\xc8").ok());
  std::optional<User> user = store.UserByName("NICCOL\xd2");
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->Alias, "CAF\xc8");
  EXPECT_EQ(store.UserNameByNumber(5).value_or(""), "NICCOL\xd2");
  EXPECT_FALSE(store.UserNameByNumber(6).has_value());
  EXPECT_TRUE(VerifyPassword("pw", user->Password));
}

TEST(UserStore, ProgramEntriesByKeyIdAndNumberWithAttributes) {
  testing::TempDir dir;
  testing::WriteSampleUsers(dir.path());
  UserStore store;
  ASSERT_TRUE(store.Open(dir.path()).ok());
  EXPECT_EQ(store.Programs().size(), 5u);
  std::optional<ProgramEntry> current = store.ProgramByNumber(2, 1);
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->ProgramKey(), "7402022");
  EXPECT_EQ(current->CatLenght, 3);
  EXPECT_EQ(current->getAttribute("FileLav"), "LAV740");
  EXPECT_EQ(current->getAttribute("Missing"), "");
  EXPECT_TRUE(store.ProgramByKey("7402021")->External);
  EXPECT_EQ(store.ProgramByNumber(37, 0)->Id, 37);
  // Number 37 exists with selector 0 only; the lookup needs the pair, not the number alone.
  EXPECT_FALSE(store.ProgramByNumber(37, 1).has_value());

  // The copy keeps its Id, 1, which makes PutProgram replace the entry instead of adding one.
  ProgramEntry changed = *current;
  changed.ArchiveDrive = "E:";
  changed.attributes["FileLav"] = "NEW";
  ASSERT_TRUE(store.PutProgram(changed).ok());
  EXPECT_EQ(store.ProgramById(1)->ArchiveDrive, "E:");
  EXPECT_EQ(store.ProgramById(1)->getAttribute("FileLav"), "NEW");
  // Rights refer to the program by id, so replacing an entry must not drop the rows that point to
  // it.
  EXPECT_EQ(store.UserByNumber(1)->Programs, std::vector<std::string>{"7402022"}) << "rights survive the change";

  // Id, number and selector differ from those of entry 1; only key and year collide, which is
  // enough for a refusal.
  ProgramEntry clash = testing::SampleProgram(9, "740", "2022", 9, 9);
  EXPECT_FALSE(store.PutProgram(clash).ok()) << "a second 7402022";
}

TEST(UserStore, OneTransactionHoldsSeveralWritesOrNone) {
  testing::TempDir dir;
  UserStore store;
  ASSERT_TRUE(store.Create(dir.path()).ok());
  ProgramEntry entry = testing::SampleProgram(1, "740", "2022", 2, 1);
  Status failed = store.Transaction([&]() -> Status {
    Status put = store.PutProgram(entry);  // a writer that is a transaction of its own
    if (!put.ok()) return put;
    Status added = store.AddUser(1, "ROSSI", "segreta", "MROSSI");
    if (!added.ok()) return added;
    return store.AddUser(2, "rossi", "x", "");  // the same name: refused, so nothing stays
  });
  // The program and the first user were accepted before the third write failed, so both lists are
  // empty only if the rollback covers the nested writers too.
  EXPECT_FALSE(failed.ok());
  EXPECT_TRUE(store.Programs().empty());
  EXPECT_TRUE(store.Users().empty());

  // The same writes without the duplicate succeed on the same connection, which shows that the
  // rollback left no transaction open.
  Status done = store.Transaction([&]() -> Status {
    Status put = store.PutProgram(entry);
    return put.ok() ? store.AddUser(1, "ROSSI", "segreta", "MROSSI") : put;
  });
  ASSERT_TRUE(done.ok()) << done.message();
  EXPECT_EQ(store.Programs().size(), 1u);
  EXPECT_TRUE(store.UserByNumber(1).has_value());
}

TEST(UserStore, FreeUserNumberFindsTheLowestGap) {
  testing::TempDir dir;
  testing::WriteSampleUsers(dir.path());
  UserStore store;
  ASSERT_TRUE(store.Open(dir.path()).ok());
  EXPECT_EQ(store.FreeUserNumber(99), 3);
  ASSERT_TRUE(store.AddUser(3, "VERDI", "x", "").ok());
  EXPECT_EQ(store.FreeUserNumber(99), 4);
  // Numbers 1 to 3 are now taken and the bound is inclusive, so 4 is out of reach and the answer
  // is 0.
  EXPECT_EQ(store.FreeUserNumber(3), 0);
}

}  // namespace
}  // namespace xfr::usermgmt
