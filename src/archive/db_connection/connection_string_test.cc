/*
 * Pins the exact text of the connection strings for each engine, in the shown form and in the
 * driver form, and the removal of passwords from them. The targets are built in memory and no
 * driver or database is needed. Attribute order, separators and braces are all part of the
 * comparison, so a change in any of them shows up here.
 */
#include "archive/db_connection/connection_string.h"

#include <gtest/gtest.h>

namespace xfr {
namespace {

TEST(ConnectionString, SqlServerForms) {
  // The values follow the field order of ConnectionTarget: engine, server, integrated, login,
  // password, database. Moving a field there changes what these lists mean.
  ConnectionTarget t{kSqlServer, "SRV\\FENNAVORO", false, "sa", "", "FNBD2004TAB"};
  EXPECT_EQ(ConnectionString(t),
            "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=FNBD2004TAB;"
            "Data Source=SRV\\FENNAVORO");
  t.password = "pw";
  EXPECT_EQ(ConnectionString(t),
            "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=pw;Initial Catalog=FNBD2004TAB;"
            "Data Source=SRV\\FENNAVORO");
  // Empty login, password and database must leave no empty attribute behind, so the string goes
  // straight from the security setting to Data Source.
  ConnectionTarget integrated{kSqlServer, "SRV", true, "", "", ""};
  EXPECT_EQ(ConnectionString(integrated),
            "Provider=SQLOLEDB.1;Persist Security Info=False;Integrated Security=SSPI;Data Source=SRV");
}

TEST(ConnectionString, SqlServerTranslatesToFreeTds) {
  // The password holds both a separator and a closing brace. The brace is doubled and the whole
  // value wrapped, so it stays a single PWD attribute.
  ConnectionTarget t{kSqlServer, "SRV\\FENNAVORO", false, "sa", "p;w}", "FNBD2004TAB"};
  EXPECT_EQ(OdbcConnectionString(t, ""),
            "DRIVER={FreeTDS};SERVER=SRV\\FENNAVORO;TDS_Version=7.4;ClientCharset=UTF-8;DATABASE=FNBD2004TAB;"
            "UID=sa;PWD={p;w}}};");
  // The host,port form of SQL Server has to be split, with the number moved to a PORT attribute of
  // its own.
  ConnectionTarget ported{kSqlServer, "db.local,1533", true, "", "", ""};
  EXPECT_EQ(OdbcConnectionString(ported, ""),
            "DRIVER={FreeTDS};SERVER=db.local;PORT=1533;TDS_Version=7.4;ClientCharset=UTF-8;"
            "Trusted_Connection=Yes;");
}

TEST(ConnectionString, MySqlAndPostgreSqlAddTheDefaultPortOnlyWhenMissing) {
  // The port is written in lower case on purpose: it must be recognised, kept as typed and not
  // joined by PORT=3306.
  ConnectionTarget my{kMySql, "dbhost;port=3307", false, "u", "pw", "CBSTUDIO-01"};
  EXPECT_EQ(ConnectionString(my),
            "DRIVER={MySQL ODBC 5.3 Unicode Driver};SERVER=dbhost;port=3307;DATABASE=CBSTUDIO-01;USER=u;"
            "PASSWORD=pw");
  my.server = "dbhost";
  my.login = "";
  my.password = "";
  EXPECT_EQ(ConnectionString(my),
            "DRIVER={MySQL ODBC 5.3 Unicode Driver};SERVER=dbhost;PORT=3306;"
            "DATABASE=CBSTUDIO-01;");
  ConnectionTarget pg{kPostgreSql, "127.0.0.1", false, "u", "pw", "CBSTUDIO-01"};
  EXPECT_EQ(ConnectionString(pg),
            "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=5432;DATABASE=CBSTUDIO-01;"
            "UID=u;PWD=pw");
  // With no special character in the values, the driver form and the shown form are the same. They
  // part only once the password below needs braces.
  EXPECT_EQ(OdbcConnectionString(pg, ""), ConnectionString(pg));
  pg.password = "a;b}";
  EXPECT_EQ(OdbcConnectionString(pg, ""),
            "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=5432;"
            "DATABASE=CBSTUDIO-01;UID=u;PWD={a;b}}}");
}

TEST(ConnectionString, SqliteNamesTheDatabaseFileAndNeverCreatesIt) {
  ConnectionTarget t{kSqlite, "D:\\STUDIO\\DB", false, "", "", "FNBD2004TAB"};
  EXPECT_EQ(SqliteDatabaseFile(t), "D:\\STUDIO\\DB\\FNBD2004TAB.db");
  EXPECT_EQ(ConnectionString(t), "DRIVER={SQLite3};Database=D:\\STUDIO\\DB\\FNBD2004TAB.db;");
  // The host path differs from the target's folder to show which of the two is used. Its ";" would
  // end the attribute, so the path is braced.
  EXPECT_EQ(OdbcConnectionString(t, "/srv/d/db;1/F.db"), "DRIVER={SQLite3};Database={/srv/d/db;1/F.db};NoCreat=1;");
}

TEST(ConnectionString, WithoutPasswordDropsEveryPasswordForm) {
  // The cases cover a password in the middle, one holding ";" at the end, a key in lower case, and
  // the password's text inside another value, where "pw-db" is left as "-db". When the last
  // attribute is dropped, the ";" before it remains.
  struct Case {
    const char* in;
    const char* password;
    const char* out;
  } cases[] = {
      {"Provider=SQLOLEDB.1;User ID=sa;Password=pw;Initial Catalog=X;Data Source=S", "pw",
       "Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=X;Data Source=S"},
      {"DRIVER={MySQL};SERVER=h;PORT=3306;DATABASE=D;USER=u;PASSWORD=a;b", "a;b",
       "DRIVER={MySQL};SERVER=h;PORT=3306;DATABASE=D;USER=u;"},
      {"DRIVER={PostgreSQL Unicode};SERVER=h;PORT=5432;DATABASE=D;UID=u;pwd=zz", "zz",
       "DRIVER={PostgreSQL Unicode};SERVER=h;PORT=5432;DATABASE=D;UID=u;"},
      {"SERVER=h;DATABASE=pw-db", "pw", "SERVER=h;DATABASE=-db"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutPassword(c.in, c.password), c.out) << c.in;
}

}  // namespace
}  // namespace xfr
