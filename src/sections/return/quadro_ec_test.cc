// Section EC on the installation's definitions, with the real marks: "740-EC" records built by hand at
// their positions, table 031 read back by position and the mark file read back.

#include "sections/return/quadro_ec.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "records/record_buffer.h"
#include "support/installed_sections.h"

namespace xfr::sections {
namespace {

// The first amount of each row in 031 (A1-A6, B1-B4, C1-C5), and its source in 810.
constexpr int kColumnOne[] = {48, 128, 208, 288, 368, 448, 608, 688, 768, 848, 1008, 1088, 1168, 1248, 1328};
constexpr int kColumnOneSource[] = {88, 184, 280, 376, 472, 568, 672, 768, 864, 960, 1066, 1162, 1258, 1354, 1450};

class QuadroEcTest : public ::testing::Test {
 protected:
  std::string Input() { return std::string(static_cast<size_t>(s.definitions.NRTABLEN(kEcInputTable)), ' '); }
  static void Put(std::string& r, int position, const std::string& value) {
    r.replace(static_cast<size_t>(position / 2), value.size(), value);
  }
  // A 12-character amount as the export writes it.
  static std::string Amount12(long value) {
    std::string digits = std::to_string(value);
    return std::string(12 - digits.size(), ' ') + digits;
  }
  // Every amount of the record is its own source position, every flag of groups A, B and C an "X" or "x".
  std::string Full() {
    std::string r = Input();
    for (int p = 88; p <= 640; p += 24) Put(r, p, Amount12(p));
    for (int p = 672; p <= 1032; p += 24) Put(r, p, Amount12(p));
    for (int p = 1066; p <= 1522; p += 24) Put(r, p, Amount12(p));
    for (int p : {76, 80, 84, 664, 668, 1056, 1060, 1064}) Put(r, p, "X");
    for (int p : {78, 666}) Put(r, p, "x");
    Put(r, 82, "1");
    return r;
  }
  void Transfer(const std::string& r, bool flag_a = false, bool flag_c = false) {
    s.flags.FlagA = flag_a;
    s.flags.FlagC = flag_c;
    s.flags.FlagB = flag_a && flag_c;
    ASSERT_TRUE(s.Run(kEcInputTable, r, [](SectionContext& c) {
      QUADROEC(c);
      return true;
    }));
  }
  records::ClsRs& Stored() { return s.Stored(kEcTable); }
  double Amount(int position) { return Stored().CampoDouble(position, 0, false); }
  std::string Text(int position, int length = 1) { return Stored().CampoString(position, length); }
  // Gives the return a table-031 record as the user left it, with a figure in every first amount.
  void StoreByHand(double first_amounts) {
    s.areas.ClearArea(kEcTable);
    ASSERT_EQ(s.archive.ReadTableRecord(kEcTable), 1);
    for (int p : kColumnOne) s.areas.Buffer(kEcTable).SetCampoDouble(p, 0, false, first_amounts);
    s.archive.WriteNewRecord(kEcTable);
    s.areas.ClearArea(kEcTable);
    s.archive.writes.clear();
  }
  pugi::xml_node Marks(pugi::xml_document& doc) {
    EXPECT_TRUE(doc.load_file(s.MarkFile().c_str()));
    return doc.child("ROOT").child("TAB031");
  }
  std::string Control(int position, int length = 1) { return s.Control(position, length); }

  testing::InstalledSections s;
};

TEST_F(QuadroEcTest, NewRecordTakesEveryAmountAndFlag) {
  Transfer(Full());
  // Row by row: 810 sources (columns 1 to 4) and their 031 targets.
  const struct {
    int sources[4];
    int targets[4];
  } rows[] = {
      {{88, 112, 136, 160}, {48, 64, 80, 96}},           {{184, 208, 232, 256}, {128, 144, 160, 176}},
      {{280, 304, 328, 352}, {208, 224, 240, 256}},      {{376, 400, 424, 448}, {288, 304, 320, 336}},
      {{472, 496, 520, 544}, {368, 384, 400, 416}},      {{568, 592, 616, 640}, {448, 464, 480, 496}},
      {{672, 696, 720, 744}, {608, 624, 1500, 656}},     {{768, 792, 816, 840}, {688, 704, 1516, 736}},
      {{864, 888, 912, 936}, {768, 784, 1532, 816}},     {{960, 984, 1008, 1032}, {848, 864, 1548, 896}},
      {{1066, 1090, 1114, 1138}, {1008, 1024, 1572, 1056}}, {{1162, 1186, 1210, 1234}, {1088, 1104, 1588, 1136}},
      {{1258, 1282, 1306, 1330}, {1168, 1184, 1604, 1216}}, {{1354, 1378, 1402, 1426}, {1248, 1264, 1620, 1296}},
      {{1450, 1474, 1498, 1522}, {1328, 1344, 1636, 1376}},
  };
  records::ClsRs& ec = Stored();
  for (const auto& row : rows)
    for (int c = 0; c < 4; ++c)
      EXPECT_DOUBLE_EQ(ec.CampoDouble(row.targets[c], 0, false), row.sources[c]) << row.targets[c];
  // Flags: only "X" or "x" tick.
  EXPECT_EQ(ec.CampoString(1488, 1) + ec.CampoString(1490, 1) + ec.CampoString(1492, 1) + ec.CampoString(1494, 1) +
                ec.CampoString(1496, 1) + ec.CampoString(1498, 1),
            "XXX X ");
  for (int p : {1564, 1566, 1568, 1652, 1656, 1660}) EXPECT_EQ(ec.CampoString(p, 1), "X") << p;
  for (int p : {1570, 1654, 1658}) EXPECT_EQ(ec.CampoString(p, 1), " ") << p;
  EXPECT_EQ(ec.CampoInteger(44), 2);
  // The epilogue: no presence of its own.
  for (int position : {2030, 2104}) EXPECT_EQ(Control(position), "X") << position;
  EXPECT_EQ(Control(2374, 3), "X  ");
  EXPECT_EQ(Control(572, 8), "05032022");
  EXPECT_EQ(s.flags.PendingIncomeType, 1);
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{"I031"});
}

// Marks follow table 031's rows of five fields: rows A marked in columns 1 to 4, rows B and C only in the
// third column of their first row (fields 106 and 114).
TEST_F(QuadroEcTest, MarksNameTheRowsOfGroupAAndTwoFieldsOfBAndC) {
  Transfer(Full());
  pugi::xml_document doc;
  pugi::xml_node ec = Marks(doc);
  for (const char* ip : {"IP009", "IP010", "IP011", "IP012", "IP013", "IP015", "IP035", "IP036", "IP037", "IP038",
                         "IP106", "IP114"})
    EXPECT_TRUE(ec.child(ip)) << ip;
  EXPECT_STREQ(ec.child("IP010").text().get(), "88");
  EXPECT_STREQ(ec.child("IP038").text().get(), "640");
  EXPECT_STREQ(ec.child("IP106").text().get(), "720");
  EXPECT_STREQ(ec.child("IP114").text().get(), "1114");
  EXPECT_STREQ(ec.child("IP009").text().get(), "2");
  // The fifth field of a row is never written; rows B and C and the flags are written unmarked.
  for (const char* ip : {"IP014", "IP039", "IP045", "IP046", "IP048", "IP070", "IP090", "IP100", "IP107", "IP110",
                         "IP115", "IP118", "IP119"})
    EXPECT_FALSE(ec.child(ip)) << ip;
}

// The first amounts of a new record are marked as they are written, then the other fields in their
// listed order, and field 9 last.
TEST_F(QuadroEcTest, MarksFollowTheOrderOfTheSteps) {
  Transfer(Full());
  pugi::xml_document doc;
  std::vector<std::string> order;
  for (pugi::xml_node ip : Marks(doc).children()) order.push_back(ip.name());
  const std::vector<std::string> expected = {"IP010", "IP015", "IP020", "IP025", "IP030", "IP035", "IP011",
                                             "IP016", "IP021", "IP026", "IP031", "IP036", "IP012", "IP013",
                                             "IP017", "IP018", "IP022", "IP023", "IP027", "IP028", "IP032",
                                             "IP033", "IP037", "IP038", "IP106", "IP114", "IP009"};
  EXPECT_EQ(order, expected);
}

TEST_F(QuadroEcTest, AnExistingRecordKeepsItsFirstAmounts) {
  StoreByHand(7);
  Transfer(Full());
  for (int p : kColumnOne) EXPECT_DOUBLE_EQ(Amount(p), 7) << p;
  EXPECT_DOUBLE_EQ(Amount(64), 112) << "the other columns are refreshed";
  EXPECT_DOUBLE_EQ(Amount(1636), 1498);
  pugi::xml_document doc;
  pugi::xml_node ec = Marks(doc);
  for (const char* ip : {"IP010", "IP015", "IP020", "IP025", "IP030", "IP035"}) EXPECT_FALSE(ec.child(ip)) << ip;
  EXPECT_TRUE(ec.child("IP011"));
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{"U031"});
}

struct FlagCase {
  bool flag_a, flag_c, taken;
};

class QuadroEcFlagsTest : public QuadroEcTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(QuadroEcFlagsTest, FlagsAAndCDecideTheFirstAmountsOfANewRecord) {
  const FlagCase& c = GetParam();
  Transfer(Full(), c.flag_a, c.flag_c);
  for (size_t i = 0; i < std::size(kColumnOne); ++i)
    EXPECT_DOUBLE_EQ(Amount(kColumnOne[i]), c.taken ? kColumnOneSource[i] : 0) << kColumnOne[i];
  EXPECT_DOUBLE_EQ(Amount(64), 112) << "the other columns whatever the flags";
  pugi::xml_document doc;
  EXPECT_EQ(static_cast<bool>(Marks(doc).child("IP010")), c.taken);
  EXPECT_EQ(static_cast<bool>(Marks(doc).child("IP035")), c.taken);
  EXPECT_TRUE(Marks(doc).child("IP011"));
}

INSTANTIATE_TEST_SUITE_P(FlagsAC, QuadroEcFlagsTest,
                         ::testing::Values(FlagCase{false, false, true}, FlagCase{false, true, true},
                                           FlagCase{true, false, false}, FlagCase{true, true, true}));

// Position 44 says whether fields 9 to 83 brought anything: an amount of zeros counts as no amount.
TEST_F(QuadroEcTest, TheDataIndicatorFollowsTheFieldsOfTheThreeGroups) {
  const std::string zeros(12, '0');
  auto all_zero = [&] {
    std::string r = Input();
    for (int p = 88; p <= 640; p += 24) Put(r, p, zeros);
    for (int p = 672; p <= 1032; p += 24) Put(r, p, zeros);
    for (int p = 1066; p <= 1522; p += 24) Put(r, p, zeros);
    return r;
  };
  const struct {
    std::string what;
    int position;
    std::string value;
    int16_t indicator;
  } cases[] = {
      {"all blank", 0, "", 0},
      {"all zeros", 0, zeros, 0},
      {"zeros with a point", 88, "000000000.00", 0},
      {"first amount of A", 88, "000000000001", 2},
      {"last amount of A", 640, "           5", 2},
      {"a negative amount of B", 1032, "         -12", 2},
      {"last amount of C", 1522, "000000000300", 2},
      {"first flag of A", 76, "X", 2},
      {"last flag of C", 1064, "x", 2},
      {"a flag that is not an X", 666, "N", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string r = c.what == "all blank" ? Input() : all_zero();
    if (!c.value.empty()) Put(r, c.position, c.value);
    Transfer(r);
    EXPECT_EQ(Stored().CampoInteger(44), c.indicator);
    pugi::xml_document doc;
    ASSERT_TRUE(Marks(doc).child("IP009")) << "field 9 is marked either way";
    EXPECT_STREQ(Marks(doc).child("IP009").text().get(), c.indicator == 0 ? "" : "2");
  }
}

// Fields outside the three groups do not count: the header and the record's end.
TEST_F(QuadroEcTest, TheHeaderIsNoData) {
  std::string r = Input();
  Put(r, 6, "RSSMRA80A01H501U");
  Put(r, 40, "0101202131122021");
  Put(r, 74, "1");
  Transfer(r);
  EXPECT_EQ(Stored().CampoInteger(44), 0);
}

TEST_F(QuadroEcTest, ForceDataKeepsTheAmountTheUserChanged) {
  Transfer(Full());
  s.EditByHand(kEcTable, [](records::ClsRs& rs) {
    rs.SetCampoDouble(64, 0, false, 999);
    rs.SetCampoString(1726, 1, false, "X");
  });

  std::string next = Full();
  Put(next, 112, Amount12(5000));
  Put(next, 136, Amount12(6000));
  Transfer(next);
  EXPECT_DOUBLE_EQ(Amount(64), 999) << "the user's value stays";
  EXPECT_DOUBLE_EQ(Amount(80), 6000) << "a field the user left takes the new value";

  s.EditByHand(kEcTable, [](records::ClsRs& rs) { rs.SetCampoString(1726, 1, false, " "); });
  Transfer(next);
  EXPECT_DOUBLE_EQ(Amount(64), 5000) << "without the tick the transfer's value wins";
}

TEST_F(QuadroEcTest, ARepeatedRecordWritesNothingButIsStamped) {
  Transfer(Full());
  s.archive.writes.clear();
  Transfer(Full());
  EXPECT_EQ(s.archive.writes, std::vector<std::string>{});
  for (int position : {2030, 2104}) EXPECT_EQ(Control(position), " ") << position;
  EXPECT_EQ(Control(572, 8), "05032022");
}

}  // namespace
}  // namespace xfr::sections
