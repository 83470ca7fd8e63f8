#pragma once
// Text of outside origin (input files, the archive, mark files) made safe for the two places a page puts
// it: HTML text and attributes, and JSON inside a script element.

#include <string>
#include <string_view>

namespace xfr {

// UTF-8 text as HTML text or a quoted attribute value: & < > " ' escaped.
std::string HtmlEscape(std::string_view text);
// UTF-8 text as a JSON string with its quotes; < > & and the line separators are written as \u escapes,
// so that the JSON can stand inside a <script> element that no text can close.
std::string JsonString(std::string_view text);

}  // namespace xfr
