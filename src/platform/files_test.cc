/*
 * Runs the file helpers on small files in a TempDir of each test's own, and the wildcard and file
 * system type lookups on tables of plain values. The tests share no state and can run in any
 * order. Table rows print their input on failure, so a broken case can be told from its
 * neighbours.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace xfr::platform {
namespace {

// "740-E" passes only through the second trial without ".*", and "740-EC" must fail in both. The
// empty name fits "*" because a star may match nothing.
TEST(Wildcard, WindowsRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"740-E.*", "740-E", true},      {"740-E.*", "740-E.TXT", true}, {"740-E.*", "740-EC", false},
      {"740-E.*", "740-e.txt", true},  {"*.XML", "COLORDATA0001.XML", true}, {"A?C", "ABC", true},
      {"A?C", "AC", false},            {"*", "", true},                 {"COLOR*", "COLORDATA", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Files, LengthCopyAndFolders) {
  testing::TempDir dir;
  // The explicit length keeps the null byte inside the string; without it the text would end at
  // "abc" and the copy would not be tried on binary content.
  testing::WriteFile(dir / "a.bin", std::string("abc\0def", 7));
  EXPECT_EQ(FileSize(dir / "a.bin"), 7);
  EXPECT_EQ(FileSize(dir / "missing"), -1);
  EXPECT_EQ(CopyHostFile(dir / "a.bin", dir / "b.bin"), 0);
  EXPECT_EQ(testing::ReadFile(dir / "b.bin"), std::string("abc\0def", 7));
  EXPECT_NE(CopyHostFile(dir / "missing", dir / "c.bin"), 0);
  ASSERT_TRUE(MakeFolders(dir / "x/y/z").ok());
  EXPECT_TRUE(IsFolder(dir / "x/y/z"));
  // FirstMatch follows the folder's own order, so the pattern must fit a single entry for the
  // result to be fixed.
  EXPECT_EQ(FirstMatch(dir / "a.*"), "a.bin");
  EXPECT_EQ(FirstMatch(dir / "q*"), "");
}

// Needs a file system that tells case apart, since "740-E" and "740-e" must exist side by side.
TEST(Files, EntryFoundWhateverItsCase) {
  testing::TempDir dir;
  testing::WriteFile(dir / "740-ana", "x");
  testing::WriteFile(dir / "740-E", "x");
  testing::WriteFile(dir / "740-e", "x");
  EXPECT_EQ(EntryIgnoringCase(dir.path(), "740-ANA"), "740-ana");
  EXPECT_EQ(EntryIgnoringCase(dir.path(), "740-e"), "740-e") << "the name as written first";
  EXPECT_EQ(EntryIgnoringCase(dir.path(), "740-E"), "740-E");
  EXPECT_EQ(EntryIgnoringCase(dir.path(), "740-F"), "");
  EXPECT_EQ(EntryIgnoringCase(dir.path(), "740-AN"), "");
  EXPECT_EQ(EntryIgnoringCase(dir / "missing", "740-ANA"), "");
}

TEST(Files, CheckCanWriteChangesNothing) {
  testing::TempDir dir;
  testing::WriteFile(dir / "kept.txt", "what was there");
  EXPECT_TRUE(CheckCanWrite(dir / "kept.txt").ok());
  EXPECT_EQ(testing::ReadFile(dir / "kept.txt"), "what was there");
  EXPECT_TRUE(CheckCanWrite(dir / "new.txt").ok());
  EXPECT_FALSE(PathExists(dir / "new.txt")) << "asked, not left behind";
  Status refused = CheckCanWrite(dir / "missing/new.txt");
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find(dir / "missing/new.txt"), std::string::npos) << refused.message();
}

// Each path fails at a different step: the first on its total length before anything is made, the
// second when "file" is opened as a folder, the third in mkdirat, because one component of 300
// characters exceeds the usual limit of 255.
TEST(Files, MakeFoldersStopsAtTheFirstFailure) {
  testing::TempDir dir;
  testing::WriteFile(dir / "file", "x");
  std::string deep = dir / "";
  // 2500 times two characters gives 5000, more than the 4096 of PATH_MAX on Linux.
  for (int i = 0; i < 2500; ++i) deep += "X/";
  struct Case {
    std::string path;
    const char* error;
  };
  const Case cases[] = {
      {deep, "File name too long"},
      {dir / "file/sub", "Not a directory"},
      {dir / std::string(300, 'n') + "/sub", "File name too long"},
  };
  for (const Case& c : cases) {
    Status status = MakeFolders(c.path);
    EXPECT_FALSE(status.ok()) << c.path.substr(0, 80);
    EXPECT_NE(status.message().find(c.error), std::string::npos) << status.message();
  }
  EXPECT_FALSE(PathExists(dir / "X")) << "nothing below a name the system refuses";
  ASSERT_TRUE(MakeFolders(dir / "x/y/z").ok());
  // The trailing slash does not matter: the path is already a folder, so MakeFolders returns
  // before its walk.
  ASSERT_TRUE(MakeFolders(dir / "x/y/z/").ok()) << "an existing folder";
}

TEST(Files, ReadOnlyAttributeComesAndGoes) {
  testing::TempDir dir;
  testing::WriteFile(dir / "t.dat", "x");
  ASSERT_TRUE(SetReadOnly(dir / "t.dat", true).ok());
  EXPECT_TRUE(IsReadOnly(dir / "t.dat"));
  ASSERT_TRUE(SetReadOnly(dir / "t.dat", false).ok());
  EXPECT_FALSE(IsReadOnly(dir / "t.dat"));
  EXPECT_FALSE(SetReadOnly(dir / "missing", true).ok());
}

}  // namespace
}  // namespace xfr::platform

namespace xfr::platform {
namespace {

// The local types guard against loose matching: tmpfs (0x01021994) differs from the listed 9p
// (0x01021997) in the last digit only.
TEST(Files, NetworkFileSystemsAreToldFromLocalOnes) {
  struct Case {
    int64_t type;
    const char* name;
  } cases[] = {{0x6969, "nfs"}, {0xFF534D42, "cifs"}, {0xFE534D42, "smb2"}, {0x517B, "smb"}, {0x65735546, "fuse"},
               {0xEF53, ""} /* ext4 */, {0x01021994, ""} /* tmpfs */, {0x58465342, ""} /* xfs */, {0x794C7630, ""} /* overlay */};
  for (const Case& c : cases) EXPECT_EQ(NetworkFileSystemName(c.type), c.name) << std::hex << c.type;
  // A path that does not exist cannot be asked.
  EXPECT_EQ(NetworkFileSystemOf("/no/such/folder/here"), "");
}

}  // namespace
}  // namespace xfr::platform
