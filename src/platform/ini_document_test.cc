/*
 * Checks INI lookup, in-place edits and strict parsing on strings in memory, then bounded reads,
 * staged writes and stale-file cleanup on real files. Each file test works in its own temporary
 * folder. Edits are compared with the whole expected text, so a change to an unrelated line shows
 * too. A staged write goes stage, then commit or discard, and the target keeps its old content
 * until the commit.
 */
#include "platform/ini_document.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace xfr::platform {
namespace {

// The later "key=two" and the second [main] section are both hidden by the first match. Spaces
// around a bare value are trimmed, so "one " reads as "one", while quotes keep the trailing space
// of "quoted ".
TEST(IniDocument, ReadsCaseInsensitivelyFirstMatchWins) {
  IniDocument doc =
      IniDocument::Parse("[Main]\r\nKey = one \r\nkey=two\r\n[main]\r\nKey=three\r\n[Q]\r\nv=\"quoted \"\r\n");
  EXPECT_EQ(doc.Get("MAIN", "KEY").value(), "one");
  EXPECT_EQ(doc.Get("q", "V").value(), "quoted ");
  EXPECT_FALSE(doc.Get("Main", "absent").has_value());
  EXPECT_FALSE(doc.Get("absent", "Key").has_value());
}

TEST(IniDocument, WriteChangesOnlyItsLine) {
  const std::string original = "; comment\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
  IniDocument doc = IniDocument::Parse(original);
  // Lookup ignores case, but the rewritten line takes the caller's spelling: "x=1" becomes "X=9".
  doc.Set("a", "X", "9");
  EXPECT_EQ(doc.Text(), "; comment\r\n[A]\r\nX=9\r\n\r\n[B]\r\ny=2\r\n");
  // A new key goes after the last key of its section, ahead of the blank line that separates it
  // from [B].
  doc.Set("A", "new", "n");
  EXPECT_EQ(doc.Text(), "; comment\r\n[A]\r\nX=9\r\nnew=n\r\n\r\n[B]\r\ny=2\r\n");
  // A missing section is appended at the end, with a blank line before it.
  doc.Set("C", "z", "3");
  EXPECT_EQ(doc.Text(), "; comment\r\n[A]\r\nX=9\r\nnew=n\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nz=3\r\n");
}

TEST(IniDocument, KeepsUnixLineEndsAndStartsEmptyFiles) {
  IniDocument unix_doc = IniDocument::Parse("[S]\nk=v\n");
  unix_doc.Set("S", "k", "w");
  EXPECT_EQ(unix_doc.Text(), "[S]\nk=w\n");
  // An empty document has no line end to copy, so CRLF is used, and its first section gets no
  // blank line before it.
  IniDocument empty = IniDocument::Parse("");
  empty.Set("S", "k", "v");
  EXPECT_EQ(empty.Text(), "[S]\r\nk=v\r\n");
}

TEST(IniDocument, StrictParseNamesFileAndLine) {
  IniDocument doc;
  // Lines count from 1, and the third is neither section, key nor comment.
  Status st = IniDocument::ParseStrict("[Drives]\nC=/x\nnot a key line\n", "host.ini", &doc);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.message().find("host.ini, line 3"), std::string::npos) << st.message();
  EXPECT_TRUE(IniDocument::ParseStrict("; c\n\n[A]\nk=v\n", "h", &doc).ok());
}

TEST(WholeFile, AFileLongerThanTheBoundIsRefusedByName) {
  testing::TempDir dir;
  const std::string path = dir / "COLORDATA0001.XML";
  testing::WriteFile(path, "0123456789");
  struct Case {
    uint64_t most_bytes;
    bool read;
  };
  // The file has ten bytes and the bound is inclusive: 10 reads it, 9 refuses it. A bound of 0 is
  // a real limit, not "unlimited".
  for (const Case& c : {Case{UINT64_MAX, true}, Case{10, true}, Case{9, false}, Case{0, false}}) {
    SCOPED_TRACE(c.most_bytes);
    // The preset text shows that a refused read leaves the output untouched.
    std::string text = "before";
    const Status status = ReadWholeFile(path, &text, c.most_bytes);
    EXPECT_EQ(status.ok(), c.read);
    EXPECT_EQ(text, c.read ? "0123456789" : "before");
    if (!c.read) {
      EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
    }
  }
}

TEST(StagedFile, OldContentStaysUntilTheCommit) {
  testing::TempDir dir;
  const std::string path = dir / "marks.xml";
  ASSERT_TRUE(WriteWholeFile(path, "old").ok());
  std::string staged;
  ASSERT_TRUE(StageFile(path, "new", false, &staged).ok());
  EXPECT_EQ(testing::ReadFile(path), "old");
  EXPECT_EQ(testing::ReadFile(staged), "new");
  ASSERT_TRUE(CommitStagedFile(staged, path).ok());
  EXPECT_EQ(testing::ReadFile(path), "new");
  EXPECT_FALSE(PathExists(staged));

  // After a discard the target still holds the last committed content, "new".
  ASSERT_TRUE(StageFile(path, "dropped", true, &staged).ok());
  DiscardStagedFile(staged);
  EXPECT_FALSE(PathExists(staged));
  EXPECT_EQ(testing::ReadFile(path), "new");
}

TEST(StagedFile, AMissingFolderFailsWithoutATrace) {
  testing::TempDir dir;
  // Preset so that the final check proves a failed stage clears the output name.
  std::string staged = "something";
  Status status = StageFile(dir / "absent/marks.xml", "x", false, &staged);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("absent/marks.xml"), std::string::npos);
  EXPECT_TRUE(staged.empty());
}

TEST(StagedFile, OnlyOldStagedFilesOfThePrefixAreRemovedAsStale) {
  testing::TempDir dir;
  const std::string old_staged = dir / "COLORDATA0001.XML.tmp4242";
  const std::string fresh_staged = dir / "COLORDATA0002.XML.tmp4243";
  const std::string fresh_replaced = dir / "COLORDATA0002.XML.old4243";
  for (const std::string& name :
       {old_staged, fresh_staged, fresh_replaced, dir / "COLORDATA0001.XML", dir / "COLORDATA0003.XML.tmpx",
        dir / "COLORDATA0003.XML.old", dir / "OTHER.XML.tmp77", dir / "OTHER.XML.old77"}) {
    testing::WriteFile(name, "x");
  }
  const std::string old_other = dir / "OTHER.XML.tmp77";
  // utimes takes the access and modification times. Two hours is past the 3600-second limit used
  // below; the files not touched here stay fresh.
  struct timeval two_hours_ago[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimes(old_staged.c_str(), two_hours_ago), 0);
  ASSERT_EQ(::utimes(old_other.c_str(), two_hours_ago), 0);

  // The two removed are the aged .tmp4242 and the .old4243, which goes whatever its age. The aged
  // OTHER.XML.tmp77 is kept by its prefix alone.
  EXPECT_EQ(RemoveStaleStagedFiles(dir.path(), "COLORDATA", 3600), 2);
  EXPECT_FALSE(PathExists(old_staged));
  EXPECT_FALSE(PathExists(fresh_replaced)) << "a replaced file is read by nobody";
  EXPECT_TRUE(PathExists(fresh_staged)) << "a writer may be between its stage and its commit";
  EXPECT_TRUE(PathExists(dir / "COLORDATA0001.XML"));
  EXPECT_TRUE(PathExists(dir / "COLORDATA0003.XML.tmpx"));
  EXPECT_TRUE(PathExists(dir / "COLORDATA0003.XML.old"));
  EXPECT_TRUE(PathExists(old_other)) << "another prefix is somebody else's";
  EXPECT_TRUE(PathExists(dir / "OTHER.XML.old77"));
  EXPECT_EQ(RemoveStaleStagedFiles(dir / "absent", "COLORDATA", 0), 0);
}

}  // namespace
}  // namespace xfr::platform
