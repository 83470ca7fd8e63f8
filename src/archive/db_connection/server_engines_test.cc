// The connection against real PostgreSQL and MariaDB servers started on loopback for the test.
#include <gtest/gtest.h>

#include <memory>

#include "archive/db_connection/cls_accesso_ado.h"
#include "support/db_test_support.h"
#include "archive/db_connection/reference_lookup.h"
#include "archive/db_connection/reference_tables.h"
#include "environment/environment.h"
#include "environment/messages.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

using testing::FixedUsers;
using testing::TestEnvironment;

constexpr const char* kOffice = "0042";
// Ends in the office code that WriteConfig stores; the failure test looks for this name in the
// message.
constexpr const char* kDatabase = "CBSTUDIO-0042";
constexpr const char* kUser = "xfrtest";
// The ";" separates attributes in an ODBC connection string, so logging in works only if the
// password is quoted on the way. Its 13 characters stay within the 15 that EncodeSetting accepts.
constexpr const char* kPassword = "Pw;x7-seGreto";

// One database server to test against. `tipo_sql` is written to the settings file and also read
// through SqlEngineOfText; `make` builds a new server object for each test.
struct Engine {
  const char* name;
  const char* tipo_sql;
  std::function<std::unique_ptr<testing::TestServer>()> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the engine's name for the
// parameter.
void PrintTo(const Engine& engine, std::ostream* out) {
  *out << engine.name;
}

class ServerEngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  static void SetUpTestSuite() {
    // Static, so the driver directory outlives this function and stays until the program ends.
    static testing::TempDir drivers;
    testing::UseOwnOdbcDrivers(drivers.path());
  }

  // The order matters: the server must run before its port can go into the settings file and the
  // connection string, and the tables are loaded last, through that string.
  void SetUp() override {
    server_ = GetParam().make();
    std::string why = server_->Start(kDatabase, kUser, kPassword);
    // A reason starting with "skip:" skips the test; any other non-empty text fails it at the
    // assertion below.
    if (why.rfind("skip:", 0) == 0) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    testing::PrepareConnectionTest(*t_.env, t_.Drive('C'), &users_);
    WriteConfig(*EncodeSetting(kPassword));
    ConnectionTarget target{SqlEngineOfText(GetParam().tipo_sql),
                            "127.0.0.1;PORT=" + std::to_string(server_->port()),
                            false,
                            kUser,
                            kPassword,
                            kDatabase};
    odbc_ = OdbcConnectionString(target, "");
    Status loaded = LoadReferenceTables(odbc_, testing::kRegionsCsv, testing::kProvincesCsv, true);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
  }

  // Takes the password already encoded, so that a test can replace it with a wrong one while
  // everything else stays the same.
  void WriteConfig(const std::string& encoded_password) {
    testing::WriteFile(t_.Drive('D') + "/STUDIO/ServerConfig.ini",
                       std::string("[Instance]\r\nName=UFFICIO\r\n[UFFICIO]\r\nTipoSql=") + GetParam().tipo_sql +
                           "\r\nMachineName=127.0.0.1;PORT=" + std::to_string(server_->port()) +
                           "\r\nCodiceStudio=" + *EncodeSetting(kOffice) + "\r\nSqlUser=" + kUser +
                           "\r\nSqlPwd=" + encoded_password + "\r\n");
  }

  bool mysql() const { return SqlEngineOfText(GetParam().tipo_sql) == kMySql; }

  TestEnvironment t_;
  FixedUsers users_;
  std::unique_ptr<testing::TestServer> server_;
  // Used to create tables directly over ODBC, without going through ClsAccessoAdo.
  std::string odbc_;
};

TEST_P(ServerEngineTest, LookupsReturnTheDescriptions) {
  // The literal is split because a hex escape takes every hex digit that follows; the "e" after
  // \xE9 would otherwise become part of it. The "d" after \xFC below is the same case.
  EXPECT_EQ(RegionDescription(*t_.env, users_, "02"),
            "Valle d'Aosta/Vall\xE9"
            "e d'Aoste");
  // Bound as a parameter, the whole text is compared with the column and matches nothing; joined
  // into the SQL, its OR would match every region.
  EXPECT_EQ(RegionDescription(*t_.env, users_, "02' OR '1'='1"), "");
  ProvinceRegion bz = ProvinceLookup(*t_.env, users_, "BZ");
  EXPECT_EQ(bz.region_number, "04");
  EXPECT_EQ(bz.region_code, "TAA");
  EXPECT_EQ(bz.description,
            "Trentino-Alto Adige, S\xFC"
            "dtirol");
  EXPECT_EQ(t_.env->box().count(), 0) << t_.env->box().last_text();

  ClsAccessoAdo connection(*t_.env, users_);
  connection.SetApplication(kProcedureReferenceTables, 0);
  std::optional<DisconnectedRecordSet> rows =
      connection.EseguiQuery("SELECT * FROM T130Regioni WHERE T130_NumeroRegione = ?", true, "", {"99"});
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->RecordCount(), 1u);
  // AddTable loads an empty CSV field as null, so a present but empty text here shows that
  // EseguiQuery replaced the null.
  EXPECT_EQ(rows->Field("T130_Descrizione"), std::optional<std::string>(""));
}

TEST_P(ServerEngineTest, FailuresGiveNoRecordSetAndNeverShowThePassword) {
  ClsAccessoAdo connection(*t_.env, users_);
  connection.SetApplication(kProcedureReferenceTables, 0);
  EXPECT_FALSE(connection.EseguiQuery("SELECT * FROM NoSuchTable", true).has_value());
  std::string shown = t_.env->box().last_text();
  EXPECT_NE(shown.find("errore in esecuzione query"), std::string::npos) << shown;
  EXPECT_NE(shown.find("DATABASE=CBSTUDIO-0042;"), std::string::npos) << shown;
  // The two searches cover both parts of the password, so a mask that stopped at the ";" would
  // still be noticed.
  EXPECT_EQ(shown.find("Pw;x7"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("seGreto"), std::string::npos) << shown;

  // Rewritten before the next connection object is built. "SELECT 1" needs no table, so the
  // failure can come only from the login, and the message must name the connection rather than the
  // query.
  WriteConfig(*EncodeSetting("wrong-one"));
  ClsAccessoAdo refused(*t_.env, users_);
  refused.SetApplication(kProcedureReferenceTables, 0);
  EXPECT_FALSE(refused.EseguiQuery("SELECT 1", true).has_value());
  shown = t_.env->box().last_text();
  EXPECT_NE(shown.find("errore in connessione database"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("wrong-one"), std::string::npos) << shown;
}

TEST_P(ServerEngineTest, NullsAreReplacedByTheirType) {
  // PostgreSQL has neither TINYINT nor DATETIME, so these two columns differ by engine.
  std::string ddl = std::string("CREATE TABLE Typed (K VARCHAR(2), F ") + (mysql() ? "TINYINT" : "SMALLINT") +
                    ", I INTEGER, N NUMERIC(10,2), T " + (mysql() ? "DATETIME" : "TIMESTAMP") +
                    " NULL, V VARCHAR(5), D DOUBLE PRECISION)";
  OdbcFailure failure;
  ASSERT_TRUE(RunOdbcStatements(odbc_,
                                {{ddl, {}},
                                 {"INSERT INTO Typed VALUES ('a', 5, 1, 2.5, '2021-01-01 00:00:00', 'x', 1.5)", {}},
                                 {"INSERT INTO Typed (K) VALUES ('b')", {}}},
                                &failure))
      << failure.description;
  ClsAccessoAdo connection(*t_.env, users_);
  connection.SetApplication(kProcedureReferenceTables, 0);
  // Sorting by K puts the filled row first, so a single MoveNext reaches the nulls.
  std::optional<DisconnectedRecordSet> rows = connection.EseguiQuery("SELECT * FROM Typed ORDER BY K", true);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->RecordCount(), 2u);
  EXPECT_EQ(rows->Text("F"), mysql() ? "1" : "5");  // a MySQL tiny integer is a flag
  EXPECT_EQ(rows->Text("T"), "2021-01-01 00:00:00");
  rows->MoveNext();
  // Field is used here because Text would turn a null that was left in place into empty text and
  // hide the difference.
  EXPECT_EQ(rows->Field("I"), std::optional<std::string>("0"));
  EXPECT_EQ(rows->Field("N"), std::optional<std::string>("0"));
  EXPECT_EQ(rows->Field("T"), std::optional<std::string>(ClsAccessoAdo::NullDate));
  EXPECT_EQ(rows->Field("V"), std::optional<std::string>(""));
  EXPECT_FALSE(rows->Field("D").has_value());  // a type without a rule stays null and is reported
  // D is the last column, so its message is the last one shown. The 5 is kFieldDouble, and either
  // case of the name is accepted because engines differ in folding unquoted names.
  std::string shown = t_.env->box().last_text();
  EXPECT_TRUE(shown == "Tipo campo non gestito: 5 (d)" || shown == "Tipo campo non gestito: 5 (D)") << shown;
  if (mysql()) {
    EXPECT_EQ(rows->Field("F"), std::optional<std::string>("0"));
    EXPECT_EQ(t_.env->box().count(), 1);
  } else {
    EXPECT_FALSE(rows->Field("F").has_value());  // small integer: reported too
    // One message for F and one for D; the row "a" has no nulls and adds none.
    EXPECT_EQ(t_.env->box().count(), 2);
  }
}

// The lambdas delay building a server until SetUp runs. The engine name becomes part of the test
// name, where GoogleTest allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Servers, ServerEngineTest,
    ::testing::Values(Engine{"PostgreSQL", "POSTGRESQL", [] { return std::make_unique<testing::PostgresServer>(); }},
                      Engine{"MariaDB", "mysql", [] { return std::make_unique<testing::MariaDbServer>(); }}),
    [](const ::testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xfr
