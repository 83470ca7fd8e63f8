#pragma once
// Reads a change list file back: the cells of each row as the file holds them (UTF-8), as views into the
// file's text, so that a list of a million rows is read without a string per cell.

#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace xfr {

inline constexpr size_t kChangeListColumns = 10;
using ChangeCells = std::array<std::string_view, kChangeListColumns>;

class ChangeListRows {
 public:
  // The data rows of a change list's text (byte-order mark and header row first), quotes undone. Text
  // that does not begin with the header row, or a row of another number of cells, is an error.
  Status Parse(std::string text);
  Status Read(const std::string& host_path);
  // Valid while this object lives and is not parsed again.
  const std::vector<ChangeCells>& rows() const { return rows_; }

 private:
  std::string text_;
  std::deque<std::string> unquoted_;  // the text of the quoted cells, without their quotes
  std::vector<ChangeCells> rows_;
};

}  // namespace xfr
