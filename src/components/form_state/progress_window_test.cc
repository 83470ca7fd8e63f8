/*
 * Checks the status line byte by byte through a temporary file that stands in for the terminal,
 * then the cancel flag, the animation path and the cancel dialogue. The fixture supplies the
 * message catalogue and the prepared answers; two derived fixtures answer message 95101 with Yes
 * or No, so the same key press can be followed to both ends.
 */
#include "components/form_state/progress_window.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/test_environment.h"

namespace xfr {
namespace {

// Returns everything written so far, not just the latest addition. The position after the flush
// gives the size; reading that many bytes back from the start leaves the position at the end
// again, so later output is appended.
std::string Written(std::FILE* file) {
  std::fflush(file);
  long size = std::ftell(file);
  std::string text(static_cast<size_t>(size), '\0');
  std::rewind(file);
  size_t got = std::fread(text.data(), 1, text.size(), file);
  text.resize(got);
  return text;
}

class FrmElabTest : public ::testing::Test {
 protected:
  // The map pairs a message number with the answer its box gives; by default no answer is
  // prepared.
  explicit FrmElabTest(std::map<long, int> answers = {}) : t(std::move(answers)) {
    // The catalogue must hold 95101 before a cancel click, since the Yes test compares the box's
    // text with this entry.
    testing::WriteFile(t.dir / "MESSAGGI.XML",
                       "<Messaggi><Messaggio Id=\"95101\" Btns=\"36\">Interrompere l'elaborazione?</Messaggio>"
                       "</Messaggi>");
    t.env->catalogue().Load(t.dir / "MESSAGGI.XML");
    out = std::tmpfile();
  }
  ~FrmElabTest() override { std::fclose(out); }

  testing::TestEnvironment t;
  std::FILE* out;
};

TEST_F(FrmElabTest, StatusLineShowsTheFirstFortyCharactersOnATerminalOnly) {
  // The first literal is 10 digits, 26 capitals and 4 small letters, exactly 40 characters; the
  // second adds 20. A correct cut therefore ends at "abcd", and "efgh" must not appear.
  const std::string sixty = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd" "efghijklmnopqrstuvwx";
  FrmElab window(*t.env, out, true);
  window.LoadFormElabora("Trasf. Dati", false, "C:\\STUDIO\\2022\\740-2022");
  EXPECT_FALSE(window.visible());
  EXPECT_EQ(Written(out), "") << "a loaded window is not shown yet";
  window.DisplayFormElabora(sixty);
  EXPECT_TRUE(window.visible());
  EXPECT_EQ(window.label(), sixty.substr(0, 40));
  std::string shown = Written(out);
  EXPECT_NE(shown.find("Trasf. Dati - " + sixty.substr(0, 40) + "\033[K"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("efgh"), std::string::npos);
  // Byte E0 is "à" in code page 1252 and becomes the two bytes C3 A0 in UTF-8.
  window.DisplayFormElabora("Citt\xe0");
  EXPECT_NE(Written(out).find("\rTrasf. Dati - Citt\xc3\xa0\033[K"), std::string::npos) << "UTF-8 on the terminal";
  window.DisplayProgress("120/5000, 0:42 rimanenti");
  EXPECT_NE(Written(out).find("\rTrasf. Dati - Citt\xc3\xa0 120/5000, 0:42 rimanenti\033[K"), std::string::npos)
      << "the progress follows the text";
  window.DisplayFormElabora("740-E");
  EXPECT_EQ(window.progress(), "") << "a new text starts without progress";
  window.UnloadFormElabora();
  // The clearing sequence is four bytes: carriage return, escape, "[" and "K".
  EXPECT_EQ(Written(out).substr(Written(out).size() - 4), "\r\033[K") << "the line is cleared";

  // The same calls on a stream declared not to be a terminal must write nothing, not even the
  // clearing sequence at unload.
  std::FILE* pipe_like = std::tmpfile();
  FrmElab quiet(*t.env, pipe_like, false);
  quiet.LoadFormElabora("Trasf. Dati", false, "");
  quiet.DisplayFormElabora(sixty);
  quiet.DisplayProgress("1/2, 0:01 rimanenti");
  quiet.UnloadFormElabora();
  EXPECT_EQ(Written(pipe_like), "") << "nothing when the stream is not a terminal";
  std::fclose(pipe_like);
}

TEST_F(FrmElabTest, CancelFlagAndAnimationFile) {
  FrmElab window(*t.env, out, false);
  EXPECT_FALSE(window.AnnullaFormElabora());
  window.LoadFormElabora("X", false, "C:\\STUDIO\\2022\\740-2022");
  EXPECT_EQ(window.animation_file(), "C:\\STUDIO\\2022\\740-2022\\Loading.avi");
  EXPECT_FALSE(window.AnnullaFormElabora());
  window.UnloadFormElabora();
  EXPECT_TRUE(window.AnnullaFormElabora());
  EXPECT_FALSE(window.loaded());
  // An empty folder falls back to the environment's current directory, and the load also lowers
  // the flag that the unload above raised.
  window.LoadFormElabora("X", true, "");
  EXPECT_FALSE(window.AnnullaFormElabora()) << "a new load clears it";
  EXPECT_EQ(window.animation_file(), "C:\\Loading.avi") << "the current directory's";
  EXPECT_FALSE(window.CloseFromSystemMenu());
  EXPECT_TRUE(window.loaded());
}

TEST_F(FrmElabTest, KeysActOnlyWhileTheCancelButtonIsShown) {
  FrmElab hidden(*t.env, out, false);
  hidden.LoadFormElabora("X", false, "");
  // All three keys would act as a click if the button were shown; here KeyDown returns first, so
  // no box is counted.
  for (FrmElab::Key key : {FrmElab::Key::kAltA, FrmElab::Key::kEscape, FrmElab::Key::kEnter}) hidden.KeyDown(key);
  EXPECT_EQ(t.env->box().count(), 0);
  EXPECT_TRUE(hidden.loaded());
}

// Answer 6 is Yes, which takes the click on to the unload.
class FrmElabYes : public FrmElabTest {
 protected:
  FrmElabYes() : FrmElabTest({{95101, 6}}) {}
};

TEST_F(FrmElabYes, CancelAsksAndYesUnloads) {
  FrmElab window(*t.env, out, false);
  window.LoadFormElabora("X", true, "");
  // A key outside the three must not even ask, so the count stays 0 until Alt+A raises it to 1.
  window.KeyDown(FrmElab::Key::kOther);
  EXPECT_EQ(t.env->box().count(), 0);
  window.KeyDown(FrmElab::Key::kAltA);
  EXPECT_EQ(t.env->box().count(), 1);
  EXPECT_EQ(t.env->box().last_text(), "Interrompere l'elaborazione?");
  EXPECT_FALSE(window.loaded());
  EXPECT_TRUE(window.AnnullaFormElabora());
}

class FrmElabNo : public FrmElabTest {
 protected:
  // Answer 7 is No: the question is asked once, but the window stays loaded and the flag stays
  // down, so polling work carries on.
  FrmElabNo() : FrmElabTest({{95101, 7}}) {}
};

TEST_F(FrmElabNo, NoKeepsTheWindow) {
  FrmElab window(*t.env, out, false);
  window.LoadFormElabora("X", true, "");
  window.KeyDown(FrmElab::Key::kEscape);
  EXPECT_EQ(t.env->box().count(), 1);
  EXPECT_TRUE(window.loaded());
  EXPECT_FALSE(window.AnnullaFormElabora());
}

}  // namespace
}  // namespace xfr
