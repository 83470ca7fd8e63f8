#pragma once
// Reads a change list file back: the cells of each row as the file holds them (UTF-8).

#include <string>
#include <vector>

#include "platform/status.h"

namespace xfr {

// The data rows of the change list at `host_path`, without the byte-order mark and the header row; each row
// is its cells, quotes undone. A file that does not begin with the header row is an error.
Status ReadChangeListFile(const std::string& host_path, std::vector<std::vector<std::string>>* rows);

// The rows of a change list's text (as the file holds it, byte-order mark included).
Status ParseChangeList(const std::string& text, std::vector<std::vector<std::string>>* rows);

}  // namespace xfr
