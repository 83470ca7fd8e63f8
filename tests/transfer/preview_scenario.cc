/*
 * Takes snapshots of an installation, runs the preview, compares the snapshots with what is there
 * afterwards, and only then does the real run on the same export. Both change lists pass through
 * one stamp filter and are handed back with the outcomes, so a second function can compare the two
 * runs without touching the installation. Two further functions prepare exports by rewriting the
 * 740-E file in place; they have to be called before the runs that should read it.
 */
#include "transfer/preview_scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "support/temp_dir.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// The marker keeps a missing file distinct from an empty one, so a file that the preview creates
// or deletes shows up as a difference.
std::string ContentOrNothing(const std::string& path) {
  return fs::exists(path) ? ReadFile(path) : "<none>";
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = ReadFile(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // On a last line without CRLF, `end` is npos and substr clamps the huge count to the rest of
    // the text. "A\r\n\r\nB" gives "A", "" and "B"; a closing CRLF adds no empty line.
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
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
      // The length check keeps the read at offset 4 below inside the line.
      if (tab == std::string::npos || line.size() < 7) continue;
      if (kPositions.count(std::atoi(line.c_str() + tab + 1))) fields.insert(std::atoi(line.c_str() + 4));
    }
  }
  return fields;
}

// The change list's lines without the rows of the control record's stamps: they hold the time of the run,
// and whether a stamp changes at all depends on the second the record is written in.
std::vector<std::string> WithoutStamps(const std::vector<std::string>& lines, const std::set<int>& stamps) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    bool stamp = false;
    // The semicolons on both sides make the match exact: field 12 looks for ";088;12;" and does
    // not hit ";088;120;".
    for (int field : stamps) stamp = stamp || line.find(";088;" + std::to_string(field) + ";") != std::string::npos;
    if (!stamp) out.push_back(line);
  }
  return out;
}

}  // namespace

PreviewAndRun PreviewThenRun(Office& office) {
  const std::string log = office.ArchiveFolder() + "/LOG/";
  std::vector<std::string> preview_args = Office::ByNumber();
  preview_args.push_back("-ANTEPRIMA");
  // All snapshots must be taken before the preview starts. LOG is named separately because the
  // preview writes its own files there; the two real-run files in it are compared by content
  // instead.
  const std::map<std::string, std::string> archive = FolderFiles(office.ArchiveFolder(), "LOG");
  const std::map<std::string, std::string> exported = FolderFiles(office.At("e/EXPORT"));
  const std::string content = office.ArchiveContent(true);
  const std::string report = ContentOrNothing(log + "IMPOR001.TXT");
  const std::string list = ContentOrNothing(log + "IMPOR001.CSV");

  PreviewAndRun runs;
  // ASSERT macros need a void function, so this one uses EXPECT and carries on after a failure;
  // hence the emptiness checks before `header[0]` and `real_header[0]`.
  EXPECT_EQ(office.Run(preview_args), 0) << office.RunErrors();
  ExpectSameTree(FolderFiles(office.ArchiveFolder(), "LOG"), archive);
  ExpectSameTree(FolderFiles(office.At("e/EXPORT")), exported);
  EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(true), content), "");
  EXPECT_TRUE(ContentOrNothing(log + "IMPOR001.TXT") == report) << "the real run's report stays as it was";
  EXPECT_TRUE(ContentOrNothing(log + "IMPOR001.CSV") == list) << "the real run's change list stays as it was";
  const std::vector<std::string> header = office.ReportLines(1, "-ANTEPRIMA");
  EXPECT_TRUE(!header.empty() && header[0].find("ANTEPRIMA: NESSUN DATO REGISTRATO IN ARCHIVIO") != std::string::npos);
  runs.previewed = office.Outcomes(1, "-ANTEPRIMA");
  const std::vector<std::string> preview_list = Lines(log + "IMPOR001-ANTEPRIMA.CSV");

  EXPECT_EQ(office.Run(), 0) << office.RunErrors();
  const std::vector<std::string> real_header = office.ReportLines();
  EXPECT_TRUE(!real_header.empty() && real_header[0].find("ANTEPRIMA") == std::string::npos);
  runs.outcomes = office.Outcomes();
  // Collected after the real run, because returns that this run creates have no dump before it.
  // The same set then filters both lists.
  const std::set<int> stamps = StampFields(office);
  EXPECT_FALSE(stamps.empty());
  runs.preview_list = WithoutStamps(preview_list, stamps);
  runs.real_list = WithoutStamps(Lines(log + "IMPOR001.CSV"), stamps);
  return runs;
}

void ExpectPreviewShowsTheRun(const PreviewAndRun& runs) {
  // With a single line left in the list, the equality below could hold without any changed row
  // being compared.
  ASSERT_GT(runs.real_list.size(), 1u) << "more than the stamps changed";
  EXPECT_EQ(runs.preview_list, runs.real_list);
  ASSERT_FALSE(runs.outcomes.empty());
  // Stops here on unequal sizes, since the loop indexes both vectors by the outcomes' count.
  ASSERT_EQ(runs.previewed.size(), runs.outcomes.size());
  for (size_t i = 0; i < runs.outcomes.size(); ++i) {
    EXPECT_EQ(runs.previewed[i].pf, runs.outcomes[i].pf) << i;
    EXPECT_EQ(runs.previewed[i].fiscal, runs.outcomes[i].fiscal) << i;
    EXPECT_EQ(runs.previewed[i].code, runs.outcomes[i].code) << i;
  }
}

void WriteNewClientsExport(Office& office, int taxpayers, unsigned seed) {
  office.WriteSample(taxpayers, seed, {"740-ANA", "740-E"});
  InputFile e = InputFile::Load(office.ExportFile("740-E"), kSectionELength);
  for (std::string& record : e.records) Put(record, 74, "1");
  e.Save(office.ExportFile("740-E"));
}

HandChanges WriteSecondRecordUnderForceData(Office& office) {
  HandChanges changes = ChangeByHandUnderForceData(office);
  InputFile e = InputFile::Load(office.ExportFile("740-E"), kSectionELength);
  std::map<std::string, int> numbers = NumbersByTaxpayer(office);
  for (size_t i = 0; i < e.records.size(); ++i) {
    // A taxpayer without a number yields 0 from the map's operator[].
    if (numbers[TaxpayerKey(e.records[i])] != changes.forced) continue;
    std::string second = e.records[i];
    Put(second, 406, "0000000" + std::string(kSecondFigure));
    e.records.insert(e.records.begin() + static_cast<std::ptrdiff_t>(i) + 1, second);
    // Without the break, the next pass would meet the inserted copy, match the same taxpayer and
    // insert again without end.
    break;
  }
  e.Save(office.ExportFile("740-E"));
  return changes;
}

}  // namespace xfr::transfer_test
