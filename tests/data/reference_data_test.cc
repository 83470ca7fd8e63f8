// The region and province lists shipped for the reference database.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/db_connection/odbc_session.h"
#include "archive/db_connection/reference_tables.h"
#include "platform/codepage.h"
#include "support/temp_dir.h"

namespace xfr {
namespace {

using Row = std::map<std::string, std::string>;

// Reads a header-first CSV without quoting; a row with the wrong number of fields fails the test.
std::vector<Row> ReadCsv(const std::string& name) {
  // The whole file is read into memory first, so the header and the rows come from one in-memory
  // stream.
  std::istringstream in(testing::ReadFile(testing::SourceDir() + "/data/reference/" + name));
  auto split = [](const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream s(line);
    while (std::getline(s, cell, ',')) cells.push_back(cell);
    // getline yields no cell after a final comma: "A,B," gives only A and B. The empty last cell
    // is added here, making three, so that a row whose last column is blank still matches the
    // header's field count.
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
  };
  std::string line;
  std::getline(in, line);
  std::vector<std::string> header = split(line);
  std::vector<Row> rows;
  int number = 1;
  while (std::getline(in, line)) {
    ++number;
    std::vector<std::string> cells = split(line);
    EXPECT_EQ(cells.size(), header.size()) << name << " line " << number << ": " << line;
    Row row;
    // The loop stops at the shorter of the two sizes. A short row therefore lacks its last
    // columns, and reading one later with at() throws; surplus cells are dropped, after the check
    // above has already failed the test.
    for (size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    rows.push_back(row);
  }
  return rows;
}

// The length is exact and only the plain letters A to Z pass, compared by value, so neither the
// locale nor an accented capital can change the answer.
bool AllUpper(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// A character that Windows-1252 cannot hold does not survive the trip there and back, so the
// result differs from the input. Text that returns byte for byte fits.
bool FitsWindows1252(const std::string& utf8) {
  return platform::Cp1252ToUtf8(platform::Utf8ToCp1252(utf8)) == utf8;
}

TEST(ReferenceData, RegionsAreTheTwentyWithUniqueCodesAndNumbers) {
  std::vector<Row> regions = ReadCsv("regioni.csv");
  ASSERT_EQ(regions.size(), 20u);
  std::set<std::string> codes, numbers;
  for (const Row& r : regions) {
    EXPECT_TRUE(AllUpper(r.at("PK_CodiceRegione"), 3)) << r.at("PK_CodiceRegione");
    // insert reports false in second when the value is already in the set, so a repeated code
    // fails at its second row, with the code in the message.
    EXPECT_TRUE(codes.insert(r.at("PK_CodiceRegione")).second) << r.at("PK_CodiceRegione");
    EXPECT_TRUE(numbers.insert(r.at("T130_NumeroRegione")).second) << r.at("T130_NumeroRegione");
    const std::string& name = r.at("T130_Descrizione");
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(FitsWindows1252(name)) << name;
    // The limit of 40 is measured after conversion, where each character takes one byte. In UTF-8
    // an accented letter takes two, so counting there would refuse names that fit.
    EXPECT_LE(platform::Utf8ToCp1252(name).size(), 40u) << name;
  }
  for (int n = 1; n <= 20; ++n) {
    // Numbers below 10 get a leading zero: 1 becomes "01", 20 stays "20". With 20 rows and no
    // duplicates, finding all of these means that the list holds 01 to 20 and nothing else.
    std::string text = (n < 10 ? "0" : "") + std::to_string(n);
    EXPECT_EQ(numbers.count(text), 1u) << "region number " << text;
  }
}

TEST(ReferenceData, EveryProvinceNamesAnExistingRegionTwiceAlike) {
  std::map<std::string, std::string> number_of_code;
  for (const Row& r : ReadCsv("regioni.csv")) number_of_code[r.at("PK_CodiceRegione")] = r.at("T130_NumeroRegione");
  std::vector<Row> provinces = ReadCsv("province.csv");
  EXPECT_EQ(provinces.size(), 107u);
  std::set<std::string> sigle, regions_used;
  int metropolitan = 0;
  for (const Row& p : provinces) {
    const std::string& sigla = p.at("PK_CodiceProvincia");
    EXPECT_TRUE(AllUpper(sigla, 2)) << sigla;
    EXPECT_TRUE(sigle.insert(sigla).second) << "sigla twice: " << sigla;
    auto region = number_of_code.find(p.at("T181_CodRegColl"));
    // The check must stop the test, because the next line reads through the iterator, which is not
    // allowed at end().
    ASSERT_NE(region, number_of_code.end()) << sigla << " names region " << p.at("T181_CodRegColl");
    // A province row carries its region twice, as letter code and as number. Both must point to
    // the same row of the region list, since either one may be used for a lookup.
    EXPECT_EQ(region->second, p.at("T181_CodRegNum")) << sigla;
    regions_used.insert(region->first);
    EXPECT_TRUE(FitsWindows1252(p.at("T181_Descrizione"))) << sigla;
    EXPECT_TRUE(p.at("CittaMetropolitana") == "S" || p.at("CittaMetropolitana") == "N") << sigla;
    metropolitan += p.at("CittaMetropolitana") == "S";
  }
  EXPECT_EQ(regions_used.size(), 20u) << "a region without provinces";
  EXPECT_EQ(metropolitan, 14);
  // A few well-known pairs, so that a shifted column cannot pass.
  std::map<std::string, std::string> by_sigla;
  // The lookups below use operator[], which gives an empty string for an absent sigla, so a
  // missing province fails its comparison just as a wrong number does.
  for (const Row& p : provinces) by_sigla[p.at("PK_CodiceProvincia")] = p.at("T181_CodRegNum");
  EXPECT_EQ(by_sigla["TO"], "01");
  EXPECT_EQ(by_sigla["MB"], "03");
  EXPECT_EQ(by_sigla["BZ"], "04");
  EXPECT_EQ(by_sigla["RM"], "12");
  EXPECT_EQ(by_sigla["BT"], "16");
  EXPECT_EQ(by_sigla["SU"], "20");
}

// The lists loaded as an installation loads them (the reference-table loader, the SQLite ODBC driver), then
// read with the front page's two lookups: every province leads to its region's name.
TEST(ReferenceData, LoadedIntoARealDatabaseEveryProvinceFindsItsRegion) {
  testing::TempDir dir;
  std::string connection = "DRIVER={SQLite3};Database=" + (dir / "FNBD2004TAB.db") + ";";
  std::string folder = testing::SourceDir() + "/data/reference/";
  Status loaded = LoadReferenceTables(connection, testing::ReadFile(folder + "regioni.csv"),
                                      testing::ReadFile(folder + "province.csv"), true);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  std::map<std::string, std::string> expected;  // sigla -> region name (UTF-8), from the files
  std::map<std::string, std::string> region_names;
  for (const Row& r : ReadCsv("regioni.csv")) region_names[r.at("PK_CodiceRegione")] = r.at("T130_Descrizione");
  // This is the join done by hand: sigla to region code to region name. The queries below must
  // reach the same name through the database.
  for (const Row& p : ReadCsv("province.csv")) expected[p.at("PK_CodiceProvincia")] = region_names[p.at("T181_CodRegColl")];
  for (const auto& [sigla, region] : expected) {
    DisconnectedRecordSet province;
    OdbcFailure failure;
    ASSERT_TRUE(RunOdbcQuery(connection, "SELECT * FROM T181Province WHERE PK_CodiceProvincia = ?", {sigla},
                             &province, &failure))
        << failure.description;
    ASSERT_FALSE(province.AtEnd()) << sigla;
    DisconnectedRecordSet by_code, by_number;
    // The same region is fetched twice, by its letter code and by its number, because the province
    // row holds both and the two paths must agree.
    ASSERT_TRUE(RunOdbcQuery(connection, "SELECT * FROM T130Regioni WHERE PK_CodiceRegione = ?",
                             {province.Text("T181_CodRegColl")}, &by_code, &failure));
    ASSERT_TRUE(RunOdbcQuery(connection, "SELECT * FROM T130Regioni WHERE T130_NumeroRegione = ?",
                             {province.Text("T181_CodRegNum")}, &by_number, &failure));
    ASSERT_FALSE(by_code.AtEnd()) << sigla;
    ASSERT_FALSE(by_number.AtEnd()) << sigla;
    EXPECT_EQ(by_code.Text("T130_Descrizione"), platform::Utf8ToCp1252(region)) << sigla;
    EXPECT_EQ(by_number.Text("T130_Descrizione"), by_code.Text("T130_Descrizione")) << sigla;
  }
  DisconnectedRecordSet bolzano;
  OdbcFailure failure;
  ASSERT_TRUE(RunOdbcQuery(connection, "SELECT * FROM T130Regioni WHERE T130_NumeroRegione = ?", {"04"}, &bolzano,
                           &failure));
  // The literal is split after \xFC because a hex escape takes in every hex digit that follows it,
  // and the "d" of "dtirol" is one.
  EXPECT_EQ(bolzano.Text("T130_Descrizione"), "Trentino-Alto Adige/S\xFC" "dtirol") << "Windows-1252 in the database";
}

}  // namespace
}  // namespace xfr
