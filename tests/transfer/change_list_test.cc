// The change list of a run (LOG\IMPOR<user>.CSV) against the archive: every row is a field the run
// changed, every field it changed has its row, the force-data tick's kept values are flagged, and a run
// killed in the middle leaves a list of exactly what it committed.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/office.h"
#include "transfer/scenario.h"

namespace xfr::transfer_test {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

const std::vector<std::string> kMasterAndE = {"740-ANA", "740-E"};
const char kKept[] = "valore dell'utente mantenuto";

struct Row {
  std::string number, fiscal, file, section, table, field, description, before, after, kept;
  // "0012 015.027", as the dump names the field.
  std::string Key() const {
    return number + " " + table + "." + std::string(3 - std::min<size_t>(3, field.size()), '0') + field;
  }
};

// A CSV text (";", quotes doubled inside quoted cells, CR LF) cut into rows of cells.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      rows.back().push_back(cell);
      cell.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(cell);
      cell.clear();
      rows.emplace_back();
      ++i;
    } else {
      cell += c;
    }
  }
  if (!cell.empty() || !rows.back().empty()) rows.back().push_back(cell);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::string ChangeListPath(const Office& office, const std::string& name = "IMPOR001.CSV") {
  return office.ArchiveFolder() + "/LOG/" + name;
}

// The rows of a change list after its header; the file must begin with the byte-order mark.
std::vector<Row> ChangeRows(const Office& office, const std::string& name = "IMPOR001.CSV") {
  std::string text = ReadFile(ChangeListPath(office, name));
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << "byte-order mark";
  std::vector<std::vector<std::string>> cells = ParseCsv(text.substr(std::min<size_t>(3, text.size())));
  std::vector<Row> rows;
  EXPECT_FALSE(cells.empty()) << "a header at least";
  for (size_t i = 1; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].size(), 10u) << i;
    cells[i].resize(10);
    const std::vector<std::string>& c = cells[i];
    rows.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]});
  }
  return rows;
}

// A value of the list as the dump shows it: numbers with a point, a text of blanks not at all, a text the
// list guards against formulas ("'+7332156") without its apostrophe.
std::string AsDumped(const std::string& value) {
  if (value.find_first_not_of(' ') == std::string::npos) return "";
  std::string plain = value;
  if (plain.size() > 1 && plain[0] == '\'' && std::string_view("=+-@").find(plain[1]) != std::string_view::npos) {
    plain.erase(0, 1);
  }
  if (!plain.empty() && plain.find_first_not_of("0123456789,-") == std::string::npos) {
    for (char& c : plain) {
      if (c == ',') c = '.';
    }
  }
  return plain;
}

// Every return's non-empty fields, "0012 015.027" -> value. A table with several records repeats its
// fields: those are kRepeated and not compared.
const char kRepeated[] = "\x01";
using Fields = std::map<std::string, std::string>;
Fields ArchiveFields(Office& office) {
  Fields fields;
  for (const ReturnRow& row : office.Returns()) {
    std::string dump = office.Dump(std::stoi(row.number));
    size_t start = 0;
    while (start < dump.size()) {
      size_t end = dump.find('\n', start);
      std::string line = dump.substr(start, end - start);
      start = end == std::string::npos ? dump.size() : end + 1;
      size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1), tab3 = line.find('\t', tab2 + 1);
      if (tab3 == std::string::npos) continue;
      std::string key = row.number + " " + line.substr(0, tab1);
      fields[key] = fields.count(key) ? kRepeated : line.substr(tab3 + 1);
    }
  }
  return fields;
}

std::string ValueOf(const Fields& fields, const std::string& key) {
  auto found = fields.find(key);
  return found == fields.end() ? "" : found->second;
}

// The list's rows against the archive before and after: one row per changed field, with the values the
// archive held and holds, and no row for a field that did not change.
// Every listed change is in the archive, and every change of the archive is listed; with `unlisted`, the
// changes the list lacks are gathered there instead of failing.
void ExpectListMatchesArchive(const std::vector<Row>& rows, const Fields& before, const Fields& after,
                              std::set<std::string>* unlisted = nullptr) {
  std::set<std::string> listed;
  for (const Row& row : rows) {
    if (!row.kept.empty()) continue;
    EXPECT_TRUE(listed.insert(row.Key()).second) << row.Key() << " listed twice";
    EXPECT_NE(row.before, row.after) << row.Key();
    std::string was = ValueOf(before, row.Key()), is = ValueOf(after, row.Key());
    if (was == kRepeated || is == kRepeated) continue;
    EXPECT_EQ(AsDumped(row.after), is) << row.Key();
    EXPECT_EQ(AsDumped(row.before), was) << row.Key();
  }
  std::set<std::string> keys;
  for (const auto& [key, value] : before) keys.insert(key);
  for (const auto& [key, value] : after) keys.insert(key);
  for (const std::string& key : keys) {
    std::string was = ValueOf(before, key), is = ValueOf(after, key);
    if (was == kRepeated || is == kRepeated || was == is) continue;
    if (unlisted && !listed.count(key)) {
      unlisted->insert(key);
      continue;
    }
    EXPECT_TRUE(listed.count(key)) << key << " changed from \"" << was << "\" to \"" << is << "\", not listed";
  }
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What names a field to a person, from the installation data: its text in TABTRAK.XML, else its
// DESCRIPTION in the definition sources, else its NAME there (a filler names nothing).
class FieldNames {
 public:
  FieldNames() {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((std::string(XFRCONT_DATA_DIR) + "/fields/TABTRAK.XML").c_str()));
    for (const pugi::xpath_node& campo : doc.select_nodes("/TABTRAK/Tabella/Campo")) {
      const int table = campo.parent().attribute("Num").as_int();
      texts_[{table, campo.node().attribute("Ip").as_int()}] = Trimmed(campo.node().attribute("Descr").value());
    }
  }
  std::string Of(int table, int field) {
    auto text = texts_.find({table, field});
    if (text != texts_.end() && !text->second.empty()) return text->second;
    char name[16];
    std::snprintf(name, sizeof name, "/%03d.tsv", table);
    const std::string layout = ReadFile(std::string(XFRCONT_DATA_DIR) + "/definitions/740" + name);
    for (size_t at = 0, end; at < layout.size(); at = end + 1) {
      end = std::min(layout.find('\n', at), layout.size());
      std::vector<std::string> cells;
      for (size_t c = at, tab; c <= end; c = tab + 1) {
        tab = std::min(layout.find('\t', c), end);
        cells.push_back(layout.substr(c, tab - c));
      }
      if (cells.size() < 2 || cells[0] != std::to_string(field)) continue;
      const std::string description = cells.size() > 6 ? Trimmed(cells[6]) : "";
      return !description.empty() ? description : cells[1] == "FILLER" ? "" : cells[1];
    }
    return "";
  }

 private:
  std::map<std::pair<int, int>, std::string> texts_;
};

// The few archive fields that TABTRAK.XML has a text for keep it; every other row is named by the
// definitions, so that no row leaves the office guessing which field it is.
TEST(ChangeList, EveryRowNamesItsField) {
  Office office;
  office.WriteSample(6, 43, kMasterAndE);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  const std::vector<Row> rows = ChangeRows(office);
  ASSERT_FALSE(rows.empty());
  FieldNames names;
  std::set<std::string> tables;
  for (const Row& row : rows) {
    EXPECT_EQ(row.description, names.Of(std::stoi(row.table), std::stoi(row.field))) << row.Key();
    EXPECT_NE(row.description, "") << row.Key();
    tables.insert(row.table);
  }
  EXPECT_GT(tables.size(), 2u) << "rows of several tables: the front page's and the RE section's";
}

TEST(ChangeList, ASecondRunListsEveryChangedFieldAndNothingElse) {
  Office office;
  office.WriteSample(16, 41, kMasterAndE);
  KindZero(office, "740-E", kSectionELength);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  // The first run created the returns: every row is a field of a new record, from nothing.
  std::vector<Row> first = ChangeRows(office);
  ASSERT_FALSE(first.empty());
  for (const Row& row : first) {
    EXPECT_EQ(row.file, "740-ANA");
    EXPECT_EQ(row.section, "Frontespizio");
    EXPECT_EQ(row.before, "") << row.Key();
  }
  Fields before = ArchiveFields(office);

  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  Fields after = ArchiveFields(office);
  std::vector<Row> second = ChangeRows(office);
  ASSERT_FALSE(second.empty());
  ExpectListMatchesArchive(second, before, after);
  std::map<std::string, int> numbers = NumbersByTaxpayer(office);
  std::set<std::string> changed_returns;
  for (const Row& row : second) {
    changed_returns.insert(row.number);
    EXPECT_EQ(row.file, "740-E") << row.Key();
    EXPECT_EQ(row.section, "RE/Dati x ISA");
    EXPECT_EQ(row.kept, "");
    ASSERT_TRUE(numbers.count(row.fiscal + std::string(17 - row.fiscal.size(), ' '))) << row.fiscal;
    EXPECT_EQ(Number4(numbers.at(row.fiscal + std::string(17 - row.fiscal.size(), ' '))), row.number);
  }
  // The field texts of the installation name the fields that have one.
  EXPECT_GT(changed_returns.size(), 1u);
  bool described = false;
  for (const Row& row : second) described = described || !row.description.empty();
  EXPECT_TRUE(described);

  // Run again on the same data: only the stamps of the control records change.
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  std::vector<Row> third = ChangeRows(office);
  ExpectListMatchesArchive(third, after, ArchiveFields(office));
  for (const Row& row : third) EXPECT_EQ(row.table, "088") << row.Key() << " " << row.before << " -> " << row.after;
}

TEST(ChangeList, AFieldTheUserChangedUnderForceDataIsListedAsKept) {
  Office office;
  HandChanges hand = ChangeByHandUnderForceData(office);
  ASSERT_NE(hand.forced, 0);
  const int forced = hand.forced, plain = hand.plain;
  Fields before = ArchiveFields(office);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  std::vector<Row> rows = ChangeRows(office);
  ExpectListMatchesArchive(rows, before, ArchiveFields(office));

  std::map<std::string, Row> by_key;
  for (const Row& row : rows) by_key[row.Key()] = row;
  const Row& kept = by_key[Number4(forced) + " 015.027"];
  EXPECT_EQ(kept.kept, kKept);
  EXPECT_EQ(kept.before, "4321");
  EXPECT_EQ(kept.after, "4321");
  const Row& taken = by_key[Number4(plain) + " 015.027"];
  EXPECT_EQ(taken.kept, "");
  EXPECT_EQ(taken.before, "4321");
  EXPECT_EQ(taken.after, "777");
  for (int number : {forced, plain}) {
    const Row& other = by_key[Number4(number) + " 015.031"];
    EXPECT_EQ(other.after, "555") << "a field the user left alone takes the new value";
    EXPECT_EQ(other.kept, "");
  }
  int kept_rows = 0;
  for (const Row& row : rows) kept_rows += row.kept.empty() ? 0 : 1;
  EXPECT_EQ(kept_rows, 1);
}

TEST(ChangeList, ARunKilledInTheMiddleListsExactlyWhatItCommitted) {
  Office office;
  office.WriteSample(120, 29, kMasterAndE);
  KindZero(office, "740-E", kSectionELength);
  ASSERT_EQ(office.Run(), 0) << office.RunErrors();
  size_t lines = office.ReportLines().size();
  Fields before = ArchiveFields(office);

  // The second run fills the sections; it is killed a few records in.
  ASSERT_GT(lines, 6u);
  KillWhenReportShows(office, 6 + 8);
  if (HasFatalFailure()) return;

  std::vector<Row> rows = ChangeRows(office);
  ASSERT_FALSE(rows.empty());
  Fields after = ArchiveFields(office);
  // A kill between a unit's commit and the list's write of its rows (a moment, longer when the machine
  // is busy) leaves that one unit unlisted, and without its report line: the list may lag the archive by
  // the unit the kill fell in, never lead it.
  std::set<std::string> unlisted;
  ExpectListMatchesArchive(rows, before, after, &unlisted);
  if (!unlisted.empty()) {
    const std::string number = unlisted.begin()->substr(0, 4);
    for (const std::string& key : unlisted) EXPECT_EQ(key.substr(0, 4), number) << "unlisted changes of two units";
    for (const Outcome& outcome : office.Outcomes())
      EXPECT_NE(outcome.pf, number) << "the unlisted unit has its report line";
  }
  std::set<std::string> listed;
  for (const Row& row : rows) listed.insert(row.number);
  EXPECT_LT(listed.size(), office.Returns().size()) << "killed before the end";
}

}  // namespace
}  // namespace xfr::transfer_test
