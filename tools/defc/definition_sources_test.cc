#include "defc/definition_sources.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/ini_document.h"
#include "support/temp_dir.h"

namespace xfr::defc {
namespace {

// A small set: the root table 1 (file 1, key at character 13) and a child 35 with a movement number, a
// coded integer and its list.
std::map<std::string, std::string> SmallSet() {
  // These texts must agree with one another, or the unspoiled set is refused. POS in a layout
  // advances by two per character: in 035.tsv the lengths before Amount are 12+4+3+4+2 = 25, so it
  // stands at 50. LEN in tables.tsv counts characters, 25+8 = 33. Key segments count characters
  // from 1, so 13, 17 and 20 are where fields 2, 3 and 4 begin. Some rows leave out the last cell,
  // which the reader accepts.
  return {
      {"files.tsv",
       "ID\tDB\tNAME\tCOMP\tVAR\tKEY\tPAGE\tRECLEN\tFIXLEN\tPATH\tOPEN\tMINV\tACTV\tCHKV\tYEAR_DB\tPREFIX_TAB\n"
       "1\t1\tF001.DAT\tN\tN\t1\t4096\t20\t20\tARC\t0\t0\t0\tN\t-\t-\n"
       "35\t1\tF035.DAT\tN\tN\t1\t4096\t40\t40\tARC\t0\t0\t0\tN\t-\t-\n"},
      {"keys.tsv",
       "FILE\tKEY\tSEG\tPOS\tLEN\tATTR\tTYPE\tNOTE\n"
       "1\t1\t1\t13\t4\t0\t0\treturn number\n"
       "35\t1\t1\t13\t4\t0\t0\n35\t1\t2\t17\t3\t0\t0\n35\t1\t3\t20\t4\t0\t0\tmovement\n"},
      {"tables.tsv",
       "ID\tFILE\tDB\tPADRE\tLEN\tDEF\tMAXMOV\tTXT\tT_MEMO\tSKIPCMBVALUE\tID_RACC\tNOTE\n"
       "1\t1\t0\t0\t20\t0\t0\tN\t0\tN\t-\troot\n"
       "35\t35\t0\t1\t33\t6\t0\tN\t0\tN\t-\tchild\n"},
      {"001.tsv",
       "# the root\nIP\tNAME\tTYPE\tLEN\tDEC\tPOS\tDESCRIPTION\n"
       "1\tFILLER\tfiller\t12\t0\t0\n2\tKeyDic\ttext\t4\t0\t24\treturn number\n3\tFILLER\tfiller\t4\t0\t32\n"},
      {"035.tsv",
       "IP\tNAME\tTYPE\tLEN\tDEC\tPOS\tDESCRIPTION\n"
       "1\tFILLER\tfiller\t12\t0\t0\n2\tChiavePadre\ttext\t4\t0\t24\n3\tCodTab\ttext\t3\t0\t32\n"
       "4\tNumMov\tdigits\t4\t0\t38\n5\tKind\tcoded-int\t2\t0\t46\n6\tAmount\tamount\t8\t3\t50\n"
       "7\tZero\ttext\t0\t0\t66\n"},
      {"combos.tsv",
       "TABLE\tFIELD\tFieldName\tDescrField\tDescrTable\tFieldType\tDisableCheck\tValues\n"
       "35\t5\tKind\tkind\tchild\t6\t0\t0|1|2\n"},
  };
}

class DefinitionSourcesTest : public ::testing::Test {
 protected:
  // Writes over what an earlier call left in the folder, so a test may read twice; a file missing
  // from the new map would stay. The name 740 is what the expected messages carry before the file
  // name.
  Status Read(const std::map<std::string, std::string>& files) {
    for (const auto& [name, text] : files) {
      // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns
      // a value.
      EXPECT_TRUE(platform::WriteWholeFile(dir.path() + "/" + name, text).ok());
    }
    return ReadDefinitionSources(dir.path(), "740", &set);
  }
  testing::TempDir dir;
  records::DefinitionSet set;
};

TEST_F(DefinitionSourcesTest, ReadsTheSmallSet) {
  Status s = Read(SmallSet());
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(set.files.size(), 2u);
  EXPECT_EQ(set.files[1].keys[0].segments.size(), 3u);
  EXPECT_EQ(set.files[1].keys[0].segments[2].pos, 20);
  ASSERT_EQ(set.tables.size(), 2u);
  const records::TableDef& t = set.tables[1];
  EXPECT_EQ(t.def, 6);
  EXPECT_FALSE(t.id_racc.has_value());
  ASSERT_EQ(t.fields.size(), 7u);
  EXPECT_EQ(t.fields[4].type_code, 106);
  EXPECT_EQ(t.fields[5].type_code, 28);
  EXPECT_EQ(t.fields[5].decimals, 3);
  EXPECT_EQ(t.fields[5].position, 50);
  EXPECT_EQ(t.fields[6].length, 0);
  EXPECT_EQ(t.fields[1].name, "ChiavePadre");
  EXPECT_EQ(t.fields[0].name, "") << "a filler names nothing";
  EXPECT_EQ(set.tables[0].fields[1].description, "return number");
  ASSERT_EQ(set.combos.size(), 1u);
  EXPECT_EQ(set.combos[0].values, (std::vector<std::string>{"0", "1", "2"}));
}

struct BadSource {
  const char* what;
  const char* file;
  // The first occurrence in the file is replaced, so the text has to be long enough to hit the
  // intended row.
  const char* from;
  const char* to;
  const char* error;  // a part of the message
};

class BadSourceTest : public DefinitionSourcesTest, public ::testing::WithParamInterface<BadSource> {};

TEST_P(BadSourceTest, IsRefusedWithItsPlace) {
  const BadSource& b = GetParam();
  auto files = SmallSet();
  // A wrong file name would insert an empty text here, in which the search below finds nothing, so
  // the case stops there instead of passing.
  std::string& text = files[b.file];
  size_t at = text.find(b.from);
  ASSERT_NE(at, std::string::npos) << b.what;
  text.replace(at, std::string(b.from).size(), b.to);
  Status s = Read(files);
  ASSERT_FALSE(s.ok()) << b.what;
  EXPECT_NE(s.message().find(b.error), std::string::npos) << b.what << ": " << s.message();
}

// Some numbers behind the rows: CodTab starts at 32 and has three characters, so 38 must follow; a
// segment of 4 at 38 ends at 41 in a record of 40; character 24, where the added fourth segment
// starts, is the coded integer Kind. The row that moves table 35 to file 18 stops at the unlisted
// file; the next test lists file 18 to reach the rule itself.
INSTANTIATE_TEST_SUITE_P(
    Rules, BadSourceTest,
    ::testing::Values(
        BadSource{"gap between fields", "035.tsv", "4\tNumMov\tdigits\t4\t0\t38", "4\tNumMov\tdigits\t4\t0\t40",
                  "740/035.tsv line 5 column POS: 40 does not follow the field before (expected 38)"},
        BadSource{"numbers out of order", "035.tsv", "6\tAmount", "9\tAmount", "column IP: 9 out of order"},
        BadSource{"integer of three characters", "035.tsv", "coded-int\t2", "coded-int\t3",
                  "base type 6 has 2 characters"},
        BadSource{"unknown type", "035.tsv", "amount\t8", "money\t8", "\"money\" is not a type name"},
        BadSource{"length differs", "tables.tsv", "35\t35\t0\t1\t33", "35\t35\t0\t1\t34",
                  "34 differs from the end of the fields of 740/035.tsv (33)"},
        BadSource{"coded field without list", "combos.tsv", "35\t5\tKind", "35\t6\tKind",
                  "field 6 of table 35 is not a coded field"},
        BadSource{"checked list without values", "combos.tsv", "0\t0|1|2", "0\t-", "a checked list needs values"},
        BadSource{"list type against field type", "combos.tsv", "child\t6", "child\t1", "does not match"},
        BadSource{"wrong key count", "files.tsv", "F035.DAT\tN\tN\t1", "F035.DAT\tN\tN\t2",
                  "file 35 declares 2 keys, keys.tsv gives 1"},
        BadSource{"segment beyond the record", "keys.tsv", "35\t1\t3\t20\t4", "35\t1\t3\t38\t4",
                  "ends beyond RECLEN 40"},
        BadSource{"parent part too short", "keys.tsv", "35\t1\t1\t13\t4", "35\t1\t1\t13\t3",
                  "the parent part of key 1 is 3 characters, the key of table 1 4"},
        BadSource{"per-return table in a file keyed by table number", "tables.tsv", "35\t35\t0\t1", "35\t18\t0\t1",
                  "file 18 is not in files.tsv"},
        BadSource{"binary field in a text segment", "keys.tsv", "35\t1\t3\t20\t4\t0\t0",
                  "35\t1\t3\t20\t4\t0\t0\n35\t1\t4\t24\t2\t0\t0", "needs a TYPE other than 0"},
        BadSource{"header changed", "keys.tsv", "ATTR\tTYPE", "TYPE\tATTR", "the header must be"},
        BadSource{"duplicate column name", "035.tsv", "Zero", "Kind", "\"Kind\" is used twice"}));

TEST_F(DefinitionSourcesTest, AChildInAFileKeyedByTableNumberIsRefused) {
  auto files = SmallSet();
  // File 18 gets the same key as file 35, so a key that does not fit cannot be the cause of the
  // refusal.
  files["files.tsv"] += "18\t1\tF018.DAT\tN\tN\t1\t4096\t40\t40\tARC\t0\t0\t0\tN\t-\t-\n";
  files["keys.tsv"] += "18\t1\t1\t13\t4\t0\t0\n18\t1\t2\t17\t3\t0\t0\n18\t1\t3\t20\t4\t0\t0\n";
  files["tables.tsv"].replace(files["tables.tsv"].find("35\t35\t"), 6, "35\t18\t");
  Status s = Read(files);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("cannot live in file 18"), std::string::npos) << s.message();
}

TEST_F(DefinitionSourcesTest, ALayoutWithoutItsTableIsRefused) {
  auto files = SmallSet();
  // A copy of a valid layout, so the missing line in tables.tsv is all that is wrong.
  files["044.tsv"] = files["001.tsv"];
  Status s = Read(files);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("740/044.tsv: the table is not listed"), std::string::npos) << s.message();
}

TEST_F(DefinitionSourcesTest, AnUnorderedTableTakesEachNumberOnce) {
  auto files = SmallSet();
  // The positions still run on from line to line, 0, 24, 32; what the mark allows is field numbers
  // out of order.
  files["001.tsv"] = "# %unordered\nIP\tNAME\tTYPE\tLEN\tDEC\tPOS\tDESCRIPTION\n"
                     "3\tFILLER\tfiller\t12\t0\t0\n1\tKeyDic\ttext\t4\t0\t24\n2\tFILLER\tfiller\t4\t0\t32\n";
  ASSERT_TRUE(Read(files).ok());
  // Compiled in field-number order: descriptor p is field p, whatever its line.
  ASSERT_EQ(set.tables[0].fields.size(), 3u);
  EXPECT_EQ(set.tables[0].fields[0].ip, 1);
  EXPECT_EQ(set.tables[0].fields[0].position, 24);
  EXPECT_EQ(set.tables[0].fields[1].ip, 2);
  EXPECT_EQ(set.tables[0].fields[1].position, 32);
  EXPECT_EQ(set.tables[0].fields[2].ip, 3);
  EXPECT_EQ(set.tables[0].fields[2].position, 0);
  files["001.tsv"].replace(files["001.tsv"].find("2\tFILLER"), 1, "3");
  Status s = Read(files);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("field number 3 is used twice"), std::string::npos) << s.message();
}

TEST(DefinitionSetsTest, ATableInBothSetsIsRefused) {
  records::DefinitionSet a, b;
  a.name = "740";
  b.name = "TCO";
  a.tables.resize(1);
  b.tables.resize(1);
  a.tables[0].id = 35;
  b.tables[0].id = 35;
  Status s = CheckDisjoint(a, b);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "table 35 is in both sets 740 and TCO");
  b.tables[0].id = 801;
  EXPECT_TRUE(CheckDisjoint(a, b).ok());
}

}  // namespace
}  // namespace xfr::defc
