/*
 * Both functions convert the text to UTF-8 and differ in how they treat characters that would
 * break the output form: a cell blanks them, a JSON string escapes them.
 */
#include "tool_text.h"

#include "platform/codepage.h"

namespace xfr::archive_tool {

std::string Cell(const std::string& text) {
  std::string clean = text;
  for (char& c : clean) {
    if (c == '\t' || c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return platform::Cp1252ToUtf8(clean);
}

std::string JsonString(const std::string& text) {
  std::string utf8 = platform::Cp1252ToUtf8(text);
  std::string json = "\"";
  for (char c : utf8) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (u < 0x20) {
      static const char kDigits[] = "0123456789abcdef";
      json += "\\u00";
      json += kDigits[u >> 4];
      json += kDigits[u & 15];
    } else {
      json += c;
    }
  }
  return json + "\"";
}

}  // namespace xfr::archive_tool
