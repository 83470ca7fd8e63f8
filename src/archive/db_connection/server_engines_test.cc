// The connection against real PostgreSQL and MariaDB servers started on loopback for the test.
#include <gtest/gtest.h>

#include <memory>

#include "archive/db_connection/cls_accesso_ado.h"
#include "archive/db_connection/db_test_support.h"
#include "archive/db_connection/reference_lookup.h"
#include "archive/db_connection/reference_tables.h"
#include "environment/environment.h"
#include "environment/messages.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

using testing::FixedUsers;
using testing::TestEnvironment;

const char* kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Messaggi>
  <Messaggio Id="95193" Btns="48">%1: errore in %2: %3 [%4]</Messaggio>
  <Messaggio Id="95197" Btns="48">%1: errore in %2: %3 [%4]</Messaggio>
</Messaggi>
)";

constexpr const char* kOffice = "0042";
constexpr const char* kDatabase = "CBSTUDIO-0042";
constexpr const char* kUser = "xfrtest";
constexpr const char* kPassword = "Pw;x7-seGreto";

struct Engine {
  const char* name;
  const char* tipo_sql;
  std::function<std::unique_ptr<testing::TestServer>()> make;
};

void PrintTo(const Engine& engine, std::ostream* out) { *out << engine.name; }

class ServerEngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  static void SetUpTestSuite() {
    static testing::TempDir drivers;
    testing::UseOwnOdbcDrivers(drivers.path());
  }

  void SetUp() override {
    server_ = GetParam().make();
    std::string why = server_->Start(kDatabase, kUser, kPassword);
    if (why.rfind("skip:", 0) == 0) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    testing::WriteFile(t_.Drive('C') + "/MESSAGGI.XML", kCatalogue);
    LoadMessageCatalogue(*t_.env, "C:\\MESSAGGI.XML");
    users_.procedures[kProcedureReferenceTables] = {"", "", "Tabelle di base", "37", "C:", "", "D:",
                                                     "\\STUDIO\\DATI", ""};
    WriteConfig(*EncodeSetting(kPassword));
    ConnectionTarget target{SqlEngineOfText(GetParam().tipo_sql),
                            "127.0.0.1;PORT=" + std::to_string(server_->port()), false, kUser, kPassword, kDatabase};
    Status loaded = LoadReferenceTables(OdbcConnectionString(target, ""), testing::kRegionsCsv,
                                        testing::kProvincesCsv, true);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
  }

  void WriteConfig(const std::string& encoded_password) {
    testing::WriteFile(t_.Drive('D') + "/STUDIO/ServerConfig.ini",
                       std::string("[Instance]\r\nName=UFFICIO\r\n[UFFICIO]\r\nTipoSql=") + GetParam().tipo_sql +
                           "\r\nMachineName=127.0.0.1;PORT=" + std::to_string(server_->port()) +
                           "\r\nCodiceStudio=" + *EncodeSetting(kOffice) + "\r\nSqlUser=" + kUser +
                           "\r\nSqlPwd=" + encoded_password + "\r\n");
  }

  TestEnvironment t_;
  FixedUsers users_;
  std::unique_ptr<testing::TestServer> server_;
};

TEST_P(ServerEngineTest, LookupsReturnTheDescriptions) {
  EXPECT_EQ(RegionDescription(*t_.env, users_, "02"), "Valle d'Aosta/Vall\xE9" "e d'Aoste");
  EXPECT_EQ(RegionDescription(*t_.env, users_, "02' OR '1'='1"), "");
  ProvinceRegion bz = ProvinceLookup(*t_.env, users_, "BZ");
  EXPECT_EQ(bz.region_number, "04");
  EXPECT_EQ(bz.region_code, "TAA");
  EXPECT_EQ(bz.description, "Trentino-Alto Adige, S\xFC" "dtirol");
  EXPECT_EQ(t_.env->box().count(), 0) << t_.env->box().last_text();

  ClsAccessoAdo connection(*t_.env, users_);
  connection.SetApplication(kProcedureReferenceTables, 0);
  std::optional<RecordSet> rows =
      connection.EseguiQuery("SELECT * FROM T130Regioni WHERE T130_NumeroRegione = ?", true, "", {"99"});
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->RecordCount(), 1u);
  EXPECT_EQ(rows->Field("T130_Descrizione"), std::optional<std::string>(""));
}

TEST_P(ServerEngineTest, FailuresGiveNoRecordSetAndNeverShowThePassword) {
  ClsAccessoAdo connection(*t_.env, users_);
  connection.SetApplication(kProcedureReferenceTables, 0);
  EXPECT_FALSE(connection.EseguiQuery("SELECT * FROM NoSuchTable", true).has_value());
  std::string shown = t_.env->box().last_text();
  EXPECT_NE(shown.find("errore in esecuzione query"), std::string::npos) << shown;
  EXPECT_NE(shown.find("DATABASE=CBSTUDIO-0042;"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Pw;x7"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("seGreto"), std::string::npos) << shown;

  WriteConfig(*EncodeSetting("wrong-one"));
  ClsAccessoAdo refused(*t_.env, users_);
  refused.SetApplication(kProcedureReferenceTables, 0);
  EXPECT_FALSE(refused.EseguiQuery("SELECT 1", true).has_value());
  shown = t_.env->box().last_text();
  EXPECT_NE(shown.find("errore in connessione database"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("wrong-one"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerEngineTest,
    ::testing::Values(Engine{"PostgreSQL", "POSTGRESQL", [] { return std::make_unique<testing::PostgresServer>(); }},
                      Engine{"MariaDB", "mysql", [] { return std::make_unique<testing::MariaDbServer>(); }}),
    [](const ::testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xfr
