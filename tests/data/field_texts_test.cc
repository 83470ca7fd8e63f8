// The field texts and column names handed to the archive component: well-formed as the format says, and
// in step with the input tables' layouts, so that every field a message can name has a text.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "components/archive_db/field_texts.h"
#include "platform/codepage.h"
#include "run/input_files.h"
#include "sample/table_layout.h"
#include "support/temp_dir.h"

namespace xfr {
namespace {

// With descr in Windows-1252 one byte is one character, so its size() can be compared directly
// with a width in characters.
struct Entry {
  std::string descr;  // Windows-1252
  std::string column;
};
using FieldTexts = std::map<std::pair<int, int>, Entry>;  // (table, field)

std::string InputDefinitions() { return testing::SourceDir() + "/data/definitions/TCO"; }
std::string ArchiveDefinitions() { return testing::SourceDir() + "/data/definitions/740"; }

// Gives the three-digit form used in the definition file names: 1 becomes 001, 88 becomes 088 and
// 805 stays as it is.
std::string ThreeDigits(int n) { return std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n); }

// Accepts text only when strtol consumes it to the end: an empty string stops at its start and 12a
// stops at the letter, so both are refused. A number too large for long is clamped by strtol and
// then fails the range check. On failure *value is left unchanged.
bool WholeNumber(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < low || number > high) return false;
  *value = static_cast<int>(number);
  return true;
}

bool ValidColumnName(const std::string& name) {
  // The empty test must come before name[0] is examined. The casts are needed because isalpha and
  // isalnum are undefined for negative char values, which bytes above 127 can be.
  if (name.empty() || name.size() > 30 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Loads the shipped file into texts_ before each test. A failed ASSERT in SetUp keeps the test
// body from running, so the tests need not handle a half-read file.
class ShippedFieldTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    pugi::xml_document doc;
    std::string path = testing::SourceDir() + "/data/fields/TABTRAK.XML";
    pugi::xml_parse_result parsed = doc.load_file(path.c_str());
    ASSERT_TRUE(parsed) << path << ": " << parsed.description();
    pugi::xml_node root = doc.document_element();
    ASSERT_STREQ(root.name(), "TABTRAK");
    for (pugi::xml_node table : root.children("Tabella")) {
      int num = 0;
      // A missing attribute reads as an empty string in pugixml, which WholeNumber refuses, so an
      // absent number fails here just like a malformed one.
      ASSERT_TRUE(WholeNumber(table.attribute("Num").value(), 1, 999, &num)) << table.attribute("Num").value();
      for (pugi::xml_node field : table.children("Campo")) {
        int ip = 0;
        ASSERT_TRUE(WholeNumber(field.attribute("Ip").value(), 1, 999, &ip)) << "table " << num;
        std::string utf8 = field.attribute("Descr").value();
        std::string descr = platform::Utf8ToCp1252(utf8);
        // The text is converted and converted back: a character that Windows-1252 lacks cannot
        // survive the round trip, so the two strings differ.
        EXPECT_EQ(platform::Cp1252ToUtf8(descr), utf8) << "T" << num << "." << ip << " has a character outside Windows-1252";
        Entry entry{descr, field.attribute("NomeCampo").value()};
        // emplace does not overwrite, so its second member is false when the same table and field
        // were already read; the first entry is kept and the repeat is reported.
        EXPECT_TRUE(texts_.emplace(std::make_pair(num, ip), entry).second) << "T" << num << "." << ip << " twice";
      }
    }
  }
  FieldTexts texts_;
};

TEST_F(ShippedFieldTexts, TextsFitTheReportAndColumnNamesAreSafeIdentifiers) {
  ASSERT_FALSE(texts_.empty());
  std::map<int, std::set<std::string>> columns_per_table;
  for (const auto& [key, entry] : texts_) {
    EXPECT_LE(entry.descr.size(), 39u) << "T" << key.first << "." << key.second << ": " << entry.descr;
    // A column name is optional, and the checks below apply only to fields that have one.
    if (entry.column.empty()) continue;
    EXPECT_TRUE(ValidColumnName(entry.column)) << "T" << key.first << "." << key.second << ": " << entry.column;
    EXPECT_LT(key.first, 801) << "input tables never reach the database";
    // One set per table: two tables may use the same column name, but one table may not use it
    // twice.
    EXPECT_TRUE(columns_per_table[key.first].insert(entry.column).second) << entry.column << " twice in table " << key.first;
  }
}

// Checks both directions for each input table: the first inner loop goes from layout to texts, the
// second from texts back to the layout.
TEST_F(ShippedFieldTexts, EveryFieldOfTheInputTablesHasATextAndNoTextNamesAMissingField) {
  for (const InputFile& file : kInputFiles) {
    sample::TableLayout layout;
    Status loaded = sample::LoadTableLayout(InputDefinitions(), file.table, &layout);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    std::set<int> fields;
    for (const sample::LayoutField& f : layout.fields) {
      // Fillers and fields of length zero need no text. They are also left out of the set, so a
      // text that names one of them fails in the second loop.
      if (f.kind == sample::FieldKind::kFiller || f.length == 0) continue;
      fields.insert(f.ip);
      auto it = texts_.find({file.table, f.ip});
      EXPECT_TRUE(it != texts_.end() && !it->second.descr.empty()) << "no text for T" << file.table << "." << f.ip;
    }
    for (const auto& [key, entry] : texts_) {
      if (key.first != file.table) continue;
      EXPECT_EQ(fields.count(key.second), 1u) << "T" << key.first << "." << key.second;
    }
  }
}

TEST(ShippedFieldTextsInTheComponent, LoadWithoutProblemsAndAnswerByFieldCode) {
  archive_db::FieldTexts texts;
  std::vector<std::string> problems;
  Status loaded = texts.Load(testing::SourceDir() + "/data/fields/TABTRAK.XML", "TABTRAK", &problems);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  archive_db::rs255 found;
  ASSERT_TRUE(texts.Find("TABTRAK", "T805.011", &found));
  EXPECT_FALSE(found.Descr.empty());
  ASSERT_TRUE(texts.Find("TABTRAK", "T001.005", &found));
  EXPECT_EQ(found.NomeCampo, "KeyDic");
  EXPECT_FALSE(texts.Find("TABTRAK", "T805.101", &found)) << "fillers have no text";
}

TEST_F(ShippedFieldTexts, TheIrapAmountsThatCanBeNegativeAreNamed) {
  // The IRAP transfer reports these fields of table 805 when their amount is below zero.
  for (int field : {11, 13, 17, 30, 33, 34, 35, 36, 37, 38, 39, 41}) {
    auto it = texts_.find({805, field});
    ASSERT_NE(it, texts_.end()) << field;
    EXPECT_NE(it->second.descr.find("importo"), std::string::npos) << field << ": " << it->second.descr;
  }
}

TEST_F(ShippedFieldTexts, TheReturnQueryFindsItsColumnsOnTheRightFields) {
  // The columns the return query selects, joins and orders by, and where the definitions hold them.
  struct Column {
    int table;
    const char* name;
    int position, length;
  } query[] = {{1, "KeyDic", 24, 4},      {1, "KeyCodFis", 112, 17}, {1, "TipoDich", 222, 2},
               {1, "PrgTipoDichRed", 242, 2}, {88, "ChiavePadre", 24, 4}, {88, "PronSta", 40, 8}};
  std::map<int, sample::TableLayout> layouts;
  for (const auto& [key, entry] : texts_) {
    if (entry.column.empty()) continue;
    sample::TableLayout& layout = layouts[key.first];
    // An empty field list means that this table has not been parsed yet. The reference points into
    // the map, so parsing fills the entry in place and later fields of the same table reuse it.
    if (layout.fields.empty()) {
      Status loaded = sample::ParseTableLayout(
          testing::ReadFile(ArchiveDefinitions() + "/" + ThreeDigits(key.first) + ".tsv"), ThreeDigits(key.first), key.first, &layout);
      ASSERT_TRUE(loaded.ok()) << loaded.message();
    }
    const sample::LayoutField* field = nullptr;
    for (const sample::LayoutField& f : layout.fields) {
      if (f.ip == key.second) field = &f;
    }
    ASSERT_NE(field, nullptr) << "T" << key.first << "." << key.second << " is not in the definitions";
    EXPECT_EQ(field->name, entry.column) << "T" << key.first << "." << key.second;
  }
  // Each column is resolved in two steps: its name gives the field number through texts_, and the
  // number gives position and length through the layout. KeyDic, for instance, is field 5 of table
  // 1 and must lie at 24 with length 4. The layouts are there because the loop above parsed each
  // table that has a named column.
  for (const Column& c : query) {
    const sample::LayoutField* field = nullptr;
    for (const auto& [key, entry] : texts_) {
      if (key.first != c.table || entry.column != c.name) continue;
      for (const sample::LayoutField& f : layouts[c.table].fields) {
        if (f.ip == key.second) field = &f;
      }
    }
    ASSERT_NE(field, nullptr) << c.name;
    EXPECT_EQ(field->position, c.position) << c.name;
    EXPECT_EQ(field->length, c.length) << c.name;
  }
  // The query is ordered by fields 17 and 22 of table 1: both need a column.
  EXPECT_FALSE((texts_[{1, 17}].column.empty()));
  // For a field without an entry, operator[] creates an empty one, so a missing text fails like a
  // missing column. The inner parentheses keep the comma in the braces from splitting the macro's
  // argument.
  EXPECT_FALSE((texts_[{1, 22}].column.empty()));
}

}  // namespace
}  // namespace xfr
