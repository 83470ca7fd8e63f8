// Section RE as a run binds it: the installation's table definitions, the real marks of imported fields
// and epilogue routines; the return's records are kept by the in-memory MemoryArchive of the test support.

#include "sections/return/business_binding.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "records/record_buffer.h"
#include "sections/business/quadro_re.h"
#include "sections/business/quadro_rf.h"
#include "sections/business/quadro_rg.h"
#include "support/installed_sections.h"

namespace xfr::sections {
namespace {

class BusinessBindingTest : public ::testing::Test {
 protected:
  // One "740-E" record with the activity text and code, two amounts and one code-and-amount pair.
  void Transfer(const std::string& amount_366, const std::string& amount_386) {
    std::string input(927, ' ');
    auto put = [&](int position, const std::string& text) { input.replace(position / 2, text.size(), text); };
    put(78, "STUDIO TECNICO");
    put(170, "711200");
    put(366, amount_366);
    put(386, amount_386);
    put(1440, "101");
    put(1446, "       900");
    ASSERT_TRUE(s.Run(kReInputTable, input, QUADROE));
    ASSERT_TRUE(s.marks_saved);
  }
  // Changes the stored RE record as a user would in the return's editor.
  void EditByHand(double amount_384, const std::string& force_data) {
    s.areas.ClearArea(kReTable);
    ASSERT_EQ(s.archive.ReadTableRecord(kReTable), 0);
    s.areas.Buffer(kReTable).SetCampoDouble(384, 0, false, amount_384);
    s.areas.Buffer(kReTable).SetCampoString(42, 1, false, force_data);
    s.archive.WriteExistingRecord(kReTable);
    s.areas.ClearArea(kReTable);
  }
  records::ClsRs& Stored() {
    s.areas.ClearArea(kReTable);
    s.archive.ReadTableRecord(kReTable);
    return s.areas.Buffer(kReTable);
  }
  records::ClsRs& Control() { return s.areas.Buffer(kControlTable); }

  testing::InstalledSections s;
};

TEST_F(BusinessBindingTest, NewReturnGetsItsRecordsMarksAndEpilogue) {
  Transfer("      1500", "       250");
  records::ClsRs& re = Stored();
  EXPECT_EQ(re.CampoString(58, 46), "STUDIO TECNICO" + std::string(32, ' '));
  EXPECT_EQ(re.CampoDouble(384, 0, false), 1500);
  EXPECT_EQ(s.flags.PendingIncomeType, 1);
  EXPECT_EQ(Control().CampoString(2374, 3), "X  ");
  EXPECT_EQ(Control().CampoString(572, 8), "05032022");
  EXPECT_EQ(Control().CampoString(674, 1), "X");

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(s.MarkFile().c_str()));
  pugi::xml_node root = doc.child("ROOT");
  ASSERT_TRUE(root);
  EXPECT_STREQ(root.first_child().name(), "TAB015");
  EXPECT_STREQ(root.first_child().next_sibling().name(), "TAB035");
  EXPECT_EQ(std::string(root.child("TAB015").child("IP011").text().get()), "STUDIO TECNICO" + std::string(32, ' '));
  EXPECT_STREQ(root.child("TAB015").child("IP011").attribute("from").value(), "CTB");
  EXPECT_STREQ(root.child("TAB015").child("IP027").text().get(), "1500");
  EXPECT_STREQ(root.child("TAB035").child("IP259").text().get(), "101");
  EXPECT_STREQ(root.child("TAB035").child("IP260").text().get(), "900");
}

TEST_F(BusinessBindingTest, ForceDataKeepsTheValueTheUserChangedSinceTheLastTransfer) {
  Transfer("      1500", "       250");
  EditByHand(1600, "X");
  Transfer("      1700", "       300");
  EXPECT_EQ(Stored().CampoDouble(384, 0, false), 1600);  // the user's value stays
  EXPECT_EQ(Stored().CampoDouble(432, 0, false), 300);   // a field the user left takes the new value
  // The marks hold what this transfer brought, so the protection lasts to the next one.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(s.MarkFile().c_str()));
  EXPECT_STREQ(doc.child("ROOT").child("TAB015").child("IP027").text().get(), "1700");

  // Without the tick the transfer's value wins.
  EditByHand(1650, " ");
  Transfer("      1700", "       300");
  EXPECT_EQ(Stored().CampoDouble(384, 0, false), 1700);
}

TEST_F(BusinessBindingTest, ForceDataWithNothingNewWritesNothing) {
  Transfer("      1500", "       250");
  EditByHand(1600, "X");
  s.archive.writes.clear();
  Transfer("      1500", "       250");
  EXPECT_EQ(Stored().CampoDouble(384, 0, false), 1600);
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{});
  EXPECT_EQ(s.flags.PendingIncomeType, 1);  // left as the first transfer set it; the driver resets it
}

// The tables of RF and RG each take their "Forza dati" tick from their own position: 42 in the section
// records, 174 in the tables with three decimals, 44 in the further amounts (which have no lock tick).
TEST(BusinessBindingForceData, EachTableOfRfAndRgIsProtectedByItsOwnTick) {
  using Transfer = bool (*)(SectionContext&);
  const Transfer rf = [](SectionContext& c) { return QUADROF(c, "1"); };
  const Transfer rg = [](SectionContext& c) { return QUADROG(c); };
  const struct {
    const char* name;
    int16_t input_table;
    Transfer transfer;
    int16_t table;
    int source, length, target, decimals, tick;
  } cases[] = {
      {"RF 072", kRfInputTable, rf, kRfTable, 372, 10, 602, 0, 42},
      {"RF 302", kRfInputTable, rf, kRfDecimalsTable, 3928, 12, 46, 3, 174},
      {"RF 280", kRfInputTable, rf, kRfAmountsTable, 4144, 12, 862, 0, 44},
      {"RG 044", kRgInputTable, rg, kRgTable, 352, 10, 388, 0, 42},
      {"RG 315", kRgInputTable, rg, kRgDecimalsTable, 3012, 12, 46, 3, 174},
      {"RG 244", kRgInputTable, rg, kRgAmountsTable, 3276, 12, 206, 0, 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int tick : {c.tick, c.tick == 42 ? 40 : 42}) {
      testing::InstalledSections s;
      auto transfer = [&](const std::string& amount) {
        std::string input(static_cast<size_t>(s.definitions.NRTABLEN(c.input_table)), ' ');
        input.replace(static_cast<size_t>(c.source / 2), amount.size(), amount);
        ASSERT_TRUE(s.Run(c.input_table, input, c.transfer));
      };
      auto stored = [&]() {
        s.areas.ClearArea(c.table);
        s.archive.ReadTableRecord(c.table);
        const double value = s.areas.Buffer(c.table).CampoDouble(c.target, c.decimals, true);
        s.areas.ClearArea(c.table);
        return value;
      };
      transfer(std::string(static_cast<size_t>(c.length) - 4, ' ') + "1500");
      ASSERT_EQ(stored(), 1500);
      // The user changes the amount and ticks the position.
      s.areas.ClearArea(c.table);
      ASSERT_EQ(s.archive.ReadTableRecord(c.table), 0);
      s.areas.Buffer(c.table).SetCampoDouble(c.target, c.decimals, false, 1600);
      s.areas.Buffer(c.table).SetCampoString(tick, 1, false, "X");
      s.archive.WriteExistingRecord(c.table);
      s.areas.ClearArea(c.table);
      transfer(std::string(static_cast<size_t>(c.length) - 4, ' ') + "1700");
      EXPECT_EQ(stored(), tick == c.tick ? 1600 : 1700) << "ticked at " << tick;
    }
  }
}

}  // namespace
}  // namespace xfr::sections
