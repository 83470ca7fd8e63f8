#include "sections/business/marks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "environment/text.h"
#include "platform/process.h"
#include "support/return_fixture.h"
#include "support/temp_dir.h"

namespace xfr::sections {
namespace {

using testing::ReadFile;
using testing::WriteFile;

constexpr const char* kFolder = "\\STUDIO\\2022\\740-2022";

class MarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    marks_.SetMarkSource(" ctb ");
    marks_.InstallForceDataMerge();
  }

  std::string MarkFile() const { return f_.folder_host + "/ARCHIVI/001/COLORDATA0012.XML"; }

  // Table 15 of the return as the archive holds it: field 11 text, field 23 amount, field 24 integer.
  void StoreTable15(const std::string& text, double amount, double integer) {
    f_.areas.SetCurrentTable(15);
    f_.areas.NewRecord(15);
    f_.areas.SetFieldText(15, 11, text);
    f_.areas.SetFieldNumber(15, 23, amount);
    f_.areas.SetFieldNumber(15, 24, integer);
    f_.archive.Store(15, f_.areas.GetRecord(15));
    f_.areas.ClearArea(15);
  }

  // A section transfer of table 15 under the force-data tick: read, snapshot, write and mark the three
  // fields, then ask whether the area changed.
  bool TransferTable15(bool tick, const std::string& text, double amount, double integer) {
    marks_.OpenMarks(true);
    f_.flags.InTransfer = true;
    f_.areas.ClearArea(15);
    f_.archive.ReadTableRecord(15);
    marks_.SetSnapshot(15, f_.areas.GetRecord(15));
    f_.flags.ForceData = tick;
    f_.areas.SetFieldText(15, 11, text);
    f_.areas.SetFieldNumber(15, 23, amount);
    f_.areas.SetFieldNumber(15, 24, integer);
    for (int field : {11, 23, 24}) marks_.MarkField(f_.areas.Buffer(15), field);
    bool changed = f_.areas.IsChanged(15);
    f_.flags.InTransfer = false;
    return changed;
  }

  testing::ReturnFixture f_;
  std::optional<MarkFileEntry> entry_ = MarkFileEntry{"D:", kFolder, std::nullopt};
  Marks marks_{*f_.t.env, f_.settings, f_.flags, f_.areas, [this] { return entry_; }};
};

TEST_F(MarksTest, ThePathFollowsTheSourceTag) {
  EXPECT_EQ(marks_.source(), "CTB");
  EXPECT_EQ(marks_.MarkFilePath(), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\001\\COLORDATA0012.XML");
  entry_->FileLav = "LAV";
  EXPECT_EQ(marks_.MarkFilePath(), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\001\\COLORDATA0012.XML");
  marks_.SetMarkSource("edi");
  EXPECT_EQ(marks_.MarkFilePath(), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\LAV\\COLORDATA0012.XML");
  entry_->FileLav.reset();
  f_.settings.ArchiveNumber = "007";
  EXPECT_EQ(marks_.MarkFilePath(), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\007\\COLORDATA0012.XML");
  entry_.reset();
  EXPECT_EQ(marks_.MarkFilePath(), "");
}

TEST_F(MarksTest, WritesTablesInFirstMarkedOrderAndValuesAsFieldTexts) {
  EXPECT_FALSE(marks_.OpenMarks(true));  // no file yet
  f_.areas.NewRecord(15);
  f_.areas.SetFieldText(15, 11, "IMPRESA EDILE");
  f_.areas.SetFieldNumber(15, 23, 1250.5);
  f_.areas.NewRecord(35);
  marks_.MarkField(f_.areas.Buffer(15), 11);
  marks_.MarkField(f_.areas.Buffer(35), 259);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  ASSERT_TRUE(marks_.SaveMarks());
  EXPECT_EQ(ReadFile(MarkFile()),
            "<ROOT><TAB015><IP011 from=\"CTB\">IMPRESA EDILE" + std::string(33, ' ') +
                "</IP011><IP023 from=\"CTB\">1250.5</IP023></TAB015><TAB035><IP259 from=\"CTB\"/></TAB035></ROOT>");
}

TEST_F(MarksTest, AFieldIsMarkedOnceAndMovesToTheEndWithItsNewValue) {
  marks_.OpenMarks(true);
  f_.areas.NewRecord(15);
  for (auto [amount, text] : {std::pair{-1234.5, "-1234.5"}, std::pair{0.25, "0.25"}}) {
    f_.areas.SetFieldNumber(15, 23, amount);
    marks_.MarkField(f_.areas.Buffer(15), 23);
    marks_.MarkField(f_.areas.Buffer(15), 24);
    EXPECT_NE(marks_.CurrentMarksText().find(std::string(">") + text + "<"), std::string::npos) << text;
  }
  EXPECT_EQ(marks_.CurrentMarksText(),
            "<ROOT><TAB015><IP023 from=\"CTB\">0.25</IP023><IP024 from=\"CTB\"/></TAB015></ROOT>");
}

TEST_F(MarksTest, NumbersAbove999KeepAllTheirDigits) {
  marks_.OpenMarks(true);
  f_.areas.NewRecord(88);
  marks_.MarkField(f_.areas.Buffer(88), 857);
  f_.areas.SetFieldText(88, 593, "X");
  marks_.MarkField(f_.areas.Buffer(88), 593);
  EXPECT_EQ(marks_.CurrentMarksText(),
            "<ROOT><TAB088><IP857 from=\"CTB\"/><IP593 from=\"CTB\">X</IP593></TAB088></ROOT>");
  marks_.MarkField(f_.areas.Buffer(88), 1000);  // beyond the table's fields: message 90004, empty value
  EXPECT_EQ(f_.Count(90004), 1);
  EXPECT_NE(marks_.CurrentMarksText().find("<IP1000 from=\"CTB\"/>"), std::string::npos);
}

TEST_F(MarksTest, MarkingLeavesRecordAndCurrentTableAsTheyWere) {
  marks_.OpenMarks(true);
  f_.areas.NewRecord(15);
  f_.areas.SetFieldText(15, 11, "ABC");
  const std::string record = f_.areas.GetRecord(15);
  f_.areas.SetCurrentTable(35);
  marks_.MarkField(f_.areas.Buffer(15), 11);
  marks_.MarkField(f_.areas.Buffer(15), 26, true);  // an empty date with only-if-valued: skipped
  EXPECT_EQ(f_.areas.current_table(), 35);
  EXPECT_EQ(f_.areas.GetRecord(15), record);
  EXPECT_EQ(marks_.CurrentMarksText().find("IP026"), std::string::npos);
}

TEST_F(MarksTest, EachRecordAddsToWhatTheFileHeld) {
  marks_.OpenMarks(true);
  f_.areas.NewRecord(15);
  f_.areas.SetFieldNumber(15, 23, 10);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  ASSERT_TRUE(marks_.SaveMarks());
  EXPECT_TRUE(marks_.OpenMarks(true));
  f_.areas.SetFieldNumber(15, 24, 3);
  marks_.MarkField(f_.areas.Buffer(15), 24);
  f_.areas.SetFieldNumber(15, 23, 11);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  ASSERT_TRUE(marks_.SaveMarks());
  EXPECT_EQ(ReadFile(MarkFile()),
            "<ROOT><TAB015><IP024 from=\"CTB\">3</IP024><IP023 from=\"CTB\">11</IP023></TAB015></ROOT>");
}

TEST_F(MarksTest, MarksTheFileHoldsAlreadyAreNotWrittenAgain) {
  f_.areas.NewRecord(15);
  f_.areas.SetFieldNumber(15, 23, 10);
  marks_.OpenMarks(true);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  ASSERT_TRUE(marks_.SaveMarks());
  // The same transfer again: the file is not touched (its folder is gone, so any write would fail).
  marks_.OpenMarks(true);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  // The marks may be making a fresh file there just now: removed until it is gone.
  for (std::error_code ignored; std::filesystem::exists(f_.folder_host + "/ARCHIVI/001");) {
    std::filesystem::remove_all(f_.folder_host + "/ARCHIVI/001", ignored);
  }
  EXPECT_TRUE(marks_.SaveMarks());
  EXPECT_EQ(f_.t.env->box().count(), 0);
  // A different value is written (and here fails).
  f_.areas.SetFieldNumber(15, 23, 11);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  EXPECT_FALSE(marks_.SaveMarks());
  // The warning as the catalogue words it, then the mark file and the cause.
  EXPECT_EQ(f_.t.env->box().last_text().rfind(std::string(kMarksWriteWarning) + "\r\nFile: D:\\STUDIO\\", 0), 0u)
      << f_.t.env->box().last_text();
  EXPECT_NE(f_.t.env->box().last_text().find("\\COLORDATA0012.XML - "), std::string::npos);
}

TEST_F(MarksTest, RepeatedElementsAreReplacedFirstInDocumentOrder) {
  WriteFile(MarkFile(),
            "<ROOT><TAB015><IP023 from=\"X\">1</IP023></TAB015><TAB15><IP024 from=\"X\">9</IP024></TAB15>"
            "<TAB015><IP023 from=\"X\">2</IP023><IP024 from=\"X\">3</IP024></TAB015></ROOT>");
  marks_.OpenMarks(true);
  f_.areas.NewRecord(15);
  f_.areas.SetFieldNumber(15, 23, 7);
  f_.areas.SetFieldNumber(15, 24, 8);
  for (int field : {23, 23, 24}) marks_.MarkField(f_.areas.Buffer(15), field);
  // Each mark removes the first element its path selects and joins the first table element; "TAB15" is
  // not the name of table 15's element and stays as it is.
  EXPECT_EQ(marks_.CurrentMarksText(),
            "<ROOT><TAB015><IP023 from=\"CTB\">7</IP023><IP024 from=\"CTB\">8</IP024></TAB015>"
            "<TAB15><IP024 from=\"X\">9</IP024></TAB15><TAB015><IP023 from=\"X\">2</IP023></TAB015></ROOT>");
}

TEST_F(MarksTest, APlainFileAndTheSameMarksInAnotherLayoutGiveTheSameFile) {
  // The declaration sends the second file to the XML tree, which drops it on saving.
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string files[] = {
      "<ROOT/>",
      "<ROOT><TAB015/></ROOT>",
      "<ROOT><TAB088><IP593 from=\"CTB\">\xc3\xa9\tA\nB</IP593></TAB088><TAB015><IP024 from=\"X&amp;&lt;&quot;>\"/>"
      "<IP011 from=\"CTB\">A &amp; B &lt;C&gt;</IP011><IP023 from=\"CTB\">5</IP023></TAB015></ROOT>",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::string written[2];
    for (int layout = 0; layout < 2; ++layout) {
      WriteFile(MarkFile(), layout == 0 ? file : declaration + file);
      marks_.SetMarkSource("a&\"<b>");
      ASSERT_TRUE(marks_.OpenMarks(true));
      f_.areas.NewRecord(15);
      f_.areas.SetFieldText(15, 11, "R & <S> \"T\" 'U' \xe9");
      f_.areas.SetFieldNumber(15, 23, 7);
      for (int field : {23, 11, 24}) marks_.MarkField(f_.areas.Buffer(15), field);
      f_.areas.NewRecord(88);
      f_.areas.SetFieldText(88, 593, "X");
      marks_.MarkField(f_.areas.Buffer(88), 593);
      ASSERT_TRUE(marks_.SaveMarks());
      written[layout] = ReadFile(MarkFile());
    }
    EXPECT_EQ(written[0], written[1]);
    EXPECT_NE(written[0].find("<IP011 from=\"A&amp;&quot;&lt;B>\">R &amp; &lt;S&gt; \"T\" 'U' \xc3\xa9"),
              std::string::npos);
  }
}

TEST_F(MarksTest, AForeignDocumentIsSavedBackUnchanged) {
  WriteFile(MarkFile(), "<OTHER><TAB015/></OTHER>");
  EXPECT_TRUE(marks_.OpenMarks(true));
  f_.areas.NewRecord(15);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  ASSERT_TRUE(marks_.SaveMarks());
  EXPECT_EQ(ReadFile(MarkFile()), "<OTHER><TAB015/></OTHER>");
}

TEST_F(MarksTest, NothingMarkedOverNoFileWritesNoFile) {
  marks_.OpenMarks(true);
  EXPECT_TRUE(marks_.SaveMarks());
  EXPECT_FALSE(std::filesystem::exists(MarkFile()));
}

TEST_F(MarksTest, AWriteFailureShowsTheWarningAndTheRunGoesOn) {
  f_.settings.ArchiveNumber = "009";  // a folder that does not exist
  marks_.OpenMarks(true);
  f_.areas.NewRecord(15);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  EXPECT_FALSE(marks_.SaveMarks());
  // The warning as the catalogue words it, then the mark file and the cause.
  EXPECT_EQ(f_.t.env->box().last_text().rfind(std::string(kMarksWriteWarning) + "\r\nFile: D:\\STUDIO\\", 0), 0u)
      << f_.t.env->box().last_text();
  EXPECT_NE(f_.t.env->box().last_text().find("\\COLORDATA0012.XML - "), std::string::npos);
  EXPECT_NE(f_.t.Log().find("barratura \"Forza dati\"."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(f_.folder_host + "/ARCHIVI/009"));  // never created
}

// The files of the mark folder besides the mark file, leaving out what the marks keep ready or on its way
// out: empty fresh files for the next staged file, and the replaced mark file under its second name.
std::vector<std::string> OtherFiles(const std::string& folder) {
  std::vector<std::string> names;
  // The replaced file's second names, queued for removal.
  const std::string replaced = "COLORDATA0012.XML.old" + std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const bool fresh = name.rfind("COLORDATA.tmp", 0) == 0 && std::filesystem::file_size(entry.path()) == 0;
    if (name != "COLORDATA0012.XML" && name.rfind(replaced, 0) != 0 && !fresh) names.push_back(name);
  }
  return names;
}

TEST_F(MarksTest, APreparedFileLandsOnlyWhenCommitted) {
  WriteFile(MarkFile(), "<ROOT />");
  marks_.OpenMarks(true);
  f_.areas.NewRecord(15);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  ASSERT_TRUE(marks_.PrepareMarks());
  EXPECT_EQ(ReadFile(MarkFile()), "<ROOT />");
  EXPECT_EQ(OtherFiles(f_.folder_host + "/ARCHIVI/001").size(), 1u) << "the prepared file";
  marks_.DiscardMarks();
  EXPECT_EQ(ReadFile(MarkFile()), "<ROOT />");
  EXPECT_EQ(OtherFiles(f_.folder_host + "/ARCHIVI/001"), std::vector<std::string>());

  ASSERT_TRUE(marks_.PrepareMarks());
  ASSERT_TRUE(marks_.CommitMarks());
  EXPECT_EQ(ReadFile(MarkFile()), "<ROOT><TAB015><IP023 from=\"CTB\"/></TAB015></ROOT>");
  EXPECT_EQ(OtherFiles(f_.folder_host + "/ARCHIVI/001"), std::vector<std::string>());
  EXPECT_TRUE(marks_.CommitMarks());  // nothing prepared: nothing happens
}

// Read only (a preview): the marks a record commits are what the next record opens, while the folder
// stays byte for byte as it was; marks discarded are never seen.
TEST_F(MarksTest, ReadOnlyMarksAreKeptInMemoryAndTheFolderStaysAsItWas) {
  WriteFile(MarkFile(), "<ROOT />");
  marks_.SetReadOnly(true);
  const std::string folder = f_.folder_host + "/ARCHIVI/001";
  struct Record {
    int field;
    bool committed;
    const char* opened_after;
  };
  const Record records[] = {
      {23, true, "<ROOT><TAB015><IP023 from=\"CTB\"/></TAB015></ROOT>"},
      {11, false, "<ROOT><TAB015><IP023 from=\"CTB\"/></TAB015></ROOT>"},
      {24, true, "<ROOT><TAB015><IP023 from=\"CTB\"/><IP024 from=\"CTB\"/></TAB015></ROOT>"},
  };
  for (const Record& record : records) {
    SCOPED_TRACE(record.field);
    marks_.OpenMarks(true);
    f_.areas.NewRecord(15);
    marks_.MarkField(f_.areas.Buffer(15), record.field);
    ASSERT_TRUE(marks_.PrepareMarks());
    if (record.committed) {
      ASSERT_TRUE(marks_.CommitMarks());
    } else {
      marks_.DiscardMarks();
    }
    marks_.OpenMarks(true);
    EXPECT_EQ(marks_.CurrentMarksText(), record.opened_after);
    EXPECT_EQ(ReadFile(MarkFile()), "<ROOT />");
    EXPECT_EQ(OtherFiles(folder), std::vector<std::string>());
  }
}

TEST_F(MarksTest, TemporaryFilesLeftByAKilledRunAreRemovedButNotFreshOnes) {
  const std::string left = MarkFile() + ".tmp999999";
  WriteFile(left, "<ROOT><TAB015/></ROOT>");
  std::filesystem::last_write_time(left, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  marks_.OpenMarks(true);
  f_.areas.NewRecord(15);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  ASSERT_TRUE(marks_.PrepareMarks());
  marks_.RemoveStaleTemporaryFiles();
  EXPECT_FALSE(std::filesystem::exists(left));
  ASSERT_TRUE(marks_.CommitMarks()) << "a file being written now is left alone";
  EXPECT_EQ(ReadFile(MarkFile()), "<ROOT><TAB015><IP023 from=\"CTB\"/></TAB015></ROOT>");
}

TEST_F(MarksTest, AMarkFileNestedDeeperThanItsThreeLevelsIsUnreadable) {
  // Freeing or searching such a subtree takes one call frame per level: the run would die at this record.
  const size_t kLevels = 300000;
  std::string deep;
  for (size_t i = 0; i < kLevels; ++i) deep += "<a>";
  for (size_t i = 0; i < kLevels; ++i) deep += "</a>";
  WriteFile(MarkFile(), "<ROOT><TAB015><IP023 from=\"CTB\">" + deep + "</IP023></TAB015></ROOT>");
  EXPECT_FALSE(marks_.OpenMarks(true));
  f_.areas.NewRecord(15);
  marks_.MarkField(f_.areas.Buffer(15), 23);
  ASSERT_TRUE(marks_.SaveMarks());
  EXPECT_EQ(ReadFile(MarkFile()), "<ROOT><TAB015><IP023 from=\"CTB\"/></TAB015></ROOT>");

  WriteFile(MarkFile(), "<ROOT><TAB015><IP023 from=\"CTB\"><a/></IP023></TAB015></ROOT>");
  EXPECT_FALSE(marks_.OpenMarks(true)) << "one level too deep";
  WriteFile(MarkFile(), "<ROOT><TAB015><IP023 from=\"CTB\">1</IP023></TAB015></ROOT>");
  EXPECT_TRUE(marks_.OpenMarks(true));
}

// The journal of staged files as the archive keeps it, in memory.
class MemoryJournal : public StagedMarksJournal {
 public:
  bool Record(const StagedMark& mark) override {
    rows[mark.staged] = mark;
    return true;
  }
  std::vector<StagedMark> Pending(const std::string& target) override {
    std::vector<StagedMark> found;
    for (const auto& [name, mark] : rows) {
      if (target.empty() || mark.target == target) found.push_back(mark);
    }
    return found;
  }
  void Forget(const std::string& staged) override { rows.erase(staged); }
  std::map<std::string, StagedMark> rows;
};

TEST_F(MarksTest, StagedFilesOfCommittedRecordsAreFinishedWhenWholeAndDroppedOtherwise) {
  MemoryJournal journal;
  marks_.SetJournal(&journal);
  const std::string windows = std::string("D:") + kFolder + "\\ARCHIVI\\001\\COLORDATA0012.XML";
  const std::string whole = "<ROOT><TAB015><IP023 from=\"CTB\">5</IP023></TAB015></ROOT>";
  struct Case {
    const char* name;
    std::string content;      // of the staged file left behind
    std::string workstation;  // of its writer
    bool at_start;            // finished at the start of a run, else at the open of the return
    bool renamed;
  };
  const std::vector<Case> cases = {
      {"whole, at the open", whole, "elsewhere", false, true},
      {"whole, at the start, writer of this workstation gone", whole, platform::HostName(), true, true},
      {"cut short", whole.substr(0, 20), platform::HostName(), false, false},
      {"whole, at the start, writer elsewhere may be alive", whole, "elsewhere", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(MarkFile(), "<ROOT />");
    const std::string staged_host = MarkFile() + ".tmp999999";
    WriteFile(staged_host, c.content);
    journal.rows.clear();
    journal.Record({windows + ".tmp999999", windows, MarksChecksum(whole), c.workstation, 999999999});
    if (c.at_start) {
      marks_.FinishStagedMarks("");
    } else {
      marks_.OpenMarks(true);
    }
    EXPECT_EQ(ReadFile(MarkFile()), c.renamed ? whole : "<ROOT />");
    const bool left = c.at_start && !c.renamed;
    EXPECT_EQ(std::filesystem::exists(staged_host), left);
    EXPECT_EQ(journal.rows.size(), left ? 1u : 0u);
    std::filesystem::remove(staged_host);
  }

  // A record's own staged file: recorded with the unit, its record dropped by the next unit once renamed.
  journal.rows.clear();
  marks_.OpenMarks(true);
  f_.areas.NewRecord(15);
  marks_.MarkField(f_.areas.Buffer(15), 24);
  ASSERT_TRUE(marks_.PrepareMarks());
  ASSERT_EQ(journal.rows.size(), 1u);
  EXPECT_EQ(journal.rows.begin()->second.target, windows);
  EXPECT_EQ(journal.rows.begin()->second.checksum, MarksChecksum(marks_.CurrentMarksText()));
  ASSERT_TRUE(marks_.CommitMarks());
  EXPECT_EQ(journal.rows.size(), 1u);
  marks_.OpenMarks(true);
  EXPECT_TRUE(journal.rows.empty());
}

TEST_F(MarksTest, ExternalEntitiesAreNeverResolved) {
  const std::string secret = f_.t.dir / "secret.txt";
  WriteFile(secret, "TOPSECRET");
  WriteFile(MarkFile(), "<!DOCTYPE ROOT [<!ENTITY xxe SYSTEM \"file://" + secret +
                            "\">]><ROOT><TAB015><IP011 from=\"CTB\">&xxe;</IP011></TAB015></ROOT>");
  EXPECT_TRUE(marks_.OpenMarks(true));
  EXPECT_EQ(marks_.CurrentMarksText().find("TOPSECRET"), std::string::npos);
  EXPECT_NE(marks_.CurrentMarksText().find("<TAB015>"), std::string::npos);
}

TEST_F(MarksTest, TextIsWindows1252InRecordsAndUtf8InTheFile) {
  marks_.OpenMarks(true);
  f_.areas.NewRecord(15);
  f_.areas.SetFieldText(15, 11, "CITT\xC0");
  marks_.MarkField(f_.areas.Buffer(15), 11);
  ASSERT_TRUE(marks_.SaveMarks());
  EXPECT_NE(ReadFile(MarkFile()).find("CITT\xC3\x80 "), std::string::npos);
  // Read back, the mark equals the archive's value: the field is not taken as changed by the user.
  StoreTable15("CITT\xC0", 0, 0);
  EXPECT_TRUE(TransferTable15(true, "ROMA", 0, 0));
  EXPECT_EQ(TrimBlanks(f_.areas.GetFieldText(15, 11)), "ROMA");
}

// The force-data merge: previous transfer imported "IMPORTED", 100 and nothing for field 24.
struct MergeCase {
  const char* name;
  bool tick;
  const char* archive_text;  // what the archive holds now (the user may have changed it)
  double archive_amount;
  double archive_integer;
  const char* new_text;  // what this transfer brings
  double new_amount;
  double new_integer;
  bool changed;
  const char* result_text;
  double result_amount;
  double result_integer;
};

class ForceDataMerge : public MarksTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(ForceDataMerge, KeepsWhatTheUserChangedUnderTheTick) {
  const MergeCase& c = GetParam();
  WriteFile(MarkFile(),
            "<ROOT><TAB035><IP011 from=\"CTB\">OTHER TABLE</IP011></TAB035><TAB015><IP011 from=\"CTB\">IMPORTED"
            "</IP011><IP023 from=\"CTB\">100</IP023></TAB015></ROOT>");
  StoreTable15(c.archive_text, c.archive_amount, c.archive_integer);
  EXPECT_EQ(TransferTable15(c.tick, c.new_text, c.new_amount, c.new_integer), c.changed);
  EXPECT_EQ(TrimBlanks(f_.areas.GetFieldText(15, 11)), c.result_text);
  EXPECT_EQ(f_.areas.GetFieldNumber(15, 23), c.result_amount);
  EXPECT_EQ(f_.areas.GetFieldNumber(15, 24), c.result_integer);
  // The current marks take this transfer's values, so the protection lasts to the next transfer.
  EXPECT_NE(marks_.CurrentMarksText().find(std::string(">") + c.new_text), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForceDataMerge,
    ::testing::Values(
        // Unchanged by the user: every field takes the new value.
        MergeCase{"untouched", true, "IMPORTED", 100, 0, "NEW", 200, 9, true, "NEW", 200, 9},
        // The user changed the text and the amount: both keep the user's values; field 24 was never marked.
        MergeCase{"user_changed", true, "MINE", 150, 0, "NEW", 200, 9, true, "MINE", 150, 9},
        // Only the text was changed by the user and the rest brings nothing new: nothing to write.
        MergeCase{"result_is_archive", true, "MINE", 100, 7, "NEW", 100, 7, false, "MINE", 100, 7},
        // Without the tick the transfer's values are written unchanged.
        MergeCase{"no_tick", false, "MINE", 150, 0, "NEW", 200, 9, true, "NEW", 200, 9}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST_F(MarksTest, NoMergeWithoutPreviousMarksOrSnapshot) {
  StoreTable15("MINE", 150, 0);
  EXPECT_TRUE(TransferTable15(true, "NEW", 200, 9));  // no mark file at open
  EXPECT_EQ(TrimBlanks(f_.areas.GetFieldText(15, 11)), "NEW");

  WriteFile(MarkFile(), "<ROOT><TAB015><IP011 from=\"CTB\">IMPORTED</IP011>");  // does not parse
  EXPECT_TRUE(TransferTable15(true, "NEW", 200, 9));
  EXPECT_EQ(TrimBlanks(f_.areas.GetFieldText(15, 11)), "NEW");

  WriteFile(MarkFile(), "<ROOT><TAB015><IP011 from=\"CTB\">IMPORTED</IP011></TAB015></ROOT>");
  TransferTable15(true, "NEW", 200, 9);
  EXPECT_EQ(TrimBlanks(f_.areas.GetFieldText(15, 11)), "MINE");
  marks_.DiscardSnapshots();
  f_.flags.InTransfer = true;
  f_.areas.SetFieldText(15, 11, "AGAIN");
  EXPECT_TRUE(f_.areas.IsChanged(15));
  EXPECT_EQ(TrimBlanks(f_.areas.GetFieldText(15, 11)), "AGAIN");
}

TEST_F(MarksTest, OpenedWithoutPreviousMarksNothingIsMerged) {
  WriteFile(MarkFile(), "<ROOT><TAB015><IP011 from=\"CTB\">IMPORTED</IP011></TAB015></ROOT>");
  StoreTable15("MINE", 150, 0);
  EXPECT_TRUE(marks_.OpenMarks(false));
  f_.flags.InTransfer = true;
  f_.flags.ForceData = true;
  f_.archive.ReadTableRecord(15);
  marks_.SetSnapshot(15, f_.areas.GetRecord(15));
  f_.areas.SetFieldText(15, 11, "NEW");
  EXPECT_TRUE(f_.areas.IsChanged(15));
  EXPECT_EQ(TrimBlanks(f_.areas.GetFieldText(15, 11)), "NEW");
}

TEST_F(MarksTest, NoMergeOutsideATransfer) {
  WriteFile(MarkFile(), "<ROOT><TAB015><IP011 from=\"CTB\">IMPORTED</IP011></TAB015></ROOT>");
  StoreTable15("MINE", 150, 0);
  marks_.OpenMarks(true);
  f_.archive.ReadTableRecord(15);
  marks_.SetSnapshot(15, f_.areas.GetRecord(15));
  f_.flags.ForceData = true;
  f_.areas.SetFieldText(15, 11, "NEW");
  EXPECT_TRUE(f_.areas.IsChanged(15));
  EXPECT_EQ(TrimBlanks(f_.areas.GetFieldText(15, 11)), "NEW");
}

TEST(MarksHook, NoTableIsSubKeyed) {
  for (int16_t table : {1, 15, 35, 88, 450}) {
    EXPECT_FALSE(IsSubKeyed(table));
    EXPECT_EQ(SubKeyOf(table), "");
  }
}

}  // namespace
}  // namespace xfr::sections
