#include "report/change_list.h"

#include <cerrno>
#include <cstring>

#include "environment/text.h"
#include "platform/codepage.h"

namespace xfr {
namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// Windows-1252 to UTF-8 with control characters (NUL padding, line breaks of a stored text) as blanks.
std::string CellText(std::string_view cp1252) {
  // Most cells are plain ASCII, which reads the same in UTF-8.
  bool plain = true;
  for (char c : cp1252) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x80) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(cp1252);
  std::string clean(cp1252);
  for (char& c : clean) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return platform::Cp1252ToUtf8(clean);
}

std::string NumberCell(const std::string& plain) {
  std::string cell = plain;
  for (char& c : cell) {
    if (c == '.') c = ',';
  }
  return cell;
}

// Data from the accounting program must never run in the spreadsheet as a formula.
std::string TextCell(const std::string& cp1252) {
  std::string cell = CellText(cp1252);
  if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@')) cell.insert(0, "'");
  return cell;
}

std::string ValueCell(const ChangeRow& row, const std::string& value) {
  return row.numeric ? NumberCell(value) : TextCell(value);
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

// Appends the cells, each after a separator but the line's first: a cell holding the separator, a quote
// or a line break goes in quotes.
void AppendCsvCells(const std::vector<std::string>& cells, bool line_start, std::string* line) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i != 0 || !line_start) *line += ';';
    const std::string& cell = cells[i];
    if (cell.find_first_of(";\"\r\n") == std::string::npos) {
      *line += cell;
      continue;
    }
    *line += '"';
    for (char c : cell) {
      if (c == '"') *line += '"';
      *line += c;
    }
    *line += '"';
  }
}

// The cells a unit's rows share (the return and its input record), then those of the field.
std::vector<std::string> LeadCells(const ChangeRow& row) {
  return {CellText(row.return_number), CellText(TrimRight(row.fiscal_code)), CellText(row.input_file),
          CellText(TrimRight(row.section))};
}

std::vector<std::string> FieldCells(const ChangeRow& row) {
  return {ZeroPad(row.table, 3),      std::to_string(row.field), CellText(TrimRight(row.description)),
          ValueCell(row, row.before), ValueCell(row, row.after), row.kept ? "valore dell'utente mantenuto" : ""};
}

bool SameLead(const ChangeRow& a, const ChangeRow& b) {
  return a.return_number == b.return_number && a.fiscal_code == b.fiscal_code && a.input_file == b.input_file &&
         a.section == b.section;
}

}  // namespace

std::vector<std::string> ChangeListHeader() {
  return {"Dichiarazione", "Codice fiscale", "File di input", "Sezione",     "Tabella",
          "Campo",         "Descrizione",    "Valore prima",  "Valore dopo", "Forza dati"};
}

std::vector<std::string> ChangeRowCells(const ChangeRow& row) {
  std::vector<std::string> cells = LeadCells(row);
  for (std::string& cell : FieldCells(row)) cells.push_back(std::move(cell));
  return cells;
}

std::string CsvLine(const std::vector<std::string>& cells) {
  std::string line;
  AppendCsvCells(cells, true, &line);
  return line + "\r\n";
}

ChangeList::~ChangeList() {
  Close();
}

Status ChangeList::Create(const std::string& host_path) {
  Close();
  path_ = host_path;
  write_error_.clear();
  file_ = std::fopen(host_path.c_str(), "wb");
  if (file_ == nullptr) return Status::Error(host_path + ": " + std::strerror(errno));
  // Unbuffered: the rows of a unit reach the file in the one write that Append makes.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  Write(kByteOrderMark + CsvLine(ChangeListHeader()));
  return Status::Ok();
}

void ChangeList::Append(const std::vector<ChangeRow>& rows) {
  if (rows.empty()) return;
  if (sink_ != nullptr) {
    sink_->insert(sink_->end(), rows.begin(), rows.end());
    return;
  }
  std::string text, lead;
  text.reserve(rows.size() * 128);
  const ChangeRow* lead_of = nullptr;
  for (const ChangeRow& row : rows) {
    // A unit's rows share their lead cells: made once.
    if (lead_of == nullptr || !SameLead(*lead_of, row)) {
      lead.clear();
      AppendCsvCells(LeadCells(row), true, &lead);
      lead_of = &row;
    }
    text += lead;
    AppendCsvCells(FieldCells(row), false, &text);
    text += "\r\n";
  }
  Write(text);
}

void ChangeList::Write(const std::string& text) {
  if (file_ == nullptr || !write_error_.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    write_error_ = path_ + ": " + std::strerror(errno);
  }
}

void ChangeList::Close() {
  if (file_ == nullptr) return;
  if (std::fclose(file_) != 0 && write_error_.empty()) write_error_ = path_ + ": " + std::strerror(errno);
  file_ = nullptr;
}

}  // namespace xfr
