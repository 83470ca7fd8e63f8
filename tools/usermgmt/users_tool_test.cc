/*
 * Drives the command-line tool in-process through RunUsersTool, with string streams in place of
 * the standard ones. One test builds a data folder command by command, then reads it back through
 * UserStore and through the list command. The other feeds bad calls and checks both the exit
 * status and the text on the error stream. Each test works in its own temporary folder, which
 * needs init before other commands.
 */
#include "users_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "components/user_mgmt/password_hash.h"
#include "components/user_mgmt/user_store.h"
#include "support/temp_dir.h"

namespace xfr::usermgmt {
namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Takes args by value so that --data and the folder can be put ahead of the command. With the
// default input, a command that reads a password meets end of input at once.
Result RunTool(const std::string& folder, std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), {"--data", folder});
  std::istringstream in(input);
  std::ostringstream out, err;
  int status = RunUsersTool(args, in, out, err);
  return {status, out.str(), err.str()};
}

TEST(UsersTool, WritesTheDataAStartNeeds) {
  testing::TempDir dir;
  ASSERT_EQ(RunTool(dir.path(), {"init"}).status, 0);
  ASSERT_EQ(RunTool(dir.path(), {"add-program", "--id", "1", "--key", "740", "--year", "2022", "--number", "2",
                             "--selector", "1", "--archive-drive", "D:", "--path", "\\STUDIO\\DATI", "--cat-length",
                             "3"}).status, 0);
  ASSERT_EQ(RunTool(dir.path(), {"set-attribute", "1", "FileLav", "LAV"}).status, 0);
  // Only the first input line is the password, and its CR LF must be dropped.
  ASSERT_EQ(RunTool(dir.path(), {"add-user", "7", "Niccolò", "--alias", "NIC"}, "pässword\r\nignored\n").status, 0);
  ASSERT_EQ(RunTool(dir.path(), {"enable-program", "7", "7402022"}).status, 0);
  ASSERT_EQ(RunTool(dir.path(), {"enable-catalogue", "7", "740", "*"}).status, 0);

  UserStore store;
  ASSERT_TRUE(store.Open(dir.path()).ok());
  std::optional<User> user = store.UserByNumber(7);
  ASSERT_TRUE(user.has_value());
  // Arguments go in as UTF-8 but are stored with one byte per character: ò arrives as C3 B2 and is
  // kept as F2.
  EXPECT_EQ(user->name, "Niccol\xf2");
  EXPECT_TRUE(VerifyPassword("p\xe4ssword", user->Password)) << "the line end is not part of the password";
  EXPECT_TRUE(user->IsEnabledCatalogue("740", "012"));
  EXPECT_EQ(store.ProgramByKey("7402022")->CompletePath, "\\STUDIO\\DATI");
  EXPECT_EQ(store.ProgramByKey("7402022")->getAttribute("FileLav"), "LAV");

  // Repeats id 1 with another drive, so this updates the entry; FileLav, set earlier, must
  // survive.
  ASSERT_EQ(RunTool(dir.path(), {"add-program", "--id", "1", "--key", "740", "--year", "2022", "--number", "2",
                             "--selector", "1", "--archive-drive", "E:"}).status, 0);
  EXPECT_EQ(store.ProgramByKey("7402022")->getAttribute("FileLav"), "LAV") << "a changed entry keeps its attributes";

  Result list = RunTool(dir.path(), {"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("user 7 Niccolò alias=NIC programs=7402022 catalogues=740/*"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("pässword"), std::string::npos);
  EXPECT_EQ(list.out.find("pbkdf2"), std::string::npos);
}

TEST(UsersTool, BadCallsSayWhatIsWrong) {
  testing::TempDir dir;
  ASSERT_EQ(RunTool(dir.path(), {"init"}).status, 0);
  // Status 2 marks a malformed call, 1 a well-formed one that names a program the freshly
  // initialised data lacks.
  const struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string says;
  } cases[] = {
      {{"add-user", "7", "X"}, "", 2, "password"},
      {{"add-user", "0", "X"}, "pw\n", 2, "add-user NUMBER NAME"},
      {{"enable-program", "7", "7402022"}, "", 1, "7402022"},
      {{"add-program", "--key", "740"}, "", 2, "--id"},
      {{"add-program", "--id", "1", "--key", "7", "--number", "2", "--selector", "1", "--colour", "red"}, "", 2,
       "--colour"},
      {{"set-attribute", "5", "A", "B"}, "", 1, "program id 5"},
      {{"frobnicate"}, "", 2, "unknown command"},
  };
  for (const auto& c : cases) {
    Result r = RunTool(dir.path(), c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // No init here, so list must fail and name the file it needs.
  testing::TempDir empty;
  Result missing = RunTool(empty.path(), {"list"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("users.db"), std::string::npos);
}

}  // namespace
}  // namespace xfr::usermgmt
