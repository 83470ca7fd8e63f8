/*
 * Runs PrintTransferReport in a test environment whose drives are host folders, with real PDFs
 * written and read back as text. The fixture sets up what the step needs besides the report: a
 * message catalogue, a command that opens documents and a temporary folder. The tests then look at
 * the returned path, the last message and what the opener wrote down.
 */
#include "components/report_print/print_step.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "support/pdf_test_support.h"
#include "environment/environment.h"
#include "environment/messages.h"
#include "platform/files.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

using testing::TestEnvironment;

class PrintStepTest : public ::testing::Test {
 protected:
  PrintStepTest() {
    testing::WriteFile(t_.Drive('C') + "/MESSAGGI.XML",
                       "<Messaggi><Messaggio Id=\"90063\" Btns=\"48\">Errore di stampa: %1</Messaggio>"
                       "<Messaggio Id=\"95190\" Btns=\"48\">Impossibile aprire %1</Messaggio></Messaggi>");
    // This script plays the viewer: it writes its first argument, the path to open, into
    // opened.txt.
    std::string opener = t_.Drive('C') + "/opener.sh";
    testing::WriteFile(opener, "#!/bin/sh\necho \"$1\" > \"" + t_.Drive('C') + "/opened.txt\"\n");
    EXPECT_EQ(std::system(("chmod +x '" + opener + "'").c_str()), 0);
    // The open command has to be in the host settings before an Environment is built from them, so
    // the fixture builds its own instead of using t_.env.
    platform::HostSettings host = t_.env->host();
    host.open_command = opener;
    env_ = std::make_unique<Environment>(host);
    env_->box().SetInteractive(false);
    LoadMessageCatalogue(*env_, "C:\\MESSAGGI.XML");
    settings_.ProgramDrive = "C:";
    // TMPDIR belongs to the whole process, so the old value is kept for the destructor; unset and
    // empty are both restored as unset.
    const char* old = std::getenv("TMPDIR");
    old_tmpdir_ = old == nullptr ? "" : old;
    platform::MakeFolders(t_.Drive('E') + "/tmp");
    setenv("TMPDIR", (t_.Drive('E') + "/tmp").c_str(), 1);
  }
  ~PrintStepTest() override {
    if (old_tmpdir_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    }
  }
  // The opener may still be running when PrintTransferReport returns, so this polls for up to 300
  // x 10 ms = 3 seconds; no file by then gives the empty text.
  std::string Opened() {
    std::string path = t_.Drive('C') + "/opened.txt";
    for (int i = 0; i < 300 && platform::FileSize(path) <= 0; ++i) usleep(10000);
    return platform::PathExists(path) ? testing::ReadFile(path) : "";
  }

  TestEnvironment t_;
  std::unique_ptr<Environment> env_;
  RunSettings settings_;
  std::string old_tmpdir_;
};

TEST_F(PrintStepTest, ReportBecomesAnOpenedPdfInTheTemporaryFolder) {
  std::string report = " RECUPERO DEI DATI\r\n| 0001 |Citt\xE0|\r\n";
  testing::WriteFile(t_.Drive('D') + "/IMPOR007.TXT", report);
  std::string pdf = PrintTransferReport(*env_, settings_, "D:\\IMPOR007.TXT", false);
  ASSERT_FALSE(pdf.empty()) << env_->box().last_text();
  EXPECT_TRUE(
      std::regex_match(pdf, std::regex(t_.Drive('E') + "/tmp/CBTMP LOG \\d\\d-\\d\\d-\\d{4}-\\d\\d-\\d\\d-\\d\\d "
                                                       "\\d+\\.PDF")))
      << pdf;
  EXPECT_EQ(Opened(), pdf + "\n");
  bool footers_ok = false;
  // The report is Windows-1252 and the text read back is UTF-8, so the byte E0 returns as C3 A0.
  EXPECT_EQ(testing::PrintedLines(testing::PdfToText(pdf), &footers_ok),
            (std::vector<std::string>{" RECUPERO DEI DATI", "| 0001 |Citt\xC3\xA0|"}));
  EXPECT_TRUE(footers_ok);
  EXPECT_EQ(testing::ReadFile(t_.Drive('D') + "/IMPOR007.TXT"), report);
}

TEST_F(PrintStepTest, EmptyOrMissingReportPrintsNothing) {
  testing::WriteFile(t_.Drive('D') + "/EMPTY.TXT", "");
  EXPECT_EQ(PrintTransferReport(*env_, settings_, "D:\\EMPTY.TXT", false), "");
  EXPECT_EQ(PrintTransferReport(*env_, settings_, "D:\\MISSING.TXT", false), "");
  EXPECT_EQ(PrintTransferReport(*env_, settings_, "", false), "");
  // Giving up early must leave neither a PDF nor a message.
  EXPECT_TRUE(platform::ListFolder(t_.Drive('E') + "/tmp").empty());
  EXPECT_EQ(env_->box().count(), 0);
}

TEST_F(PrintStepTest, PrintingFailureIsShownAndLeavesTheReport) {
  testing::WriteFile(t_.Drive('D') + "/IMPOR007.TXT", "riga\r\n");
  // This folder does not exist, so saving fails. WriteTextPdf puts the target path into its
  // description, which is how "missing-folder" reaches the message.
  setenv("TMPDIR", (t_.Drive('E') + "/missing-folder").c_str(), 1);
  EXPECT_EQ(PrintTransferReport(*env_, settings_, "D:\\IMPOR007.TXT", false), "");
  EXPECT_EQ(env_->box().last_text().rfind("Errore di stampa: ", 0), 0u) << env_->box().last_text();
  EXPECT_NE(env_->box().last_text().find("missing-folder"), std::string::npos);
  EXPECT_EQ(testing::ReadFile(t_.Drive('D') + "/IMPOR007.TXT"), "riga\r\n");
}

}  // namespace
}  // namespace xfr
