/*
 * Drives the connection classes from a settings file on a temporary drive D through to real
 * queries over ODBC on a SQLite file. A typical test writes ServerConfig.ini, builds a connection
 * or calls a lookup, and compares the rows, the shown connection string or the message that comes
 * back. SetApplication is the step that reads the settings, so the file has to be written before
 * it is called. The message box of the test environment is shared evidence: its count tells a
 * silent answer from a failure that was shown. The CSV test stands apart and needs neither
 * settings nor database.
 */
#include "archive/db_connection/cls_accesso_ado.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/db_test_support.h"
#include "archive/db_connection/reference_lookup.h"
#include "archive/db_connection/reference_tables.h"
#include "environment/environment.h"
#include "environment/messages.h"
#include "platform/files.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

using testing::FixedUsers;
using testing::TestEnvironment;

class DbConnectionTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The folder is a function-local static, so it
  // lives until the process ends and the registered driver path stays valid for the later tests.
  static void SetUpTestSuite() {
    static testing::TempDir drivers;
    testing::UseOwnOdbcDrivers(drivers.path());
  }

  DbConnectionTest() {
    testing::PrepareConnectionTest(*t_.env, t_.Drive('C'), &users_);
    // SQLite can create a database file but not the folder that holds it, so the folder has to
    // exist before the reference tables are loaded.
    platform::MakeFolders(t_.Drive('D') + "/STUDIO/DB");
  }

  void WriteConfig(const std::string& text) { testing::WriteFile(t_.Drive('D') + "/STUDIO/ServerConfig.ini", text); }

  // The settings and the loader must mean the same file: MachineName D:\STUDIO\DB plus the catalog
  // FNBD2004TAB gives D:\STUDIO\DB\FNBD2004TAB.db, which is the host path built here under drive
  // D.
  void UseSqliteReferenceData() {
    WriteConfig("[Instance]\r\nName=\r\n[FENNAVORO]\r\nTipoSql=SQLITE\r\nMachineName=D:\\STUDIO\\DB\r\n");
    std::string file = t_.Drive('D') + "/STUDIO/DB/FNBD2004TAB.db";
    // This string is written by hand without NoCreat=1, so the load may create the file. Strings
    // from OdbcConnectionString carry that attribute and need a file that is already there.
    Status loaded = LoadReferenceTables("DRIVER={SQLite3};Database=" + file + ";", testing::kRegionsCsv,
                                        testing::kProvincesCsv, true);
    // ASSERT_TRUE returns from the function it stands in, which is why this helper has to be void.
    ASSERT_TRUE(loaded.ok()) << loaded.message();
  }

  // Joins the shown connection string and the prepared table name with " | ", so that one
  // comparison covers both. A new connection is built on each call because the settings just
  // written are read by SetApplication.
  std::string Shown(const std::string& config) {
    WriteConfig(config);
    ClsAccessoAdo connection(*t_.env, users_);
    connection.SetApplication(kProcedureReferenceTables, 0);
    return connection.ShownConnectionString() + " | " + connection.PrepareTable(kReferenceDatabase, "T130Regioni");
  }

  TestEnvironment t_;
  FixedUsers users_;
};

TEST_F(DbConnectionTest, LookupsReadTheReferenceTablesThroughOdbc) {
  UseSqliteReferenceData();
  // The literal is split after \xE9 because a hex escape takes every hex digit that follows, and
  // the next letter "e" is one. The expected text is in single-byte CP1252, not UTF-8.
  EXPECT_EQ(RegionDescription(*t_.env, users_, "02"),
            "Valle d'Aosta/Vall\xE9"
            "e d'Aoste");
  // A code that is not in the table is an ordinary answer, an empty text, and shows no message, as
  // the count at the end of the test confirms.
  EXPECT_EQ(RegionDescription(*t_.env, users_, "07"), "");
  EXPECT_EQ(RegionDescription(*t_.env, users_, "01' OR '1'='1"), "");  // bound, never part of the SQL

  ProvinceRegion bz = ProvinceLookup(*t_.env, users_, "BZ");
  EXPECT_EQ(bz.region_number, "04");
  EXPECT_EQ(bz.region_code, "TAA");
  EXPECT_EQ(bz.description,
            "Trentino-Alto Adige, S\xFC"
            "dtirol");
  ProvinceRegion orphan = ProvinceLookup(*t_.env, users_, "XX");  // linked region missing
  // The province row is found even though its region is not, so the number stored with the
  // province is kept and only the description stays empty. An unknown province, as in the next
  // lookup, leaves all three fields empty.
  EXPECT_EQ(orphan.region_number, "98");
  EXPECT_EQ(orphan.description, "");
  ProvinceRegion none = ProvinceLookup(*t_.env, users_, "QQ");
  EXPECT_EQ(none.region_number + none.region_code + none.description, "");
  EXPECT_EQ(t_.env->box().count(), 0) << t_.env->box().last_text();
}

// Follows one memo through three states of the database: absent, loaded and removed again. The
// same object is kept throughout, since what it remembers between the states is what is being
// tested.
TEST_F(DbConnectionTest, MemoAsksEachCodeOnceAndNeverKeepsAFailure) {
  WriteConfig("[FENNAVORO]\nTipoSql=SQLITE\nMachineName=D:\\STUDIO\\DB\n");
  ReferenceLookupMemo memo(*t_.env, users_);
  // No reference tables yet: the query fails, is shown, and is not remembered.
  EXPECT_EQ(memo.RegionDescription("02"), "");
  EXPECT_EQ(memo.ProvinceLookup("BZ").region_number, "");
  // Each of the two failed lookups shows at least one message. The exact count is kept as the
  // baseline for the rest of the test.
  int failures = t_.env->box().count();
  EXPECT_GE(failures, 2);

  UseSqliteReferenceData();
  EXPECT_EQ(memo.RegionDescription("02"), RegionDescription(*t_.env, users_, "02"));
  // Asks for the missing code while the tables exist, so that "not found" is remembered too and
  // can be checked after the file is gone.
  EXPECT_EQ(memo.RegionDescription("07"), "");
  ProvinceRegion bz = memo.ProvinceLookup("BZ");
  EXPECT_EQ(bz.region_number + "|" + bz.region_code + "|" + bz.description,
            "04|TAA|Trentino-Alto Adige, S\xFC"
            "dtirol");
  // An unchanged count shows that the repeated questions reached the new tables without a further
  // failure.
  EXPECT_EQ(t_.env->box().count(), failures);

  // Answers (a found region as well as a missing one) are kept for the run: the tables are not asked again.
  std::remove((t_.Drive('D') + "/STUDIO/DB/FNBD2004TAB.db").c_str());
  // With the file removed, a new query would fail and add a message. The same texts with the same
  // count can therefore only come from the memo.
  EXPECT_EQ(memo.RegionDescription("02"),
            "Valle d'Aosta/Vall\xE9"
            "e d'Aoste");
  EXPECT_EQ(memo.RegionDescription("07"), "");
  EXPECT_EQ(memo.ProvinceLookup("BZ").region_code, "TAA");
  EXPECT_EQ(t_.env->box().count(), failures);
}

// Loads the CSV files kept in the source tree instead of the small test constants, so a wrong
// header or row in those files fails here.
TEST_F(DbConnectionTest, InstallationReferenceDataAnswersTheLookups) {
  WriteConfig("[FENNAVORO]\nTipoSql=SQLITE\nMachineName=D:\\STUDIO\\DB\n");
  std::string folder = testing::SourceDir() + "/data/reference";
  Status loaded = LoadReferenceTables("DRIVER={SQLite3};Database=" + t_.Drive('D') + "/STUDIO/DB/FNBD2004TAB.db;",
                                      testing::ReadFile(folder + "/regioni.csv"),
                                      testing::ReadFile(folder + "/province.csv"), true);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(RegionDescription(*t_.env, users_, "02"),
            "Valle d'Aosta/Vall\xE9"
            "e d'Aoste");
  ProvinceRegion mi = ProvinceLookup(*t_.env, users_, "MI");
  EXPECT_EQ(mi.region_number, "03");
  EXPECT_EQ(mi.region_code, "LOM");
  EXPECT_EQ(mi.description, "Lombardia");
}

// The CSV text is checked before the database is opened: the path cannot be opened, yet the
// messages speak of the table, the column or the line.
TEST(ReferenceTables, CsvErrorsNameTableAndLine) {
  const std::string odbc = "DRIVER={SQLite3};Database=/nonexistent/never-opened.db;";
  struct Case {
    const char* regions;
    const char* expected;
  } cases[] = {
      {"", "T130Regioni: CSV senza intestazione"},
      {"PK_CodiceRegione,T130_Descrizione\nPIE,Piemonte\n", "T130Regioni: colonna T130_NumeroRegione assente"},
      {"PK_CodiceRegione,T130_NumeroRegione,T130_Descrizione\nPIE,01\n", "T130Regioni: la riga CSV 2 ha 2 campi"},
      {"PK_CodiceRegione,T130_NumeroRegione,\"x); DROP TABLE y; --\"\n", "nome di colonna non ammesso"},
  };
  for (const Case& c : cases) {
    Status status = LoadReferenceTables(odbc, c.regions, testing::kProvincesCsv, true);
    ASSERT_FALSE(status.ok()) << c.regions;
    EXPECT_NE(status.message().find(c.expected), std::string::npos) << status.message();
  }
  // The quoted field keeps its comma and turns each doubled quote into one, giving b,"c". Both
  // CRLF and LF end a row, the blank line yields no row, and a lone comma yields two empty fields.
  EXPECT_EQ(ParseCsv("a,\"b,\"\"c\"\"\"\r\n\n,\n"),
            (std::vector<std::vector<std::string>>{{"a", "b,\"c\""}, {"", ""}}));
}

// The second argument of EseguiQuery decides whether NULL stays visible. The row for "99" has a
// NULL description, so the same query gives no value with false and an empty text with true.
TEST_F(DbConnectionTest, NullsAreReplacedByTypeOnlyWhenAsked) {
  UseSqliteReferenceData();
  ClsAccessoAdo connection(*t_.env, users_);
  connection.SetApplication(kProcedureReferenceTables, 0);
  EXPECT_EQ(connection.TipoSql(), kSqlite);
  const std::string query =
      "SELECT T130_Descrizione, CAST(NULL AS INTEGER) AS N FROM T130Regioni "
      "WHERE T130_NumeroRegione = ?";
  std::optional<DisconnectedRecordSet> raw = connection.EseguiQuery(query, false, "", {"99"});
  ASSERT_TRUE(raw.has_value());
  ASSERT_EQ(raw->RecordCount(), 1u);
  // The lower-case name also checks that fields are found without regard to case. The column must
  // be known here, since an unknown name gives no value either.
  EXPECT_FALSE(raw->Field("t130_descrizione").has_value());
  std::optional<DisconnectedRecordSet> replaced = connection.EseguiQuery(query, true, "", {"99"});
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->Field("T130_Descrizione"), std::optional<std::string>(""));
  // Replacement applies to columns of the result. A name outside the result still gives no value,
  // so callers can tell it from a replaced NULL.
  EXPECT_FALSE(replaced->Field("Missing").has_value());
}

TEST_F(DbConnectionTest, QueryAndConnectionFailuresGiveNoRecordSet) {
  UseSqliteReferenceData();
  ClsAccessoAdo connection(*t_.env, users_);
  connection.SetApplication(kProcedureReferenceTables, 0);
  EXPECT_FALSE(connection.EseguiQuery("SELECT * FROM NoSuchTable", true).has_value());
  EXPECT_NE(t_.env->box().last_text().find("Tabelle di base: errore in esecuzione query:"), std::string::npos)
      << t_.env->box().last_text();
  // The message quotes the suite's own form of the string, with the Windows path, and not the host
  // path that was handed to the driver.
  EXPECT_NE(t_.env->box().last_text().find("[DRIVER={SQLite3};Database=D:\\STUDIO\\DB\\FNBD2004TAB.db;]"),
            std::string::npos);

  // A missing database file is a connection failure and is not created.
  WriteConfig("[FENNAVORO]\nTipoSql=sqlite\nMachineName=D:\\STUDIO\\ALTROVE\n");
  // The folder is created so that only the file is missing. Otherwise the failure could come from
  // the absent folder, and the check that no file was created would prove nothing.
  platform::MakeFolders(t_.Drive('D') + "/STUDIO/ALTROVE");
  ClsAccessoAdo missing(*t_.env, users_);
  missing.SetApplication(kProcedureReferenceTables, 0);
  EXPECT_FALSE(missing.EseguiQuery("SELECT 1", false).has_value());
  EXPECT_NE(t_.env->box().last_text().find("errore in connessione database"), std::string::npos);
  EXPECT_FALSE(platform::PathExists(t_.Drive('D') + "/STUDIO/ALTROVE/FNBD2004TAB.db"));
}

TEST_F(DbConnectionTest, MissingSettingsAndMissingConfigurationAreShown) {
  ClsAccessoAdo unconfigured(*t_.env, users_);
  // Without SetApplication there is no target to connect to, and the query answers with a message
  // instead of a record set.
  EXPECT_FALSE(unconfigured.EseguiQuery("SELECT 1", false).has_value());
  EXPECT_EQ(t_.env->box().last_text(), "Connessione non configurata ");

  ClsAccessoAdo connection(*t_.env, users_);
  connection.SetApplication(kProcedureReferenceTables, 0);
  EXPECT_EQ(t_.env->box().last_text(), "Tabelle di base: file D:\\STUDIO\\ServerConfig.ini non trovato");
  // SetApplication has already shown the missing file, so the query that follows must not show a
  // second message for the same cause.
  int shown = t_.env->box().count();
  EXPECT_FALSE(connection.EseguiQuery("SELECT 1", false).has_value());  // empty server: silently nothing
  EXPECT_EQ(t_.env->box().count(), shown);
  // Without settings the target keeps the SQL Server form and the catalog, while the server is
  // empty. Neither a login nor integrated security appears.
  EXPECT_EQ(connection.ShownConnectionString(),
            "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=FNBD2004TAB;Data Source=");

  // The Name under [Instance] selects the section to read, here [UFFICIO]. That section has no
  // MachineName, and the message names it so the user knows where to add one.
  WriteConfig("[Instance]\nName=UFFICIO\n[UFFICIO]\nTipoSql=SQLSERVER\n");
  ClsAccessoAdo no_server(*t_.env, users_);
  no_server.SetApplication(kProcedureReferenceTables, 0);
  EXPECT_EQ(t_.env->box().last_text(),
            "Tabelle di base: server non indicato in D:\\STUDIO\\ServerConfig.ini [UFFICIO]");
}

TEST_F(DbConnectionTest, SettingsFileDecidesTheConnectionString) {
  // Encoded settings must come out decoded: the first case expects CBSTUDIO-0042. Plain values are
  // accepted as well, as CodiceStudio=A1 in the last case shows.
  const std::string code = *EncodeSetting("0042"), pwd = *EncodeSetting("s3cret");
  // The cases cover a port already in MachineName, which is kept (3310, no default added), and the
  // default 5432 when there is none. A missing TipoSql means SQL Server, and a missing SqlUser
  // means "sa". The [FENNAVORO] section adds its name to the server as an instance, whereas
  // section [0] does not. The table is qualified with its catalog in the second case and stands
  // bare in the others. No expected text holds a password.
  struct Case {
    std::string config;
    std::string shown;
  } cases[] = {
      {"[FENNAVORO]\nTipoSql=mysql\nMachineName=db.local;PORT=3310\nCodiceStudio=" + code +
           "\nSqlUser=u\nSqlPwd=" + pwd + "\n",
       "DRIVER={MySQL ODBC 5.3 Unicode Driver};SERVER=db.local;PORT=3310;DATABASE=CBSTUDIO-0042;USER=u; | T130Regioni"},
      {"[FENNAVORO]\nMachineName=SRV\nIntegratedAuth=n\n",
       "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=FNBD2004TAB;"
       "Data Source=SRV\\FENNAVORO | [FNBD2004TAB]..T130Regioni"},
      {"[Instance]\nName=0\n[0]\nMachineName=SRV\nIntegratedAuth=Y\nDbUnico=Y\nSqlPwd=plain\n",
       "Provider=SQLOLEDB.1;Persist Security Info=False;Integrated Security=SSPI;Initial Catalog=FNBD2004TAB;"
       "Data Source=SRV | T130Regioni"},
      {"[FENNAVORO]\nTipoSql=PostgreSQL\nMachineName=127.0.0.1\nCodiceStudio=A1\nSqlPwd=" + pwd + "\n",
       "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=5432;DATABASE=CBSTUDIO-A1;UID=sa; | T130Regioni"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.config), c.shown) << c.config;
}

}  // namespace
}  // namespace xfr
