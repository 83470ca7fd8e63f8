/*
 * Parses a change list in one pass over its characters, checking each row's cell count and the
 * header text as it goes. Read loads the file, hands the text to Parse and puts the path before
 * any parse error. Plain cells are views into text_, cells that came in quotes are views into
 * unquoted_, and rows_ holds only those views.
 */
#include "report/change_list_reader.h"

#include <algorithm>

#include "platform/ini_document.h"
#include "report/change_list.h"

namespace xfr {

Status ChangeListRows::Parse(std::string text) {
  text_ = std::move(text);
  unquoted_.clear();
  rows_.clear();
  // The views are taken from the member after the move, since they must point into the text that
  // this object keeps.
  const std::string_view all(text_);
  size_t at = all.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::vector<std::string> header = ChangeListHeader();
  long line = 1;
  ChangeCells row{};
  size_t cells = 0;
  rows_.reserve(static_cast<size_t>(std::count(all.begin(), all.end(), '\n')));
  while (at < all.size()) {
    std::string_view cell;
    if (all[at] == '"') {
      // A quoted cell runs to the quote that is not doubled.
      std::string& text_of = unquoted_.emplace_back();
      // A doubled quote stands for one, and ";" or a line break is ordinary text here: "a;""b" is
      // read as a;"b.
      for (++at; at < all.size(); ++at) {
        if (all[at] == '"') {
          if (at + 1 < all.size() && all[at + 1] == '"') {
            text_of += '"';
            ++at;
            continue;
          }
          ++at;
          break;
        }
        text_of += all[at];
      }
      cell = text_of;
    } else {
      size_t end = at;
      while (end < all.size() && all[end] != ';' && all[end] != '\r') ++end;
      cell = all.substr(at, end - at);
      at = end;
    }
    // Checked before the store, because row has no eleventh place.
    if (cells == kChangeListColumns) return Status::Error("line " + std::to_string(line) + " has too many cells");
    row[cells++] = cell;
    if (at < all.size() && all[at] == ';') {
      ++at;
      continue;
    }
    // The writer ends every row with CR LF: a row without is one cut short.
    if (all.compare(at, 2, "\r\n") != 0) {
      return Status::Error("line " + std::to_string(line) + " is not a whole row of cells");
    }
    at += 2;
    if (cells != kChangeListColumns) {
      return Status::Error("line " + std::to_string(line) + " has " + std::to_string(cells) + " cells, not " +
                           std::to_string(kChangeListColumns));
    }
    if (line == 1) {
      for (size_t i = 0; i < kChangeListColumns; ++i) {
        if (row[i] != header[i]) return Status::Error("the file does not begin with the change list's header row");
      }
    } else {
      rows_.push_back(row);
    }
    ++line;
    cells = 0;
  }
  // Empty text, or a byte-order mark alone, never enters the loop and ends here.
  if (line == 1) return Status::Error("the file does not begin with the change list's header row");
  return Status::Ok();
}

Status ChangeListRows::Read(const std::string& host_path) {
  std::string text;
  Status read = platform::ReadWholeFile(host_path, &text);
  if (!read.ok()) return read;
  Status parsed = Parse(std::move(text));
  if (!parsed.ok()) return Status::Error(host_path + ": " + parsed.message());
  return Status::Ok();
}

}  // namespace xfr
