// The advance payments on the installation's definitions, with the real marks: "740-ACC" records built
// by hand at their positions, tables 030, 040 and 152 read back by position and the mark file read back.

#include "sections/return/advance_payments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <pugixml.hpp>

#include "records/record_buffer.h"
#include "support/installed_sections.h"

namespace xfr::sections {
namespace {

// The 10-character sources of the first group with their 030 targets and marks.
struct Copy {
  int source, target, mark;
};
constexpr Copy kFirstGroup[] = {
    {132, 60, 10},     {276, 248, 23},    {348, 540, 42},    {644, 508, 40},   {952, 176, 18},   {204, 216, 21},
    {572, 1696, 115},  {716, 636, 48},    {788, 732, 54},    {1252, 828, 60},  {860, 924, 66},   {932, 1020, 72},
    {972, 1196, 83},   {992, 1228, 85},   {1012, 1276, 88},  {1298, 1308, 90}, {1052, 1404, 96}, {1072, 1436, 98},
    {1092, 1468, 100}, {1180, 1500, 102}, {1112, 1628, 110}, {1132, 392, 32},
};
// The 13-character sources of the second group: first column (target, mark), second column (target,
// mark; 0 for none).
struct Pair {
  int source, first, first_mark, second, second_mark;
};
constexpr Pair kSecondGroup[] = {
    {80, 76, 11, 108, 13},     {106, 92, 12, 124, 14},      {224, 264, 24, 280, 25},     {250, 296, 26, 312, 27},
    {296, 556, 43, 572, 44},   {322, 588, 45, 604, 46},     {592, 428, 35, 460, 37},     {618, 444, 36, 476, 38},
    {152, 1132, 79, 0, 0},     {520, 1712, 116, 1744, 118}, {546, 1728, 117, 1760, 119}, {664, 652, 49, 668, 50},
    {690, 684, 51, 700, 52},   {736, 748, 55, 764, 56},     {762, 780, 57, 796, 58},     {1200, 844, 61, 860, 62},
    {1226, 876, 63, 892, 64},  {808, 940, 67, 956, 68},     {834, 972, 69, 988, 70},     {880, 1036, 73, 1052, 74},
    {906, 1068, 75, 1084, 76},
};

std::string Ip(int field) {
  std::string digits = std::to_string(field);
  return "IP" + std::string(3 - digits.size(), '0') + digits;
}

class AdvancePaymentsTest : public ::testing::Test {
 protected:
  std::string Input() { return std::string(static_cast<size_t>(s.definitions.NRTABLEN(kAdvanceInputTable)), ' '); }
  static void Put(std::string& r, int position, const std::string& value) {
    r.replace(static_cast<size_t>(position / 2), value.size(), value);
  }
  static std::string Right(const std::string& text, size_t width) {
    return std::string(width - text.size(), ' ') + text;
  }
  // Every 10-character amount is its own source position; every 13-character one the position plus a
  // thousandth ("80.001" at 80).
  static double ThreeDecimals(int source) { return source + 0.001; }
  std::string Full(const std::string& tick76 = " ", const std::string& tick78 = " ") {
    std::string r = Input();
    Put(r, 76, tick76);
    Put(r, 78, tick78);
    for (const Copy& c : kFirstGroup) Put(r, c.source, Right(std::to_string(c.source), 10));
    Put(r, 1272, Right("1272", 13));
    Put(r, 1152, Right("1152.001", 13));
    for (const Pair& p : kSecondGroup) Put(r, p.source, Right(std::to_string(p.source) + ".001", 13));
    Put(r, 178, Right("178.001", 13));
    for (int p : {368, 388, 408, 480, 500}) Put(r, p, Right(std::to_string(p), 10));
    for (int p : {428, 454}) Put(r, p, Right(std::to_string(p) + ".001", 13));
    return r;
  }
  void Transfer(const std::string& r, bool flag_c = false) {
    s.flags.FlagC = flag_c;
    ASSERT_TRUE(s.Run(kAdvanceInputTable, r, [](SectionContext& c) {
      AdvancePayments(c);
      return true;
    }));
  }
  double Amount(int16_t t, int position, int decimals = 0) { return s.Stored(t).CampoDouble(position, decimals, true); }
  // The return's rows of table 152 in key order.
  std::vector<std::string> Rows() { return s.archive.Rows(kAdvanceRowsTable, "0012152"); }
  static double RowAmount(const std::string& row, int position) {
    double value;
    std::memcpy(&value, row.data() + position / 2, sizeof value);
    return value;
  }
  // Gives the return a row of table 152 as the user left it.
  void StoreRow(long number, int16_t kept, double amount_562) {
    s.areas.ClearArea(kAdvanceRowsTable);
    s.areas.SetCurrentTable(kAdvanceRowsTable);
    s.areas.SetMovementNumber(kAdvanceRowsTable, number);
    s.areas.NewRecord(kAdvanceRowsTable);
    records::ClsRs& row = s.areas.Buffer(kAdvanceRowsTable);
    row.SetCampoInteger(50, kept);
    row.SetCampoDouble(562, 0, false, amount_562);
    s.archive.WriteNewRecord(kAdvanceRowsTable);
    s.areas.ClearArea(kAdvanceRowsTable);
    s.archive.writes.clear();
  }
  pugi::xml_node Marks(pugi::xml_document& doc, const char* table) {
    EXPECT_TRUE(doc.load_file(s.MarkFile().c_str()));
    return doc.child("ROOT").child(table);
  }

  testing::InstalledSections s;
};

TEST_F(AdvancePaymentsTest, NewReturnTakesTheThreeTables) {
  Transfer(Full());
  for (const Copy& c : kFirstGroup) EXPECT_DOUBLE_EQ(Amount(30, c.target), c.source) << c.target;
  EXPECT_DOUBLE_EQ(Amount(30, 1116), 1272);
  EXPECT_DOUBLE_EQ(Amount(30, 412, 3), 1152.001);
  for (const Pair& p : kSecondGroup) {
    EXPECT_DOUBLE_EQ(Amount(30, p.first, 3), ThreeDecimals(p.source)) << p.first;
    if (p.second != 0) {
      EXPECT_DOUBLE_EQ(Amount(30, p.second, 3), 0) << p.second << ": flag C is off";
    }
  }
  EXPECT_DOUBLE_EQ(Amount(30, 1148, 3), 178.001);
  // IRAP: a new record is a transferred one of kind 0.
  EXPECT_DOUBLE_EQ(Amount(40, 3392), 368);
  EXPECT_DOUBLE_EQ(Amount(40, 3408), 388);
  EXPECT_DOUBLE_EQ(Amount(40, 3424), 408);
  EXPECT_EQ(s.Stored(40).CampoInteger(42), 2);
  EXPECT_EQ(s.Stored(40).CampoInteger(50), 0);
  // Table 152: the return's first row, numbered 0001, with its first pair only.
  ASSERT_EQ(Rows().size(), 1u);
  const std::string row = Rows()[0];
  EXPECT_EQ(row.substr(19, 4), "0001");
  EXPECT_EQ(row.substr(25, 2), std::string(2, '\0')) << "coded field 9 is 0";
  EXPECT_DOUBLE_EQ(RowAmount(row, 562), 480);
  EXPECT_DOUBLE_EQ(RowAmount(row, 1404), 500);
  EXPECT_DOUBLE_EQ(RowAmount(row, 914), 0);
  EXPECT_DOUBLE_EQ(RowAmount(row, 930), 0);
  // The three epilogues.
  for (int position : {656, 692, 708, 2030, 2104}) EXPECT_EQ(s.Control(position), "X") << position;
  EXPECT_EQ(s.Control(2374, 3), "X  ");
  EXPECT_EQ(s.Control(572, 8), "05032022");
  EXPECT_EQ(s.flags.PendingIncomeType, 1);
  EXPECT_EQ(s.flags.PendingIrapType, 1);
  EXPECT_EQ(s.archive.writes, (std::vector<std::string>{"I030", "I040", "I152"}));
}

TEST_F(AdvancePaymentsTest, MarksNameTheIncomeAndIrapFieldsAndNothingOf152) {
  Transfer(Full());
  pugi::xml_document doc;
  pugi::xml_node income = Marks(doc, "TAB030");
  for (const Copy& c : kFirstGroup) EXPECT_TRUE(income.child(Ip(c.mark).c_str())) << c.mark;
  for (int field : {78, 34, 80}) EXPECT_TRUE(income.child(Ip(field).c_str())) << field;
  for (const Pair& p : kSecondGroup) {
    EXPECT_TRUE(income.child(Ip(p.first_mark).c_str())) << p.first_mark;
    if (p.second != 0) {
      EXPECT_FALSE(income.child(Ip(p.second_mark).c_str())) << p.second_mark;
    }
  }
  EXPECT_STREQ(income.child("IP010").text().get(), "132");
  pugi::xml_node irap = Marks(doc, "TAB040");
  for (const char* ip : {"IP009", "IP266", "IP267", "IP268"}) EXPECT_TRUE(irap.child(ip)) << ip;
  EXPECT_STREQ(irap.child("IP009").text().get(), "2");
  EXPECT_FALSE(Marks(doc, "TAB152")) << "no field of table 152 is marked";
}

TEST_F(AdvancePaymentsTest, FlagCAddsTheSecondColumnAndTheSecondPair) {
  Transfer(Full(), /*flag_c=*/true);
  pugi::xml_document doc;
  pugi::xml_node income = Marks(doc, "TAB030");
  for (const Pair& p : kSecondGroup) {
    EXPECT_DOUBLE_EQ(Amount(30, p.first, 3), ThreeDecimals(p.source)) << p.first;
    if (p.second == 0) continue;
    EXPECT_DOUBLE_EQ(Amount(30, p.second, 3), ThreeDecimals(p.source)) << p.second;
    EXPECT_TRUE(income.child(Ip(p.second_mark).c_str())) << p.second_mark;
  }
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_DOUBLE_EQ(RowAmount(Rows()[0], 914), 428.001);
  EXPECT_DOUBLE_EQ(RowAmount(Rows()[0], 930), 454.001);
}

// Each exclusion flag leaves out its parts; both together leave every table as it was.
TEST_F(AdvancePaymentsTest, TheInputFlagsExcludeTheirParts) {
  const struct {
    std::string tick76, tick78;
    bool first, second;
  } cases[] = {{"X", " ", true, false}, {" ", "x", false, true}, {"x", "X", false, false}};
  for (const auto& c : cases) {
    testing::InstalledSections fresh;
    SCOPED_TRACE("76 '" + c.tick76 + "', 78 '" + c.tick78 + "'");
    ASSERT_TRUE(fresh.Run(kAdvanceInputTable, Full(c.tick76, c.tick78), [](SectionContext& ctx) {
      ctx.flags.FlagC = true;
      AdvancePayments(ctx);
      return true;
    }));
    auto amount = [&](int16_t t, int position) { return fresh.Stored(t).CampoDouble(position, 3, true); };
    EXPECT_DOUBLE_EQ(amount(30, 60), c.first ? 132 : 0);
    EXPECT_DOUBLE_EQ(amount(30, 412), c.first ? 1152.001 : 0);
    EXPECT_DOUBLE_EQ(amount(30, 76), c.second ? 80.001 : 0);
    EXPECT_DOUBLE_EQ(amount(30, 108), c.second ? 80.001 : 0);
    EXPECT_DOUBLE_EQ(amount(30, 1148), c.second ? 178.001 : 0);
    EXPECT_DOUBLE_EQ(amount(40, 3392), c.second ? 368 : 0);
    const std::vector<std::string> rows = fresh.archive.Rows(kAdvanceRowsTable, "0012152");
    if (!c.first && !c.second) {
      // Nothing changed: nothing written, no presence, but the transfer time stamped.
      EXPECT_EQ(fresh.archive.writes, std::vector<std::string>{});
      EXPECT_TRUE(rows.empty());
      for (int position : {656, 692, 708, 2030, 2104}) EXPECT_EQ(fresh.Control(position), " ") << position;
      EXPECT_EQ(fresh.Control(572, 8), "05032022");
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(RowAmount(rows[0], 562), c.first ? 480 : 0);
    EXPECT_DOUBLE_EQ(RowAmount(rows[0], 914), c.second ? 428.001 : 0);
    EXPECT_EQ(fresh.archive.writes.size(), c.second ? 3u : 2u) << "table 040 only with its amounts";
  }
}

// The transfer works on the return's first row; a row the user marked with 2 in coded field 9 is left.
TEST_F(AdvancePaymentsTest, TheFirstRowOf152TakesThePairsUnlessItIsKept) {
  StoreRow(3, 0, 11);
  StoreRow(7, 0, 22);
  Transfer(Full());
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u) << "no row is added to a return that has rows";
  EXPECT_EQ(rows[0].substr(19, 4), "0003");
  EXPECT_DOUBLE_EQ(RowAmount(rows[0], 562), 480);
  EXPECT_DOUBLE_EQ(RowAmount(rows[0], 1404), 500);
  EXPECT_DOUBLE_EQ(RowAmount(rows[1], 562), 22);

  testing::InstalledSections kept;
  kept.areas.ClearArea(kAdvanceRowsTable);
  kept.areas.SetCurrentTable(kAdvanceRowsTable);
  kept.areas.SetMovementNumber(kAdvanceRowsTable, 1);
  kept.areas.NewRecord(kAdvanceRowsTable);
  kept.areas.Buffer(kAdvanceRowsTable).SetCampoInteger(50, 2);
  kept.areas.Buffer(kAdvanceRowsTable).SetCampoDouble(562, 0, false, 33);
  kept.archive.WriteNewRecord(kAdvanceRowsTable);
  kept.areas.ClearArea(kAdvanceRowsTable);
  kept.archive.writes.clear();
  ASSERT_TRUE(kept.Run(kAdvanceInputTable, Full(), [](SectionContext& ctx) {
    ctx.flags.FlagC = true;
    AdvancePayments(ctx);
    return true;
  }));
  rows = kept.archive.Rows(kAdvanceRowsTable, "0012152");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(RowAmount(rows[0], 562), 33) << "a kept row receives nothing";
  EXPECT_DOUBLE_EQ(RowAmount(rows[0], 914), 0);
  EXPECT_EQ(kept.archive.writes, (std::vector<std::string>{"I030", "I040"}));
  EXPECT_EQ(kept.Control(708), " ");
}

// The IRAP part has no lock of its own here: a locked IRAP section still takes the three amounts.
TEST_F(AdvancePaymentsTest, ALockedIrapSectionStillTakesItsAmounts) {
  s.areas.ClearArea(40);
  ASSERT_EQ(s.archive.ReadTableRecord(40), 1);
  s.areas.Buffer(40).SetCampoString(40, 1, false, "X");
  s.areas.Buffer(40).SetCampoInteger(42, 1);
  s.archive.WriteNewRecord(40);
  s.areas.ClearArea(40);
  s.archive.writes.clear();
  Transfer(Full());
  EXPECT_DOUBLE_EQ(Amount(40, 3392), 368);
  EXPECT_EQ(s.Stored(40).CampoString(40, 1), "X");
  EXPECT_EQ(s.Stored(40).CampoInteger(42), 1) << "an existing record keeps its state";
  EXPECT_EQ(s.archive.writes, (std::vector<std::string>{"I030", "U040", "I152"}));
}

// The decimals of a target decide how the stored value is compared with the new one: a stored amount is
// read with the decimal rule of its decimals (3: cut to two decimals, 0: to the whole number), and only a
// new value that differs from that reading is written.
TEST_F(AdvancePaymentsTest, AmountsAreComparedWithTheStoredValueAtTheirDecimals) {
  std::string r = Input();
  Put(r, 78, "X");                  // the first group left out
  Put(r, 80, Right("80.5", 13));    // 030@76, three decimals
  Put(r, 106, Right("92.25", 13));  // 030@92
  Transfer(r);
  EXPECT_DOUBLE_EQ(Amount(30, 76, 3), 80.5);
  s.archive.writes.clear();
  Transfer(r);
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{}) << "80.5 and 92.25 read back as they are";

  // A third decimal is cut by the reading, so the same value is written again on every transfer.
  Put(r, 80, Right("80.125", 13));
  Transfer(r);
  s.archive.writes.clear();
  Transfer(r);
  EXPECT_DOUBLE_EQ(Amount(30, 76, 3), 80.125);
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{"U030"});

  // A whole-number target reads a stored 132.4 as 132: the user's fraction stays when 132 comes again.
  std::string whole = Input();
  Put(whole, 76, "X");
  Put(whole, 132, Right("132", 10));
  Transfer(whole);
  s.EditByHand(30, [](records::ClsRs& rs) { rs.SetCampoDouble(60, 0, true, 132.4); });
  s.archive.writes.clear();
  Transfer(whole);
  EXPECT_DOUBLE_EQ(Amount(30, 60), 132.4);
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{});
}

TEST_F(AdvancePaymentsTest, ForceDataKeepsTheAmountTheUserChanged) {
  Transfer(Full());
  s.EditByHand(30, [](records::ClsRs& rs) {
    rs.SetCampoDouble(248, 0, false, 999);
    rs.SetCampoString(42, 1, false, "X");
  });
  std::string next = Full();
  Put(next, 276, Right("5000", 10));
  Put(next, 348, Right("6000", 10));
  Transfer(next);
  EXPECT_DOUBLE_EQ(Amount(30, 248), 999) << "the user's value stays";
  EXPECT_DOUBLE_EQ(Amount(30, 540), 6000) << "a field the user left takes the new value";
}

}  // namespace
}  // namespace xfr::sections
