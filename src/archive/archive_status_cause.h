#pragma once
// What a failed archive operation means, in the words of an office (UTF-8): the status's cause, or the
// engine's words' where they say more, with those words in parentheses.

#include <cstdint>
#include <string>

namespace xfr::archive {

// The cause a status stands for.
std::string StatusCause(int16_t status);

// The cause of a failure with its status and the engine's words (UTF-8; may be empty).
std::string ArchiveFailureCause(int16_t status, const std::string& engine_words);

}  // namespace xfr::archive
