/*
 * Checks the definition loader end to end: sets "740" and "TCO" are written to a temporary
 * installation, loaded into one TableDefinitions and read back through its lookups. Loading
 * accumulates, so many expectations depend on 740 going in first and TCO being appended behind it.
 * Failures are observed in two ways: a lookup out of range leaves message 90042 in the fixture,
 * while a load that cannot go on throws FatalExit and leaves its text in the log. A few tests need
 * no loader and exercise the type-code rules, the stored form of combo values and the definition
 * writer on their own.
 */
#include "records/table_definitions.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "records/binary_fields.h"
#include "records/definition_writer.h"
#include "support/records_fixture.h"

namespace xfr::records {
namespace {

using testing::FatalExit;
using testing::RecordsFixture;

// The member order matters: defs_ is constructed from the environment inside f_, so f_ has to be
// declared first and is destroyed last.
class DefinitionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only writes the files. Each test does its own loading, so it can replace a set beforehand or
    // load just one half.
    f_.WriteBoth();
  }
  RecordsFixture f_;
  TableDefinitions defs_{*f_.t.env};
};

TEST_F(DefinitionsTest, FilesKeysAndSegmentsOfBothSets) {
  f_.LoadBoth(defs_);
  EXPECT_TRUE(defs_.loaded());
  // The count is the largest file number, not the number of files defined; numbers in between
  // without a definition hold neutral entries, as file 2 shows below.
  ASSERT_EQ(defs_.FileCount(), 801);
  const DesFile* file = defs_.DesFileAt(35);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->code, "035");
  EXPECT_EQ(file->NAME, "QUADRI");
  EXPECT_EQ(file->RECLEN, 60);
  EXPECT_EQ(file->PATH, "ARC");
  EXPECT_EQ(file->SegmentCount, 4);  // three of key 1, one of key 2
  EXPECT_EQ(file->KEY, 2);
  EXPECT_FALSE(file->CHKV);
  EXPECT_EQ(defs_.FileRecLen(801), 30);
  EXPECT_EQ(defs_.FileName(2), "");  // a hole in the file numbers

  // 740 has 5 keys and 9 segments; those of TCO follow them.
  ASSERT_EQ(defs_.KeyCount(), 6);
  EXPECT_EQ(defs_.DesKeyAt(2)->code, "0350100");
  EXPECT_EQ(defs_.DesKeyAt(2)->SegmentCount, 3);
  // Sum of the three segment lengths: the last one is 4, so the first two make up the other 7.
  EXPECT_EQ(defs_.DesKeyAt(2)->TotalLength, 11);
  EXPECT_EQ(defs_.DesKeyAt(6)->code, "8010100");
  ASSERT_EQ(defs_.SegCount(), 9);
  EXPECT_EQ(defs_.DesSegAt(3)->code, "0350102");
  EXPECT_EQ(defs_.DesSegAt(3)->ATTR, 32);
  EXPECT_EQ(defs_.DesSegAt(9)->code, "8010101");

  std::span<const DesSeg> key1 = defs_.KeySegments(35, 1);
  ASSERT_EQ(key1.size(), 3u);
  // POS counts from 1, so this key starts at the second character of the record.
  EXPECT_EQ(key1[0].POS, 2);
  EXPECT_EQ(key1[2].LEN, 4);
  EXPECT_EQ(defs_.FindKey(35, 2)->TotalLength, 6);
  EXPECT_EQ(defs_.FindKey(35, 3), nullptr);
  EXPECT_TRUE(defs_.KeySegments(35, 3).empty());
}

TEST_F(DefinitionsTest, IndexAboveTheCountReportsAndGivesNothing) {
  f_.LoadBoth(defs_);
  EXPECT_EQ(defs_.DesFileAt(802), nullptr);
  EXPECT_EQ(f_.Last(90042), "g_aDesFile|802");
  EXPECT_EQ(defs_.DesKeyAt(7), nullptr);
  EXPECT_EQ(f_.Last(90042), "g_aDesKey|7");
  EXPECT_EQ(defs_.DesSegAt(10), nullptr);
  EXPECT_EQ(f_.Last(90042), "g_aDesSeg|10");
}

TEST_F(DefinitionsTest, TreeLinksChildrenInDocumentOrderAndSiblingsByNumber) {
  f_.LoadBoth(defs_);
  ASSERT_EQ(defs_.TreeCount(), 819);
  // 48, 40, 44 come in that order with PADRE 1 (after 35 and before 12, 11).
  EXPECT_EQ(defs_.Tree(1)->FirstChild, 35);
  // FirstChild and the sibling links follow different orders. Going forward from the first child
  // 35 reaches 40, 44 and 48 but not 11 and 12, which lie before it by number; code that needs
  // every child must also go backwards.
  EXPECT_EQ(defs_.Tree(11)->PreviousSibling, 0);
  EXPECT_EQ(defs_.Tree(11)->NextSibling, 12);
  EXPECT_EQ(defs_.Tree(12)->NextSibling, 35);
  EXPECT_EQ(defs_.Tree(35)->NextSibling, 40);
  EXPECT_EQ(defs_.Tree(40)->NextSibling, 44);
  EXPECT_EQ(defs_.Tree(44)->NextSibling, 48);
  EXPECT_EQ(defs_.Tree(48)->PreviousSibling, 44);
  EXPECT_EQ(defs_.Tree(48)->NextSibling, 0);
  // Tables without a parent are nobody's siblings.
  EXPECT_EQ(defs_.Tree(1)->NextSibling, 0);
  EXPECT_EQ(defs_.Tree(2)->PreviousSibling, 0);
  EXPECT_EQ(defs_.Tree(2)->NextSibling, 0);
}

TEST_F(DefinitionsTest, IdRaccOnlyFromAPresentAttribute) {
  f_.LoadBoth(defs_);
  EXPECT_EQ(defs_.Tree(40)->ID_RACC, "RX1");
  // Table 44 comes right after 40 in the document, so a value carried over from the previous
  // element would show up here as "RX1".
  EXPECT_EQ(defs_.Tree(44)->ID_RACC, "");
  EXPECT_EQ(defs_.Tree(48)->ID_RACC, "");
}

TEST_F(DefinitionsTest, LookupsByTableNumber) {
  f_.LoadBoth(defs_);
  EXPECT_EQ(defs_.NRTABLEN(35), 60);
  EXPECT_EQ(defs_.NRTABIDX(35), 35);
  EXPECT_EQ(defs_.GETPADRE(35), 1);
  // 6 is 2 + 4: kDefCustomPart and kDefMovement are set, kDefMovementByPosition (8) is not.
  EXPECT_EQ(defs_.GETFLAGKEY(35), 6);
  EXPECT_EQ(defs_.SKIPCMBVALUE(35), "N");
  EXPECT_TRUE(defs_.IsTextTable(802));
  EXPECT_FALSE(defs_.IsTextTable(801));
  // Flag 8 alone is enough for TABMOV, so a table by position is also a movement table; 23 shows
  // that the reverse does not hold.
  struct Case {
    int table;
    bool tabmov;
    bool by_position;
  } cases[] = {{23, true, false}, {25, true, true}, {26, true, true}, {27, false, false}, {1, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(defs_.TABMOV(c.table), c.tabmov) << c.table;
    EXPECT_EQ(defs_.IsMovementByPosition(c.table), c.by_position) << c.table;
  }
  // The lookups above are in range, so a wrongly placed bound would show here even if the returned
  // values were right.
  EXPECT_EQ(f_.Count(90042), 0);
}

TEST_F(DefinitionsTest, OutOfRangeLookupsReportTheirNameAndGiveTheNeutralResult) {
  f_.LoadBoth(defs_);
  EXPECT_EQ(defs_.NRTABLEN(0), 0);
  EXPECT_EQ(f_.Count(90042), 0);  // 0 is in range for NRTABLEN
  // Same index, other rule: NRTABIDX does not accept 0, whereas NRTABLEN just did. Both return 0,
  // so only the message tells the two cases apart.
  EXPECT_EQ(defs_.NRTABIDX(0), 0);
  EXPECT_EQ(f_.Last(90042), "g_aTree NRTABIDX|0");
  // The largest table is 819, so 820 is the first number above the range. IsTextTable is expected
  // to report under the name TABMOV, so that text can come from either lookup.
  struct Case {
    std::function<bool()> lookup;
    const char* shown;
  } cases[] = {
      {[&] { return defs_.NRTABLEN(820) == 0; }, "g_aTree NRTABLEN|820"},
      {[&] { return defs_.GETPADRE(900) == 0; }, "g_aTree GETPADRE|900"},
      {[&] { return defs_.NRTABMEMO(0) == 0; }, "g_aTree NRTABMEMO|0"},
      {[&] { return defs_.SKIPCMBVALUE(-1).empty(); }, "g_aTree SKIPCMBVALUE|-1"},
      {[&] { return defs_.GETFLAGKEY(1000) == 0; }, "g_aTree GETFLAGKEY|1000"},
      {[&] { return !defs_.TABMOV(820); }, "g_aTree TABMOV|820"},
      {[&] { return !defs_.IsTextTable(821); }, "g_aTree TABMOV|821"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.lookup()) << c.shown;
    EXPECT_EQ(f_.Last(90042), c.shown);
  }
  // One report for NRTABIDX(0) plus one for each of the seven cases: a failed lookup reports
  // exactly once.
  EXPECT_EQ(f_.Count(90042), 8);
}

TEST_F(DefinitionsTest, FieldVectorsOfTheSecondSetAreShifted) {
  f_.LoadBoth(defs_);
  EXPECT_EQ(defs_.GetFieldCount(35), 12);
  EXPECT_EQ(defs_.GetFieldCount(801), 2);
  // Table 802 is defined in the tree but has no field vectors, which is a valid state and counts
  // as 0 fields.
  EXPECT_EQ(defs_.GetFieldCount(802), 0);
  FieldDescriptor d = defs_.GetFieldDescriptor(35, 5);
  EXPECT_EQ(d.Ip, 5);
  EXPECT_EQ(d.TypeCode, 8);
  EXPECT_EQ(d.Length, 8);
  EXPECT_EQ(d.Decimals, 2);
  // Two units per character from 0: 40 means that 20 characters precede the field, which starts at
  // the 21st.
  EXPECT_EQ(d.Position, 40);
  // 740 has 1 unused + 1 + 12 descriptors; TCO table 801 starts at its own 1, so it is found at 14 + 1.
  d = defs_.GetFieldDescriptor(801, 2);
  EXPECT_EQ(d.Ip, 2);
  EXPECT_EQ(d.TypeCode, 6);
  EXPECT_EQ(d.Position, 20);
  // Table 801 has two fields, at 15 and 16 in the joined data; field 3 would be at 17. Ip 0 is how
  // a caller recognises that there is no descriptor.
  EXPECT_EQ(defs_.GetFieldDescriptor(801, 3).Ip, 0);  // past the end of the data
}

// Codes below 50 are their own base. 56 gives 6 by dropping 50, 106 gives 6 by dropping 100 and
// 208 gives 8 by dropping 200. 199 gives 99, not 49, so 50 is not taken off a second time. The
// round codes 100 and 200 are not coded fields.
TEST(FieldTypes, BaseTypeOfTypeCodes) {
  struct Case {
    int code, base;
    bool coded;
  } cases[] = {{1, 1, false},   {49, 49, false},  {50, 0, false},  {56, 6, false},  {100, 0, false},
               {101, 1, true},  {106, 6, true},   {199, 99, true}, {200, 0, false}, {208, 8, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(BaseType(c.code), c.base) << c.code;
    EXPECT_EQ(IsCodedType(c.code), c.coded) << c.code;
  }
}

TEST_F(DefinitionsTest, CombosOfBothSetsAreOneSortedList) {
  f_.LoadBoth(defs_);
  ASSERT_EQ(defs_.combo_count(), 5u);
  std::vector<std::string> keys;
  for (size_t i = 1; i <= defs_.combo_count(); ++i) keys.push_back(defs_.ComboAt(i).key);
  // Table and field are zero-padded to three digits each, so text order equals numeric order. The
  // binary search relies on this, and on the list being sorted again once the second set is added.
  EXPECT_EQ(keys, (std::vector<std::string>{"001003", "012001", "035007", "035008", "801002"}));
  const ComboEntry* entry = defs_.FindCombo(801, 2);
  ASSERT_NE(entry, nullptr);  // from the second set
  EXPECT_EQ(entry->values, (std::vector<std::string>{EncodeInt16(5), EncodeInt16(6)}));
  EXPECT_EQ(entry->FieldName.size(), 20u);
  // "Tabella 801" has 11 characters; 29 blanks fill it to the fixed width of 40.
  EXPECT_EQ(entry->DescrTable, std::string("Tabella 801").append(29, ' '));
  ASSERT_NE(defs_.FindCombo(1, 3), nullptr);
  EXPECT_EQ(defs_.FindCombo(1, 3)->DisableCheck, "1");
  EXPECT_NE(defs_.FindCombo(35, 8), nullptr);
  // The misses cover both ends of a search: 035009 falls between two existing keys, 900001 lies
  // beyond the last one.
  EXPECT_EQ(defs_.FindCombo(35, 9), nullptr);
  EXPECT_EQ(defs_.FindCombo(900, 1), nullptr);
}

TEST(ComboStoredForm, ByFieldType) {
  EXPECT_EQ(ComboStoredForm("2.5", 6), EncodeInt16(2));  // halves to even
  EXPECT_EQ(ComboStoredForm("3.5", 9), EncodeInt32(4));
  EXPECT_EQ(ComboStoredForm("0.25", 7), EncodeSingle(0.25f));
  // The value is rounded before it is encoded: a difference of 4.9e-8 disappears, so the stored
  // bytes equal those of exactly 1.0.
  EXPECT_EQ(ComboStoredForm("1.000000049", 8), EncodeDouble(1.0));
  EXPECT_EQ(ComboStoredForm("1.000000049", 28), EncodeDouble(1.0));
  // Text keeps its blanks; trimming would change the stored form.
  EXPECT_EQ(ComboStoredForm(" A ", 1), " A ");
}

TEST_F(DefinitionsTest, LoadingEndsWithTheMessageCatalogue) {
  // Establishes that the message found afterwards comes from loading and not from the fixture.
  ASSERT_TRUE(f_.t.env->catalogue().empty());
  f_.LoadBoth(defs_);
  EXPECT_NE(f_.t.env->catalogue().Find(90042), nullptr);
}

TEST_F(DefinitionsTest, TableInBothSetsNamesTheSecondTabFile) {
  DefinitionSet tco = testing::SetTco();
  tco.tables.push_back(testing::Set740().tables[2]);  // table 35 again
  tco.tables.back().fields.clear();
  f_.Write(tco);
  // The first load must succeed: the clash exists only because the second call adds to the tables
  // already held.
  ASSERT_TRUE(defs_.LoadTableDefinitions("740", "D:", f_.settings).ok());
  EXPECT_THROW(defs_.LoadTableDefinitions("TCO", "D:", f_.settings), FatalExit);
  EXPECT_NE(f_.t.Log().find("Errore nel caricamento elemento Num 35 del file D:\\STUDIO\\2022\\740-2022\\TAB_TCO.XML"),
            std::string::npos);
}

TEST_F(DefinitionsTest, TableInBothIliFilesEndsTheRun) {
  DefinitionSet tco = testing::SetTco();
  tco.tables.push_back(testing::Set740().tables[2]);
  // Keeps the repeated table out of the TAB file, so the clash lies in the field vectors alone.
  // They are loaded here without the table definitions, which they do not need.
  tco.tables.back().in_tab_file = false;
  f_.Write(tco);
  ASSERT_TRUE(defs_.LoadFieldVectors("740", "D:", f_.settings).ok());
  EXPECT_THROW(defs_.LoadFieldVectors("TCO", "D:", f_.settings), FatalExit);
  EXPECT_NE(f_.t.Log().find("Errore caricamento del file D:\\STUDIO\\2022\\740-2022\\ILI_TCO.TAB Tabella n. 35"),
            std::string::npos);
}

// An empty VET file is reported with the same "non trovato" text as a missing ILI file, whereas
// XML that breaks off is "non valido".
TEST_F(DefinitionsTest, BrokenDefinitionFilesEndTheRunNamingTheFile) {
  struct Case {
    const char* file;
    const char* content;  // nullptr: removed
    const char* shown;
  } cases[] = {
      {"FIL_740.XML", nullptr, "File D:\\STUDIO\\2022\\740-2022\\FIL_740.XML non trovato."},
      {"IND_740.XML", "<FILES><FILE", "File D:\\STUDIO\\2022\\740-2022\\IND_740.XML non valido."},
      {"TAB_740.XML", "<TABS><TAB ID=\"5\" FILE=\"1\"/></TABS>",
       "Attributo DB mancante nell'elemento TAB 5 del file D:\\STUDIO\\2022\\740-2022\\TAB_740.XML"},
      {"VET_740.TAB", "", "File D:\\STUDIO\\2022\\740-2022\\VET_740.TAB non trovato"},
      {"ILI_740.TAB", nullptr, "File D:\\STUDIO\\2022\\740-2022\\ILI_740.TAB non trovato"},
  };
  for (const Case& c : cases) {
    // A fresh installation per case, so the damage done by one case cannot reach the next.
    RecordsFixture f;
    f.Write(testing::Set740());
    std::string path = f.folder_host + "/" + c.file;
    if (c.content == nullptr) {
      std::remove(path.c_str());
    } else {
      testing::WriteFile(path, c.content);
    }
    TableDefinitions defs(*f.t.env);
    // The extension picks the loader: TAB_740.XML belongs to the table definitions in spite of its
    // name.
    bool vectors = std::string(c.file).ends_with(".TAB");
    EXPECT_THROW(vectors ? defs.LoadFieldVectors("740", "D:", f.settings)
                         : defs.LoadTableDefinitions("740", "D:", f.settings),
                 FatalExit)
        << c.file;
    EXPECT_NE(f.t.Log().find(c.shown), std::string::npos) << c.file << "\n" << f.t.Log();
  }
}

TEST_F(DefinitionsTest, MissingComboFileIsNoError) {
  DefinitionSet tco = testing::SetTco();
  tco.combos.clear();
  // Not f_, because SetUp has already written TCO with its combos there.
  RecordsFixture f;
  f.Write(testing::Set740());
  f.Write(tco);
  TableDefinitions defs(*f.t.env);
  f.LoadBoth(defs);
  // The three entries of 740 remain out of the five that both sets give together.
  EXPECT_EQ(defs.combo_count(), 3u);
  EXPECT_EQ(defs.FindCombo(801, 2), nullptr);
}

TEST_F(DefinitionsTest, EmptyDriveTakesTheCurrentDrive) {
  // The fixture's current directory is on C:, where nothing is installed.
  EXPECT_THROW(defs_.LoadTableDefinitions("740", "", f_.settings), FatalExit);
  EXPECT_NE(f_.t.Log().find("File C:\\STUDIO\\2022\\740-2022\\FIL_740.XML non trovato."), std::string::npos);
}

TEST(DefinitionWriter, RejectsValuesItsFormatCannotHold) {
  testing::TempDir dir;
  DefinitionSet set = testing::Set740();
  // Positions advance by two units per character, so an odd one would fall inside a character.
  set.tables[2].fields[0].position = 3;
  Status status = WriteDefinitionSet(set, dir.path());
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("table 35, field 1"), std::string::npos) << status.message();
  // Starts again from a good set, so that only the table number can cause the second refusal. 999
  // is the largest number that fits the three digits used in keys.
  set = testing::Set740();
  set.tables[0].id = 1000;
  EXPECT_FALSE(WriteDefinitionSet(set, dir.path()).ok());
}

// A field is named to a person by its description, else its name; a set compiled without the texts loads
// as before and names nothing.
TEST(DefinitionTexts, AFieldIsNamedByItsDescriptionElseItsName) {
  DefinitionSet set = testing::Set740();
  set.tables[2].fields[0].name = "StatoRec";
  // Quotes and a byte above 127 in one text: both have to come back unchanged from the XML file.
  set.tables[2].fields[0].description = "stato del record (\"I\" se nuovo); citt\xe0";
  set.tables[2].fields[1].name = "KeyDic";
  struct Case {
    const char* name;
    bool texts_file;
    std::string first, second;
  } cases[] = {
      {"with the texts", true, "stato del record (\"I\" se nuovo); citt\xe0", "KeyDic"},
      {"compiled before the texts were carried", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordsFixture f;
    f.Write(set);
    f.Write(testing::SetTco());
    // Removes the texts of 740 only; loading must still succeed and FieldText must fall back to
    // empty.
    if (!c.texts_file) std::remove((f.folder_host + "/DSC_740.XML").c_str());
    TableDefinitions defs(*f.t.env);
    f.LoadBoth(defs);
    const int16_t table = static_cast<int16_t>(set.tables[2].id);
    EXPECT_EQ(defs.FieldText(table, 1), c.first);
    EXPECT_EQ(defs.FieldText(table, 2), c.second);
    EXPECT_EQ(defs.FieldText(table, 3), "") << "a field the sources give neither";
  }
}

}  // namespace
}  // namespace xfr::records

namespace xfr::records {
namespace {

TEST(DefinitionTexts, WindowsTextSurvivesTheUtf8Files) {
  RecordsFixture f;
  DefinitionSet set = testing::Set740();
  set.files[0].name = "PERCH\xc8";
  set.combos[0].descr_field = "Citt\xe0";
  set.combos[0].values = {"\xe8", "B"};
  // Type 1 is a text type, so the values are kept as text and not converted to a binary form.
  set.combos[0].field_type = 1;
  f.Write(set);
  f.Write(testing::SetTco());
  // Looks at the file itself: a round trip alone would also pass if the single byte C8 had been
  // written raw instead of as the UTF-8 pair C3 88.
  EXPECT_NE(testing::ReadFile(f.folder_host + "/FIL_740.XML").find("PERCH\xc3\x88"), std::string::npos);
  TableDefinitions defs(*f.t.env);
  f.LoadBoth(defs);
  EXPECT_EQ(defs.FileName(1), "PERCH\xc8");
  const ComboEntry* entry = defs.FindCombo(35, 7);
  ASSERT_NE(entry, nullptr);
  // The field is blank-padded, hence the prefix. Five bytes suffice only if the accented letter is
  // back to one byte; in UTF-8 it would take two.
  EXPECT_EQ(entry->DescrField.substr(0, 5), "Citt\xe0");
  EXPECT_EQ(entry->values, (std::vector<std::string>{"\xe8", "B"}));
}

}  // namespace
}  // namespace xfr::records
