/*
 * Draws a one-line progress status on a terminal and keeps the flag that tells long work to stop.
 * Loading resets the flag, displaying text or progress redraws the line, and unloading raises the
 * flag and clears the line. A confirmed cancel takes that same unload path, so the work learns of
 * it by polling.
 */
#include "components/form_state/progress_window.h"

#include "environment/environment.h"
#include "environment/message_box.h"
#include "environment/messages.h"
#include "platform/codepage.h"
#include "platform/process.h"

namespace xfr {

FrmElab::FrmElab(Environment& env) : FrmElab(env, stderr, platform::IsTerminal(stderr)) {}

FrmElab::FrmElab(Environment& env, std::FILE* out, bool terminal) : env_(env), out_(out), terminal_(terminal) {}

void FrmElab::LoadFormElabora(const std::string& caption, bool show_cancel, const std::string& folder) {
  cancel_requested_ = false;
  loaded_ = true;
  caption_ = caption;
  cancel_visible_ = show_cancel;
  std::string base = folder;
  if (base.empty()) base = env_.host().current_directory;
  while (!base.empty() && base.back() == '\\') base.pop_back();
  animation_file_ = base + "\\Loading.avi";
}

void FrmElab::DisplayFormElabora(const std::string& text) {
  loaded_ = true;  // showing a window that was never loaded loads it
  visible_ = true;
  // The text is still in code page 1252, one byte a character, so the cut cannot split one; Draw
  // converts to UTF-8 afterwards.
  label_ = text.substr(0, kLabelLength);
  progress_.clear();
  Draw();
}

void FrmElab::DisplayProgress(const std::string& progress) {
  progress_ = progress;
  if (visible_) Draw();
}

void FrmElab::UnloadFormElabora() {
  // Raised on every unload, an ordinary end included, so only a poll made before the caller's own
  // unload tells of a cancel.
  cancel_requested_ = true;
  Erase();
  loaded_ = false;
  visible_ = false;
  label_.clear();
  progress_.clear();
}

void FrmElab::KeyDown(Key key) {
  if (!loaded_ || !cancel_visible_) return;
  if (key == Key::kEscape || key == Key::kEnter || key == Key::kAltA) ClickAnnulla();
}

void FrmElab::ClickAnnulla() {
  if (!loaded_ || !cancel_visible_) return;
  if (ShowMessage(env_, 95101) == kAnswerYes) UnloadFormElabora();
}

void FrmElab::Draw() {
  if (!terminal_ || out_ == nullptr) return;
  // Caption "Trasf. Dati", label "740-E" and progress "1/2" give "Trasf. Dati - 740-E 1/2".
  std::string line = caption_.empty() ? label_ : caption_ + " - " + label_;
  if (!progress_.empty()) line += " " + progress_;
  // Back to the start of the line, the text, then clear what a longer earlier text left.
  std::fprintf(out_, "\r%s\033[K", platform::Cp1252ToUtf8(line).c_str());
  // The line has no newline, so a buffered stream could hold it back without the flush.
  std::fflush(out_);
  drawn_ = true;
}

void FrmElab::Erase() {
  // Set only once Draw has passed its stream and terminal checks, so they need no repeating here.
  if (!drawn_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace xfr
