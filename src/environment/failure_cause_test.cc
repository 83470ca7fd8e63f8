/*
 * Checks the joined text of CauseWithWords for known words in mixed case, for unknown words and
 * for none.
 */
#include "environment/failure_cause.h"

#include <gtest/gtest.h>

namespace xfr {
namespace {

TEST(FailureCause, TheEngineWordsFollowTheirItalianCause) {
  struct Case {
    std::string words, shown;
  };
  // The last two cases both reach the fallback; only the empty one must come out without
  // parentheses.
  const Case cases[] = {
      {"commit: disk I/O error", "errore di lettura o scrittura sul disco (commit: disk I/O error)"},
      {"begin: database is locked", "archivio bloccato da un altro programma (begin: database is locked)"},
      {"/d/x.XML: Permission denied", "permesso negato (/d/x.XML: Permission denied)"},
      {"write: No space left on device", "disco pieno (write: No space left on device)"},
      {"something new", "scrittura non riuscita (something new)"},
      {"", "scrittura non riuscita"},
  };
  // The streamed words name the failing case, since EXPECT_EQ lets the loop go on.
  for (const Case& c : cases) EXPECT_EQ(CauseWithWords(c.words, "scrittura non riuscita"), c.shown) << c.words;
}

}  // namespace
}  // namespace xfr
