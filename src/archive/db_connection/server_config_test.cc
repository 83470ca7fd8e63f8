/*
 * Checks the stored form of settings values, the parsing of the settings text, and the way the
 * file is located and read. The decoding tests use handwritten values as well as encoded ones, so
 * an error shared by encoder and decoder would still show.
 */
#include "archive/db_connection/server_config.h"

#include <gtest/gtest.h>

#include "platform/ini_document.h"
#include "support/temp_dir.h"

namespace xfr {
namespace {

TEST(DecodeSetting, TakesPlainValuesAsTheyStandAndDecodesEnclosedOnes) {
  EXPECT_EQ(DecodeSetting("secret"), "secret");
  // Without the closing "#" the value counts as plain, and its opening "#" is kept.
  EXPECT_EQ(DecodeSetting("#abc"), "#abc");
  EXPECT_EQ(DecodeSetting(""), "");
  // d = 'B' mod 16 = 2, n = ('E' - 2) mod 16 = 3; pairs (low, high): "A","D" -> 0x41 'A' ...
  EXPECT_EQ(DecodeSetting("#BEADBDCD#"), "ABC");
}

TEST(DecodeSetting, MalformedValuesGiveTheEmptyText) {
  EXPECT_EQ(DecodeSetting("#"), "");        // no length characters
  // The first pair does decode to "A", but the missing second pair empties the whole result.
  EXPECT_EQ(DecodeSetting("#BEAD#"), "");   // three characters announced, one present
  // 'E' gives d = 5 and 'A' is 65, so the length is (65 - 5) mod 16 = 12.
  EXPECT_EQ(DecodeSetting("#EA#"), "");     // twelve announced, none present
  EXPECT_EQ(DecodeSetting("#O\x01#"), "");  // negative length: nothing decoded
}

TEST(DecodeSetting, EncodeRoundTripsEveryByteUpToFifteenCharacters) {
  std::string all;
  // The steps give 0x01, 0x12, 0x23 and so on up to 0xEF: 15 bytes, exactly the longest value
  // allowed, with low digits 1 to 15 and high digits 0 to 14.
  for (int c = 1; c < 256; c += 17) all.push_back(static_cast<char>(c));
  for (const std::string& plain : {std::string(), std::string("pw;x=1"), all, std::string("\xE8\xE0 caff\xE9")}) {
    std::optional<std::string> encoded = EncodeSetting(plain);
    ASSERT_TRUE(encoded.has_value()) << plain;
    EXPECT_EQ(encoded->front(), '#');
    EXPECT_EQ(DecodeSetting(*encoded), plain);
  }
  // One character over the limit.
  EXPECT_FALSE(EncodeSetting(std::string(16, 'x')).has_value());
}

TEST(ServerConfig, ReadsTheInstanceSectionWithDefaults) {
  ServerConfig c = ParseServerConfig(
      "[Instance]\r\nName=\r\n[FENNAVORO]\r\nTipoSql=mysql\r\nMachineName=db1\r\n"
      "SqlPwd=" +
      *EncodeSetting("pw") + "\r\nDbUnico=y\r\n");
  EXPECT_EQ(c.Instance, "FENNAVORO");
  EXPECT_EQ(c.TipoSql, kMySql);
  EXPECT_EQ(c.MachineName, "db1");
  EXPECT_EQ(c.SqlUser, "sa");
  EXPECT_EQ(c.SqlPwd, "pw");
  EXPECT_TRUE(c.DbUnico);
  EXPECT_FALSE(c.IntegratedAuth);

  // "Oracle" is no known engine and falls back to SQL Server. The PostgreSQL entry in the default
  // section would show up here if the wrong section were read.
  ServerConfig other = ParseServerConfig(
      "[Instance]\nName=SRV2\n[SRV2]\nTipoSql=Oracle\nSqlUser=u\n[FENNAVORO]\n"
      "TipoSql=POSTGRESQL\n");
  EXPECT_EQ(other.Instance, "SRV2");
  EXPECT_EQ(other.TipoSql, kSqlServer);
  EXPECT_EQ(other.SqlUser, "u");
}

TEST(ServerConfig, EngineTextsAndSettingsFolder) {
  EXPECT_EQ(SqlEngineOfText(""), kSqlServer);
  EXPECT_EQ(SqlEngineOfText("SqlServer"), kSqlServer);
  EXPECT_EQ(SqlEngineOfText("PostgreSQL"), kPostgreSql);
  EXPECT_EQ(SqlEngineOfText("sqlite"), kSqlite);
  EXPECT_EQ(ServerConfigFolder("D:\\STUDIO\\DATI"), "D:\\STUDIO");
  EXPECT_EQ(ServerConfigFolder("D:\\STUDIO\\DATI\\X"), "D:\\STUDIO");
  // With no second backslash there is nothing to cut, so the folder comes back whole.
  EXPECT_EQ(ServerConfigFolder("D:\\STUDIO"), "D:\\STUDIO");
  EXPECT_EQ(ServerConfigFile("D:\\STUDIO\\DATI\\X"), "D:\\STUDIO\\ServerConfig.ini");
}

TEST(ServerConfig, ReadFromItsFileOrNothingWhenTheFileIsMissing) {
  testing::TempDir dir;
  const std::string file = dir / "ServerConfig.ini";
  // Checked before the file is written, while the path is still missing.
  EXPECT_FALSE(ReadServerConfig(file).has_value());
  EXPECT_FALSE(ReadServerConfig("").has_value());
  ASSERT_TRUE(platform::WriteWholeFile(file, "[Instance]\nName=UFFICIO\n[UFFICIO]\nTipoSql=POSTGRESQL\n").ok());
  const std::optional<ServerConfig> read = ReadServerConfig(file);
  ASSERT_TRUE(read.has_value());
  // The name and the engine both differ from the defaults, so they can have come only from the
  // file.
  EXPECT_EQ(read->Instance, "UFFICIO");
  EXPECT_EQ(read->TipoSql, kPostgreSql);
}

}  // namespace
}  // namespace xfr
