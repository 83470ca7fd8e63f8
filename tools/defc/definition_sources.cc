/*
 * Reads the tab-separated sheets of one definition set into a DefinitionSet and stops at the first
 * rule broken, naming sheet and line where it can. ReadSheet splits a sheet into numbered rows; a
 * Cells object then checks one row and keeps its first error until status() is asked.
 * ReadDefinitionSources runs the stages in the order they depend on each other: files, keys added
 * to those files, tables with their layouts, the checks across tables, and last the combo lists,
 * which need the coded fields. CheckDisjoint compares two sets already read.
 */
#include "defc/definition_sources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/ini_document.h"

namespace xfr::defc {
namespace {

using records::ComboDef;
using records::DefinitionSet;
using records::FieldDef;
using records::FileDef;
using records::KeyDef;
using records::SegmentDef;
using records::TableDef;

// Files whose records are keyed by their table number alone (or by a "D" prefix): never one record per
// return.
const std::set<int> kTableNumberFiles = {18, 21, 31, 33, 95, 100, 126, 127, 141};

// `line` is the line number in the source file, counted from 1 with comments and blank lines
// included, so that messages point at the right place.
struct Row {
  int line = 0;
  std::vector<std::string> cells;
};

struct Sheet {
  std::string name;  // for messages: "740/tables.tsv"
  std::vector<Row> rows;
  // Set by a comment line that contains %unordered. It may stand anywhere in the sheet, since the
  // rows are interpreted after the whole sheet is read.
  bool unordered = false;
};

// Keeps empty cells: a line with n tabs gives n + 1 cells, so "a", two tabs and "b" give three.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

// Undoes SplitTabs, which is how a free-text column that contained tabs gets them back.
std::string Join(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) out += (i ? "\t" : "") + cells[i];
  return out;
}

// Reads a sheet whose first non-comment line is exactly `header`. The last column is free text: a row may
// leave it out, and TAB characters inside it belong to it.
Status ReadSheet(const std::string& folder, const std::string& set, const std::string& file,
                 const std::vector<std::string>& header, Sheet* out) {
  out->name = set + "/" + file;
  std::string text;
  Status read = platform::ReadWholeFile(folder + "/" + file, &text);
  if (!read.ok()) return Status::Error(out->name + ": cannot be read (" + read.message() + ")");
  std::istringstream lines(text);
  std::string line;
  bool header_seen = false;
  for (int number = 1; std::getline(lines, line); ++number) {
    // A line ending of CR LF would otherwise leave the CR in the last cell, and the header
    // comparison would fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (line[first] == '#') {
      if (line.find("%unordered") != std::string::npos) out->unordered = true;
      continue;
    }
    std::vector<std::string> cells = SplitTabs(line);
    if (!header_seen) {
      // Names and order must both match, because Cells finds a column by its index in this same
      // header.
      if (cells != header) {
        return Status::Error(out->name + " line " + std::to_string(number) + ": the header must be \"" +
                             Join(header) + "\"");
      }
      header_seen = true;
      continue;
    }
    // With 7 columns and a row of 9 cells, cells 7 to 9 are joined by tabs into one and the row is
    // back to 7.
    if (cells.size() > header.size()) {
      std::vector<std::string> rest(cells.begin() + static_cast<long>(header.size()) - 1, cells.end());
      cells.resize(header.size() - 1);
      cells.push_back(Join(rest));
    }
    // Fills in one missing cell, the free text at the end. A row that is two or more short still
    // fails the count below.
    if (cells.size() + 1 == header.size()) cells.emplace_back();
    if (cells.size() != header.size()) {
      return Status::Error(out->name + " line " + std::to_string(number) + ": " + std::to_string(cells.size()) +
                           " columns, expected " + std::to_string(header.size()));
    }
    out->rows.push_back({number, std::move(cells)});
  }
  if (!header_seen) return Status::Error(out->name + ": no header line");
  return Status::Ok();
}

// Reads the cells of one row by column, collecting the first error with its place.
class Cells {
 public:
  // Keeps references only, so sheet, row and header must outlive the object.
  Cells(const Sheet& sheet, const Row& row, const std::vector<std::string>& header)
      : sheet_(sheet), row_(row), header_(header) {}

  // After a failure it answers `low`, so a caller can read the rest of the row and ask status()
  // once. At most nine digits are taken, which keeps std::stol in range even where long has 32
  // bits; a lone "-" and a leading "+" are refused.
  int Int(const std::string& column, int low, int high) {
    const std::string& cell = Cell(column);
    size_t i = (!cell.empty() && cell[0] == '-') ? 1 : 0;
    bool digits = i < cell.size() && cell.size() - i <= 9 &&
                  std::all_of(cell.begin() + static_cast<long>(i), cell.end(),
                              [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!digits) {
      Fail(column, "\"" + cell + "\" is not a whole number");
      return low;
    }
    long value = std::stol(cell);
    if (value < low || value > high) {
      Fail(column, std::to_string(value) + " is outside " + std::to_string(low) + " to " + std::to_string(high));
      return low;
    }
    return static_cast<int>(value);
  }
  // A text cell ("-" is the empty text) of at most `width` characters, converted to Windows-1252.
  std::string Text(const std::string& column, size_t width) {
    std::string cell = Cell(column);
    if (cell == "-") cell.clear();
    std::string bytes = platform::Utf8ToCp1252(cell);
    // The width is measured after conversion: an accented letter that takes two bytes in UTF-8
    // counts as one character here.
    if (bytes.size() > width) Fail(column, "\"" + cell + "\" is longer than " + std::to_string(width) + " characters");
    return bytes;
  }
  // `yes` is the affirmative letter of the column, "Y" for most callers and "S" for CHKV. On a
  // wrong cell the text is still returned, and the error waits in status().
  std::string YesNo(const std::string& column, const char* yes) {
    std::string cell = Cell(column);
    if (cell != yes && cell != "N") Fail(column, "must be " + std::string(yes) + " or N");
    return cell;
  }
  const std::string& Cell(const std::string& column) const {
    // The column must be one of the header's and the row as long as the header, which ReadSheet
    // guarantees; an unknown name would index past the end.
    auto it = std::find(header_.begin(), header_.end(), column);
    return row_.cells[static_cast<size_t>(it - header_.begin())];
  }
  void Fail(const std::string& column, const std::string& what) {
    // Keeps the first error, since later ones in the row may merely follow from it.
    if (error_.empty()) error_ = Place() + " column " + column + ": " + what;
  }
  void FailRow(const std::string& what) {
    if (error_.empty()) error_ = Place() + ": " + what;
  }
  std::string Place() const { return sheet_.name + " line " + std::to_string(row_.line); }
  Status status() const { return error_.empty() ? Status::Ok() : Status::Error(error_); }

 private:
  const Sheet& sheet_;
  const Row& row_;
  const std::vector<std::string>& header_;
  std::string error_;
};

const std::vector<std::string> kFileHeader = {"ID",     "DB",   "NAME", "COMP", "VAR",  "KEY",
                                              "PAGE",   "RECLEN", "FIXLEN", "PATH", "OPEN", "MINV",
                                              "ACTV",   "CHKV", "YEAR_DB", "PREFIX_TAB"};
const std::vector<std::string> kKeyHeader = {"FILE", "KEY", "SEG", "POS", "LEN", "ATTR", "TYPE", "NOTE"};
const std::vector<std::string> kTableHeader = {"ID",     "FILE",  "DB",           "PADRE",   "LEN", "DEF",
                                               "MAXMOV", "TXT",   "T_MEMO",       "SKIPCMBVALUE", "ID_RACC",
                                               "NOTE"};
const std::vector<std::string> kFieldHeader = {"IP", "NAME", "TYPE", "LEN", "DEC", "POS", "DESCRIPTION"};
const std::vector<std::string> kComboHeader = {"TABLE",     "FIELD",     "FieldName",    "DescrField",
                                               "DescrTable", "FieldType", "DisableCheck", "Values"};

bool IsBinaryBase(int base) { return base == 6 || base == 7 || base == 8 || base == 9 || base == 28; }

// Lengths are in characters, the unit of the LEN column. The -1 means nothing on its own, so
// IsBinaryBase is asked first.
int BinaryLength(int base) {
  switch (base) {
    case 6: return 2;
    case 7: case 9: return 4;
    case 8: case 28: return 8;
    default: return -1;
  }
}

// Takes the variant's offset off a type code: 58 and 108 both give 8, and 228 gives 28.
int BaseTypeOf(int code) {
  if (code == 50 || code == 100 || code == 200) return 0;
  if (code < 50) return code;
  if (code < 100) return code - 50;
  if (code < 200) return code - 100;
  return code - 200;
}

// Matches the offset of 100 that TypeCodeOf adds for a "coded-" name. These are the fields that
// ReadCombos expects a list for.
bool IsCoded(int code) { return code >= 101 && code <= 199; }

bool IsColumnName(const std::string& name) {
  return !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// `declared_keys` runs parallel to `files`: entry i is the KEY cell of file i, which ReadKeys
// later compares with the keys it found.
Status ReadFiles(const Sheet& sheet, std::vector<FileDef>* files, std::vector<int>* declared_keys) {
  std::set<int> seen;
  for (const Row& row : sheet.rows) {
    Cells c(sheet, row, kFileHeader);
    FileDef f;
    f.id = c.Int("ID", 1, 999);
    if (!seen.insert(f.id).second) c.Fail("ID", "file " + std::to_string(f.id) + " is listed twice");
    f.db = c.Int("DB", -32768, 32767);
    f.name = c.Text("NAME", 12);
    f.comp = c.YesNo("COMP", "Y");
    f.var = c.YesNo("VAR", "Y");
    declared_keys->push_back(c.Int("KEY", 1, 99));
    f.page = c.Int("PAGE", 0, 32767);
    f.reclen = c.Int("RECLEN", 1, 32767);
    f.fixlen = c.Int("FIXLEN", 0, 32767);
    f.path = c.Text("PATH", 3);
    if (f.path.size() != 3) c.Fail("PATH", "a folder kind has three characters");
    f.open = c.Int("OPEN", -32768, 32767);
    f.minv = c.Int("MINV", 0, 255);
    f.actv = c.Int("ACTV", 0, 255);
    f.chkv = c.YesNo("CHKV", "S");
    f.year_db = c.Text("YEAR_DB", 4);
    f.prefix_tab = c.Text("PREFIX_TAB", 3);
    if (!c.status().ok()) return c.status();
    files->push_back(std::move(f));
  }
  return Status::Ok();
}

Status ReadKeys(const Sheet& sheet, std::vector<FileDef>* files, const std::vector<int>& declared_keys,
                const std::string& set) {
  // The pointers stay valid because the vector of files does not grow while the keys are added.
  std::map<int, FileDef*> by_id;
  for (FileDef& f : *files) by_id[f.id] = &f;
  for (const Row& row : sheet.rows) {
    Cells c(sheet, row, kKeyHeader);
    int file = c.Int("FILE", 1, 999);
    int key = c.Int("KEY", 1, 99);
    SegmentDef s;
    s.id = c.Int("SEG", 1, 99);
    s.pos = c.Int("POS", 1, 32767);
    s.len = c.Int("LEN", 1, 255);
    s.attr = c.Int("ATTR", 0, 32767);
    s.type = c.Int("TYPE", 0, 255);
    if (!c.status().ok()) return c.status();
    auto it = by_id.find(file);
    if (it == by_id.end()) c.Fail("FILE", "file " + std::to_string(file) + " is not in files.tsv");
    else {
      FileDef& f = *it->second;
      // A number other than the file's last key opens a new key and must be the next one: after
      // key 1, a row with key 1 adds a segment, key 2 opens a key and key 3 is an error. The state
      // lies in the file, so rows of different files may be mixed.
      if (f.keys.empty() || f.keys.back().id != key) {
        if (key != (f.keys.empty() ? 1 : f.keys.back().id + 1)) c.Fail("KEY", "keys of a file are numbered 1, 2, 3, ...");
        else f.keys.push_back(KeyDef{key, {}});
      }
      if (!f.keys.empty()) {
        KeyDef& k = f.keys.back();
        if (s.id != static_cast<int>(k.segments.size()) + 1) c.Fail("SEG", "segments of a key are numbered 1, 2, 3, ...");
        // Segment positions count from 1: position 5 with length 4 covers characters 5 to 8, so
        // RECLEN must be at least 8.
        if (s.pos + s.len - 1 > f.reclen) c.FailRow("the segment ends beyond RECLEN " + std::to_string(f.reclen));
        k.segments.push_back(s);
      }
    }
    if (!c.status().ok()) return c.status();
  }
  // KEY is at least 1, so this also catches a file without a single row in keys.tsv. Later code
  // relies on it when it takes a file's first key.
  for (size_t i = 0; i < files->size(); ++i) {
    const FileDef& f = (*files)[i];
    if (static_cast<int>(f.keys.size()) != declared_keys[i]) {
      return Status::Error(set + "/files.tsv: file " + std::to_string(f.id) + " declares " +
                           std::to_string(declared_keys[i]) + " keys, keys.tsv gives " +
                           std::to_string(f.keys.size()));
    }
  }
  return Status::Ok();
}

// The field layout of one table: contiguous from position 0, numbered in line order (or, in an unordered
// table, each number from 1 to the count once, and then given in field-number order).
Status ReadFields(const Sheet& sheet, std::vector<FieldDef>* fields, std::vector<std::string>* names) {
  int position = 0;
  std::set<std::string> columns;
  std::set<int> numbers;
  for (const Row& row : sheet.rows) {
    Cells c(sheet, row, kFieldHeader);
    FieldDef f;
    f.ip = c.Int("IP", 1, 32767);
    std::string name = c.Cell("NAME");
    if (!IsColumnName(name)) c.Fail("NAME", "\"" + name + "\" is not a column name (letters, digits, _)");
    else if (name != "FILLER" && !columns.insert(name).second) c.Fail("NAME", "\"" + name + "\" is used twice");
    f.type_code = TypeCodeOf(c.Cell("TYPE"));
    if (f.type_code < 0) c.Fail("TYPE", "\"" + c.Cell("TYPE") + "\" is not a type name or code");
    f.length = c.Int("LEN", 0, 255);
    f.decimals = c.Int("DEC", 0, 255);
    f.position = c.Int("POS", 0, 65534);
    f.name = name == "FILLER" ? "" : name;
    f.description = platform::Utf8ToCp1252(c.Cell("DESCRIPTION"));
    // Stops before the checks that compare cells with each other, because a cell that failed has
    // been replaced by its lower bound and would cause misleading messages.
    if (!c.status().ok()) return c.status();
    const std::string& type = c.Cell("TYPE");
    int base = BaseTypeOf(f.type_code);
    if (IsBinaryBase(base) && f.length != BinaryLength(base)) {
      c.Fail("LEN", "a field of base type " + std::to_string(base) + " has " + std::to_string(BinaryLength(base)) +
                        " characters");
    }
    // The type code cannot tell a flag from text, both being 1, so the check goes by the name in
    // the cell.
    if (type == "flag" && f.length != 1) c.Fail("LEN", "a flag has one character");
    if (f.position != position) {
      c.Fail("POS", std::to_string(f.position) + " does not follow the field before (expected " +
                        std::to_string(position) + ")");
    }
    if (sheet.unordered) {
      if (!numbers.insert(f.ip).second) c.Fail("IP", "field number " + std::to_string(f.ip) + " is used twice");
    } else if (f.ip != static_cast<int>(fields->size()) + 1) {
      c.Fail("IP", std::to_string(f.ip) + " out of order (expected " + std::to_string(fields->size() + 1) + ")");
    }
    if (!c.status().ok()) return c.status();
    // Positions advance by two for each character: a field of 4 characters at position 0 puts the
    // next one at 8. Zero-length fields leave the position where it is.
    position += 2 * f.length;
    fields->push_back(f);
    names->push_back(name);
  }
  // The numbers are distinct and at least 1, so comparing the highest with the count proves that
  // there is no gap: 1, 2, 4 for three fields fails because 4 is not 3.
  if (sheet.unordered && !numbers.empty() && *numbers.rbegin() != static_cast<int>(fields->size())) {
    return Status::Error(sheet.name + ": the field numbers of an unordered table are 1 to its field count");
  }
  if (sheet.unordered) {
    // The field vector is indexed by field number: descriptor p must be field p, wherever it lies.
    std::vector<size_t> order(fields->size());
    // Sorts indices instead of the fields, so that fields and names are rearranged in the same way
    // and stay paired.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return (*fields)[a].ip < (*fields)[b].ip; });
    std::vector<FieldDef> by_number;
    std::vector<std::string> names_by_number;
    for (size_t i : order) {
      by_number.push_back((*fields)[i]);
      names_by_number.push_back((*names)[i]);
    }
    *fields = std::move(by_number);
    *names = std::move(names_by_number);
  }
  if (position > 65534) return Status::Error(sheet.name + ": the record is longer than 32767 characters");
  return Status::Ok();
}

int KeyLength(const KeyDef& key) {
  int n = 0;
  for (const SegmentDef& s : key.segments) n += s.len;
  return n;
}

// Checks that tie tables, files and keys together.
Status CheckTree(const std::string& set, const DefinitionSet& out) {
  std::map<int, const FileDef*> files;
  for (const FileDef& f : out.files) files[f.id] = &f;
  std::map<int, const TableDef*> tables;
  for (const TableDef& t : out.tables) tables[t.id] = &t;
  const std::string where = set + "/tables.tsv: table " ;
  for (const TableDef& t : out.tables) {
    const std::string name = where + std::to_string(t.id);
    // The lookup cannot fail: ReadDefinitionSources has already refused a table whose FILE is not
    // in files.tsv.
    const FileDef& f = *files.at(t.file);
    if (f.keys.empty()) return Status::Error(name + ": its file " + std::to_string(f.id) + " has no key");
    if (t.len > f.reclen) return Status::Error(name + ": LEN " + std::to_string(t.len) + " exceeds RECLEN of its file");
    // Binary fields inside key segments must be kept as bytes: a text segment would turn their zeros into
    // blanks before every write.
    for (const KeyDef& key : f.keys) {
      for (const SegmentDef& s : key.segments) {
        if (s.type != 0) continue;
        for (const FieldDef& field : t.fields) {
          // Turns the position into characters counted from 1, as segments count. A field at
          // position 8 with length 4 covers 5 to 8, so a segment at 7 with length 2 overlaps it.
          int first = field.position / 2 + 1, last = first + field.length - 1;
          if (field.length > 0 && IsBinaryBase(BaseTypeOf(field.type_code)) && first <= s.pos + s.len - 1 &&
              last >= s.pos) {
            return Status::Error(set + "/keys.tsv: file " + std::to_string(f.id) + " key " + std::to_string(key.id) +
                                 " segment " + std::to_string(s.id) + " covers the binary field " +
                                 std::to_string(field.ip) + " of table " + std::to_string(t.id) +
                                 " and needs a TYPE other than 0");
          }
        }
      }
    }
    if (t.padre != 0) {
      if (kTableNumberFiles.count(t.file)) {
        return Status::Error(name + ": a table under a parent cannot live in file " + std::to_string(t.file) +
                             ", whose records are keyed by table number");
      }
      auto parent = tables.find(t.padre);
      if (parent == tables.end()) return Status::Error(name + ": PADRE " + std::to_string(t.padre) + " is not a table of the set");
      // The parent part of key 1 must be exactly as long as the parent's own key 1.
      const KeyDef& key = f.keys.front();
      // Each of the DEF bits 2 and 4 takes one segment off the end of key 1; the segments before
      // them are the parent part. Segments of 4, 3 and 5 characters with DEF 2 leave two parts, so
      // the parent's own key 1 must be 7 characters long.
      int parts = static_cast<int>(key.segments.size()) - ((t.def & 2) ? 1 : 0) - ((t.def & 4) ? 1 : 0);
      int parent_part = 0;
      for (int i = 0; i < parts && i < static_cast<int>(key.segments.size()); ++i) parent_part += key.segments[i].len;
      const FileDef& pf = *files.at(parent->second->file);
      int parent_key = KeyLength(pf.keys.front());
      if (parts < 1 || parent_part != parent_key) {
        return Status::Error(name + ": the parent part of key 1 is " + std::to_string(parent_part) +
                             " characters, the key of table " + std::to_string(t.padre) + " " +
                             std::to_string(parent_key));
      }
    }
  }
  return Status::Ok();
}

Status ReadCombos(const Sheet& sheet, DefinitionSet* out) {
  // Indexed by table and field number. The pointers lead into out->tables, which this function
  // leaves unchanged.
  std::map<std::pair<int, int>, const FieldDef*> coded;
  for (const TableDef& t : out->tables)
    for (const FieldDef& f : t.fields)
      if (IsCoded(f.type_code)) coded[{t.id, f.ip}] = &f;
  std::set<std::pair<int, int>> listed;
  for (const Row& row : sheet.rows) {
    Cells c(sheet, row, kComboHeader);
    ComboDef combo;
    combo.ilin = c.Int("TABLE", 1, 999);
    combo.ip = c.Int("FIELD", 1, 999);
    combo.field_name = c.Text("FieldName", 20);
    combo.descr_field = c.Text("DescrField", 40);
    combo.descr_table = c.Text("DescrTable", 40);
    combo.field_type = c.Int("FieldType", 0, 255);
    combo.disable_check = c.Text("DisableCheck", 1);
    if (combo.disable_check.size() != 1) c.Fail("DisableCheck", "one character");
    std::string values = platform::Utf8ToCp1252(c.Cell("Values"));
    if (!c.status().ok()) return c.status();
    // A dash or an empty cell means no values. Otherwise each bar separates two values and empty
    // ones are kept, so "A||B" gives three.
    if (values != "-" && !values.empty()) {
      size_t start = 0;
      for (;;) {
        size_t bar = values.find('|', start);
        combo.values.push_back(values.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    }
    auto field = coded.find({combo.ilin, combo.ip});
    if (field == coded.end()) {
      c.FailRow("field " + std::to_string(combo.ip) + " of table " + std::to_string(combo.ilin) +
                " is not a coded field of the set");
    } else {
      int base = BaseTypeOf(field->second->type_code);
      // A binary field needs a list of exactly its own base type, so "coded-int", code 106, takes
      // FieldType 6. For other fields it is enough that the list type is not binary either.
      bool binary_list = IsBinaryBase(combo.field_type);
      if (binary_list != IsBinaryBase(base) || (binary_list && combo.field_type != base)) {
        c.Fail("FieldType", std::to_string(combo.field_type) + " does not match the field's base type " +
                                std::to_string(base));
      }
      if (binary_list) {
        for (const std::string& v : combo.values) {
          if (v.empty() || v.find_first_not_of("-0123456789.") != std::string::npos) {
            c.Fail("Values", "\"" + v + "\" is not a number");
          }
        }
      } else {
        for (const std::string& v : combo.values) {
          if (static_cast<int>(v.size()) > field->second->length) {
            c.Fail("Values", "\"" + v + "\" is longer than the field");
          }
        }
      }
    }
    // A DisableCheck of "0" marks a list that is checked, and an empty one would have nothing to
    // check against. With another character the list may be empty.
    if (combo.disable_check == "0" && combo.values.empty()) c.Fail("Values", "a checked list needs values");
    if (!listed.insert({combo.ilin, combo.ip}).second) c.FailRow("the field is listed twice");
    if (!c.status().ok()) return c.status();
    out->combos.push_back(std::move(combo));
  }
  // The opposite direction of the check above: together they make the combo rows and the coded
  // fields match one to one.
  for (const auto& [key, field] : coded) {
    if (!listed.count(key)) {
      return Status::Error(sheet.name + ": coded field " + std::to_string(key.second) + " of table " +
                           std::to_string(key.first) + " has no list");
    }
  }
  return Status::Ok();
}

}  // namespace

int TypeCodeOf(const std::string& cell) {
  // Several names may share a code: text, flag and filler are all 1.
  static const std::map<std::string, int> kNames = {
      {"text", 1},   {"digits", 2}, {"int", 6},   {"single", 7}, {"double", 8}, {"long", 9},
      {"date", 11},  {"memo", 12},  {"amount", 28}, {"flag", 1},  {"filler", 1}};
  std::string name = cell;
  int offset = 0;
  // "coded-int" becomes 6 + 100 = 106. The prefix works with names only, so "coded-6" answers -1,
  // while the plain number "106" is accepted.
  if (name.rfind("coded-", 0) == 0) {
    name = name.substr(6);
    offset = 100;
  }
  auto it = kNames.find(name);
  if (it != kNames.end()) return it->second + offset;
  if (offset != 0 || name.empty() || name.size() > 3 ||
      name.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  // Three digits can still be too large: "300" answers -1.
  int code = std::stoi(name);
  return code <= 255 ? code : -1;
}

// Compares table numbers only; the same file number in both sets is not an error here.
Status CheckDisjoint(const DefinitionSet& a, const DefinitionSet& b) {
  std::set<int> ids;
  for (const TableDef& t : a.tables) ids.insert(t.id);
  for (const TableDef& t : b.tables) {
    if (ids.count(t.id)) {
      return Status::Error("table " + std::to_string(t.id) + " is in both sets " + a.name + " and " + b.name);
    }
  }
  return Status::Ok();
}

// `out` is reset first and filled stage by stage, so after an error it may hold part of a set and
// must not be used.
Status ReadDefinitionSources(const std::string& folder, const std::string& set, DefinitionSet* out) {
  *out = DefinitionSet{};
  out->name = set;
  Sheet files_sheet, keys_sheet, tables_sheet, combos_sheet;
  Status s = ReadSheet(folder, set, "files.tsv", kFileHeader, &files_sheet);
  if (s.ok()) s = ReadSheet(folder, set, "keys.tsv", kKeyHeader, &keys_sheet);
  if (s.ok()) s = ReadSheet(folder, set, "tables.tsv", kTableHeader, &tables_sheet);
  if (s.ok()) s = ReadSheet(folder, set, "combos.tsv", kComboHeader, &combos_sheet);
  if (!s.ok()) return s;

  std::vector<int> declared_keys;
  if (!(s = ReadFiles(files_sheet, &out->files, &declared_keys)).ok()) return s;
  if (!(s = ReadKeys(keys_sheet, &out->files, declared_keys, set)).ok()) return s;
  std::set<int> file_ids;
  for (const FileDef& f : out->files) file_ids.insert(f.id);

  std::set<int> table_ids;
  for (const Row& row : tables_sheet.rows) {
    Cells c(tables_sheet, row, kTableHeader);
    TableDef t;
    t.id = c.Int("ID", 1, 999);
    t.file = c.Int("FILE", 1, 999);
    t.db = c.Int("DB", -32768, 32767);
    t.padre = c.Int("PADRE", 0, 999);
    t.len = c.Int("LEN", 1, 32767);
    t.def = c.Int("DEF", 0, 99);
    t.maxmov = c.Int("MAXMOV", -32768, 32767);
    t.txt = c.YesNo("TXT", "Y");
    t.t_memo = c.Int("T_MEMO", 0, 999);
    t.skipcmbvalue = c.YesNo("SKIPCMBVALUE", "Y");
    std::string racc = c.Text("ID_RACC", 10);
    // A dash leaves id_racc at its default, whereas an empty cell assigns the empty text.
    if (c.Cell("ID_RACC") != "-") t.id_racc = racc;
    if (!c.status().ok()) return c.status();
    if (!table_ids.insert(t.id).second) c.Fail("ID", "table " + std::to_string(t.id) + " is listed twice");
    if (!file_ids.count(t.file)) c.Fail("FILE", "file " + std::to_string(t.file) + " is not in files.tsv");
    if (!c.status().ok()) return c.status();

    Sheet layout;
    char name[8];
    // Table 7 has its layout in 007.tsv. ID is at most 999, so the name and its terminating zero
    // fit the eight bytes exactly.
    std::snprintf(name, sizeof name, "%03d.tsv", t.id);
    if (!(s = ReadSheet(folder, set, name, kFieldHeader, &layout)).ok()) return s;
    std::vector<std::string> columns;
    if (!(s = ReadFields(layout, &t.fields, &columns)).ok()) return s;
    // Takes the maximum because the fields of an unordered table are now in number order, where
    // the last one need not lie at the end of the record.
    int end = 0;
    for (const FieldDef& f : t.fields) end = std::max(end, f.position / 2 + f.length);
    if (end != t.len) {
      c.Fail("LEN", std::to_string(t.len) + " differs from the end of the fields of " + layout.name + " (" +
                        std::to_string(end) + ")");
      return c.status();
    }
    out->tables.push_back(std::move(t));
  }
  // A layout without a line in tables.tsv would silently be left out of the compiled set.
  for (const std::string& entry : platform::ListFolder(folder)) {
    // Seven characters with the first non-digit at index 3 means three digits and ".tsv", so the
    // four shared sheets are not mistaken for layouts.
    if (entry.size() == 7 && entry.compare(3, 4, ".tsv") == 0 &&
        entry.find_first_not_of("0123456789", 0) == 3 && !table_ids.count(std::stoi(entry.substr(0, 3)))) {
      return Status::Error(set + "/" + entry + ": the table is not listed in tables.tsv");
    }
  }
  // Waits until the tables are complete, since a parent may be listed after its child.
  if (!(s = CheckTree(set, *out)).ok()) return s;
  return ReadCombos(combos_sheet, out);
}

}  // namespace xfr::defc
