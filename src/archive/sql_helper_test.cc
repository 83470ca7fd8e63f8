// The SQL builders of the program over the archive fixture: automatic archive conditions, operator rules,
// the return query's shape, and refusals that must not yield a weaker query.

#include "archive/sql_helper.h"

#include <gtest/gtest.h>

#include "support/archive_fixture.h"

namespace xfr::archive {
namespace {

using archive_db::kCompareEqual;
using testing::ArchiveFixture;

// Two returns in archive 001 and a copy of the first in archive 002. A query that loses its
// archive condition then counts one row too many instead of passing by chance.
class SqlHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string root = "0001RSSMRA80A0";
    // Blanks fill the record to its full length; the text before them holds the four-digit number
    // followed by the fiscal code.
    root.resize(60, ' ');
    ASSERT_EQ(f.Insert(1, root), 0);
    std::string other = "0002BNCLCU70B0";
    other.resize(60, ' ');
    ASSERT_EQ(f.Insert(1, other), 0);
    f.ops->SetArchiveNumber("002");
    ASSERT_EQ(f.Insert(1, root), 0);  // the same return in another archive
    // Automatic conditions take the current archive, so it is set back to 001 for the tests.
    f.ops->SetArchiveNumber("001");
  }
  // The WHERE clause of a statement.
  static std::string Where(const archive_db::SqlQuery& query) {
    // The marker is 7 characters long with its blanks, hence the offset below. A statement without
    // the clause gives an empty string.
    size_t at = query.text.find(" WHERE ");
    return at == std::string::npos ? "" : query.text.substr(at + 7);
  }
  ArchiveFixture f;
};

// The leading " and " has nothing to link to and must vanish, leaving only the bracket that the
// archive condition closes. The code RSSMRA80A0 occurs in both archives, so a count of 1 shows the
// restriction at work.
TEST_F(SqlHelperTest, OneUserConditionIsBracketedBeforeTheArchiveCondition) {
  std::unique_ptr<clsSQLHelper> helper = f.ops->NewSqlHelper(1, false, 0, nullptr);
  helper->AddConfCampoValore(" and ", 2, kCompareEqual, std::string("RSSMRA80A0"));
  archive_db::SqlQuery query = helper->CreateSQL();
  EXPECT_EQ(Where(query), "( \"T001\".\"KeyCodFis\" = ? ) AND \"T001\".\"Sys_NumArc\" = ?");
  ASSERT_EQ(query.params.size(), 2u);
  // The caller's value is bound first and the archive number second, in the order of the question
  // marks.
  EXPECT_EQ(archive_db::SqlText(query.params[1]), "001");
  // A second statement of the same builder does not add the archive condition again.
  EXPECT_EQ(f.ops->CountRecords(*helper, true), 1);
}

// With no user condition there is nothing to bracket. Of the three stored returns, the two of
// archive 001 are counted.
TEST_F(SqlHelperTest, WithoutUserConditionOnlyTheArchiveConditionWithoutBrackets) {
  std::unique_ptr<clsSQLHelper> helper = f.ops->NewSqlHelper(1, false, 0, nullptr);
  EXPECT_EQ(Where(helper->CreateSQL()), "\"T001\".\"Sys_NumArc\" = ?");
  EXPECT_EQ(f.ops->CountRecords(*helper, true), 2);
}

// NOT is the one word that makes sense before a first condition, so it survives and is put in
// capitals. It negates the user's condition alone: archive 001 still limits the result, which
// leaves return 0002.
TEST_F(SqlHelperTest, FirstOperatorNotIsKept) {
  std::unique_ptr<clsSQLHelper> helper = f.ops->NewSqlHelper(1, false, 0, nullptr);
  helper->AddConfCampoValore("not", 2, kCompareEqual, std::string("RSSMRA80A0"));
  EXPECT_EQ(Where(helper->CreateSQL()), "(NOT \"T001\".\"KeyCodFis\" = ? ) AND \"T001\".\"Sys_NumArc\" = ?");
  EXPECT_EQ(f.ops->CountRecords(*helper, true), 1);
}

// Archive 002 is asked for while 001 is current. The single row found shows that the given value
// is used and that no automatic condition for 001 is added beside it.
TEST_F(SqlHelperTest, CreateSqlCondWithOnlyTheArchiveNumber) {
  std::unique_ptr<clsSQLHelper> helper = f.ops->NewSqlHelper(1, false, 0, nullptr);
  helper->SetCount(true);
  archive_db::SqlQuery query = helper->CreateSQLCond(archive_db::SqlValue(std::string("002")), std::nullopt, std::nullopt);
  EXPECT_EQ(Where(query), "( \"T001\".\"Sys_NumArc\" = ? )");
  EXPECT_EQ(f.ops->CountRecords(*helper, true, query), 1);
}

TEST_F(SqlHelperTest, ReturnQueryJoinsControlRecordsAndOrdersByFieldNames) {
  std::string control = "0001";
  control.resize(20, ' ');
  ASSERT_EQ(f.Insert(88, control), 0);
  // Number 0002 followed by 11 as the second field. The control record of 0001 has blanks there,
  // which the query must give back as null.
  control = "000211";
  control.resize(20, ' ');
  ASSERT_EQ(f.Insert(88, control), 0);
  std::unique_ptr<clsSelectColumns> columns = f.ops->NewColumnList();
  for (int field : {1, 2, 3}) ASSERT_TRUE(columns->AddColumn(1, field));
  ASSERT_TRUE(columns->AddColumn(1, 0, "Sys_Identity"));
  ASSERT_TRUE(columns->AddColumn(88, 2));
  std::unique_ptr<clsSQLHelper> helper = f.ops->NewSqlHelper(1, false, 0, columns.get());
  helper->AutomaticSys_NumArc = false;
  EXPECT_EQ(helper->NewJoinStatement(88, 1, 1), 1);
  // Return 0001 of archive 002 has the same number as a control record of archive 001, so the join
  // alone would let it in and the count below would be 3.
  helper->AddConfCampoValore("", 0, kCompareEqual, std::string("001"), "Sys_NumArc");
  helper->AddConfCampoValore("AND", 0, kCompareEqual, std::string("001"), "Sys_NumArc", 88);
  helper->AddOrderBy(2, 0);
  helper->AddOrderBy(1, 0);
  std::unique_ptr<archive_db::RecordSet> rows = f.ops->QueryRecordset(1, helper->CreateSQL(), true);
  ASSERT_NE(rows, nullptr) << f.t.Log();
  ASSERT_EQ(rows->RecordCount(), 2u);
  rows->MoveFirst();
  // The trailing blanks in the value must not prevent the match. The search passes over 0002,
  // which is why MoveFirst is needed before that row is checked.
  ASSERT_TRUE(rows->Find("KeyCodFis", std::string("RSSMRA80A0   ")));
  EXPECT_EQ(archive_db::SqlText(rows->Field("KeyDic")), "0001");
  EXPECT_TRUE(archive_db::IsNull(rows->Field("PronSta")));
  rows->MoveFirst();
  EXPECT_EQ(archive_db::SqlText(rows->Field("KeyDic")), "0002");  // BNC... sorts first
  EXPECT_EQ(archive_db::SqlText(rows->Field("PronSta")), "11");
  EXPECT_GT(archive_db::SqlNumber(rows->Field("Sys_Identity")), 0);
}

// A refused condition must end in no statement at all. If the builder merely left it out, the
// query would return every return of the archive.
TEST_F(SqlHelperTest, AFieldWithoutColumnNameGivesNoStatementAndAnError) {
  std::unique_ptr<clsSQLHelper> helper = f.ops->NewSqlHelper(1, false, 0, nullptr);
  // The negative result is ignored on purpose of the check: the builder itself has to remember the
  // refusal until CreateSQL.
  helper->AddConfCampoValore("", 4, kCompareEqual, std::string("x"));  // field 4 has no column name
  EXPECT_TRUE(helper->CreateSQL().empty());
  EXPECT_NE(f.Last(90016).find("1|CreateSQL|"), std::string::npos) << f.t.Log();
  // Counting with the same builder fails as well, and -1 keeps that apart from a true count of 0.
  EXPECT_EQ(f.ops->CountRecords(*helper, false), -1);
}

}  // namespace
}  // namespace xfr::archive
