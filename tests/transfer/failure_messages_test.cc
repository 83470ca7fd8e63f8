// A message that comes from a failure tells an office what to act on: the file or the return, the cause in
// Italian, the engine's or the system's own words in parentheses after it. Every entry of the message log
// carries its time and the run it came from.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/office.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

struct Case {
  std::string name;
  std::function<void(Office&)> arrange;  // after the installation is opened to an unprivileged run
  std::vector<std::string> said;         // parts of one message, in order
};

TEST(FailureMessages, EachNamesItsFileAndAnItalianCauseWithTheEngineWords) {
  const std::vector<Case> cases = {
      {"the mark folder cannot be written",
       [](Office& o) { fs::permissions(o.ArchiveFolder() + "/001", fs::perms::owner_all | fs::perms::others_read |
                                                                       fs::perms::others_exec); },
       {"Rilevata una mancanza di autorizzazioni", "\nFile: D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\001\\COLORDATA0003.XML",
        " - permesso negato (", ": Permission denied)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Office office;
    office.WriteSample(3, 5, {"740-ANA", "740-E"});
    const std::string reason = office.RunUnprivileged();
    if (!reason.empty()) GTEST_SKIP() << reason;
    c.arrange(office);
    office.Run();
    const std::string errors = office.LastRunErrors();
    size_t at = 0;
    for (const std::string& part : c.said) {
      at = errors.find(part, at);
      ASSERT_NE(at, std::string::npos) << part << "\n" << errors;
    }
  }
}

// Each entry of messages.log begins with a line of its time and the run's label; two runs' entries are
// told apart by it.
TEST(FailureMessages, EveryLogEntryCarriesItsTimeAndRun) {
  Office office;
  office.WriteSample(3, 5, {"740-ANA"});
  // A wrong export folder gives a message in each run.
  std::vector<std::string> fields = Office::ByNumber();
  fields[2] = "E:\\NOPE\\";
  office.Run(fields);
  office.Run(fields);
  const std::string log = ReadFile(office.At("messages.log"));
  // A run is named by its process id until it has its number in the run table, then by both.
  const std::regex header(
      R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} esecuzione (?:pid (\d+)|\d+ \(pid (\d+)\))\])");
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find('\n', at);
    lines.push_back(log.substr(at, end - at));
    at = end == std::string::npos ? log.size() : end + 1;
  }
  std::vector<std::string> runs;
  int entries = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("xfrcont: ", 0) != 0) continue;
    ++entries;
    std::smatch match;
    ASSERT_GT(i, 0u);
    ASSERT_TRUE(std::regex_match(lines[i - 1], match, header)) << lines[i - 1] << "\n" << log;
    const std::string pid = match[1].matched ? match[1].str() : match[2].str();
    if (runs.empty() || runs.back() != pid) runs.push_back(pid);
  }
  EXPECT_GE(entries, 2) << log;
  EXPECT_EQ(runs.size(), 2u) << "each run's entries under its own label\n" << log;
}

}  // namespace
}  // namespace xfr::transfer_test
