/*
 * Turns a tab-separated table definition into a TableLayout that gives each field its place and
 * kind. LoadTableLayout reads the file and ParseTableLayout checks it row by row, using SplitTabs,
 * ToNumber and KindOf for the cells. Rows must come in position order without gaps, because each
 * is compared with the end of the row before. Positions advance by two for each character, whereas
 * lengths count characters. The first error ends the parse, and the caller's layout is assigned
 * only once the whole text has passed.
 */
#include "sample/table_layout.h"

#include <cstdlib>
#include <sstream>

#include "platform/ini_document.h"

namespace xfr::sample {
namespace {

// Keeps empty cells, so that the column indexes stay fixed: two adjacent tabs enclose one empty
// cell, and an empty line gives a single empty cell.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return cells;
}

bool ToNumber(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long number = std::strtol(text.c_str(), &end, 10);
  // Trailing text such as "12a" fails on the end pointer. The upper limit also rejects numbers
  // that overflowed in strtol and keeps the cast to int in range; on failure *value stays
  // untouched.
  if (*end != '\0' || number < 0 || number > 1000000) return false;
  *value = static_cast<int>(number);
  return true;
}

// The kind of a TYPE cell: a type name (optionally "coded-" + name) or a numeric type code.
bool KindOf(std::string type, int length, FieldKind* kind) {
  // type is a copy, so the caller's error message still shows the cell with its prefix.
  if (type.rfind("coded-", 0) == 0) type = type.substr(6);
  if (type == "text" || type == "memo") {
    *kind = FieldKind::kText;
  } else if (type == "digits") {
    *kind = FieldKind::kDigits;
  } else if (type == "flag") {
    *kind = FieldKind::kFlag;
  } else if (type == "date") {
    *kind = FieldKind::kDate;
  } else if (type == "filler") {
    *kind = FieldKind::kFiller;
  } else if (type == "int" || type == "single" || type == "double" || type == "long" || type == "amount") {
    *kind = FieldKind::kBinary;
  } else {
    int code = 0;
    if (!ToNumber(type, &code)) return false;
    // Codes 101 to 199 mean the same as 1 to 99, so 102 is read as 2 and gives kDigits.
    int base = code > 100 && code < 200 ? code - 100 : code;
    switch (base) {
      // Only numeric codes make a one-character field a flag; a field typed "text" by name stays
      // text at any length.
      case 1: case 4: case 10: case 12: *kind = length == 1 ? FieldKind::kFlag : FieldKind::kText; break;
      case 2: *kind = FieldKind::kDigits; break;
      case 11: *kind = FieldKind::kDate; break;
      case 6: case 7: case 8: case 9: case 28: case 49: *kind = FieldKind::kBinary; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

// Matches the exact start of a field, not a position inside it. Zero-length fields are passed over
// because they share their position with the field that follows. The pointer refers into fields
// and is valid only while that vector is unchanged.
const LayoutField* TableLayout::FieldAt(int position) const {
  for (const LayoutField& field : fields) {
    if (field.position == position && field.length > 0) return &field;
  }
  return nullptr;
}

Status ParseTableLayout(const std::string& text, const std::string& source_name, int table, TableLayout* out) {
  TableLayout layout;
  layout.table = table;
  std::istringstream in(text);
  std::string line;
  int line_number = 0;
  bool header_seen = false;
  int next_position = 0;
  while (std::getline(in, line)) {
    ++line_number;
    // getline leaves the carriage return of a CRLF line, which would otherwise stick to the last
    // cell and make a closing POS cell fail as a number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    // Skipped lines have already been counted, so the line numbers in messages match the file.
    if (first == std::string::npos || line[first] == '#') continue;
    std::string where = source_name + " line " + std::to_string(line_number);
    std::vector<std::string> cells = SplitTabs(line);
    if (!header_seen) {
      if (cells.size() < 6 || cells[0] != "IP" || cells[2] != "TYPE" || cells[3] != "LEN" || cells[5] != "POS") {
        return Status::Error(where + ": header row IP NAME TYPE LEN DEC POS DESCRIPTION expected");
      }
      header_seen = true;
      continue;
    }
    if (cells.size() < 6) return Status::Error(where + ": six or seven TAB-separated cells expected");
    LayoutField field;
    field.name = cells[1];
    if (!ToNumber(cells[0], &field.ip)) return Status::Error(where + ": IP '" + cells[0] + "' is not a number");
    if (!ToNumber(cells[3], &field.length) || field.length > 255) {
      return Status::Error(where + ": LEN '" + cells[3] + "' is not a length from 0 to 255");
    }
    if (!ToNumber(cells[4], &field.decimals)) return Status::Error(where + ": DEC '" + cells[4] + "' is not a number");
    if (!ToNumber(cells[5], &field.position)) return Status::Error(where + ": POS '" + cells[5] + "' is not a number");
    if (!KindOf(cells[2], field.length, &field.kind)) return Status::Error(where + ": unknown TYPE '" + cells[2] + "'");
    // The first field must start at 0 and each later one exactly where the previous ended.
    if (field.position != next_position) {
      return Status::Error(where + ": POS " + cells[5] + " leaves a gap or overlap (expected " +
                           std::to_string(next_position) + ")");
    }
    if (cells.size() > 6) field.description = cells[6];
    // A field of 16 characters at position 6 ends at 6 + 2 * 16 = 38, where the next one must
    // start.
    next_position = field.position + 2 * field.length;
    layout.fields.push_back(std::move(field));
  }
  if (!header_seen || layout.fields.empty()) return Status::Error(source_name + ": no fields");
  // Halving the end position gives characters: an end at 76 is a record of 38.
  layout.record_length = next_position / 2;
  *out = std::move(layout);
  return Status::Ok();
}

Status LoadTableLayout(const std::string& folder, int table, TableLayout* out) {
  std::string number = std::to_string(table);
  // Pads the table number to three digits, so table 7 is read from 007.tsv. The size test keeps
  // the unsigned subtraction from wrapping for numbers longer than three digits.
  std::string path = folder + "/" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number + ".tsv";
  std::string text;
  Status read = platform::ReadWholeFile(path, &text);
  if (!read.ok()) return read;
  // The path serves as the source name, so that parse errors show which file they come from.
  return ParseTableLayout(text, path, table, out);
}

}  // namespace xfr::sample
