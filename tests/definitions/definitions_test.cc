// The compiled definition sets "740" and "TCO", loaded by the program's own loader: the round trip from
// the sources, and the positions, lengths, kinds, field numbers and key texts that the transfer relies on.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "defc/definition_sources.h"
#include "platform/files.h"
#include "records/record_keys.h"
#include "records/table_areas.h"
#include "records/table_definitions.h"
#include "sections/business/quadro_re.h"
#include "sections/business/quadro_rf.h"
#include "sections/business/quadro_rg.h"
#include "sections/business/section_layout.h"
#include "sections/return/advance_payments.h"
#include "sections/return/force_data_ticks.h"
#include "sections/return/quadro_ac.h"
#include "sections/return/quadro_ec.h"
#include "sections/return/quadro_irap.h"
#include "sections/return/quadro_lm.h"
#include "sections/return/quadro_rd.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

using records::FieldDescriptor;
using records::TableDefinitions;

// Folders given by the build: the compiled sets and the installation data sources.
const std::string kCompiled = XFRCONT_DEFINITIONS_DIR;
// Both folders come from the build as macros. kCompiled holds the files the loader reads, while
// kData holds the installation sources they are compared with, so the two must come from the same
// build for the round trip to mean anything.
const std::string kData = XFRCONT_DATA_DIR;

// The parent of one folder per set. RoundTripFromTheSources appends the set's name, and
// SourceColumns appends "/740/" and a table file.
std::string SourceFolder() { return kData + "/definitions"; }

// The installation folder D:\STUDIO\2022\740-2022 holding the compiled sets and the message catalogue.
class DefinitionsTest : public ::testing::Test {
 protected:
  // Loading is done once and shared, since the tests here only read the definitions. KeyTextsTest
  // inherits this function, so it runs again for that suite and builds new objects. load_status_
  // and setup_error_ are appended to and not emptied, so a failure from one suite still counts in
  // the next.
  static void SetUpTestSuite() {
    env_ = new testing::TestEnvironment();
    settings_ = new RunSettings();
    settings_->ProgramDrive = "D:";
    settings_->DataDrive = "D:";
    settings_->RootFolder = "STUDIO";
    settings_->BasePath = "\\STUDIO\\2022\\740-2022";
    std::string folder = env_->Drive('D') + "/STUDIO/2022/740-2022";
    std::filesystem::create_directories(folder);
    // Six files for each of the two sets, twelve in all: four XML files and two binary tables.
    // "FIL_" with "740" gives FIL_740.XML, and "VET_" with "TCO" gives VET_TCO.TAB.
    for (const char* set : {"740", "TCO"}) {
      for (const char* kind : {"FIL_", "IND_", "TAB_", "CMB_"}) Copy(kCompiled, folder, kind + std::string(set) + ".XML");
      for (const char* kind : {"VET_", "ILI_"}) Copy(kCompiled, folder, kind + std::string(set) + ".TAB");
    }
    Copy(kData + "/messages", folder, "MESSAGGI.XML");
    // One object takes both sets. Table and file numbers are later looked up without naming a set,
    // so the two sets share one range of numbers.
    definitions_ = new TableDefinitions(*env_->env);
    // The vectors of both sets are loaded before the table definitions of either. The four
    // statuses are kept instead of asserted here, and LoadWithoutAnyMessage reports them.
    for (const char* set : {"740", "TCO"}) load_status_.push_back(definitions_->LoadFieldVectors(set, "D:", *settings_));
    for (const char* set : {"740", "TCO"})
      load_status_.push_back(definitions_->LoadTableDefinitions(set, "D:", *settings_));
  }
  // The definitions were built on the environment, so they are deleted before it. The pointers are
  // left as they are, because the next suite's set-up assigns them again before use.
  static void TearDownTestSuite() {
    delete definitions_;
    delete settings_;
    delete env_;
  }
  // CopyHostFile reports success as 0. Failures are gathered and do not stop the copying, so the
  // message that SetUp shows names every file that could not be copied.
  static void Copy(const std::string& from, const std::string& to, const std::string& name) {
    if (platform::CopyHostFile(from + "/" + name, to + "/" + name) != 0) setup_error_ += name + " not copied; ";
  }
  // A failure of the shared set-up fails every test (instead of skipping them).
  void SetUp() override { ASSERT_EQ(setup_error_, ""); }

  // Const access keeps a test from changing definitions that the following tests also use.
  // KeyTextsTest goes to definitions_ directly because it builds its table areas on it.
  const TableDefinitions& defs() const { return *definitions_; }

  // The field of table t that starts at position pos; Ip 0 when there is none.
  FieldDescriptor FieldAt(int t, int pos) const {
    // Descriptors are counted from 1 up to and including the field count; there is no descriptor 0
    // to look at.
    for (int p = 1; p <= defs().GetFieldCount(t); ++p) {
      FieldDescriptor d = defs().GetFieldDescriptor(t, p);
      // A field of length 0 takes no room, so it can share its position with the real field that
      // follows. Without the length test the search could stop at the empty one.
      if (d.Position == pos && d.Length > 0) return d;
    }
    return {};
  }

  // Static because gtest creates a new fixture object for each test, while these have to outlive
  // them all until TearDownTestSuite.
  static testing::TestEnvironment* env_;
  static RunSettings* settings_;
  static TableDefinitions* definitions_;
  static std::vector<Status> load_status_;
  static std::string setup_error_;
};

testing::TestEnvironment* DefinitionsTest::env_ = nullptr;
RunSettings* DefinitionsTest::settings_ = nullptr;
TableDefinitions* DefinitionsTest::definitions_ = nullptr;
std::vector<Status> DefinitionsTest::load_status_;
std::string DefinitionsTest::setup_error_;

// Besides the four statuses, the environment's log has to be empty, so a load that returns ok but
// logs something still fails. The log belongs to the whole suite, so anything another test logged
// earlier would show here as well.
TEST_F(DefinitionsTest, LoadWithoutAnyMessage) {
  for (const Status& s : load_status_) EXPECT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(defs().loaded());
  EXPECT_EQ(env_->Log(), "");
}

TEST_F(DefinitionsTest, IndexFilesHoldNineHundredNinetyNinePairs) {
  const std::string& folder = kCompiled;
  for (const char* set : {"740", "TCO"}) {
    // 999 pairs of 8 bytes make 7992. The size is compared exactly, so one missing or extra pair
    // is noticed.
    EXPECT_EQ(std::filesystem::file_size(folder + "/ILI_" + std::string(set) + ".TAB"), 7992u) << set;
    std::ifstream vet(folder + "/VET_" + std::string(set) + ".TAB", std::ios::binary);
    char first[8];
    ASSERT_TRUE(vet.read(first, 8)) << set;
    // Both strings are built with an explicit length of 8. A plain character literal would end at
    // its first zero byte and compare as empty.
    EXPECT_EQ(std::string(first, 8), std::string(8, '\0')) << "VET begins with an unused descriptor";
  }
}

// Everything the sources say comes back through the loader, table by table and field by field.
TEST_F(DefinitionsTest, RoundTripFromTheSources) {
  // The sources are read afresh with the definition compiler's own reader and compared with what
  // the loader made of the compiled files. Since the loaded object holds both sets, a table or
  // file number used by both with different contents would fail for at least one of them.
  for (const char* name : {"740", "TCO"}) {
    records::DefinitionSet set;
    Status s = defc::ReadDefinitionSources(SourceFolder() + "/" + name, name, &set);
    ASSERT_TRUE(s.ok()) << s.message();
    for (const records::TableDef& t : set.tables) {
      SCOPED_TRACE("table " + std::to_string(t.id));
      EXPECT_EQ(defs().NRTABLEN(t.id), t.len);
      EXPECT_EQ(defs().NRTABIDX(t.id), t.file);
      EXPECT_EQ(defs().GETPADRE(t.id), t.padre);
      EXPECT_EQ(defs().GETFLAGKEY(t.id), t.def);
      // Fatal on purpose: the loop below pairs fields by index, and with unequal counts it would
      // compare unrelated descriptors.
      ASSERT_EQ(defs().GetFieldCount(t.id), static_cast<int>(t.fields.size()));
      for (size_t p = 0; p < t.fields.size(); ++p) {
        // The source vector counts from 0 and the descriptors from 1, so t.fields[0] belongs to
        // descriptor 1.
        FieldDescriptor d = defs().GetFieldDescriptor(t.id, static_cast<int>(p + 1));
        const records::FieldDef& f = t.fields[p];
        EXPECT_EQ(d.Ip, f.ip);
        EXPECT_EQ(d.TypeCode, f.type_code);
        EXPECT_EQ(d.Length, f.length);
        EXPECT_EQ(d.Decimals, f.decimals);
        EXPECT_EQ(d.Position, f.position);
      }
    }
    for (const records::FileDef& f : set.files) {
      SCOPED_TRACE("file " + std::to_string(f.id));
      EXPECT_EQ(defs().FileRecLen(f.id), f.reclen);
      EXPECT_EQ(defs().FileName(f.id), f.name);
      EXPECT_EQ(defs().FilePath(f.id), f.path);
      EXPECT_EQ(defs().FileKeys(f.id), static_cast<int>(f.keys.size()));
      for (const records::KeyDef& k : f.keys) {
        auto segments = defs().KeySegments(f.id, k.id);
        // The counts must agree before the loop, which indexes the source's segments by the loaded
        // ones and would otherwise run past the shorter list.
        ASSERT_EQ(segments.size(), k.segments.size());
        for (size_t i = 0; i < segments.size(); ++i) {
          EXPECT_EQ(segments[i].POS, k.segments[i].pos);
          EXPECT_EQ(segments[i].LEN, k.segments[i].len);
          EXPECT_EQ(segments[i].ATTR, k.segments[i].attr);
          EXPECT_EQ(segments[i].TYPE, k.segments[i].type);
        }
      }
    }
    // For combos the number of values is compared, not their texts. The loaded values are in a
    // stored form, which CodedFieldsAcceptWhatTheTransferWrites checks for the fields that matter
    // to the transfer.
    for (const records::ComboDef& c : set.combos) {
      const records::ComboEntry* e = defs().FindCombo(c.ilin, c.ip);
      ASSERT_NE(e, nullptr) << c.ilin << "." << c.ip;
      EXPECT_EQ(e->values.size(), c.values.size());
    }
  }
}

TEST_F(DefinitionsTest, EveryAreaTableIsDefined) {
  const int tables[] = {1,   11,  12,  15,  19,  23,  25,  26,  27,  30,  31,  34,  35,  38,  40,  44,
                        48,  49,  55,  58,  62,  65,  70,  72,  79,  83,  84,  85,  88,  97,  106, 109,
                        110, 152, 153, 154, 155, 160, 201, 221, 244, 280, 284, 290, 299, 302, 315, 450,
                        801, 802, 803, 804, 805, 807, 808, 810, 813, 814, 815, 816, 817, 818, 819};
  // 48 tables below 801 and 15 input tables from 801 up. The fixed count makes a table that is
  // dropped or added by accident visible; change both together.
  EXPECT_EQ(std::size(tables), 63u);
  for (int t : tables) {
    // A file number of 0 means that the table is assigned to no file, and a field count of 0 that
    // it has no layout. Both have to be above 0 for the table to be usable.
    EXPECT_GT(defs().NRTABIDX(t), 0) << t;
    EXPECT_GT(defs().GetFieldCount(t), 0) << t;
  }
}

TEST_F(DefinitionsTest, FilesOfTheReturnCarryTheArchiveNumber) {
  // The root table and the control record stand for the return here: their files must carry
  // archive number 1 and lie under "ARC".
  for (int t : {1, 88}) {
    int f = defs().NRTABIDX(t);
    EXPECT_EQ(defs().FileDB(f), 1) << t;
    EXPECT_EQ(defs().FilePath(f), "ARC") << t;
  }
  EXPECT_NE(defs().DesFileAt(defs().NRTABIDX(1))->PREFIX_TAB, "F24");
  // The conversion check looks for table 201 in the previous year's archives, by its file name.
  int conversion = defs().NRTABIDX(201);
  // The previous year's archive has a path code of its own, different from the "ARC" expected
  // above for the return's files.
  EXPECT_EQ(defs().FilePath(conversion), "74A");
  EXPECT_FALSE(defs().FileName(conversion).empty());
  // The archive settings are one record keyed by their table number; no return's table lives in such a file.
  EXPECT_EQ(defs().NRTABIDX(70), 18);
  // Tables without a tree entry, a file or a parent are passed over. Table 70 itself lies in file
  // 18, one of the numbers refused below, so it passes only because it has no parent. Giving it
  // one would make this loop fail.
  for (int t = 1; t <= 450; ++t) {
    const records::DesTree* tree = defs().Tree(t);
    if (tree == nullptr || tree->FILE == 0 || tree->PADRE == 0) continue;
    for (int special : {18, 21, 31, 33, 95, 100, 126, 127, 141}) EXPECT_NE(tree->FILE, special) << "table " << t;
  }
}

// The test's own coarse classes of field, which HasKind maps to the type codes. They overlap: a
// one-character text can satisfy kText, kDigits and kFlag alike, so a fact should name the
// narrowest class that the transfer depends on.
enum class Kind { kText, kDigits, kAmount, kInt, kCodedInt, kFlag, kDate };

// Used for failure texts. The switch has no default, so a compiler that warns about unhandled
// enumerators will point here when a kind is added; the return after it serves values outside the
// enumeration.
const char* KindName(Kind k) {
  switch (k) {
    case Kind::kText: return "text";
    case Kind::kDigits: return "numeric text";
    case Kind::kAmount: return "amount";
    case Kind::kInt: return "integer";
    case Kind::kCodedInt: return "coded integer";
    case Kind::kFlag: return "flag";
    case Kind::kDate: return "date";
  }
  return "";
}

// Decides by base type, with two refinements. Base 6 is split by IsCodedType, so a field is either
// kInt or kCodedInt and not both, and a flag is a text type whose length is exactly 1.
bool HasKind(const FieldDescriptor& d, Kind k) {
  int base = d.BaseType();
  switch (k) {
    case Kind::kText: return base == 1 || base == 2 || base == 4 || base == 10;
    case Kind::kDigits: return base == 1 || base == 2;
    case Kind::kAmount: return base == 8 || base == 28;
    case Kind::kInt: return base == 6 && !records::IsCodedType(d.TypeCode);
    case Kind::kCodedInt: return base == 6 && records::IsCodedType(d.TypeCode);
    case Kind::kFlag: return records::IsTextBaseType(base) && d.Length == 1;
    case Kind::kDate: return base == 11;
  }
  return false;
}

// Positions count two per character, lengths count characters. In table 1 the text of 17 at 112
// therefore ends at 112 + 2 * 17 = 146, where the next listed field starts. An integer has length
// 2 and takes four positions, as from 222 to 226.
struct Fact {
  int table;
  int position;
  int length;
  Kind kind;
  int ip;  // 0: any field number
};

// Positions that the transfer reads or writes by position and, where it marks or addresses them by number,
// their field numbers.
const Fact kFacts[] = {
    // Root table: identity, declaration types and the parts of the full key.
    {1, 24, 4, Kind::kText, 0}, {1, 112, 17, Kind::kText, 0}, {1, 146, 1, Kind::kText, 0},
    {1, 222, 2, Kind::kCodedInt, 17}, {1, 226, 2, Kind::kCodedInt, 18}, {1, 248, 2, Kind::kInt, 0},
    {1, 266, 8, Kind::kDate, 0}, {1, 282, 8, Kind::kDate, 0}, {1, 298, 1, Kind::kFlag, 0},
    {1, 316, 1, Kind::kText, 34}, {1, 322, 16, Kind::kText, 0}, {1, 376, 24, Kind::kText, 0},
    {1, 424, 20, Kind::kText, 0}, {1, 464, 1, Kind::kText, 40}, {1, 788, 1, Kind::kText, 54},
    {1, 790, 1, Kind::kText, 55}, {1, 966, 2, Kind::kCodedInt, 64}, {1, 1818, 1, Kind::kText, 95},
    {1, 1214, 2, Kind::kDigits, 0}, {1, 1218, 40, Kind::kText, 0}, {1, 1912, 3, Kind::kDigits, 0},
    // Control record.
    {88, 38, 1, Kind::kFlag, 0}, {88, 92, 8, Kind::kDigits, 0}, {88, 120, 10, Kind::kText, 0},
    {88, 572, 8, Kind::kDigits, 0}, {88, 2314, 1, Kind::kFlag, 0}, {88, 4684, 1, Kind::kFlag, 593},
    {88, 4686, 1, Kind::kFlag, 594}, {88, 4744, 2, Kind::kCodedInt, 604}, {88, 6418, 2, Kind::kCodedInt, 857},
    {88, 5824, 1, Kind::kFlag, 0}, {88, 4804, 6, Kind::kDigits, 0},
    // Archive settings: read by position, numbered by their combo keys.
    {70, 6, 2, Kind::kCodedInt, 30}, {70, 72, 2, Kind::kCodedInt, 16}, {70, 1104, 2, Kind::kCodedInt, 34},
    // RE.
    {15, 46, 6, Kind::kText, 10}, {15, 58, 46, Kind::kText, 11}, {15, 150, 2, Kind::kCodedInt, 12},
    {15, 320, 8, Kind::kDigits, 23}, {15, 1356, 2, Kind::kInt, 93}, {15, 1388, 8, Kind::kAmount, 101},
    {15, 2676, 1, Kind::kFlag, 173}, {15, 2806, 8, Kind::kAmount, 182},
    // RS.
    {35, 3996, 2, Kind::kInt, 259}, {35, 4060, 8, Kind::kAmount, 266}, {35, 4076, 1, Kind::kFlag, 0},
    {35, 4078, 8, Kind::kAmount, 268}, {35, 4094, 8, Kind::kAmount, 269}, {35, 4142, 8, Kind::kAmount, 275},
    {35, 4286, 8, Kind::kAmount, 284}, {35, 4354, 8, Kind::kAmount, 289}, {35, 4582, 8, Kind::kAmount, 304},
    {35, 4614, 8, Kind::kAmount, 306}, {35, 4646, 8, Kind::kAmount, 308}, {35, 4662, 8, Kind::kAmount, 309},
    {35, 4798, 8, Kind::kAmount, 328}, {35, 4846, 8, Kind::kAmount, 331},
    // RF.
    {72, 38, 2, Kind::kInt, 7}, {72, 50, 6, Kind::kText, 11}, {72, 62, 46, Kind::kText, 12},
    {72, 154, 2, Kind::kCodedInt, 13}, {72, 332, 1, Kind::kFlag, 22}, {72, 334, 1, Kind::kFlag, 23},
    {72, 406, 8, Kind::kAmount, 30}, {72, 422, 8, Kind::kAmount, 31}, {72, 2668, 8, Kind::kAmount, 203},
    {72, 2780, 8, Kind::kAmount, 210}, {72, 3068, 8, Kind::kAmount, 231}, {72, 3212, 2, Kind::kInt, 0},
    {72, 6470, 8, Kind::kAmount, 497}, {72, 6582, 8, Kind::kAmount, 504}, {72, 6290, 8, Kind::kAmount, 485},
    {302, 176, 8, Kind::kAmount, 18}, {302, 174, 1, Kind::kFlag, 0}, {280, 1474, 1, Kind::kFlag, 102},
    {280, 1620, 8, Kind::kAmount, 112}, {280, 1780, 1, Kind::kFlag, 122},
    // RG.
    {44, 38, 2, Kind::kInt, 7}, {44, 320, 1, Kind::kFlag, 23}, {44, 322, 1, Kind::kFlag, 24},
    {44, 404, 2, Kind::kCodedInt, 30}, {44, 1486, 2, Kind::kInt, 118}, {44, 1490, 8, Kind::kAmount, 119},
    {44, 4012, 1, Kind::kFlag, 318}, {44, 5210, 8, Kind::kAmount, 396}, {315, 158, 8, Kind::kAmount, 16},
    {244, 1104, 1, Kind::kFlag, 76}, {244, 1250, 8, Kind::kAmount, 86}, {244, 1102, 1, Kind::kFlag, 75},
    // IRAP and IS.
    {40, 38, 1, Kind::kFlag, 0}, {40, 40, 1, Kind::kFlag, 0}, {40, 42, 2, Kind::kInt, 9},
    {40, 50, 2, Kind::kCodedInt, 11}, {40, 86, 8, Kind::kAmount, 14}, {40, 430, 8, Kind::kAmount, 40},
    {40, 478, 8, Kind::kAmount, 43}, {40, 1830, 8, Kind::kAmount, 163}, {40, 1846, 8, Kind::kAmount, 164},
    {40, 1862, 8, Kind::kAmount, 165}, {40, 2606, 8, Kind::kAmount, 213}, {40, 2834, 8, Kind::kAmount, 228},
    {40, 3034, 2, Kind::kCodedInt, 242}, {40, 3038, 8, Kind::kAmount, 243}, {40, 3328, 8, Kind::kAmount, 262},
    {40, 3392, 8, Kind::kAmount, 266}, {40, 5700, 8, Kind::kAmount, 432}, {40, 5940, 8, Kind::kAmount, 447},
    {290, 52, 16, Kind::kText, 0}, {290, 84, 8, Kind::kAmount, 0}, {290, 116, 2, Kind::kInt, 12},
    // LM, RS rows, AC, EC, RD, advance payments.
    {58, 72, 6, Kind::kText, 15}, {58, 372, 46, Kind::kText, 34}, {58, 514, 2, Kind::kInt, 39},
    {58, 584, 8, Kind::kAmount, 47}, {58, 980, 8, Kind::kAmount, 73}, {58, 1266, 2, Kind::kInt, 98},
    {79, 44, 16, Kind::kText, 0}, {79, 76, 8, Kind::kAmount, 0}, {79, 92, 2, Kind::kInt, 10},
    {48, 38, 4, Kind::kDigits, 0}, {48, 46, 16, Kind::kText, 0}, {48, 78, 16, Kind::kText, 0},
    {48, 326, 2, Kind::kCodedInt, 18}, {49, 52, 16, Kind::kText, 0}, {49, 136, 16, Kind::kText, 0},
    {49, 284, 1, Kind::kText, 16}, {49, 370, 8, Kind::kAmount, 0}, {31, 44, 2, Kind::kInt, 9},
    {31, 48, 8, Kind::kAmount, 10}, {31, 1500, 8, Kind::kAmount, 106}, {31, 1572, 8, Kind::kAmount, 114},
    {31, 1726, 1, Kind::kFlag, 0}, {110, 2004, 6, Kind::kText, 134}, {110, 2016, 46, Kind::kText, 135},
    {110, 2350, 8, Kind::kAmount, 152}, {30, 60, 8, Kind::kAmount, 10}, {30, 1148, 8, Kind::kAmount, 80},
    {30, 1760, 8, Kind::kAmount, 119}, {152, 38, 4, Kind::kDigits, 0}, {152, 50, 2, Kind::kCodedInt, 9},
    {152, 914, 8, Kind::kAmount, 0},
    // Pre-write fields.
    {11, 76, 2, Kind::kCodedInt, 14}, {25, 46, 58, Kind::kText, 0}, {25, 620, 2, Kind::kCodedInt, 36},
    {26, 46, 52, Kind::kText, 0}, {38, 60, 68, Kind::kText, 0}, {38, 464, 2, Kind::kCodedInt, 33},
    {38, 528, 2, Kind::kCodedInt, 41}, {97, 56, 60, Kind::kText, 0}, {97, 180, 60, Kind::kText, 0},
    {221, 8888, 20, Kind::kText, 0},
    // Input records: the header, the IRAP fields the negative-amount line names, the EC groups.
    {805, 80, 10, Kind::kDigits, 11}, {805, 120, 10, Kind::kDigits, 13}, {805, 200, 10, Kind::kDigits, 17},
    {805, 460, 10, Kind::kDigits, 30}, {805, 520, 10, Kind::kDigits, 33}, {805, 640, 10, Kind::kDigits, 39},
    {805, 680, 10, Kind::kDigits, 41}, {810, 76, 1, Kind::kFlag, 9}, {810, 640, 12, Kind::kDigits, 38},
    {810, 664, 1, Kind::kFlag, 39}, {810, 1032, 12, Kind::kDigits, 58}, {810, 1056, 1, Kind::kFlag, 59},
    {810, 1522, 12, Kind::kDigits, 83}, {803, 3422, 12, Kind::kDigits, 0}, {803, 3738, 12, Kind::kDigits, 0},
    {804, 5846, 13, Kind::kDigits, 0}, {801, 816, 50, Kind::kText, 0}, {807, 76, 16, Kind::kText, 0},
    {808, 342, 12, Kind::kDigits, 0}, {813, 1272, 13, Kind::kDigits, 0}, {819, 356, 10, Kind::kDigits, 0},
};

TEST_F(DefinitionsTest, FieldsLieWhereTheTransferUsesThem) {
  for (const Fact& f : kFacts) {
    FieldDescriptor d = FieldAt(f.table, f.position);
    std::string where = "table " + std::to_string(f.table) + " position " + std::to_string(f.position);
    // Fatal, because with no field at the position the remaining checks would compare an empty
    // descriptor. A wrong length, kind or number is not fatal, so one run lists those for the
    // whole table of facts.
    ASSERT_NE(d.Ip, 0) << where << ": no field starts there";
    EXPECT_EQ(d.Length, f.length) << where;
    EXPECT_TRUE(HasKind(d, f.kind)) << where << ": type " << int(d.TypeCode) << " is not " << KindName(f.kind);
    if (f.ip) {
      EXPECT_EQ(d.Ip, f.ip) << where;
    }
  }
}

// Every position that a section's mapping tables read or write, with its kind, length and marked field.
TEST_F(DefinitionsTest, SectionTablesFindEveryFieldTheyUse) {
  // The sections come from SectionTransfers, so a section listed there is checked without a change
  // here. Comparing with an empty list, instead of asking whether the result is empty, makes gtest
  // print the problems themselves.
  for (const sections::BusinessSection* section : sections::SectionTransfers())
    EXPECT_EQ(sections::SectionLayoutProblems(*section, defs()), std::vector<std::string>{}) << section->name;
}

// EC's data indicator tests fields by number: its three ranges of table 810 must be exactly the fields
// that EC's steps read (every flag and amount one field), in the same order, and nothing else.
TEST_F(DefinitionsTest, EcDataRangesAreTheFieldsEcReads) {
  // Positions in the input record that EC's steps take a value from. Steps of kind kMark and
  // kSetInteger are left out because they have no input field as their source.
  std::vector<int> read;
  for (const sections::SectionTable& table : sections::QuadroEcSection().tables)
    for (const sections::StepGroup& group : table.groups)
      for (const sections::Step& step : group.steps)
        if (step.kind != sections::StepKind::kMark && step.kind != sections::StepKind::kSetInteger)
          read.push_back(step.source);
  // Steps are written in the order of the section's tables and groups, so they are sorted to
  // compare with the ranges. Duplicates are kept: a field read by two steps appears twice here and
  // once in the ranges, and the final comparison fails.
  std::sort(read.begin(), read.end());
  std::vector<int> in_ranges;
  int previous_last = 8;  // the ranges follow the shared header and each other
  for (const auto& range : sections::kEcGroupFields) {
    // No gap and no overlap: the first range has to start at field 9, and each later one right
    // after the end of the one before.
    EXPECT_EQ(range[0], previous_last + 1);
    previous_last = range[1];
    for (int p = range[0]; p <= range[1]; ++p) {
      const FieldDescriptor d = defs().GetFieldDescriptor(sections::kEcInputTable, p);
      EXPECT_EQ(d.Ip, p);
      // One character for a flag, twelve for an amount. A field of another length inside a range
      // would be something that EC's steps do not read.
      EXPECT_TRUE(d.Length == 1 || d.Length == 12) << "field " << p;
      in_ranges.push_back(d.Position);
    }
  }
  EXPECT_EQ(previous_last, defs().GetFieldCount(sections::kEcInputTable)) << "the last range ends the record";
  // in_ranges is left unsorted, in field order, so equality also proves that the positions rise
  // with the field numbers.
  EXPECT_EQ(in_ranges, read);
}

TEST_F(DefinitionsTest, EveryInputTableSharesTheHeader) {
  for (int t : {801, 802, 803, 804, 805, 807, 808, 810, 813, 814, 815, 816, 817, 818, 819}) {
    // Pairs of position and length that join without gaps: 6 + 2 * 16 = 38, 38 + 2 = 40, 40 + 16 =
    // 56, 56 + 16 = 72, then 74 and 76. They are fields 3 to 8, so field 9, the first of the
    // table's own, starts at 76.
    const std::pair<int, int> header[] = {{6, 16}, {38, 1}, {40, 8}, {56, 8}, {72, 1}, {74, 1}};
    int ip = 3;
    for (auto [pos, len] : header) {
      FieldDescriptor d = FieldAt(t, pos);
      // The increment inside the macro is sound because gtest evaluates each argument once; the
      // number moves on by one per header entry.
      EXPECT_EQ(d.Ip, ip++) << t << " at " << pos;
      EXPECT_EQ(d.Length, len) << t << " at " << pos;
    }
    EXPECT_EQ(FieldAt(t, 76).Ip, 9) << t;
  }
}

TEST_F(DefinitionsTest, ControlRecordDefaultsAreOneCharacterTextFields) {
  // Fields 449 to 527, both included, are 79 one-character texts. Checking Ip as well ensures that
  // this run of numbers has no hole.
  for (int p = 449; p <= 527; ++p) {
    FieldDescriptor d = defs().GetFieldDescriptor(88, p);
    EXPECT_EQ(d.Ip, p);
    EXPECT_EQ(d.Length, 1) << p;
    EXPECT_TRUE(records::IsTextBaseType(d.BaseType())) << p;
  }
}

// Descriptor p of every table is field p; the fields cover every character, and their numbers rise with
// the position (table 70 excepted, whose numbers are fixed by the combo keys of its coded fields).
TEST_F(DefinitionsTest, FieldsAreNumberedAndContiguous) {
  // Goes up to the highest input table. Numbers without fields are unused and are skipped.
  for (int t = 1; t <= 819; ++t) {
    int count = defs().GetFieldCount(t);
    if (count == 0) continue;
    std::map<int, FieldDescriptor> by_position;
    for (int p = 1; p <= count; ++p) {
      FieldDescriptor d = defs().GetFieldDescriptor(t, p);
      ASSERT_EQ(d.Ip, p) << "table " << t;
      if (d.Length == 0) continue;  // a number that takes no room
      // emplace refuses a position that is already taken, so two fields with room that start at
      // the same place fail here. The map also puts the fields in position order for the walk
      // below.
      ASSERT_TRUE(by_position.emplace(d.Position, d).second) << "table " << t << " position " << d.Position;
    }
    // Starts at 0 and adds twice each length; the next field has to begin exactly there. In table
    // 58 the text of 6 at 72 leads to 72 + 12 = 84, where field 16 starts. A higher start would be
    // a gap, a lower one an overlap.
    int position = 0;
    int previous = 0;
    for (const auto& [at, d] : by_position) {
      ASSERT_EQ(at, position) << "table " << t << " field " << d.Ip;
      if (t != 70) {
        // Table 70 cannot meet this: its field 30 lies at position 6 and its field 16 further on,
        // at 72.
        ASSERT_GT(d.Ip, previous) << "table " << t;
      }
      previous = d.Ip;
      position += 2 * d.Length;
    }
    // After the last field the position is twice the characters covered, so half of it must equal
    // the table's declared length. This catches a record with an uncovered tail.
    EXPECT_EQ(position / 2, defs().NRTABLEN(t)) << "table " << t;
  }
  // The settings' coded fields are reached by their numbers.
  EXPECT_EQ(defs().GetFieldDescriptor(70, 30).Position, 6);
  EXPECT_EQ(defs().GetFieldDescriptor(70, 16).Position, 72);
  EXPECT_EQ(defs().GetFieldDescriptor(70, 34).Position, 1104);
}

// A coded field, by table and field number, and the values that the transfer may store in it. Add
// a value here whenever a transfer starts writing a new one.
struct ComboFact {
  int table, field;
  std::vector<const char*> accepted;
};

TEST_F(DefinitionsTest, CodedFieldsAcceptWhatTheTransferWrites) {
  const ComboFact facts[] = {{40, 242, {"2"}},       {40, 11, {"0"}},          {152, 9, {"0", "2"}},
                             {1, 17, {"0", "5"}},    {1, 18, {"0", "1", "5"}}, {88, 604, {"1"}},
                             {88, 857, {"0", "2"}},  {48, 18, {"0", "9"}},     {44, 30, {"0", "9"}}};
  for (const ComboFact& f : facts) {
    const records::ComboEntry* e = defs().FindCombo(f.table, f.field);
    ASSERT_NE(e, nullptr) << f.table << "." << f.field;
    EXPECT_EQ(e->DisableCheck, "0") << f.table << "." << f.field;
    for (const char* v : f.accepted) {
      bool found = false;
      // The list holds values in stored form, so the plain text is converted before comparing.
      // These nine fields all stand in kFacts as coded integers, and 6 is the base type that
      // HasKind asks of those.
      for (const std::string& stored : e->values) found |= stored == records::ComboStoredForm(v, 6);
      EXPECT_TRUE(found) << f.table << "." << f.field << " refuses " << v;
    }
  }
}

// The column names of table t's source layout by field number.
std::map<int, std::string> SourceColumns(int table) {
  // Table 1 gives "/740/001.tsv", twelve characters and the terminator, which fits the sixteen.
  char file[16];
  std::snprintf(file, sizeof file, "/740/%03d.tsv", table);
  std::ifstream in(SourceFolder() + file);
  std::map<int, std::string> columns;
  std::string line;
  // A file that cannot be opened yields no lines and thus an empty map. The callers then find no
  // column and fail, so no separate check is made here.
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    std::string ip, name;
    std::getline(cells, ip, '\t');
    std::getline(cells, name, '\t');
    // Takes the lines whose first cell starts with a digit and passes over headings and blank
    // lines. The cast is needed because isdigit is undefined for negative char values, which bytes
    // above 127 can be.
    if (!ip.empty() && std::isdigit(static_cast<unsigned char>(ip[0]))) columns[std::atoi(ip.c_str())] = name;
  }
  return columns;
}

// Names of the columns that the archive query selects, orders and joins on.
TEST(DefinitionSourcesColumnsTest, QueryColumnsHaveTheirFields) {
  // The field number of a column, or 0 when there is none; real field numbers start at 1, so 0
  // cannot be mistaken for one. The file is read again on each call.
  auto ip_of = [](int table, const std::string& name) {
    for (const auto& [ip, column] : SourceColumns(table))
      if (column == name) return ip;
    return 0;
  };
  EXPECT_GT(ip_of(1, "KeyDic"), 0);
  EXPECT_GT(ip_of(1, "KeyCodFis"), 0);
  // For these two the number itself is fixed, not just the presence of the column. Field 17 is the
  // coded integer that kFacts places at position 222 of the root table.
  EXPECT_EQ(ip_of(1, "TipoDich"), 17);
  EXPECT_EQ(ip_of(1, "PrgTipoDichRed"), 22);
  EXPECT_GT(ip_of(88, "PronSta"), 0);
  EXPECT_GT(ip_of(88, "ChiavePadre"), 0);
}

// The SQL services take column names from the field texts: each must name the same field here.
TEST(DefinitionSourcesColumnsTest, FieldTextColumnsMatchTheLayouts) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((kData + "/fields/TABTRAK.XML").c_str()));
  int checked = 0;
  for (pugi::xml_node table : doc.document_element().children("Tabella")) {
    int t = table.attribute("Num").as_int();
    // Input tables are left out: the comparison concerns the tables below 801.
    if (t >= 801) continue;
    std::map<int, std::string> columns = SourceColumns(t);
    for (pugi::xml_node field : table.children("Campo")) {
      std::string name = field.attribute("NomeCampo").value();
      if (name.empty()) continue;
      // Indexing the map with an unknown field number gives an empty name. That differs from the
      // name tested above as not empty, so a field missing from the layout fails here too.
      EXPECT_EQ(columns[field.attribute("Ip").as_int()], name) << "T" << t << "." << field.attribute("Ip").value();
      ++checked;
    }
  }
  // Without a minimum, an empty file or renamed elements would let the test pass with nothing
  // compared.
  EXPECT_GE(checked, 6);
}

// Builds key texts from the loaded definitions for one sample return, number "0012". Each test
// gets its own table areas, so movement numbers, records and the current table do not leak from
// one test into another, although the definitions are shared.
class KeyTextsTest : public DefinitionsTest {
 protected:
  void SetUp() override {
    DefinitionsTest::SetUp();
    areas_ = std::make_unique<records::TableAreas>(*env_->env, *definitions_);
    areas_->CreateAreas();
    // The parent key of the root table is the return number. It begins the keys of the return's
    // tables, so it has to be set before the first key is built.
    areas_->SetKeyPadre(1, "0012");
  }
  // TableKey works on the current table, so this changes it and leaves t current afterwards. Later
  // calls that name no table, such as KeyPrefix and KeyFromRecord, depend on that.
  std::string Key(int16_t t, int k = 1) {
    areas_->SetCurrentTable(t);
    return records::TableKey(*areas_, k);
  }
  std::unique_ptr<records::TableAreas> areas_;
};

TEST_F(KeyTextsTest, SectionRecordsCarryTheReturnAndTheirTableCode) {
  EXPECT_EQ(Key(1), "0012");
  // Parent key and three-digit table code: "0012" and "035". Table 70 below belongs to no return,
  // so its key is the code alone.
  EXPECT_EQ(Key(35), "0012035");
  EXPECT_EQ(Key(88), "0012088");
  areas_->SetCurrentTable(70);
  EXPECT_EQ(records::TableKey(*areas_, 1), "070");
}

TEST_F(KeyTextsTest, ClearedRowsAreFoundByTheirStartKeys) {
  EXPECT_EQ(Key(40), "0012040");
  // The movement number is part of the row's key, so it is set before the key is built.
  areas_->SetMovementNumber(290, 1);
  std::string rows290 = Key(290);
  std::string number = std::string("0000") + "12";  // the return number as four digits
  // The last four characters of "000012" are "0012", which makes the whole key "00120402900001":
  // return, section 040, table 290, row 1. The prefix checked next drops the row number and so
  // covers all the section's rows.
  EXPECT_EQ(rows290, number.substr(number.size() - 4) + "040" + "290" + "0001");
  EXPECT_EQ(records::KeyPrefix(*areas_, rows290), "0012040290");
  EXPECT_EQ(Key(35), "0012035");
  std::string rows079 = Key(79);
  EXPECT_EQ(rows079, "0012035079");
  // Only the first ten characters are compared: return, section and table code. The test leaves
  // open whether the prefix continues after them.
  EXPECT_EQ(records::KeyPrefix(*areas_, rows079).substr(0, 10), "0012035079");
}

TEST_F(KeyTextsTest, BuildingsAndSuppliersHaveTheirSecondKeys) {
  // Row 3 of table 48 also enters the keys of table 49 below it: "0012" "048" "0003", followed by
  // "049".
  areas_->SetMovementNumber(48, 3);
  EXPECT_EQ(Key(48), "00120480003");
  areas_->SetCurrentTable(48);
  areas_->NewRecord(48);
  // Slices count characters from 1, while positions count two per character from 0. Position 38 is
  // therefore slice 38 / 2 + 1 = 20; in the same way 46 gives 24 and 52 gives 27.
  EXPECT_EQ(areas_->RecordSlice(48, 20, 4), "0003");  // the row number at position 38
  // The code is padded with blanks to its full 16 characters, because the second key takes the
  // whole field. That key carries the code where key 1 has the row number.
  areas_->WriteSlice(48, 24, 16, "CONDOMINIO 1    ");  // the building code's copy at position 46
  EXPECT_EQ(records::KeyFromRecord(*areas_, 2), "0012048CONDOMINIO 1    ");

  EXPECT_EQ(Key(49), "00120480003049");
  // Key(49) has just made table 49 current, which KeyFromRecord below relies on, since it is given
  // a key number and no table.
  areas_->NewRecord(49);
  areas_->WriteSlice(49, 27, 16, "FORNITORE 7     ");  // the supplier code's copy at position 52
  EXPECT_EQ(records::KeyFromRecord(*areas_, 2), "00120480003049FORNITORE 7     ");
}

TEST_F(KeyTextsTest, AdvancePaymentRowsNumberAtPosition38) {
  areas_->SetMovementNumber(152, 1);
  EXPECT_EQ(Key(152), "00121520001");
  // The new record takes over the movement number set before, so the row number stands both in the
  // key and in the record's own field at position 38.
  areas_->NewRecord(152);
  EXPECT_EQ(areas_->RecordSlice(152, 20, 4), "0001");
}

TEST_F(KeyTextsTest, FullKeyOfAReturn) {
  const records::DesKey* key = definitions_->FindKey(1, 22);
  ASSERT_NE(key, nullptr);
  // The parts of the expected text add up to this: 17 for the code, five integers of 2, 1, two
  // dates of 8, 1, and three integers of 2, which is 17 + 10 + 1 + 16 + 1 + 6 = 51.
  EXPECT_EQ(key->TotalLength, 51);
  areas_->SetCurrentTable(1);
  // Starts from an empty record, so the key fields that are not set below come out as zero bytes.
  areas_->NewRecord(1);
  records::ClsRs& r = areas_->Buffer(1);
  r.SetCampoString(112, 17, false, "RSSMRA80A01H501U ");
  r.SetCampoInteger(248, 2);
  r.SetCampoInteger(222, 3);
  r.SetCampoInteger(226, 3);
  // Dates go in as day, month, year and stand in the key as year, month, day: "31122021" becomes
  // "20211231". In that order, comparing keys as text also orders them by date.
  r.SetCampoDate(266, 8, "01012021");
  r.SetCampoDate(282, 8, "31122021");
  // Integers stand in the key as two bytes, low byte first, so 2 is 02 00. The lengths are given
  // explicitly because the texts contain zero bytes.
  std::string two("\x02\x00", 2), three("\x03\x00", 2), zero(2, '\0');
  std::string expected = "RSSMRA80A01H501U " + two + three + three + zero + zero + std::string(1, '\0') +
                         "20210101" "20211231" + std::string(1, '\0') + zero + zero + zero;
  EXPECT_EQ(records::KeyFromRecord(*areas_, 22), expected);
  // Two-byte segments are the integers and need a nonzero TYPE; the others, texts and dates, must
  // have TYPE 0. The rule works because no text segment of this key is two characters long.
  for (const records::DesSeg& s : definitions_->KeySegments(1, 22)) {
    bool binary = s.LEN == 2;
    EXPECT_EQ(s.TYPE != 0, binary) << "segment at " << s.POS;
  }
}

}  // namespace
}  // namespace xfr
