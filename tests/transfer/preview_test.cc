// The preview switch " -ANTEPRIMA": the whole run is done and every unit of work undone. The archive
// folder (database, mark files, taxpayer XML copies) and the export stay byte for byte as they were; the
// report says it is a preview; the change list IMPOR001-ANTEPRIMA.CSV is the one the real run then writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = ReadFile(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// The change list's lines without the rows of the control record's stamps: they hold the time of the run,
// and whether a stamp changes at all depends on the second the record is written in.
std::vector<std::string> WithoutStamps(const std::vector<std::string>& lines, const std::set<int>& stamps) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    bool stamp = false;
    for (int field : stamps) stamp = stamp || line.find(";088;" + std::to_string(field) + ";") != std::string::npos;
    if (!stamp) out.push_back(line);
  }
  return out;
}

// The field numbers of the control record's stamps: the fields at the stamp positions in the dumps of
// every return (a dump shows a field only where it holds a value).
std::set<int> StampFields(Office& office) {
  static const std::set<int> kPositions = {92, 108, 120, 572, 588, 2048, 2064};
  std::set<int> fields;
  for (const ReturnRow& row : office.Returns()) {
    std::string dump = office.Dump(std::stoi(row.number), {88});
    size_t start = 0;
    while (start < dump.size()) {
      size_t end = dump.find('\n', start);
      std::string line = dump.substr(start, end - start);
      start = end == std::string::npos ? dump.size() : end + 1;
      size_t tab = line.find('\t');
      if (tab == std::string::npos || line.size() < 7) continue;
      if (kPositions.count(std::atoi(line.c_str() + tab + 1))) fields.insert(std::atoi(line.c_str() + 4));
    }
  }
  return fields;
}

TEST(Preview, ChangesNothingAndListsWhatTheRealRunThenChanges) {
  Office office;
  office.WriteSample(16, 23, {"740-ANA", "740-E"});
  KindZero(office, "740-E", kSectionELength);
  const std::string log = office.ArchiveFolder() + "/LOG/";
  std::vector<std::string> preview_args = Office::ByNumber();
  preview_args.push_back("-ANTEPRIMA");

  // The first run creates the returns, the second fills their sections: each is previewed first.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::map<std::string, std::string> archive = FolderFiles(office.ArchiveFolder(), "LOG");
    std::map<std::string, std::string> exported = FolderFiles(office.At("e/EXPORT"));
    std::string real_list_before = fs::exists(log + "IMPOR001.CSV") ? ReadFile(log + "IMPOR001.CSV") : "";

    ASSERT_EQ(office.Run(preview_args), 0) << office.RunErrors();
    ExpectSameTree(FolderFiles(office.ArchiveFolder(), "LOG"), archive);
    ExpectSameTree(FolderFiles(office.At("e/EXPORT")), exported);
    std::vector<std::string> report = office.ReportLines();
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].find("ANTEPRIMA: NESSUN DATO REGISTRATO IN ARCHIVIO"), std::string::npos) << report[0];
    EXPECT_EQ(fs::exists(log + "IMPOR001.CSV") ? ReadFile(log + "IMPOR001.CSV") : "", real_list_before)
        << "the real run's list stays as it was";
    std::vector<std::string> preview = Lines(log + "IMPOR001-ANTEPRIMA.CSV");
    std::vector<Outcome> previewed = office.Outcomes();

    ASSERT_EQ(office.Run(), 0) << office.RunErrors();
    EXPECT_EQ(office.ReportLines()[0].find("ANTEPRIMA"), std::string::npos);
    std::vector<std::string> real = Lines(log + "IMPOR001.CSV");
    ASSERT_GT(real.size(), 1u) << "the run changed something";
    std::set<int> stamps = StampFields(office);
    EXPECT_FALSE(stamps.empty());
    ASSERT_GT(WithoutStamps(real, stamps).size(), 1u) << "more than the stamps changed";
    EXPECT_EQ(WithoutStamps(preview, stamps), WithoutStamps(real, stamps));
    // Same outcomes, line by line.
    std::vector<Outcome> outcomes = office.Outcomes();
    ASSERT_EQ(previewed.size(), outcomes.size());
    for (size_t i = 0; i < outcomes.size(); ++i) {
      EXPECT_EQ(previewed[i].pf, outcomes[i].pf) << i;
      EXPECT_EQ(previewed[i].code, outcomes[i].code) << i;
    }
  }
}

}  // namespace
}  // namespace xfr::transfer_test
