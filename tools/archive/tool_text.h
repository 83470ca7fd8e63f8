#pragma once
// Archive texts (Windows-1252) as xfrcont-archive prints them: UTF-8 cells of tab-separated rows and JSON
// strings.

#include <string>

namespace xfr::archive_tool {

// Text for a TSV cell: UTF-8, without tabs or line breaks.
std::string Cell(const std::string& text);

// A JSON string of an archive text: UTF-8 with quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text);

}  // namespace xfr::archive_tool
