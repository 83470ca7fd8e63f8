// xfrcont-archive page: the page of an earlier run from the report and change list the history keeps.

#include "page_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "archive_tool.h"
#include "environment/settings_files.h"
#include "platform/ini_document.h"
#include "report/change_list.h"
#include "report/transfer_report.h"
#include "run/run_settings.h"
#include "support/test_environment.h"

namespace xfr::archive_tool {
namespace {

// Each test gets its own environment with an installation on D: and an empty history folder.
// Commands go through RunArchiveTool, so the parsing of the arguments is tested along with the
// page itself.
class PageCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The command finds the installation through this value; without it, it would stop at "no
    // installation on drive D:".
    WriteRegistry(*t.env, kLocalMachine, kRootPathKey, "D:", "STUDIO");
    kept = t.Drive('D') + "/STUDIO/2022/740-2022/ARCHIVI/LOG/STORICO/";
    std::filesystem::create_directories(kept);
  }
  // Keeps run `run` of user 002: one refused record with markup as its fiscal code, one change.
  void Keep(int run, bool closed) {
    TransferReport report;
    ASSERT_TRUE(report.Create(kept + std::to_string(run) + "-IMPOR002.TXT").ok());
    RecordContext context;
    std::string section;
    WriteReportLine(report, context, 0, kReportHeader, section, "");
    section = "E";
    WriteReportLine(report, context, 0, kReportNoReturn, section, "<SCRIPT>ALERT(1) ");
    // Leaving the closing line out imitates a run that broke off, which the command must recognise
    // from the report text alone.
    if (closed) WriteClosingLine(report, RunCounts{1, 0, 1});
    report.Close();
    ChangeList list;
    ASSERT_TRUE(list.Create(kept + std::to_string(run) + "-IMPOR002.CSV").ok());
    ChangeRow row;
    row.return_number = "0001";
    row.fiscal_code = "RSSMRA80A01H501U";
    row.table = 1;
    row.field = 10;
    // A quote followed by a tag would end an attribute or string if the page took the value over
    // unescaped.
    row.after = "\"><img onerror=z()>";
    list.Append({row});
    list.Close();
  }
  int Run(std::vector<std::string> args) {
    // One test calls Run several times, so the streams are emptied to keep each check to its own
    // output.
    out.str("");
    err.str("");
    return RunArchiveTool(*t.env, args, out, err);
  }
  std::string Page(int run) {
    std::string html;
    EXPECT_TRUE(platform::ReadWholeFile(kept + std::to_string(run) + "-IMPOR002.html", &html).ok());
    return html;
  }
  xfr::testing::TestEnvironment t;
  std::string kept;
  std::ostringstream out, err;
};

// The user is given as "2" and must be padded to "002", or the kept files would not be found.
TEST_F(PageCommandTest, WritesThePageBesideTheKeptFiles) {
  Keep(7, true);
  ASSERT_EQ(Run({"-u", "2", "page", "7"}), 0) << err.str();
  EXPECT_EQ(out.str(), kept + "7-IMPOR002.html\n");
  const std::string html = Page(7);
  EXPECT_NE(html.find("<dd id=\"esecuzione\">7</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dd id=\"utente\">002</dd>"), std::string::npos);
  // The bytes are a UTF-8 em dash: the command sets no archive number in the facts, and the page
  // shows the dash instead.
  EXPECT_NE(html.find("<dd id=\"archivio\">\xE2\x80\x94</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dd id=\"stato-uscita\">0 (completata, ricavato dal rapporto conservato)</dd>"),
            std::string::npos);
  EXPECT_NE(html.find("\\u003cSCRIPT\\u003eALERT(1)"), std::string::npos);
  EXPECT_NE(html.find("\\\"\\u003e\\u003cimg onerror=z()\\u003e"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
}

TEST_F(PageCommandTest, AReportCutShortTellsAnEarlyEnd) {
  Keep(8, false);
  ASSERT_EQ(Run({"-u", "002", "page", "8"}), 0) << err.str();
  EXPECT_NE(Page(8).find("<dd id=\"stato-uscita\">1 (terminata prima della fine, ricavato dal rapporto "
                         "conservato)</dd>"),
            std::string::npos);
}

// Status 1 stands for a well-formed command that finds no kept report, status 2 for arguments
// refused before any file is looked for. The second case also fixes the default user, 001.
TEST_F(PageCommandTest, RefusesWhatItCannotDo) {
  Keep(7, true);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"-u", "2", "page", "9"}, 1, "run 9 of user 002 has no kept report (D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG"
                                    "\\STORICO\\9-IMPOR002.TXT)"},
      {{"page", "7"}, 1, "run 7 of user 001 has no kept report"},
      {{"page"}, 2, "page needs one run number"},
      {{"page", "..\\7"}, 2, "page needs one run number"},
      {{"-u", "1234", "page", "7"}, 2, "option -u needs a user number of up to 3 digits"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.args.back();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
  // A refused run must not leave a page behind.
  EXPECT_FALSE(std::filesystem::exists(kept + "9-IMPOR002.html"));
}

}  // namespace
}  // namespace xfr::archive_tool
