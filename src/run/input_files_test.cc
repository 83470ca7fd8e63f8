/*
 * Exercises the pre-walk check and the record reader on small files written to a test drive, and
 * the table of input files on its own. The fixture loads a one-message catalogue, so a test can
 * see both that a message was shown and which file it named.
 */
#include "run/input_files.h"

#include <gtest/gtest.h>

#include "support/test_environment.h"

namespace xfr {
namespace {

using testing::TestEnvironment;

class InputFilesTest : public ::testing::Test {
 protected:
  InputFilesTest() {
    testing::WriteFile(t_.Drive('C') + "/MESSAGGI.XML",
                       "<M><Messaggio Id=\"95147\" Btns=\"48\">Lunghezza errata: %1</Messaggio></M>");
    LoadMessageCatalogue(*t_.env, "C:\\MESSAGGI.XML");
  }
  // Each call starts from kInputOk, so an earlier failure in the same test cannot leak into the
  // next result.
  int Check(const std::string& name, int32_t length) {
    int state = kInputOk;
    CheckInputFile(*t_.env, "E", "\\EXPORT\\", name, length, &state);
    return state;
  }
  std::string Export(const std::string& name) { return t_.Drive('E') + "/EXPORT/" + name; }
  TestEnvironment t_;
};

TEST_F(InputFilesTest, LengthRules) {
  testing::WriteFile(Export("740-ANA"), std::string(30, 'a'));
  testing::WriteFile(Export("740-D"), std::string(30, 'a') + "\x1A");
  // As long as 740-D above, but its last byte is not 26, so the odd byte is refused.
  testing::WriteFile(Export("740-E"), std::string(31, 'a'));
  testing::WriteFile(Export("740-F"), std::string(29, 'a'));
  EXPECT_EQ(Check("740-ANA", 10), kInputOk);
  EXPECT_EQ(Check("740-D", 10), kInputOk);
  EXPECT_EQ(Check("740-G", 10), kInputOk);  // absent
  EXPECT_EQ(t_.env->box().count(), 0);
  EXPECT_EQ(Check("740-E", 10), kInputBadLength);
  EXPECT_EQ(t_.env->box().last_text(), "Lunghezza errata: 740-E");
  EXPECT_EQ(Check("740-F", 10), kInputBadLength);
}

TEST_F(InputFilesTest, NameWithExtension) {
  testing::WriteFile(Export("740-E.TXT"), std::string(10, 'a'));
  EXPECT_EQ(Check("740-E", 10), kInputHasExtension);
  EXPECT_EQ(Check("740-EC", 10), kInputOk);  // "740-E" does not match 740-EC
}

TEST_F(InputFilesTest, ReaderFramesRecords) {
  // The explicit length 4 keeps the NUL and the D; a plain literal would stop after "AB".
  std::string a = std::string("AB\0D", 4) + "\r\n";
  std::string b = "WXYZ\r\n";
  // These 13 bytes make two records of 6 and one left-over byte, which the third Next refuses as a
  // short block.
  testing::WriteFile(Export("740-ANA"), a + b + "\x1A");
  InputRecordReader reader;
  ASSERT_TRUE(reader.Open(Export("740-ANA"), 6));
  std::string text;
  ASSERT_TRUE(reader.Next(&text));
  EXPECT_EQ(text, "AB D");
  ASSERT_TRUE(reader.Next(&text));
  EXPECT_EQ(text, "WXYZ");
  EXPECT_FALSE(reader.Next(&text));
  EXPECT_EQ(reader.records_read(), 2);
  EXPECT_FALSE(reader.Open(Export("none"), 6));
  EXPECT_NE(reader.error().find("none"), std::string::npos);
}

TEST(InputFileTable, WalkAndCheckOrders) {
  EXPECT_STREQ(kInputFiles[0].name, "740-ANA");
  // Slot 0 stays unused because orders start at 1. The range assertions come before the indexing
  // they protect.
  bool seen[16] = {};
  for (const InputFile& f : kInputFiles) {
    ASSERT_GE(f.check_order, 1);
    ASSERT_LE(f.check_order, 15);
    EXPECT_FALSE(seen[f.check_order]) << f.name;
    seen[f.check_order] = true;
  }
}

}  // namespace
}  // namespace xfr
