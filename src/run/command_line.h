#pragma once
// The command line of the program: nine blank-separated fields.

#include <cstdint>
#include <string>
#include <vector>

namespace xfr {

// Splits `text` (or `process_arguments` when `text` is empty) into at most `max_fields` fields, 1-based:
// fields[0] is unused and fields has max_fields + 1 entries. A blank ends a field, so consecutive blanks
// give empty fields; the walk stops at the blank after the last allowed field. `count` receives the number
// of the last field reached. A line that is "-EMBEDDING" (any case) fills no field.
void SplitCommandLine(int16_t* count, std::vector<std::string>* fields, int16_t max_fields, const std::string& text,
                      const std::string& process_arguments);

// What `line` holds past the blank that ends field `max_fields`, as SplitCommandLine walks it; empty when
// the line has no more than that many fields.
std::string TextPastFields(const std::string& line, int16_t max_fields);

// The process's argument string: the arguments joined by single blanks (an empty argument makes an empty
// field).
std::string JoinArguments(int argc, const char* const* argv);

}  // namespace xfr
