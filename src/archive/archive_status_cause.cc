/*
 * Turns the status of a failed archive operation into a short Italian cause. The status is looked
 * up first, and the engine's words are then added according to how specific that cause is.
 */
#include "archive/archive_status_cause.h"

#include "archive/record_operations.h"
#include "components/archive_db/status_codes.h"
#include "environment/failure_cause.h"

namespace xfr::archive {

namespace {
constexpr const char* kGeneralCause = "errore dell'archivio";
}

std::string StatusCause(int16_t status) {
  switch (status) {
    case archive_db::kStatusFileLocked: return "archivio bloccato da un altro programma";
    case archive_db::kStatusConflict: return "record cambiato nel frattempo da un altro utente";
    case archive_db::kStatusDuplicateKey: return "l'archivio ha rifiutato il dato";
    case kStatusLockRefused: return "record riservato da un altro utente";
    default: return kGeneralCause;
  }
}

std::string ArchiveFailureCause(int16_t status, const std::string& engine_words) {
  // The general cause is recognised by its text, so a new case in StatusCause that returned the
  // same words would also be treated as general.
  const std::string cause = StatusCause(status);
  // A status of its own meaning is the cause; a general one says less than the engine's words.
  return cause == kGeneralCause ? CauseWithWords(engine_words, cause)
                                : engine_words.empty() ? cause : cause + " (" + engine_words + ")";
}

}  // namespace xfr::archive
