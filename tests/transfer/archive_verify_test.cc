// xfrcont-archive verify on an office's archive after a real run: nothing on a clean archive, each planted
// fault found and named, and nothing of the archive or its mark files touched by the check.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/db_test_support.h"
#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// Runs verify on an office whose archive has been damaged on purpose and compares the printed
// lines with a list of expected ones. A test makes the office with RunOnce, Plant puts in a fault
// chosen by its description, and Findings takes verify's lines out of the output. Plant and
// Cases() share those descriptions as plain text, so a wording changed in one must be changed in
// the other. The local test uses a fresh office per fault, while the server test puts the whole
// list into one office, so the faults must not hide or disturb one another.
constexpr int kStatusFindings = 4;
constexpr const char* kMarkFolder = "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\001";

// Every file of the archive folder (database, its journals, mark files) with its size and change time.
std::map<std::string, std::string> FolderState(const std::string& folder) {
  // Sub-folders are listed as well; their change time moves when an entry is made or removed in
  // them, so a temporary file that is already gone still shows. Nanoseconds tell apart two writes
  // of the same size within one second.
  std::map<std::string, std::string> state;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) != 0) continue;
    state[entry.path().string()] = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                                   std::to_string(st.st_mtim.tv_nsec);
  }
  return state;
}

// The finding lines of verify's output (all but the summary), sorted.
std::vector<std::string> Findings(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size();) {
    // Without a closing newline `end` is npos, and substr then takes the rest of the text. For
    // "a\tb\nsum" the first pass takes "a\tb" and moves `at` to 4, the second takes "sum" and sets
    // `at` to the size, 7, which ends the loop.
    size_t end = output.find('\n', at);
    std::string line = output.substr(at, end - at);
    at = end == std::string::npos ? output.size() : end + 1;
    // The tab between the parts of a finding is what tells it from the summary.
    if (line.find('\t') != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// A text that matches no branch plants nothing, and the caller then fails for want of the finding.
// The ASSERTs return from this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void Plant(Office& office, const std::string& what) {
  if (what == "a record without its return") {
    // RunOnce makes three returns, so 99 is free and has no record in table 001.
    office.Insert(15, 99, 1411, {{44, "X"}});
  } else if (what == "a mark file of a missing return") {
    WriteFile(office.ArchiveFolder() + "/001/COLORDATA0099.XML", "<ROOT><TAB015><IP011 from=\"CTB\">1</IP011></TAB015></ROOT>");
  } else if (what == "a torn mark file") {
    const std::string text = ReadFile(office.MarkFile(3));
    // Half the text ends before the XML elements are closed.
    WriteFile(office.MarkFile(3), text.substr(0, text.size() / 2));
  } else if (what == "a mark of a field its table lacks") {
    // Return 2's file is used because the torn and the staged faults need that of return 3.
    WriteFile(office.MarkFile(2), "<ROOT><TAB015><IP999 from=\"CTB\">1</IP999></TAB015></ROOT>");
  } else if (what == "a pending journal row") {
    // A staged file whose unit committed, left before its rename.
    WriteFile(office.MarkFile(3) + ".tmp1", "<ROOT></ROOT>");
    std::unique_ptr<archive_db::ArchiveBackend> archive = office.OpenArchive();
    // The journal row names the file by its drive path, the write above by its host path; both
    // must mean the same staged file.
    const std::string target = std::string(kMarkFolder) + "\\COLORDATA0003.XML";
    ASSERT_EQ(archive->RecordStagedFile({target + ".tmp1", target, "0-0", "stazione", 4242}),
              archive_db::BackendCode::kOk)
        << archive->LastError();
  } else if (what == "undo images of a run the run table lacks") {
    std::unique_ptr<archive_db::ArchiveBackend> archive = office.OpenArchive();
    int64_t changed = 0;
    ASSERT_EQ(archive->Execute({"INSERT INTO Sys_RunUnits (Run, Unit, ReturnNo, Images) VALUES (77, 1, 3, '')", {}},
                               &changed),
              archive_db::BackendCode::kOk)
        << archive->LastError();
  } else if (what == "a run that ended before it began") {
    std::unique_ptr<archive_db::ArchiveBackend> archive = office.OpenArchive();
    int64_t changed = 0;
    ASSERT_EQ(archive->Execute({"UPDATE Sys_Runs SET Ended = '2000-01-01 00:00:00' WHERE Run = 1", {}}, &changed),
              archive_db::BackendCode::kOk)
        << archive->LastError();
  } else if (what == "a key that is not its record's") {
    // The insert stores the record under the right key, "0003"; the patch then makes the record
    // itself say "9003", so the stored key and the record disagree.
    office.Insert(15, 3, 1411, {{44, "X"}});
    office.Patch(15, 3, 24, "9");  // the first character of key 1, the return number
  }
}

// `fault` must be one of the texts Plant tests for.
struct Case {
  std::string fault;
  std::vector<std::string> line;  // the parts of the one line verify prints
};

// The tab after a check's name makes it match as a whole column. The values Plant wrote, such as
// process 4242 or run 77, come back here and must stay equal to it.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a record without its return", {"no-root\t", "(table 015)", "return \"0099\" has no record of table 001"}},
      {"a mark file of a missing return",
       {"mark-orphan\t", "ARCHIVI\\001\\COLORDATA0099.XML\t", "the archive holds no return \"0099\""}},
      {"a torn mark file", {"mark-torn\t", "COLORDATA0003.XML\t", "not a well-formed mark file"}},
      {"a mark of a field its table lacks", {"mark-field\t", "COLORDATA0002.XML\t", "<TAB015><IP999> names no field of table 015"}},
      {"a pending journal row",
       {"staged-pending\t", "COLORDATA0003.XML\t", "staged file", "not yet in place (written by stazione, process 4242)"}},
      {"a key that is not its record's", {"key\t", "(table 015)", "key 1 stored as \"0003"}},
      {"undo images of a run the run table lacks", {"runs\t", "run 77\t", "undo images of a run the run table lacks"}},
      {"a run that ended before it began", {"runs\t", "run 1\t", "ended (2000-01-01 00:00:00) before it began"}},
  };
  return cases;
}

// An office after one real run of three returns; return 3 has marks.
void RunOnce(Office& office) {
  office.WriteSample(3, 5, {"740-ANA", "740-E"});
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  // The torn fault halves this file, so a run that left no marks must stop the test here.
  ASSERT_TRUE(fs::exists(office.MarkFile(3)));
}

void ExpectCleanThenEachFaultAlone() {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.fault);
    Office office;
    ASSERT_NO_FATAL_FAILURE(RunOnce(office));
    int status = -1;
    // A clean result before planting proves that the later finding comes from the planted fault.
    std::string output = office.ArchiveTool({"verify"}, &status);
    EXPECT_EQ(status, 0) << output << office.ToolErrors();
    EXPECT_EQ(Findings(output), std::vector<std::string>{});
    EXPECT_NE(output.find("0 findings in "), std::string::npos) << output;

    ASSERT_NO_FATAL_FAILURE(Plant(office, c.fault));
    // The content is read before the folder state is taken, and after the check the folder is
    // compared first. Whatever reading the archive does to its journals thus stays outside the two
    // states.
    const std::string content = office.ArchiveContent(true);
    const std::map<std::string, std::string> files = FolderState(office.ArchiveFolder());
    output = office.ArchiveTool({"verify"}, &status);
    EXPECT_EQ(status, kStatusFindings) << output << office.ToolErrors();
    const std::vector<std::string> found = Findings(output);
    // A fault that sets off a second finding fails too; the next line needs found[0] to exist.
    ASSERT_EQ(found.size(), 1u) << output;
    for (const std::string& part : c.line) EXPECT_NE(found[0].find(part), std::string::npos) << part << "\n" << found[0];
    EXPECT_NE(output.find("1 finding in "), std::string::npos) << output;
    // The check wrote nothing: not the database, not its journals, not a mark file.
    EXPECT_EQ(FolderState(office.ArchiveFolder()), files);
    EXPECT_EQ(office.ArchiveContent(true), content);
  }
}

TEST(ArchiveVerify, FindsNothingOnACleanArchiveAndEachPlantedFaultOnItsOwn) {
  ExpectCleanThenEachFaultAlone();
}

// --json gives the same findings as one document, with the same exit status.
TEST(ArchiveVerify, JsonNamesTheSameFindings) {
  Office office;
  ASSERT_NO_FATAL_FAILURE(RunOnce(office));
  ASSERT_NO_FATAL_FAILURE(Plant(office, "a torn mark file"));
  ASSERT_NO_FATAL_FAILURE(Plant(office, "a record without its return"));
  int status = -1;
  const std::string json = office.ArchiveTool({"--json", "verify"}, &status);
  EXPECT_EQ(status, kStatusFindings) << office.ToolErrors();
  // JSON doubles the path's backslashes and the C++ literal doubles them again, hence four for
  // one.
  EXPECT_NE(json.find("{\"check\": \"mark-torn\", \"where\": \"D:\\\\STUDIO\\\\2022\\\\740-2022\\\\ARCHIVI\\\\001\\\\"
                      "COLORDATA0003.XML\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"check\": \"no-root\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"integrity_checked\": \"PRAGMA integrity_check\""), std::string::npos) << json;
}

// A number of no archive is refused, as by the other commands, and nothing is made for it.
TEST(ArchiveVerify, AnArchiveNumberOfNoArchiveIsRefused) {
  Office office;
  ASSERT_NO_FATAL_FAILURE(RunOnce(office));
  int status = -1;
  const std::string output = office.ArchiveTool({"-a", "005", "verify"}, &status);
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(office.ToolErrors().find("archive 005 does not exist in "), std::string::npos) << office.ToolErrors();
  EXPECT_FALSE(fs::exists(office.ArchiveFolder() + "/005"));
}

// On the server the same faults are found, all at once, and the engine's check says what it covered.
TEST(ArchiveVerify, OnTheServerFindsTheSameFaults) {
  // Declared before the office, so the server outlives it.
  xfr::testing::PostgresServer server;
  archive_db::ServerLogin login;
  const std::string problem = StartOfficeServer(server, "postgres_verify", &login);
  // A problem beginning with "skip:" skips the test; any other non-empty one fails it.
  if (problem.rfind("skip:", 0) == 0) GTEST_SKIP() << problem;
  ASSERT_EQ(problem, "");
  Office office(&login);
  ASSERT_NO_FATAL_FAILURE(RunOnce(office));
  int status = -1;
  std::string output = office.ArchiveTool({"verify"}, &status);
  EXPECT_EQ(status, 0) << output << office.ToolErrors();
  EXPECT_NE(output.find("0 findings in "), std::string::npos) << output;
  EXPECT_NE(output.find("(engine check: amcheck"), std::string::npos) << output;

  for (const Case& c : Cases()) ASSERT_NO_FATAL_FAILURE(Plant(office, c.fault)) << c.fault;
  const std::string content = office.ArchiveContent(true);
  output = office.ArchiveTool({"verify"}, &status);
  EXPECT_EQ(status, kStatusFindings) << output << office.ToolErrors();
  const std::vector<std::string> found = Findings(output);
  // Together with the search below, the equal count leaves no room for an unexpected finding.
  EXPECT_EQ(found.size(), Cases().size()) << output;
  for (const Case& c : Cases()) {
    bool seen = false;
    for (const std::string& line : found) {
      bool all = true;
      // One single line must hold all the parts: "(table 015)" and "runs\t" each belong to two
      // cases, so parts gathered from different lines would prove nothing.
      for (const std::string& part : c.line) all = all && line.find(part) != std::string::npos;
      seen = seen || all;
    }
    EXPECT_TRUE(seen) << c.fault << "\n" << output;
  }
  EXPECT_EQ(office.ArchiveContent(true), content);
}

}  // namespace
}  // namespace xfr::transfer_test
