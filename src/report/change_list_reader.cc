#include "report/change_list_reader.h"

#include "platform/ini_document.h"
#include "report/change_list.h"

namespace xfr {

Status ParseChangeList(const std::string& text, std::vector<std::vector<std::string>>* rows) {
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::vector<std::string> row;
  std::string cell;
  bool header = true;
  const auto end_row = [&] {
    row.push_back(std::move(cell));
    cell.clear();
    if (header) {
      header = false;
      const bool is_header = row == ChangeListHeader();
      row.clear();
      return is_header;
    }
    rows->push_back(std::move(row));
    row.clear();
    return true;
  };
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '"' && cell.empty()) {
      // A quoted cell runs to the quote that is not doubled.
      while (at < text.size()) {
        if (text[at] == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            cell += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        cell += text[at++];
      }
    } else if (c == ';') {
      row.push_back(std::move(cell));
      cell.clear();
    } else if (c == '\r' && at < text.size() && text[at] == '\n') {
      ++at;
      if (!end_row()) return Status::Error("the file does not begin with the change list's header row");
    } else {
      cell += c;
    }
  }
  if (!cell.empty() || !row.empty()) {
    if (!end_row()) return Status::Error("the file does not begin with the change list's header row");
  }
  if (header) return Status::Error("the file does not begin with the change list's header row");
  return Status::Ok();
}

Status ReadChangeListFile(const std::string& host_path, std::vector<std::vector<std::string>>* rows) {
  std::string text;
  Status read = platform::ReadWholeFile(host_path, &text);
  if (!read.ok()) return read;
  Status parsed = ParseChangeList(text, rows);
  if (!parsed.ok()) return Status::Error(host_path + ": " + parsed.message());
  return Status::Ok();
}

}  // namespace xfr
