#pragma once
// Windows-1252 is the code page of every record, settings file and report. Text is converted to UTF-8 only at
// the edges (XML, console, PDF); records stay bytes.

#include <string>
#include <string_view>

namespace xfr::platform {

// Windows-1252 bytes to UTF-8. The five bytes that the code page leaves undefined map to U+FFFD.
std::string Cp1252ToUtf8(std::string_view text);

// UTF-8 to Windows-1252. A character the code page cannot hold (or a broken sequence) becomes '?'.
std::string Utf8ToCp1252(std::string_view text);

// Windows-1252 to UTF-16 and back, for interfaces that speak UTF-16 (ODBC's wide calls). A character
// the code page cannot hold, or a lone surrogate, becomes '?'.
std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text);

// Upper case of one Windows-1252 character, accented letters included (e.g. 0xE8 'è' -> 0xC8 'È').
char UpperCp1252(char c);
std::string UpperCp1252(std::string_view text);

}  // namespace xfr::platform
