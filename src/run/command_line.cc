/*
 * Splits a command line at its blanks, one character at a time, and joins process arguments into
 * such a line. TextPastFields repeats the count of SplitCommandLine, so a change to where a field
 * ends belongs in both.
 */
#include "run/command_line.h"

#include "platform/codepage.h"

namespace xfr {

void SplitCommandLine(int16_t* count, std::vector<std::string>* fields, int16_t max_fields, const std::string& text,
                      const std::string& process_arguments) {
  *count = 1;
  fields->assign(static_cast<size_t>(max_fields < 0 ? 0 : max_fields) + 1, std::string());
  const std::string& line = text.empty() ? process_arguments : text;
  if (platform::UpperCp1252(line) == "-EMBEDDING") return;
  for (char c : line) {
    if (c != ' ') {
      // The count starts at 1 even when max_fields is 0 and entry 1 does not exist; this test
      // keeps the write inside the vector.
      if (*count <= max_fields) (*fields)[static_cast<size_t>(*count)].push_back(c);
    } else {
      if (*count >= max_fields) break;
      ++*count;
    }
  }
}

std::string TextPastFields(const std::string& line, int16_t max_fields) {
  if (platform::UpperCp1252(line) == "-EMBEDDING") return "";
  int16_t count = 1;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ' ') continue;
    if (count >= max_fields) return line.substr(i + 1);
    ++count;
  }
  return "";
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace xfr
