/*
 * Checks that lock names become distinct file names that stay within one folder, and that a
 * holder's record survives writing and reading.
 */
#include "components/user_mgmt/lock_names.h"

#include <gtest/gtest.h>

namespace xfr::usermgmt {
namespace {

TEST(LockFileName, KeepsPlainNamesAndEscapesAnythingThatCouldLeaveTheFolder) {
  const struct {
    std::string name;
    std::string file;
  } cases[] = {
      {"7402022-001-0001RSSMRA80A01H501U.ope", "7402022-001-0001RSSMRA80A01H501U.ope"},
      {"7402022.lck", "7402022.lck"},
      {"../etc/passwd", "%2E.%2Fetc%2Fpasswd"},
      {"..", "%2E."},
      {"a\\b c", "a%5Cb%20c"},
      {std::string("x\0y", 3), "x%00y"},
      {"50%", "50%25"},
      {"", "%00"},
  };
  // In ".." only the first '.' is escaped, since a later one cannot start the name. '%' itself
  // becomes "%25", so it cannot be mistaken for the start of an escape.
  for (const auto& c : cases) EXPECT_EQ(LockFileName(c.name), c.file) << c.name;
}

TEST(LockFileName, LongNamesStayShortAndDistinct) {
  std::string a(300, 'A');
  // Both names share the 135 characters that are kept, so only the hash sets them apart.
  std::string b = a + "B";
  EXPECT_LE(LockFileName(a).size(), 200u);
  EXPECT_NE(LockFileName(a), LockFileName(b));
  EXPECT_EQ(LockFileName(a), LockFileName(a));
}

TEST(LockHolderRecord, RoundTripsAndKeepsEachFieldOnOneLine) {
  LockHolderRecord record;
  record.user = 12;
  // If the newline were not turned into a blank, Parse would meet a second user line and return
  // 99.
  record.name = "ROSSI\nuser=99";
  record.pid = 4321;
  record.host = "ws1";
  record.program = "7402022";
  LockHolderRecord read = LockHolderRecord::Parse(record.Text());
  EXPECT_EQ(read.user, 12);
  EXPECT_EQ(read.name, "ROSSI user=99");
  EXPECT_EQ(read.pid, 4321);
  EXPECT_EQ(read.host, "ws1");
  EXPECT_EQ(read.program, "7402022");
}

}  // namespace
}  // namespace xfr::usermgmt
