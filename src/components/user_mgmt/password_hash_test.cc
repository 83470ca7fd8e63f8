/*
 * Checks password records by making them, verifying them and damaging them.
 */
#include "components/user_mgmt/password_hash.h"

#include <gtest/gtest.h>

namespace xfr::usermgmt {
namespace {

TEST(PasswordHash, RecordIsSaltedAndVerifiesOnlyItsPassword) {
  std::string record = HashPassword("segreta", 1000);
  // rfind at position 0 tests the beginning of the text: the count passed in must stand in the
  // record.
  ASSERT_EQ(record.rfind("pbkdf2-sha256$1000$", 0), 0u) << record;
  EXPECT_EQ(record.find("segreta"), std::string::npos);
  EXPECT_TRUE(VerifyPassword("segreta", record));
  EXPECT_FALSE(VerifyPassword("Segreta", record));
  EXPECT_FALSE(VerifyPassword("", record));
  EXPECT_NE(HashPassword("segreta", 1000), record) << "every record has its own salt";
}

TEST(PasswordHash, DefaultCostRecordVerifies) {
  std::string record = HashPassword("p\xe0ssword");
  EXPECT_NE(record.find("$" + std::to_string(kPasswordIterations) + "$"), std::string::npos);
  EXPECT_TRUE(VerifyPassword("p\xe0ssword", record));
}

TEST(PasswordHash, MalformedRecordsMatchNothing) {
  std::string good = HashPassword("x", 10);
  // The scheme has 13 characters and its '$' is at index 13, so find('$', 14) gives the one after
  // the count, and each spliced record keeps a valid salt and key. Cutting two digits leaves a key
  // of 31 bytes instead of 32.
  const std::string cases[] = {
      "", "x", "pbkdf2-sha256$10$", "md5$10$00$00", good.substr(0, good.size() - 2),
      "pbkdf2-sha256$0" + good.substr(good.find('$', 14)), "pbkdf2-sha256$99999999999" + good.substr(good.find('$', 14)),
      "pbkdf2-sha256$ten" + good.substr(good.find('$', 14)),
  };
  for (const std::string& record : cases) EXPECT_FALSE(VerifyPassword("x", record)) << record;
}

}  // namespace
}  // namespace xfr::usermgmt
