/*
 * Finds the Italian cause of an English error text by searching it for known fragments.
 * CauseOfWords lowers a copy of the text and scans the table from the top, so the order of the
 * rows decides when several fragments occur. CauseWithWords builds on it, puts the fallback in
 * when nothing is known, and keeps the original words with their capitals.
 */
#include "environment/failure_cause.h"

#include <cctype>

namespace xfr {

namespace {

struct KnownWords {
  // Only the searched text is lowered, so a fragment with a capital would never match.
  const char* words;  // lower case, found anywhere in the text
  const char* cause;
};

// The first that the text holds gives the cause: the more precise ones come first.
constexpr KnownWords kKnownWords[] = {
    {"permission denied", "permesso negato"},
    {"operation not permitted", "operazione non permessa"},
    {"read-only file system", "disco in sola lettura"},
    {"readonly database", "archivio in sola lettura"},
    {"read-only", "in sola lettura"},
    {"no space left", "disco pieno"},
    {"database or disk is full", "disco pieno"},
    {"disk quota", "spazio disponibile esaurito"},
    {"disk i/o error", "errore di lettura o scrittura sul disco"},
    {"input/output error", "errore di lettura o scrittura sul disco"},
    {"database is locked", "archivio bloccato da un altro programma"},
    {"lock timeout", "archivio bloccato da un altro programma"},
    {"could not obtain lock", "record riservato da un altro utente"},
    {"no such file or directory", "file o cartella inesistente"},
    {"unable to open database file", "impossibile aprire il file dell'archivio"},
    {"file is not a database", "il file non è un archivio"},
    {"database disk image is malformed", "archivio danneggiato"},
    {"password authentication failed", "accesso al server rifiutato"},
    {"connection refused", "il server non risponde"},
    {"server closed the connection", "collegamento al server interrotto"},
    {"no such table", "tabella mancante nell'archivio"},
    {"does not exist", "elemento mancante nell'archivio"},
    {"unique constraint", "dato già presente con la stessa chiave"},
    {"duplicate key", "dato già presente con la stessa chiave"},
};

std::string Lower(const std::string& text) {
  std::string lower = text;
  // The cast matters for bytes above 127, as in accented path names: std::tolower is undefined for
  // negative values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::string CauseOfWords(const std::string& words) {
  const std::string lower = Lower(words);
  for (const KnownWords& known : kKnownWords) {
    // "Read-only file system" also holds "read-only"; the longer row stands first, so the answer
    // is "disco in sola lettura".
    if (lower.find(known.words) != std::string::npos) return known.cause;
  }
  // Empty tells CauseWithWords to use its fallback.
  return std::string();
}

std::string CauseWithWords(const std::string& words, const std::string& fallback) {
  std::string cause = CauseOfWords(words);
  if (cause.empty()) cause = fallback;
  return words.empty() ? cause : cause + " (" + words + ")";
}

}  // namespace xfr
