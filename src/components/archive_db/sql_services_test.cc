// The component's SQL services: statement builders, record sets and field texts, run on real SQLite.

#include <gtest/gtest.h>

#include "components/archive_db/btrv.h"
#include "components/archive_db/field_texts.h"
#include "components/archive_db/record_set.h"
#include "components/archive_db/sql_builder.h"
#include "support/temp_dir.h"

namespace xfr::archive_db {
namespace {

// Stands in for the database's quoting. It needs no escaping, because the builders hand it only
// names that passed the identifier check, which admits no quote character.
std::string Quote(const std::string& name) { return "\"" + name + "\""; }

// The searched text is in rows 0 and 2 and the last row holds null, so the steps cover a match on
// the current row, one further on, and none in the rows that remain.
TEST(RecordSetTest, FindSearchesFromTheCurrentRowOnInRowOrder) {
  RecordSet rows({"KeyDic", "KeyCodFis"}, {{std::string("0001"), std::string("RSSMRA")},
                                          {std::string("0002"), std::string("BNCLCU")},
                                          {std::string("0003"), std::string("RSSMRA")},
                                          {std::string("0004"), SqlValue()}});
  rows.MoveFirst();
  // The lower-case name also checks that columns are found without regard to case.
  ASSERT_TRUE(rows.Find("keycodfis", std::string("RSSMRA")));
  EXPECT_EQ(SqlText(rows.Field("KeyDic")), "0001");
  // The current row counts; the next search from the following row finds the later match.
  ASSERT_TRUE(rows.Find("KeyCodFis", std::string("RSSMRA")));
  EXPECT_EQ(SqlText(rows.Field("KeyDic")), "0001");
  rows.MoveNext();
  ASSERT_TRUE(rows.Find("KeyCodFis", std::string("RSSMRA")));
  EXPECT_EQ(SqlText(rows.Field("KeyDic")), "0003");
  // This steps to the last row, whose null has no index entry, so the search runs to the end.
  rows.MoveNext();
  EXPECT_FALSE(rows.Find("KeyCodFis", std::string("RSSMRA")));
  EXPECT_TRUE(rows.Eof());
  // Null matches nothing, an unknown column neither; a search leaves the set at its end.
  rows.MoveFirst();
  EXPECT_FALSE(rows.Find("KeyCodFis", SqlValue()));
  rows.MoveFirst();
  EXPECT_FALSE(rows.Find("Nothing", std::string("RSSMRA")));
  // KeyDic is filled in all four rows, so a null here can only mean that the set stands past its
  // last row.
  EXPECT_TRUE(IsNull(rows.Field("KeyDic")));
}

// The integer 12, the double 12.0 and the text "12" all get the key "12", and the code with a
// trailing blank gets the key of the one without. Each search starts again from the first row, so
// that a failed one, which leaves the set at its end, does not make the next fail too.
TEST(RecordSetTest, TextComparesWithoutTrailingBlanksAndNumbersByValue) {
  RecordSet rows({"Code", "Number"}, {{std::string("RSSMRA80A01H501U"), int64_t{12}}});
  rows.MoveFirst();
  EXPECT_TRUE(rows.Find("Code", std::string("RSSMRA80A01H501U ")));
  rows.MoveFirst();
  EXPECT_TRUE(rows.Find("Number", 12.0));
  rows.MoveFirst();
  EXPECT_TRUE(rows.Find("Number", std::string("12")));
}

class StatementBuilderTest : public ::testing::Test {
 protected:
  SQLHelperObject Builder(bool distinct = false, int32_t top = 0, std::vector<std::string> columns = {}) {
    // The table name is passed already quoted, the form the constructor accepts, whereas column
    // names are given bare and quoted by the builder.
    return SQLHelperObject(Quote, "\"T001\"", distinct, top, std::move(columns));
  }
};

TEST_F(StatementBuilderTest, ConditionsJoinsAndOrderWithValuesBound) {
  SelectColumnsObject columns(Quote);
  ASSERT_TRUE(columns.AddColumn("\"T001\"", "KeyDic"));
  ASSERT_TRUE(columns.AddColumn("\"T088\"", "PronSta"));
  SQLHelperObject builder = Builder(false, 0, columns.items());
  // The result is the number of the join, counted from 1, and not a success code of 0.
  EXPECT_EQ(builder.NewJoinStatement_8("\"T088\"", "KeyDic", "ChiavePadre"), 1);
  // The bracket opened by this first operator is closed by the closing text of the next condition,
  // so the two form one group.
  EXPECT_EQ(builder.AddConfCampoValore("(", "\"T001\"", "Sys_NumArc", kCompareEqual, std::string("001")), 0);
  EXPECT_EQ(builder.AddConfCampoValore_2("AND", "\"T088\"", "Sys_NumArc", kCompareEqual, std::string("001 "), ")"), 0);
  EXPECT_EQ(builder.AddOrderBy("\"T001\"", "KeyCodFis", kOrderAscending), 0);
  EXPECT_EQ(builder.AddOrderBy("\"T001\"", "TipoDich", kOrderDescending), 0);
  SqlQuery query = builder.CreateSQL();
  // The select items carry bare aliases, ascending order adds no word, and each value shows only
  // as "?".
  EXPECT_EQ(query.text,
            "SELECT \"T001\".\"KeyDic\" AS \"KeyDic\", \"T088\".\"PronSta\" AS \"PronSta\" FROM \"T001\" INNER JOIN "
            "\"T088\" ON \"T001\".\"KeyDic\" = \"T088\".\"ChiavePadre\" WHERE ( \"T001\".\"Sys_NumArc\" = ? AND "
            "\"T088\".\"Sys_NumArc\" = ? ) ORDER BY \"T001\".\"KeyCodFis\", \"T001\".\"TipoDich\" DESC");
  ASSERT_EQ(query.params.size(), 2u);
  EXPECT_EQ(SqlText(query.params[1]), "001");  // trailing blanks dropped, as stored text has none
}

// Covers a null condition, which binds nothing, and a second condition with an empty operator,
// which the builder joins with AND.
TEST_F(StatementBuilderTest, CountDistinctTopAndNullConditions) {
  SQLHelperObject builder = Builder(true, 5);
  builder.AddConfCampoValore("", "\"T001\"", "PronSta", kCompareEqual, SqlValue());
  builder.AddConfCampoValore("", "\"T001\"", "TipoDich", kCompareGreater, int64_t{2});
  EXPECT_EQ(builder.CreateSQL().text,
            "SELECT DISTINCT \"T001\".* FROM \"T001\" WHERE \"T001\".\"PronSta\" IS NULL AND \"T001\".\"TipoDich\" > ? "
            "LIMIT 5");
  builder.Count = true;
  // A position of 0 from rfind with start 0 means the text begins with this prefix, so the rest of
  // the counted select is not compared.
  EXPECT_EQ(builder.CreateSQL().text.rfind("SELECT COUNT(*) FROM (SELECT DISTINCT", 0), 0u);
  SQLHelperObject plain = Builder();
  plain.Count = true;
  // Without DISTINCT the rows are counted directly, with no inner select.
  EXPECT_EQ(plain.CreateSQL().text, "SELECT COUNT(*) FROM \"T001\"");
}

TEST_F(StatementBuilderTest, NamesOperatorsAndCodesThatAreNotSqlAreRefused) {
  SQLHelperObject builder = Builder();
  struct Case {
    std::string op, table, column, closing;
    int16_t comparison;
  } refused[] = {
      {"AND 1=1 OR", "\"T001\"", "KeyDic", "", 0},     {"", "T001; DROP", "KeyDic", "", 0},
      {"", "\"T001\"", "Key\"Dic", "", 0},             {"", "\"T001\"", "KeyDic", ") --", 0},
      {"", "\"T001\"", "KeyDic", "", 42},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(builder.AddConfCampoValore_2(c.op, c.table, c.column, c.comparison, std::string("x"), c.closing), -1)
        << c.op << c.table << c.column << c.closing;
    EXPECT_FALSE(builder.LastError().empty());
  }
  EXPECT_EQ(builder.NewJoinStatement_8("\"T088\"", "KeyDic", "x y"), -1);
  EXPECT_EQ(builder.AddOrderBy("\"T001\"", "KeyDic", 7), -1);
  // After seven refusals on the same builder the statement is still the bare select, which shows
  // that none of them left a condition, join or ordering behind.
  EXPECT_EQ(builder.CreateSQL().text, "SELECT \"T001\".* FROM \"T001\"");
  SelectColumnsObject columns(Quote);
  // The letters and digits are all allowed characters; the leading digit alone causes the refusal.
  EXPECT_FALSE(columns.AddColumn("\"T001\"", "1abc"));
  EXPECT_TRUE(columns.items().empty());
}

TEST(FieldTextsTest, LoadsSetsAndSkipsBadOrRepeatedEntries) {
  testing::TempDir dir;
  testing::WriteFile(dir / "TABTRAK.XML",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TABTRAK>\n"
                     "<Tabella Num=\"1\"><Campo Ip=\"2\" NomeCampo=\"KeyDic\" Descr=\"Numero\"/>"
                     "<Campo Ip=\"2\" NomeCampo=\"Other\" Descr=\"again\"/>"
                     "<Campo Ip=\"3\" NomeCampo=\"bad name\" Descr=\"Citt\xC3\xA0\"/>"
                     "<Campo Ip=\"x\" Descr=\"no number\"/></Tabella>\n"
                     "<Tabella Num=\"1000\"><Campo Ip=\"1\" Descr=\"out of range\"/></Tabella>\n"
                     "</TABTRAK>\n");
  FieldTexts texts;
  std::vector<std::string> problems;
  ASSERT_TRUE(texts.Load(dir / "TABTRAK.XML", "TABTRAK", &problems).ok());
  // The four are the repeated number 2, the name with a blank, the entry number that is not
  // numeric, and the table number 1000.
  EXPECT_EQ(problems.size(), 4u);
  rs255 result;
  // The key joins table 1 and entry 2, each padded to three digits. The first entry with that
  // number wins, so "Other" does not replace "KeyDic".
  ASSERT_TRUE(texts.Find("TABTRAK", "T001.002", &result));
  EXPECT_EQ(result.NomeCampo, "KeyDic");
  EXPECT_EQ(result.Descr, "Numero");
  ASSERT_TRUE(texts.FindAny("T001.003", &result));
  // The two UTF-8 bytes C3 A0 of the file come back as the single byte E0. The entry keeps its
  // description although its name was refused and is left empty.
  EXPECT_EQ(result.Descr, "Citt\xE0");
  EXPECT_EQ(result.NomeCampo, "");
  EXPECT_FALSE(texts.Find("OTHER", "T001.002", &result));
  EXPECT_FALSE(texts.Find("TABTRAK", "T001.009", &result));
  EXPECT_FALSE(texts.Load(dir / "missing.xml", "TABTRAK", &problems).ok());
}

// A join query over two files, as the return lookup builds it, run through the component.
TEST(ComponentQueryTest, JoinedQueryOverViewsReturnsRowsByName) {
  testing::TempDir dir;
  clsBtrv btrv(nullptr);
  btrv.DatabaseFile = dir / "cbstudio.sqlite";
  btrv.Sys_NumArc = "001";
  ASSERT_EQ(btrv.Initialize("", "740", "TCO"), 0);
  FileSpec returns{1, "DIC", 10, FileScope::kArchive, false, "", {{{{1, 4, false}}, false}}, {1}, {}};
  // The offsets and lengths match the ten-character records inserted below: four characters of
  // key, then six of code.
  returns.fields = {{1, "KeyDic", 1, 0, 4}, {1, "KeyCodFis", 1, 4, 6}};
  FileSpec control{88, "CTL", 10, FileScope::kArchive, false, "", {{{{1, 4, false}}, false}}, {88}, {}};
  control.fields = {{88, "ChiavePadre", 1, 0, 4}, {88, "PronSta", 1, 4, 2}};
  ASSERT_EQ(btrv.DefineFile(returns), "");
  ASSERT_EQ(btrv.DefineFile(control), "");
  // An ASSERT inside the lambda leaves only the lambda, so a failed insert is reported but the
  // test body runs on.
  auto insert = [&](int16_t file, const std::string& record) {
    std::string block;
    ASSERT_EQ(btrv.MyBtrCall_OpenExt(file, 0, block), 0);
    btrv.ILIN = file;
    std::string data = record, key;
    int data_len = static_cast<int>(data.size()), key_len = 0;
    int16_t op = 2, key_number = 0;
    ASSERT_EQ(btrv.MyBtrCall(op, block, data, data_len, key, key_len, key_number), 0) << btrv.TextERRORSQL();
  };
  insert(1, "0001RSSMRA");
  insert(1, "0002BNCLCU");
  // The last six characters are blank, so PronSta of this record reads back as null, while the
  // next one gives "11".
  insert(88, "0001      ");
  insert(88, "000211    ");
  std::unique_ptr<SelectColumnsObject> columns = btrv.SQLHelperSelectColumns_GetObject();
  columns->AddColumn(btrv.GetTabCompleteName(1), "KeyDic");
  columns->AddColumn(btrv.GetTabCompleteName(88), "PronSta");
  std::unique_ptr<SQLHelperObject> builder = btrv.SQLHelper_GetObject(1, false, 0, columns.get());
  builder->NewJoinStatement_8(btrv.GetTabCompleteName(88), "KeyDic", "ChiavePadre");
  // The value equals the Sys_NumArc set on the component before the inserts, so both returns
  // qualify.
  builder->AddConfCampoValore("", btrv.GetTabCompleteName(1), "Sys_NumArc", kCompareEqual, std::string("001"));
  builder->AddOrderBy(btrv.GetTabCompleteName(1), "KeyCodFis", kOrderAscending);
  std::unique_ptr<RecordSet> rows = btrv.SQLHelper_GetQueryRecorset(1, builder->CreateSQL());
  ASSERT_TRUE(rows) << btrv.SQLHelper_LastError();
  ASSERT_EQ(rows->RecordCount(), 2u);
  rows->MoveFirst();
  // The second record comes first because BNCLCU sorts before RSSMRA, so the order shown is that
  // of the query and not of the inserts.
  EXPECT_EQ(SqlText(rows->Field("KeyDic")), "0002");
  EXPECT_EQ(SqlText(rows->Field("PronSta")), "11");
  rows->MoveNext();
  EXPECT_TRUE(IsNull(rows->Field("PronSta")));
  // Every named column has its index, so the join finds each return's control record through it
  // instead of reading the whole control file once per return.
  SqlQuery join = builder->CreateSQL();
  // SQLite answers EXPLAIN QUERY PLAN with rows describing its steps and does not run the join
  // itself. The same parameters are passed, as the text still contains the "?" place.
  std::unique_ptr<RecordSet> plan =
      btrv.SQLHelper_GetQueryRecorset(1, {"EXPLAIN QUERY PLAN " + join.text, join.params});
  ASSERT_TRUE(plan) << btrv.SQLHelper_LastError();
  std::string steps;
  for (plan->MoveFirst(); !plan->Eof(); plan->MoveNext()) steps += SqlText(plan->Field("detail")) + "\n";
  // SQLite writes SEARCH for a lookup through an index and SCAN for a full read, so this text
  // proves that the index on the join column is used.
  EXPECT_NE(steps.find("SEARCH F088 USING INDEX F088_C_ChiavePadre"), std::string::npos) << steps;
  // The same builder keeps its join and condition, so the count must agree with the two rows read
  // above.
  builder->Count = true;
  EXPECT_EQ(btrv.SQLHelper_GetCountResult(1, builder->CreateSQL()), 2);
  // A failed count is -1, which tells it apart from a table that has no rows.
  EXPECT_EQ(btrv.SQLHelper_GetCountResult(1, {"SELECT COUNT(*) FROM \"T999\"", {}}), -1);
  EXPECT_NE(btrv.SQLHelper_LastError().find("T999"), std::string::npos);
  // File 2 was not defined in this test, so it has no table name; the builders would refuse the
  // empty text.
  EXPECT_EQ(btrv.GetTabCompleteName(2), "");
}

}  // namespace
}  // namespace xfr::archive_db
