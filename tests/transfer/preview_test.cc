// The preview switch " -ANTEPRIMA" on an SQLite archive: the whole run is done, its records seeing what its
// earlier records did, and nothing of it is kept. Archive folder (database, mark files, taxpayer XML
// copies), export and the real run's report and list stay byte for byte as they were; the preview's report
// and list, IMPOR001-ANTEPRIMA.TXT and .CSV, tell what the real run then does. The same cases on the server
// are in server_archive_test.cc.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/office.h"
#include "transfer/preview_scenario.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

TEST(Preview, ChangesNothingAndListsWhatTheRealRunThenChanges) {
  Office office;
  office.WriteSample(16, 23, {"740-ANA", "740-E"});
  KindZero(office, "740-E", kSectionELength);
  // The first run creates the returns, the second fills their sections: each is previewed first.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ExpectPreviewShowsTheRun(PreviewThenRun(office));
  }
}

TEST(Preview, TheSectionsOfNewClientsFindTheReturnsThePreviewMade) {
  Office office;
  WriteNewClientsExport(office, 24, 31);
  const size_t records = InputFile::Load(office.ExportFile("740-E"), kSectionELength).records.size();
  PreviewAndRun runs = PreviewThenRun(office);
  ExpectPreviewShowsTheRun(runs);
  size_t sections = 0;
  for (const Outcome& o : runs.previewed) {
    if (o.section != "RE/Dati x ISA") continue;
    EXPECT_EQ(o.code, 1) << o.fiscal << " " << o.message;
    ++sections;
  }
  EXPECT_EQ(sections, records);
  size_t section_rows = 0;
  for (const std::string& line : runs.preview_list)
    section_rows += line.find(";740-E;RE/Dati x ISA;015;") != std::string::npos;
  EXPECT_GT(section_rows, records) << "the sections' fields are listed";
}

TEST(Preview, ALaterRecordSeesTheMarksOfAnEarlierOne) {
  Office office;
  const HandChanges hand = WriteSecondRecordUnderForceData(office);
  ASSERT_NE(hand.forced, 0);
  PreviewAndRun runs = PreviewThenRun(office);
  ExpectPreviewShowsTheRun(runs);
  std::vector<std::string> field_31;
  for (const std::string& line : runs.preview_list) {
    if (line.rfind(Number4(hand.forced) + ";", 0) == 0 && line.find(";015;31;") != std::string::npos)
      field_31.push_back(line.substr(line.find(";015;31;")));
  }
  ASSERT_EQ(field_31.size(), 2u);
  EXPECT_NE(field_31[0].find(";555;"), std::string::npos) << field_31[0];
  EXPECT_NE(field_31[1].find(std::string(";555;") + kSecondFigure + ";"), std::string::npos)
      << "the second record took the new figure: " << field_31[1];
}

}  // namespace
}  // namespace xfr::transfer_test
