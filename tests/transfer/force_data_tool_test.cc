// "Forza dati" set from outside the suite's forms: xfrcont-archive force-data shows and sets a section's
// ticks through the program's record operations, under the return's lock, and the next transfer keeps
// what the user changed by hand in a ticked table.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

constexpr int kStatusRefused = 1;
constexpr int kStatusUsage = 2;

void ExpectHas(const std::string& text, const std::string& part) {
  EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << text;
}

// The tick's row of the tool's output for a table ("015\t...\tX\t..."): its forza_dati cell.
std::string TickCell(const std::string& out, const std::string& table) {
  const size_t at = out.find("\n" + table + "\t");
  if (at == std::string::npos) return "(no row)";
  size_t cell = at + 1;
  for (int tab = 0; tab < 3; ++tab) cell = out.find('\t', cell) + 1;
  return out.substr(cell, out.find('\t', cell) - cell);
}

// The office of the hand changes: `forced` ticked in its form, `plain` not. The tool turns that round, by
// the section's report name for one and by its table number for the other; the transfer follows the tool.
TEST(ForceDataTool, TheTransferFollowsTheTicksTheToolSets) {
  Office office;
  const HandChanges hand = ChangeByHandUnderForceData(office);
  ASSERT_NE(hand.forced, 0);
  int status = -1;
  std::string out = office.ArchiveTool({"force-data", std::to_string(hand.plain), "re/dati x isa", "show"}, &status);
  ASSERT_EQ(status, 0) << office.ToolErrors();
  ExpectHas(out, "table\tfield\tposition\tforza_dati\tread_by\n");
  ExpectHas(out, "\n015\t008\t42\t\tRE/Dati x ISA\n");
  EXPECT_EQ(TickCell(out, "015"), "");
  EXPECT_EQ(TickCell(office.ArchiveTool({"force-data", std::to_string(hand.forced), "15", "show"}, &status), "015"), "X");

  out = office.ArchiveTool({"force-data", std::to_string(hand.plain), "RE/Dati x ISA", "on"}, &status);
  ASSERT_EQ(status, 0) << office.ToolErrors();
  EXPECT_EQ(TickCell(out, "015"), "X");
  out = office.ArchiveTool({"force-data", std::to_string(hand.forced), "015", "off"}, &status);
  ASSERT_EQ(status, 0) << office.ToolErrors();
  EXPECT_EQ(TickCell(out, "015"), "");
  EXPECT_EQ(out.find("\n035\t"), std::string::npos) << "a table number names that table's tick alone";
  EXPECT_EQ(Office::DumpValue(office.Dump(hand.plain, {15}), 15, 8), "X") << "field 8 (ForzaDati), position 42";

  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const struct {
    int number;
    double field27;
  } cases[] = {{hand.plain, kHandValue}, {hand.forced, 777}};
  for (const auto& c : cases) {
    const std::string dump = office.Dump(c.number, {15});
    EXPECT_EQ(Shown(Office::DumpValue(dump, 15, 27)), c.field27) << c.number;
    EXPECT_EQ(Shown(Office::DumpValue(dump, 15, 31)), 555) << c.number;
  }
}

// What the tool refuses leaves the archive as it was: a return another user holds, a return that does not
// exist, a section without a tick, a name of no section, a word that is not on, off or show.
TEST(ForceDataTool, ARefusalChangesNothing) {
  Office office;
  office.WriteSample(3, 1, {"740-ANA", "740-E"});
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::string before = office.ArchiveContent(true);
  struct Case {
    std::vector<std::string> args;
    bool held;
    int status;
    std::string said;
  } cases[] = {
      {{"force-data", "1", "RE/Dati x ISA", "on"}, true, kStatusRefused, "return 0001 is held by ADMIN; nothing was changed"},
      {{"force-data", "9", "RE/Dati x ISA", "on"}, false, kStatusRefused, "archive 001 has no return 0009"},
      {{"force-data", "1", "Quadro AC", "on"}, false, kStatusUsage, "the section Quadro AC has no \"Forza dati\" tick"},
      {{"force-data", "1", "RZ", "on"}, false, kStatusUsage, "\"RZ\" names no section with a \"Forza dati\" tick"},
      {{"force-data", "1", "88", "on"}, false, kStatusUsage, "\"88\" names no section"},
      {{"force-data", "1", "RE/Dati x ISA", "si"}, false, kStatusUsage, "on, off or show"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2] + " " + c.args[3]);
    std::unique_ptr<LockHolder> holder;
    if (c.held) {
      holder = std::make_unique<LockHolder>(office.At("d/STUDIO"), "7402022-001-0001.ope");
      ASSERT_TRUE(holder->held());
    }
    int status = -1;
    EXPECT_EQ(office.ArchiveTool(c.args, &status), "");
    EXPECT_EQ(status, c.status);
    ExpectHas(office.ToolErrors(), c.said);
    EXPECT_EQ(Office::FirstDifference(office.ArchiveContent(true), before), "");
  }
}

}  // namespace
}  // namespace xfr::transfer_test
