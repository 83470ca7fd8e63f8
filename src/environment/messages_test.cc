/*
 * Checks message loading and display against a small catalogue written to the test environment's
 * C: drive. The fixture writes and loads it before each test body, so the tests show messages and
 * then look at the returned answer, the last box text or the log. A fatal shutdown surfaces here
 * as a thrown FatalExit, which lets a test go on after a message that would end a run.
 */
#include "environment/messages.h"

#include <gtest/gtest.h>

#include "environment/environment.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

using testing::FatalExit;
using testing::TestEnvironment;

// The entries sit below a group element to prove the search at any depth. The second 100 and the
// "abc" id are the repeat and the bad number; 90067 has style 48, so showing the refusal is not
// fatal.
const char* kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<Messaggi>
  <Gruppo>
    <Messaggio Id="100" Btns="48">Il file %1 e il file %1 di %2</Messaggio>
    <Messaggio Id="101" Btns="16">Errore grave: %1</Messaggio>
    <Messaggio Id="102" Btns="64">Informazione   con  spazi </Messaggio>
    <Messaggio Id="103" Btns="-2">Scelta del chiamante</Messaggio>
    <Messaggio Id="104" Btns="36">Procedere con %1?</Messaggio>
    <Messaggio Id="90067" Btns="48">Stile non ammesso</Messaggio>
    <Messaggio Id="100" Btns="64">Duplicato</Messaggio>
    <Messaggio Id="abc" Btns="x">Numero non valido</Messaggio>
  </Gruppo>
</Messaggi>
)";

class MessagesTest : public ::testing::Test {
 protected:
  // Answers are keyed by message number and go to the environment before the catalogue is loaded.
  // The default argument lets TEST_F build the fixture without arguments.
  explicit MessagesTest(std::map<long, int> answers = {}) : t_(answers) {
    testing::WriteFile(t_.Drive('C') + "/MESSAGGI.XML", kCatalogue);
    LoadMessageCatalogue(*t_.env, "C:\\MESSAGGI.XML");
  }
  TestEnvironment t_;
};

TEST_F(MessagesTest, LoadKeepsFirstOfDuplicatesAndReadsBadNumbersAsZero) {
  const MessageCatalogue& c = t_.env->catalogue();
  ASSERT_NE(c.Find(100), nullptr);
  EXPECT_EQ(c.Find(100)->Buttons, 48);
  ASSERT_NE(c.Find(0), nullptr);
  EXPECT_EQ(c.Find(0)->Buttons, 0);
  EXPECT_EQ(c.Find(102)->Msg, "Informazione   con  spazi ");
  EXPECT_NE(t_.Log().find("Id ripetuti"), std::string::npos);
}

TEST_F(MessagesTest, ReplacesEveryOccurrence) {
  EXPECT_EQ(ShowMessage(*t_.env, 100, "A.TXT", "B"), kAnswerOk);
  EXPECT_EQ(t_.env->box().last_text(), "Il file A.TXT e il file A.TXT di B");
}

TEST_F(MessagesTest, ErrorStyleEndsTheRunWarningDoesNot) {
  int shutdown_steps = 0;
  t_.env->shutdown_steps().Add(kShutdownReleaseAreas, "areas", [&] { ++shutdown_steps; });
  EXPECT_NO_THROW(ShowMessage(*t_.env, 100));
  EXPECT_FALSE(t_.env->shut_down());
  try {
    ShowMessage(*t_.env, 101, "x");
    FAIL() << "style 16 must end the run";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.status, kExitFatal);
  }
  EXPECT_EQ(shutdown_steps, 1);
  t_.env->FatalShutdown();  // a second call returns at once
  EXPECT_EQ(shutdown_steps, 1);
}

TEST_F(MessagesTest, CallerStyleOnlyForMessagesThatAllowIt) {
  // Message 102 has Btns 64, so the style 4 is turned down; 103 has -2 and takes it.
  EXPECT_EQ(ShowMessage(*t_.env, 102, "", "", "", "", "", 4), 0);
  EXPECT_EQ(t_.env->box().last_text(), "Stile non ammesso");
  EXPECT_EQ(ShowMessage(*t_.env, 103, "", "", "", "", "", 4), kAnswerYes);  // default button of Yes/No
}

TEST_F(MessagesTest, UnknownNumberAndEmptyCatalogue) {
  EXPECT_EQ(ShowMessage(*t_.env, 555), 0);
  EXPECT_EQ(t_.env->box().last_text(), "Id 555 del messaggio non trovato");
  // The fixture's own catalogue is already loaded, so the unopened case needs a second
  // environment.
  TestEnvironment empty;
  LoadMessageCatalogue(*empty.env, "C:\\NONE.XML");
  EXPECT_EQ(empty.env->box().last_text(), "File Messaggi non aperto");
  EXPECT_EQ(ShowMessage(*empty.env, 100), 0);
  EXPECT_EQ(empty.env->box().last_text(), "File Messaggi non aperto");
}

class PresetAnswerTest : public MessagesTest {
 protected:
  // No differs from the default Yes of message 104, so getting No back proves that the preset was
  // used.
  PresetAnswerTest() : MessagesTest({{104, kAnswerNo}}) {}
};

TEST_F(PresetAnswerTest, QuestionTakesThePresetAnswer) {
  EXPECT_EQ(ShowMessage(*t_.env, 104, "ora"), kAnswerNo);
  EXPECT_NE(t_.Log().find("Procedere con ora?"), std::string::npos);
}

// A question whose default repeats work: nobody to answer it, it gets the answer that stops; a preset
// answer still decides, and a question without a stopping answer keeps its default.
TEST_F(MessagesTest, AQuestionNobodyCanAnswerTakesTheAnswerThatStops) {
  EXPECT_EQ(AskMessage(*t_.env, 104, kAnswerNo), kAnswerNo);
  EXPECT_NE(t_.Log().find("-> 7 (nobody to answer)"), std::string::npos) << t_.Log();
  EXPECT_EQ(ShowMessage(*t_.env, 104, "ora"), kAnswerYes) << "the default of an ordinary question";
}

TEST_F(PresetAnswerTest, APresetAnswerDecidesAQuestionThatRepeatsWork) {
  // The stopping answer passed here is Yes, the opposite of the preset, so the No can come only
  // from the preset.
  EXPECT_EQ(AskMessage(*t_.env, 104, kAnswerYes), kAnswerNo);
}

TEST(UserManagementMessages, BuiltInTextsAndFatalIcons) {
  TestEnvironment t;
  ShowUserManagementMessage(*t.env, 95255, "La dichiarazione 0001", "MARIO");
  EXPECT_EQ(t.env->box().last_text(), "La dichiarazione 0001 \xE8 in uso dall'utente MARIO");
  EXPECT_FALSE(t.env->shut_down());
  // 95184 belongs to the error texts and throws, but only after the box was shown, so its text can
  // still be checked afterwards.
  EXPECT_THROW(ShowUserManagementMessage(*t.env, 95184, "XFRCONT"), FatalExit);
  EXPECT_EQ(t.env->box().last_text(), "Il programma XFRCONT non \xE8 presente nella Gestione Utenti.");
  int icon = 0;
  EXPECT_EQ(UserManagementText(12345, &icon), "");
  EXPECT_EQ(icon, kIconError);
}

}  // namespace
}  // namespace xfr
