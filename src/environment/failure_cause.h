#pragma once
// The cause of a failure in an office's words (Italian), with the engine's or the system's own words in
// parentheses after it: "errore di lettura o scrittura sul disco (commit: disk I/O error)". A message names
// the file or the return besides; this gives what follows it.

#include <string>

namespace xfr {

// The Italian cause that the engine's or the system's words (English, as SQLite, PostgreSQL or the C
// library give them) stand for; empty when they are none of the known ones.
std::string CauseOfWords(const std::string& words);

// The cause and the words in parentheses. `fallback` is the cause when the words are of no known kind
// (or empty, when the parentheses are left out).
std::string CauseWithWords(const std::string& words, const std::string& fallback);

}  // namespace xfr
