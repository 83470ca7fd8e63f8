// The change list's file as a spreadsheet and a CSV reader meet it.

#include "report/change_list.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace xfr {
namespace {

// The lead fields are the same in each row, so rows built here count as one return and section.
// Fiscal code and section carry trailing blanks on purpose, to show that these are trimmed.
ChangeRow Row(int16_t table, int field, bool numeric, const std::string& before, const std::string& after) {
  ChangeRow row;
  row.return_number = "0012";
  row.fiscal_code = "RSSMRA80A01H501U ";
  row.input_file = "740-E";
  row.section = "RE/Dati x ISA    ";
  row.table = table;
  row.field = field;
  row.numeric = numeric;
  row.before = before;
  row.after = after;
  return row;
}

// The same leading sign is treated by kind: "-0.25" as a number just gets its comma, while "-RIGA"
// as text gets an apostrophe. The case with a NUL passes its length, 5, because a plain literal
// would end at the NUL; its four-cell-wide look is five characters, each control character having
// become one blank.
TEST(ChangeListCells, NumbersTextsAndQuoting) {
  const struct {
    bool numeric;
    std::string value, cell;
  } cases[] = {
      {true, "1250.5", "1250,5"},
      {true, "-0.25", "-0,25"},  // a negative number stays a number
      {true, "", ""},
      {false, "BETA  ", "BETA  "},                   // texts at full width
      {false, std::string("A\0B\r\n", 5), "A B  "},  // control characters as blanks
      {false, "=SUM(A1)", "'=SUM(A1)"},              // never a formula
      {false, "+39 06", "'+39 06"},
      {false, "-RIGA", "'-RIGA"},
      {false, "@cmd", "'@cmd"},
      {false, "Societ\xE0", "Societ\xC3\xA0"},  // Windows-1252 in, UTF-8 out
  };
  for (const auto& c : cases) {
    std::vector<std::string> cells = ChangeRowCells(Row(15, 27, c.numeric, c.value, c.value));
    ASSERT_EQ(cells.size(), 10u);
    // Cells 0 to 3 are the lead and 4 to 9 the field's, so 7 and 8 are the values before and
    // after. Both are given the same input and must convert alike.
    EXPECT_EQ(cells[7], c.cell) << c.value;
    EXPECT_EQ(cells[8], c.cell) << c.value;
  }
  std::vector<std::string> cells = ChangeRowCells(Row(15, 27, true, "1", "2"));
  EXPECT_EQ(cells[0], "0012");
  EXPECT_EQ(cells[1], "RSSMRA80A01H501U") << "the key's blank suffix is not part of the code";
  EXPECT_EQ(cells[3], "RE/Dati x ISA");
  // The table number is padded to three digits; the field number is not.
  EXPECT_EQ(cells[4], "015");
  EXPECT_EQ(cells[5], "27");
  EXPECT_EQ(cells[9], "");

  // Text cells have lost their line breaks by the time they come from ChangeRowCells, so quoting
  // of a break is tested on CsvLine directly. The empty last cell still gets its separator.
  EXPECT_EQ(CsvLine({"a", "b;c", "say \"hi\"", "two\nlines", ""}), "a;\"b;c\";\"say \"\"hi\"\"\";\"two\nlines\";\r\n");
}

// Python's csv module with ";" reads back every cell as written.
TEST(ChangeListFile, ACsvReaderReadsHeaderQuotingAccentsAndDecimalCommas) {
  testing::TempDir dir;
  std::string path = dir / "IMPOR001.CSV";
  ChangeList list;
  ASSERT_TRUE(list.Create(path).ok());
  ChangeRow quoted = Row(1, 43, false, "VIA \"ROMA\"; 5              ", "VIA VERDI 1                 ");
  quoted.description = "Indirizzo (via; numero)";
  ChangeRow accented = Row(1, 6, false, "", "PERCH\xC8 NICOL\xD2                          ");
  accented.description = "Denominazione o cognome e nome dell'attivit\xE0";
  ChangeRow number = Row(15, 27, true, "1250.5", "-0.25");
  ChangeRow kept = Row(15, 31, true, "4321", "4321");
  kept.kept = true;
  // Two calls stand for two committed units; the second builds its lead cells anew, though they
  // equal those of the first.
  list.Append({quoted, accented});
  list.Append({number, kept});
  list.Close();
  // Read after Close, because a failing fclose is also recorded there.
  EXPECT_EQ(list.write_error(), "");
  std::string bytes = testing::ReadFile(path);
  // The literal is split because D is a hex digit and would be read as part of the escape \xBF.
  // Searching backwards from position 0 matches at the start or not at all.
  ASSERT_EQ(bytes.rfind("\xEF\xBB\xBF"
                        "Dichiarazione;",
                        0),
            0u)
      << "UTF-8 byte-order mark first";
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  // Mismatches are printed but don't change the exit status. Since zip stops at the shorter list,
  // the row counts are compared separately.
  testing::WriteFile(dir / "read.py", R"PY(
import csv, sys
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f, delimiter=";"))
expected = [
    ["Dichiarazione", "Codice fiscale", "File di input", "Sezione", "Tabella", "Campo", "Descrizione",
     "Valore prima", "Valore dopo", "Forza dati"],
    ["0012", "RSSMRA80A01H501U", "740-E", "RE/Dati x ISA", "001", "43", "Indirizzo (via; numero)",
     'VIA "ROMA"; 5              ', "VIA VERDI 1                 ", ""],
    ["0012", "RSSMRA80A01H501U", "740-E", "RE/Dati x ISA", "001", "6",
     "Denominazione o cognome e nome dell'attivit\u00e0", "", "PERCH\u00c8 NICOL\u00d2                          ", ""],
    ["0012", "RSSMRA80A01H501U", "740-E", "RE/Dati x ISA", "015", "27", "", "1250,5", "-0,25", ""],
    ["0012", "RSSMRA80A01H501U", "740-E", "RE/Dati x ISA", "015", "31", "", "4321", "4321",
     "valore dell'utente mantenuto"],
]
for i, (got, want) in enumerate(zip(rows, expected)):
    if got != want:
        print("row", i, "read", got, "expected", want)
if len(rows) != len(expected):
    print("rows", len(rows), "expected", len(expected))
# The decimal comma reads as a number where the separator is Italian.
if float(rows[3][7].replace(",", ".")) != 1250.5:
    print("decimal", rows[3][7])
print("done")
)PY");
  // The / binds tighter than +, so each path is joined before the quotes go round it. Errors go to
  // the same file, which puts a Python traceback into the failure message.
  std::string command = "python3 '" + dir / "read.py" + "' '" + path + "' >'" + dir / "out.txt" + "' 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::ReadFile(dir / "out.txt");
  // Exactly this line and no more: any reported difference would come before it.
  EXPECT_EQ(testing::ReadFile(dir / "out.txt"), "done\n");
}

TEST(ChangeListFile, AFolderThatIsNotThereIsAClearError) {
  ChangeList list;
  Status created = list.Create("/nonexistent-folder/IMPOR001.CSV");
  EXPECT_FALSE(created.ok());
  EXPECT_NE(created.message().find("/nonexistent-folder/IMPOR001.CSV"), std::string::npos) << created.message();
  // Without a file the rows are dropped silently, so a caller has to act on the status from
  // Create.
  list.Append({Row(1, 1, false, "", "X")});
  EXPECT_FALSE(list.open());
}

}  // namespace
}  // namespace xfr
